// Serial port on a Linux tty: exclusive, raw 8N1 without flow control, time-outs emulated
// with poll() on the monotonic clock.
#include "communication/serial/serial_port.h"

#include "communication/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace communication::detail {

struct serial_port::native {
    int fd = -1;
    // Bytes went out since the last read: their reply cannot be in yet.
    bool reply_awaited = false;
};

namespace {

std::optional<speed_t> speed_of(unsigned baud) {
    struct rate {
        unsigned baud;
        speed_t speed;
    };
    static constexpr rate rates[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& r : rates)
        if (r.baud == baud)
            return r.speed;
    return std::nullopt;
}

std::optional<monotonic_clock::time_point> deadline_after(monotonic_clock::time_point start, unsigned ms) {
    if (ms == 0)
        return std::nullopt;
    return start + std::chrono::milliseconds(ms);
}

std::optional<monotonic_clock::time_point> earliest(std::optional<monotonic_clock::time_point> a,
                                                    std::optional<monotonic_clock::time_point> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

bool configure_line(int fd, speed_t speed) {
    termios tty{};
    if (::tcgetattr(fd, &tty) != 0)
        return false;
    ::cfmakeraw(&tty);
    tty.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tty.c_cflag |= CS8 | CREAD | CLOCAL;
    tty.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // Reads are non-blocking and paced by poll(); VMIN 1 keeps "no data" apart from hang-up.
    tty.c_cc[VMIN] = 1;
    tty.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tty, speed) != 0 || ::cfsetospeed(&tty, speed) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &tty) != 0)
        return false;

    // tcsetattr succeeds when any part of the change was taken; check the parts that matter.
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0)
        return false;
    const tcflag_t line_bits = CSIZE | PARENB | CSTOPB | CRTSCTS;
    if ((applied.c_cflag & line_bits) != CS8 || ::cfgetospeed(&applied) != speed ||
        ::cfgetispeed(&applied) != speed || (applied.c_iflag & (IXON | IXOFF)) != 0 ||
        (applied.c_lflag & ICANON) != 0)
        return false;

    // The RS-485 direction line rests low. A pty has no modem lines at all.
    int rts = TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &rts) != 0 && errno != ENOTTY && errno != EINVAL)
        return false;
    return true;
}

} // namespace

serial_port::serial_port(const serial_settings& settings) : settings_(settings) {}

serial_port::~serial_port() {
    close();
}

open_status serial_port::open(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? open_status::not_found : open_status::busy;

    auto fail = [fd](open_status status) {
        ::close(fd);
        return status;
    };
    // TIOCEXCL does not hold back root; the advisory lock keeps cooperating programs out too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(open_status::busy);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return fail(open_status::configuration_failed);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(open_status::configuration_failed);
    const auto speed = speed_of(settings_.baud_rate);
    if (!speed || !configure_line(fd, *speed))
        return fail(open_status::configuration_failed);

    native_ = std::make_unique<native>();
    native_->fd = fd;
    return open_status::ok;
}

void serial_port::close() {
    if (!native_)
        return;
    const int fd = native_->fd;
    int dtr = TIOCM_DTR;
    // Best effort: the port is going away whatever these report. Exclusive mode outlives the
    // descriptor on a pseudo-terminal (and bridges built on one): left set, the next open by
    // anyone but root fails as busy.
    (void)::ioctl(fd, TIOCMBIC, &dtr);
    (void)::tcflush(fd, TCIOFLUSH);
    (void)::ioctl(fd, TIOCNXCL);
    ::close(fd);
    native_.reset();
}

io_result serial_port::write(const std::uint8_t* data, std::size_t count) {
    if (!native_)
        return {io_status::failed, 0};
    const auto start = monotonic_clock::now();
    const auto result =
        write_until(native_->fd, data, count, start + std::chrono::milliseconds(settings_.write_wait_ms),
                    deadline_after(start, settings_.write_total_ms));
    if (result.count > 0)
        native_->reply_awaited = true;
    return result;
}

io_result serial_port::read(std::uint8_t* data, std::size_t max, unsigned caller_timeout_ms) {
    if (!native_)
        return {io_status::failed, 0};
    const int fd = native_->fd;
    const auto start = monotonic_clock::now();
    const auto total_deadline = deadline_after(start, settings_.read_total_ms);
    const auto caller_deadline = start + std::chrono::milliseconds(caller_timeout_ms);
    std::optional<monotonic_clock::time_point> gap_deadline;
    std::size_t got = 0;
    // Right after a request its reply is waited for, not read for first to find nothing.
    if (std::exchange(native_->reply_awaited, false)) {
        const int ready =
            poll_until(fd, POLLIN, std::min(caller_deadline, total_deadline.value_or(caller_deadline)));
        if (ready < 0 || (ready & POLLNVAL) != 0)
            return {io_status::failed, got};
    }
    for (;;) {
        const ssize_t n = ::read(fd, data + got, max - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            if (got == max)
                return {io_status::ok, got};
            gap_deadline = deadline_after(monotonic_clock::now(), settings_.read_interval_ms);
            continue;
        }
        // With VMIN 1 a tty reports end of file only once it has been hung up.
        if (n == 0)
            return {io_status::disconnected, got};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {status_of_io_error(errno), got};

        // The port's own completion rules win a tie with the caller's wait.
        const auto now = monotonic_clock::now();
        const auto completion = earliest(total_deadline, gap_deadline);
        if (completion && now >= *completion)
            return {io_status::ok, got};
        if (now >= caller_deadline)
            return {got > 0 ? io_status::ok : io_status::timed_out, got};
        const int ready =
            poll_until(fd, POLLIN, std::min(caller_deadline, completion.value_or(caller_deadline)));
        if (ready < 0 || (ready & POLLNVAL) != 0)
            return {io_status::failed, got};
    }
}

io_result serial_port::read_available(std::uint8_t* data, std::size_t max, unsigned caller_timeout_ms) {
    if (!native_)
        return {io_status::failed, 0};
    const int fd = native_->fd;
    native_->reply_awaited = false;
    const auto start = monotonic_clock::now();
    const auto caller_deadline = start + std::chrono::milliseconds(caller_timeout_ms);
    const auto total_deadline = deadline_after(start, settings_.read_total_ms);
    // The port's own completion rule wins a tie with the caller's wait, as in read().
    const bool total_first = total_deadline && *total_deadline <= caller_deadline;
    const auto deadline = total_first ? *total_deadline : caller_deadline;
    for (;;) {
        // Waiting first: right after a request its reply is not in yet, and a read that
        // finds nothing costs a system call.
        const int ready = poll_until(fd, POLLIN, deadline);
        if (ready < 0 || (ready & POLLNVAL) != 0)
            return {io_status::failed, 0};
        if (ready == 0)
            return {total_first ? io_status::ok : io_status::timed_out, 0};
        const ssize_t n = ::read(fd, data, max);
        if (n > 0)
            return {io_status::ok, static_cast<std::size_t>(n)};
        if (n == 0)
            return {io_status::disconnected, 0};
        if (errno != EINTR && errno != EAGAIN)
            return {status_of_io_error(errno), 0};
    }
}

void serial_port::purge(bool input, bool output) {
    if (!native_)
        return;
    if (input && output)
        (void)::tcflush(native_->fd, TCIOFLUSH);
    else if (input)
        (void)::tcflush(native_->fd, TCIFLUSH);
    else if (output)
        (void)::tcflush(native_->fd, TCOFLUSH);
}

} // namespace communication::detail

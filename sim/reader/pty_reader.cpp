#include "reader/pty_reader.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "rbus/rbus_codec.h"

namespace kvsim {
namespace {

// A frame whose next byte does not come within this gap is abandoned.
constexpr int partial_frame_gap_ms = 50;

// The readers' HID reports: 64 data bytes, plus the id byte on output reports.
constexpr std::size_t hid_report_data_length = 64;
constexpr std::size_t hid_output_report_length = hid_report_data_length + 1;

void write_all(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0)
            return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

} // namespace

pty_reader::pty_reader(simulated_bus& bus, framing mode) : bus_(bus), mode_(mode) {
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    path_ = name;
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { run(); });
}

pty_reader::~pty_reader() {
    unplug();
}

void pty_reader::stop() {
    if (!thread_.joinable())
        return;
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    thread_.join();
}

void pty_reader::unplug() {
    stop();
    for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void pty_reader::run() {
    std::uint8_t chunk[512];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int timeout = bus_.has_partial() || !report_.empty() ? partial_frame_gap_ms : -1;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        if (ready == 0) {
            bus_.drop_partial();
            report_.clear();
            frame_remaining_ = 0;
            continue;
        }
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        auto answer = take(chunk, static_cast<std::size_t>(n));
        if (answer.bytes.empty())
            continue;
        if (answer.delay_ms != 0) {
            pollfd wake{wake_[0], POLLIN, 0};
            if (::poll(&wake, 1, static_cast<int>(answer.delay_ms)) > 0)
                return;
        }
        send(answer.bytes);
    }
}

simulated_bus::output pty_reader::take(const std::uint8_t* bytes, std::size_t length) {
    return mode_ == framing::byte_stream ? bus_.feed(bytes, length) : take_reports(bytes, length);
}

// Each output report carries the next piece of a frame after its id byte; what follows the
// frame's end in its last report is padding.
simulated_bus::output pty_reader::take_reports(const std::uint8_t* bytes, std::size_t length) {
    simulated_bus::output out;
    for (std::size_t n = 0; n < length; ++n) {
        report_.push_back(bytes[n]);
        if (report_.size() < hid_output_report_length)
            continue;
        const std::uint8_t* data = report_.data() + 1;
        std::size_t take = hid_report_data_length;
        if (frame_remaining_ == 0) {
            const bool card_poll = data[0] <= 3 && data[1] == 15 - data[0];
            frame_remaining_ = card_poll ? 2 : kv::rbus::frame_length(data[1]);
        }
        take = std::min(take, frame_remaining_);
        frame_remaining_ -= take;
        auto answer = bus_.feed(data, take);
        out.bytes.insert(out.bytes.end(), answer.bytes.begin(), answer.bytes.end());
        out.delay_ms = std::max(out.delay_ms, answer.delay_ms);
        report_.clear();
    }
    return out;
}

void pty_reader::send(const std::vector<std::uint8_t>& bytes) {
    if (mode_ == framing::byte_stream) {
        write_all(master_, bytes.data(), bytes.size());
        return;
    }
    for (std::size_t at = 0; at < bytes.size(); at += hid_report_data_length) {
        std::uint8_t report[hid_report_data_length] = {};
        const std::size_t n = std::min(hid_report_data_length, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, report);
        write_all(master_, report, sizeof report);
    }
}

} // namespace kvsim

// HID device over a Linux hidraw node. Report lengths come from the node's report descriptor
// in sysfs, the same source discovery reads.
#include "communication/hid/hid_device.h"

#include "communication/hid/hidraw_sysfs.h"
#include "communication/posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

namespace communication::detail {

struct hid_device::native {
    int fd = -1;
    hid::report_capabilities caps;
};

hid_device::hid_device() = default;

hid_device::~hid_device() {
    close();
}

open_status hid_device::open(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? open_status::not_found : open_status::busy;
    // The node's own name, not where a link leads: sysfs knows it as hidrawN.
    const auto caps =
        hidraw_node_capabilities(current_sysfs_roots(), std::filesystem::path(path).filename().string());
    // The protocol needs both directions; a report-id byte alone carries nothing.
    if (!caps || caps->input_report_length < 2 || caps->output_report_length < 2) {
        ::close(fd);
        return open_status::configuration_failed;
    }
    native_ = std::make_unique<native>();
    native_->fd = fd;
    native_->caps = *caps;
    return open_status::ok;
}

void hid_device::close() {
    if (!native_)
        return;
    ::close(native_->fd);
    native_.reset();
}

std::uint16_t hid_device::input_report_length() const {
    return native_ ? native_->caps.input_report_length : 0;
}

std::uint16_t hid_device::output_report_length() const {
    return native_ ? native_->caps.output_report_length : 0;
}

io_result hid_device::write_report(const std::uint8_t* report, std::size_t length, unsigned wait_ms) {
    if (!native_)
        return {io_status::failed, 0};
    return write_until(native_->fd, report, length,
                       monotonic_clock::now() + std::chrono::milliseconds(wait_ms));
}

io_result hid_device::read_report(std::uint8_t* report, std::size_t capacity, unsigned timeout_ms) {
    if (!native_)
        return {io_status::failed, 0};
    const auto deadline = monotonic_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const ssize_t n = ::read(native_->fd, report, capacity);
        if (n > 0)
            return {io_status::ok, static_cast<std::size_t>(n)};
        // hidraw never reports end of file; a hung-up node does.
        if (n == 0)
            return {io_status::disconnected, 0};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {status_of_io_error(errno), 0};
        const int ready = poll_until(native_->fd, POLLIN, deadline);
        if (ready == 0)
            return {io_status::timed_out, 0};
        if (ready < 0 || (ready & POLLNVAL) != 0)
            return {io_status::failed, 0};
    }
}

} // namespace communication::detail

#include "communication/hid/hid_connection.h"

#include "communication/connection_errors.h"
#include "communication/enumerate_ports.h"
#include "errors/api_error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace communication {

namespace {

using detail::open_failed;
using detail::raise;
using detail::raise_io_failure;
using detail::read_failed;
using detail::read_not_completed;
using detail::write_failed;
using detail::write_not_completed;
using kv::errors::api_error;

bool same_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

hid_connection_ex::hid_connection_ex(std::string address, hid_settings settings)
    : address_(std::move(address)), settings_(settings) {
    detail::check_address(address_, __FILE__, __LINE__);
}

hid_connection_ex::~hid_connection_ex() {
    close();
}

void hid_connection_ex::lock() {
    lock_.lock();
}

void hid_connection_ex::unlock() {
    lock_.unlock();
}

bool hid_connection_ex::try_lock() {
    return lock_.try_lock();
}

// A reader plugged in again gets another node, so it is looked up afresh on every open; with
// several readers showing the same serial number the last one listed wins.
std::string hid_connection_ex::find_device_path() const {
    if (settings_.address_is_device_path)
        return address_;
    std::string path;
    for (const auto& port : enumerate_ports(endpoint_type_usbhid, &default_reader_filter))
        if (same_ignoring_case(port.address, address_))
            path = port.path;
    return path;
}

void hid_connection_ex::open() {
    std::lock_guard guard(lock_);
    if (open_)
        return;
    const std::string path = find_device_path();
    if (path.empty())
        raise(api_error::invalid_port_name, __FILE__, __LINE__, open_failed, address_);
    if (const auto status = device_.open(path); status != detail::open_status::ok)
        detail::raise_open_failure(status, __FILE__, __LINE__, address_);
    open_ = true;
}

void hid_connection_ex::close() {
    std::lock_guard guard(lock_);
    if (!open_)
        return;
    device_.close();
    open_ = false;
}

std::size_t hid_connection_ex::write(const void* buffer, std::size_t count) {
    detail::check_io_call(open_, buffer, __FILE__, __LINE__, write_failed, address_);
    if (count == 0)
        return 0;
    const std::size_t report_length = device_.output_report_length();
    const std::size_t n = std::min(count, report_length - 1);
    std::vector<std::uint8_t> report(report_length, 0);
    std::memcpy(report.data() + 1, buffer, n);
    const auto result = device_.write_report(report.data(), report.size(), settings_.write_wait_ms);
    if (result.status != detail::io_status::ok)
        raise_io_failure(result.status, __FILE__, __LINE__, write_failed, write_not_completed, address_);
    return n;
}

// Linux hands unnumbered input reports over without their id byte, so every byte received is
// the reader's; a lone 0 is a real answer ("no card") and must not be taken for a report id.
std::size_t hid_connection_ex::read(void* buffer, std::size_t max, unsigned timeout_ms) {
    detail::check_io_call(open_, buffer, __FILE__, __LINE__, read_failed, address_);
    if (max == 0)
        return 0;
    std::vector<std::uint8_t> report(device_.input_report_length(), 0);
    const auto result = device_.read_report(report.data(), report.size(), timeout_ms);
    if (result.status != detail::io_status::ok)
        raise_io_failure(result.status, __FILE__, __LINE__, read_failed, read_not_completed, address_);
    const std::size_t n = std::min(max, result.count);
    std::memcpy(buffer, report.data(), n);
    return n;
}

} // namespace communication

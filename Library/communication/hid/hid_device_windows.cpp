// HID device over a Windows device interface path, with overlapped reads and writes of whole
// reports and the report lengths from the HID library's capabilities.
#include "communication/hid/hid_device.h"

#include "communication/hid/report_id.h"
#include "communication/overlapped_io.h"

// clang-format off
#include <windows.h>
// The HID library's headers declare C functions without saying so to C++.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace communication::detail {

namespace {

// Lets the reader's answers queue in the driver while no read is pending.
constexpr ULONG input_report_ring = 64;

io_status status_of_io_error(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_DEVICE_NOT_CONNECTED ? io_status::disconnected
                                                                               : io_status::failed;
}

struct report_lengths {
    std::uint16_t input = 0;
    std::uint16_t output = 0;
};

std::optional<report_lengths> configure(HANDLE file) {
    if (!HidD_SetNumInputBuffers(file, input_report_ring))
        return std::nullopt;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(file, &preparsed))
        return std::nullopt;
    HIDP_CAPS caps{};
    const bool have_caps = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(preparsed);
    // The protocol needs both directions; a report-id byte alone carries nothing.
    if (!have_caps || caps.InputReportByteLength < 2 || caps.OutputReportByteLength < 2)
        return std::nullopt;
    return report_lengths{caps.InputReportByteLength, caps.OutputReportByteLength};
}

} // namespace

struct hid_device::native {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE io_event = nullptr;
    report_lengths lengths;
    // Reads land here: the system wants room for a whole input report, whatever the caller has.
    std::vector<std::uint8_t> input;
};

hid_device::hid_device() = default;

hid_device::~hid_device() {
    close();
}

open_status hid_device::open(const std::string& path) {
    close();
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return status_of_open_error(GetLastError());
    const HANDLE io_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto lengths = io_event != nullptr ? configure(file) : std::nullopt;
    if (!lengths) {
        if (io_event != nullptr)
            CloseHandle(io_event);
        CloseHandle(file);
        return open_status::configuration_failed;
    }
    native_ = std::make_unique<native>();
    native_->file = file;
    native_->io_event = io_event;
    native_->lengths = *lengths;
    native_->input.resize(lengths->input);
    return open_status::ok;
}

void hid_device::close() {
    if (!native_)
        return;
    FlushFileBuffers(native_->file);
    CloseHandle(native_->io_event);
    CloseHandle(native_->file);
    native_.reset();
}

std::uint16_t hid_device::input_report_length() const {
    return native_ ? native_->lengths.input : 0;
}

std::uint16_t hid_device::output_report_length() const {
    return native_ ? native_->lengths.output : 0;
}

io_result hid_device::write_report(const std::uint8_t* report, std::size_t length, unsigned wait_ms) {
    if (!native_)
        return {io_status::failed, 0};
    const HANDLE file = native_->file;
    const auto result = overlapped_transfer(
        file, native_->io_event,
        [&](OVERLAPPED* overlapped) {
            return WriteFile(file, report, static_cast<DWORD>(length), nullptr, overlapped);
        },
        wait_ms, status_of_io_error);
    if (result.status == io_status::ok && result.count != length)
        return {io_status::failed, 0};
    return result;
}

io_result hid_device::read_report(std::uint8_t* report, std::size_t capacity, unsigned timeout_ms) {
    if (!native_)
        return {io_status::failed, 0};
    auto& input = native_->input;
    std::fill(input.begin(), input.end(), 0);
    const HANDLE file = native_->file;
    auto result = overlapped_transfer(
        file, native_->io_event,
        [&](OVERLAPPED* overlapped) {
            return ReadFile(file, input.data(), static_cast<DWORD>(input.size()), nullptr, overlapped);
        },
        timeout_ms, status_of_io_error);
    if (result.status != io_status::ok)
        return result;
    const std::size_t received = drop_unnumbered_report_id(input.data(), result.count);
    result.count = std::min(received, capacity);
    std::memcpy(report, input.data(), result.count);
    return result;
}

} // namespace communication::detail

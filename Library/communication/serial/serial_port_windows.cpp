// Serial port on a Windows COM port: exclusive overlapped handle, 8N1 with RTS low, the
// completion rules of serial_settings handed to the driver as its time-outs.
#include "communication/serial/serial_port.h"

#include "communication/overlapped_io.h"
#include "communication/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace communication::detail {

struct serial_port::native {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Manual-reset; one read or write is in flight at a time, so one event serves both.
    HANDLE event = nullptr;
};

namespace {

// System errors of a failed read or write. A removed adapter reports access denied (usbser),
// device not connected or bad command (FTDI and Prolific drivers) to every call after it went.
// An aborted operation is not among them: a purge or a line error the driver aborts on gives
// that too.
io_status status_of_io_error(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_COMMAND:
        return io_status::disconnected;
    default:
        return io_status::failed;
    }
}

// The maximum speed comes as one of the BAUD_ flags, not as a rate; 0 and BAUD_USER say nothing.
std::optional<unsigned> rate_of_speed_flag(DWORD flag) {
    struct speed {
        DWORD flag;
        unsigned rate;
    };
    static constexpr speed speeds[] = {
        {BAUD_075, 75},      {BAUD_110, 110},       {BAUD_134_5, 134},   {BAUD_150, 150},
        {BAUD_300, 300},     {BAUD_600, 600},       {BAUD_1200, 1200},   {BAUD_1800, 1800},
        {BAUD_2400, 2400},   {BAUD_4800, 4800},     {BAUD_7200, 7200},   {BAUD_9600, 9600},
        {BAUD_14400, 14400}, {BAUD_19200, 19200},   {BAUD_38400, 38400}, {BAUD_56K, 56000},
        {BAUD_57600, 57600}, {BAUD_115200, 115200}, {BAUD_128K, 128000},
    };
    for (const auto& s : speeds)
        if (s.flag == flag)
            return s.rate;
    return std::nullopt;
}

bool configure(HANDLE port, const serial_settings& settings) {
    const DWORD type = ::GetFileType(port);
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_UNKNOWN)
        return false;
    if (!::SetupComm(port, 2048, 1024))
        return false;
    COMMPROP properties{};
    if (!::GetCommProperties(port, &properties))
        return false;
    if (const auto top = rate_of_speed_flag(properties.dwMaxBaud); top && *top < settings.baud_rate)
        return false;
    if (!::SetCommMask(port, EV_RXCHAR))
        return false;

    COMMTIMEOUTS timeouts{};
    if (!::GetCommTimeouts(port, &timeouts))
        return false;
    timeouts.ReadIntervalTimeout = settings.read_interval_ms;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = settings.read_total_ms;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = settings.write_total_ms;
    if (!::SetCommTimeouts(port, &timeouts))
        return false;

    DCB line{};
    line.DCBlength = sizeof line;
    if (!::GetCommState(port, &line))
        return false;
    line.BaudRate = settings.baud_rate;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    // The RS-485 direction line rests low.
    line.fRtsControl = RTS_CONTROL_DISABLE;
    return ::SetCommState(port, &line) != FALSE;
}

DWORD length_of(std::size_t count) {
    return static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
}

} // namespace

serial_port::serial_port(const serial_settings& settings) : settings_(settings) {}

serial_port::~serial_port() {
    close();
}

open_status serial_port::open(const std::string& path) {
    close();
    const HANDLE port = ::CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return status_of_open_error(::GetLastError());
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr || !configure(port, settings_)) {
        if (event != nullptr)
            ::CloseHandle(event);
        ::CloseHandle(port);
        return open_status::configuration_failed;
    }
    native_ = std::make_unique<native>();
    native_->handle = port;
    native_->event = event;
    return open_status::ok;
}

void serial_port::close() {
    if (!native_)
        return;
    const HANDLE port = native_->handle;
    // Best effort: the port is going away whatever these report.
    ::SetCommMask(port, 0);
    ::EscapeCommFunction(port, CLRDTR);
    ::FlushFileBuffers(port);
    ::PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR);
    ::PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR);
    ::CloseHandle(native_->event);
    ::CloseHandle(port);
    native_.reset();
}

io_result serial_port::write(const std::uint8_t* data, std::size_t count) {
    if (!native_)
        return {io_status::failed, 0};
    const HANDLE port = native_->handle;
    return overlapped_transfer(
        port, native_->event,
        [&](OVERLAPPED* operation) { return ::WriteFile(port, data, length_of(count), nullptr, operation); },
        settings_.write_wait_ms, status_of_io_error);
}

io_result serial_port::read(std::uint8_t* data, std::size_t max, unsigned caller_timeout_ms) {
    if (!native_)
        return {io_status::failed, 0};
    const HANDLE port = native_->handle;
    return overlapped_transfer(
        port, native_->event,
        [&](OVERLAPPED* operation) { return ::ReadFile(port, data, length_of(max), nullptr, operation); },
        caller_timeout_ms, status_of_io_error);
}

io_result serial_port::read_available(std::uint8_t* data, std::size_t max, unsigned caller_timeout_ms) {
    if (max <= 1)
        return read(data, max, caller_timeout_ms);
    // Waiting for one byte lets the driver's total time-out end a silent line with 0 bytes,
    // and the caller's wait with timed_out, exactly as read() does.
    const auto first = read(data, 1, caller_timeout_ms);
    if (first.status != io_status::ok || first.count == 0)
        return first;
    DWORD errors = 0;
    COMSTAT queue{};
    if (!::ClearCommError(native_->handle, &errors, &queue) || queue.cbInQue == 0)
        return first;
    // What the driver already holds comes at once: the gap and total rules have nothing to wait for.
    const auto rest = read(data + 1, std::min<std::size_t>(queue.cbInQue, max - 1), caller_timeout_ms);
    return {rest.status, 1 + rest.count};
}

void serial_port::purge(bool input, bool output) {
    if (!native_)
        return;
    if (input)
        ::PurgeComm(native_->handle, PURGE_RXABORT | PURGE_RXCLEAR);
    if (output)
        ::PurgeComm(native_->handle, PURGE_TXABORT | PURGE_TXCLEAR);
}

} // namespace communication::detail

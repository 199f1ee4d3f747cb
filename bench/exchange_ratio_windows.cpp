// The Windows exchange against the raw round trip of its bytes, both over COM ports served by
// simulated readers on pseudo-terminals (under Wine, KV_TEST_COM and KV_TEST_COM_2). A COM port
// opens once at a time, so the raw round trips go to a second, identical line: plain
// overlapped WriteFile, then ReadFile of the header and of the rest it announces.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "communication/serial/serial_connection.h"
#include "ratio_sampling.h"
#include "rbus/exchange.h"
#include "rbus/rbus_codec.h"

namespace {

constexpr std::uint8_t get_info_ext = 15;

class raw_port {
public:
    explicit raw_port(const std::string& path)
        : file_(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr)),
          event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        COMMTIMEOUTS timeouts{100, 0, 1500, 0, 1000};
        DCB line{};
        line.DCBlength = sizeof line;
        ok_ = file_ != INVALID_HANDLE_VALUE && event_ != nullptr && ::SetCommTimeouts(file_, &timeouts) &&
              ::GetCommState(file_, &line);
        line.BaudRate = CBR_9600;
        line.ByteSize = 8;
        line.Parity = NOPARITY;
        line.StopBits = ONESTOPBIT;
        ok_ = ok_ && ::SetCommState(file_, &line);
    }
    ~raw_port() {
        if (file_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(file_);
        if (event_ != nullptr)
            ::CloseHandle(event_);
    }
    raw_port(const raw_port&) = delete;
    raw_port& operator=(const raw_port&) = delete;

    bool ok() const { return ok_; }

    bool round_trip(const std::uint8_t* frame, std::size_t length) {
        DWORD done = 0;
        if (!transfer(true, const_cast<std::uint8_t*>(frame), static_cast<DWORD>(length), done) ||
            done != length)
            return false;
        // The two header bytes, then exactly the rest the header announces: each read ends the
        // moment its count is in, with no gap to wait out.
        std::uint8_t answer[kv::rbus::max_frame];
        if (!transfer(false, answer, 2, done) || done != 2)
            return false;
        const auto rest = static_cast<DWORD>(kv::rbus::frame_length(answer[1]) - 2);
        return transfer(false, answer + 2, rest, done) && done == rest;
    }

private:
    bool transfer(bool write, std::uint8_t* bytes, DWORD length, DWORD& done) {
        OVERLAPPED pending{};
        pending.hEvent = event_;
        ::ResetEvent(event_);
        const BOOL started = write ? ::WriteFile(file_, bytes, length, &done, &pending)
                                   : ::ReadFile(file_, bytes, length, &done, &pending);
        if (started)
            return true;
        if (::GetLastError() != ERROR_IO_PENDING)
            return false;
        // A peer that never answers must not hold the run forever.
        if (::WaitForSingleObject(event_, 2000) != WAIT_OBJECT_0)
            ::CancelIoEx(file_, &pending);
        return ::GetOverlappedResult(file_, &pending, &done, TRUE) != FALSE;
    }

    HANDLE file_;
    HANDLE event_;
    bool ok_ = false;
};

std::string port_from(const char* variable) {
    const char* name = std::getenv(variable);
    return name == nullptr ? std::string() : std::string("\\\\.\\") + name;
}

} // namespace

int main() {
    const std::string own_path = port_from("KV_TEST_COM");
    const std::string raw_path = port_from("KV_TEST_COM_2");
    if (own_path.empty() || raw_path.empty()) {
        std::printf("needs two simulated lines: KV_TEST_COM and KV_TEST_COM_2\n");
        return 1;
    }
    raw_port raw(raw_path);
    if (!raw.ok()) {
        std::printf("cannot open %s\n", raw_path.c_str());
        return 1;
    }
    communication::serial_connection connection(own_path);
    connection.open();
    const kv::rbus::rbus_message request(0, get_info_ext);
    const auto frame = kv::rbus::encode(request, nullptr);

    bool raw_failed = false;
    const auto samples = kvbench::sample_alternating(
        kvbench::min_rounds, kvbench::default_warm_up,
        [&] { raw_failed = !raw.round_trip(frame.data(), frame.size()) || raw_failed; },
        [&] { kv::rbus::exchange(connection, nullptr, request, 1000); });
    if (raw_failed) {
        std::printf("the simulated reader did not answer a raw frame\n");
        return 1;
    }
    // Wine's own cost is in both figures; the ratio has no goal here.
    kvbench::print_comparison(
        {"raw round trip", "rbus exchange", "exchange / raw", kvbench::ratio_kind::slowdown, 1.1}, samples);
    return 0;
}

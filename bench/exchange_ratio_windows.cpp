// The Windows exchange against the raw round trip of its bytes, both over COM ports served by
// simulated readers on pseudo-terminals (under Wine, KV_TEST_COM and KV_TEST_COM_2). A COM port
// opens once at a time, so the raw round trips go to a second, identical line: plain
// overlapped WriteFile, then ReadFile of the header and of the rest it announces.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "communication/overlapped_io.h"
#include "communication/owned_handle.h"
#include "communication/serial/serial_connection.h"
#include "exchange_sampling.h"

namespace {

using communication::detail::io_status;

class raw_port {
public:
    explicit raw_port(const std::string& path)
        : file_(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr)),
          event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        COMMTIMEOUTS timeouts{100, 0, 1500, 0, 1000};
        DCB line{};
        line.DCBlength = sizeof line;
        ok_ = file_.get() != INVALID_HANDLE_VALUE && event_.get() != nullptr &&
              ::SetCommTimeouts(file_.get(), &timeouts) && ::GetCommState(file_.get(), &line);
        line.BaudRate = CBR_9600;
        line.ByteSize = 8;
        line.Parity = NOPARITY;
        line.StopBits = ONESTOPBIT;
        ok_ = ok_ && ::SetCommState(file_.get(), &line);
    }

    bool ok() const { return ok_; }

    bool round_trip(const std::uint8_t* frame, std::size_t length) {
        const auto sent = transfer([&](OVERLAPPED* operation) {
            return ::WriteFile(file_.get(), frame, static_cast<DWORD>(length), nullptr, operation);
        });
        if (sent.status != io_status::ok || sent.count != length)
            return false;
        // The two header bytes, then exactly the rest the header announces: each read ends the
        // moment its count is in, with no gap to wait out.
        std::uint8_t answer[kv::rbus::max_frame];
        const auto read = [&](std::uint8_t* into, DWORD count) {
            const auto got = transfer([&](OVERLAPPED* operation) {
                return ::ReadFile(file_.get(), into, count, nullptr, operation);
            });
            return got.status == io_status::ok && got.count == count;
        };
        return read(answer, 2) && read(answer + 2, static_cast<DWORD>(kv::rbus::frame_length(answer[1]) - 2));
    }

private:
    // A peer that never answers must not hold the run forever.
    template <typename Start> communication::detail::io_result transfer(Start start) {
        return communication::detail::overlapped_transfer(file_.get(), event_.get(), start, 2000,
                                                          [](DWORD) { return io_status::failed; });
    }

    communication::detail::owned_handle file_;
    communication::detail::owned_handle event_;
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
    // Wine's own cost is in both figures; the goal printed is the Linux one.
    return kvbench::compare_exchange_with_raw(
        connection,
        [&raw](const std::uint8_t* frame, std::size_t length) { return raw.round_trip(frame, length); });
}

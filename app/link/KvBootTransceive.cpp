// One request to the boot loader and its answer, over the COM port or the HID device.
#include "KvBootProtocol.h"
#include "KvLinkFrame.h"
#include "KvLinkPorts.h"
#include "KvReaderConfigThreads.h"

#include "errors/api_error.h"

#include <algorithm>
#include <exception>

namespace {

// What one read takes of an answer to a block or to resume.
constexpr std::size_t kBlockAnswerSize = KvBootAnswerSize;
// The caller's bound on one read; the port's own time-outs end it first.
constexpr unsigned kComReadLimitMs = 2 * KvComTotalMs;

bool TimedOut(const kv::errors::api_exception& e) {
    return e.code().value() == static_cast<int>(kv::errors::api_error::operation_timed_out);
}

} // namespace

int TBoot::BootTransceive(std::uint8_t cmd, std::uint8_t address) {
    return BootTransceive(KvBuildRequest(cmd, address & 3u, {}));
}

int TBoot::BootTransceive(const std::vector<std::uint8_t>& frame) {
    FGarbled = false;
    if (Terminated())
        return -1;
    // Nothing of an earlier answer may pass for part of this one.
    FAnswer.fill(0);
    const int received = FisCom ? TransceiveCom(frame) : TransceiveHid(frame);
    if (received <= 0)
        return -1;
    // An answer the CRCs do not vouch for counts as none.
    const int length = KvBootAnswerLength(frame[0], FAnswer.data(), static_cast<std::size_t>(received));
    FGarbled = length < 0;
    return length;
}

int TBoot::TransceiveCom(const std::vector<std::uint8_t>& frame) {
    communication::basic_connection* port = FCom.Device();
    if (port == nullptr)
        return -1;
    try {
        port->purge(static_cast<int>(communication::purge_mode::both));
        port->write(frame.data(), frame.size());
        // Answers to blocks and resume are whole 7-byte answers: one read takes them. Others
        // are read header and length first, then the rest announced, so that the read ends
        // with the answer instead of waiting out the port's gap time-out.
        const bool wholeAnswer =
            (frame[0] & 0x1Fu) == KvBootCmd::Block || (frame[0] & 0x1Fu) == KvBootCmd::Resume;
        std::size_t received =
            port->read(FAnswer.data(), wholeAnswer ? kBlockAnswerSize : 2, kComReadLimitMs);
        if (!wholeAnswer && received == 2) {
            const std::size_t want = std::min(KvAnnouncedLength(FAnswer[1]), FAnswer.size());
            while (received < want) {
                const std::size_t n = port->read(FAnswer.data() + received, want - received, kComReadLimitMs);
                if (n == 0)
                    break;
                received += n;
            }
        }
        return static_cast<int>(received);
    } catch (const kv::errors::api_exception&) {
        Log(KvBootText::ComFailed);
    } catch (const std::exception&) {
        Log(KvBootText::ExchangeFailed);
    }
    return -1;
}

int TBoot::TransceiveHid(const std::vector<std::uint8_t>& frame) {
    communication::basic_connection* device = FHid.Device();
    if (device == nullptr)
        return -1;
    try {
        try {
            if (device->write(frame.data(), frame.size()) == 0) {
                Log(KvBootText::ExchangeFailed);
                return -1;
            }
        } catch (const kv::errors::api_exception& e) {
            Log(QString::fromUtf8(e.what()));
            return -1;
        }
        std::size_t received = 0;
        try {
            received = device->read(FAnswer.data(), FAnswer.size(), FWaits.HidAnswerMs);
        } catch (const kv::errors::api_exception& e) {
            if (!TimedOut(e)) {
                Log(QString::fromUtf8(e.what()));
                return -1;
            }
        }
        if (received == 0) {
            Log(KvBootText::NoAnswer);
            return -1;
        }
        return static_cast<int>(received);
    } catch (const std::exception&) {
        Log(KvBootText::ExchangeFailed);
    }
    return -1;
}

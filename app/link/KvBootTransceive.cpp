// One request to the boot loader and its answer, over the COM port or the HID device.
#include "KvBootProtocol.h"
#include "KvLinkFrame.h"
#include "KvLinkPorts.h"
#include "KvLinkTrace.h"
#include "KvReaderConfigThreads.h"

#include "errors/api_error.h"

#include <chrono>
#include <exception>

namespace {

// The bound on one answer; the port's own read time-out ends a silence first.
constexpr unsigned kComReadLimitMs = 2 * KvComTotalMs;

bool TimedOut(const kv::errors::api_exception& e) {
    return e.code().value() == static_cast<int>(kv::errors::api_error::operation_timed_out);
}

// What has arrived, up to `max`; 0 once the port's or the caller's time-out passed with nothing.
std::size_t ReadAvailable(communication::basic_connection& port, std::uint8_t* into, std::size_t max,
                          unsigned timeoutMs) {
    try {
        return port.read_available(into, max, timeoutMs);
    } catch (const kv::errors::api_exception& e) {
        if (TimedOut(e))
            return 0;
        throw;
    }
}

} // namespace

void TBoot::TraceFrame(kv::trace::capture_file& capture, const std::vector<std::uint8_t>& frame,
                       std::size_t received) {
    communication::basic_connection* channel = FisCom ? FCom.Device() : FHid.Device();
    if (channel == nullptr)
        return;
    const auto via = FisCom ? kv::trace::transport::serial : kv::trace::transport::hid;
    try {
        if (received == 0)
            KvTraceRequest(capture, channel->name(), via, frame);
        else
            KvTraceAnswer(capture, channel->name(), via, frame, FAnswer.data(), received);
    } catch (const std::exception&) {
        // the channel's name could not be had: the frame is missing from the trace
    }
}

int TBoot::BootTransceive(std::uint8_t cmd, std::uint8_t address) {
    return BootTransceive(KvBuildRequest(cmd, address & 3u, {}));
}

int TBoot::BootTransceive(const std::vector<std::uint8_t>& frame) {
    FGarbled = false;
    if (Terminated())
        return -1;
    // Nothing of an earlier answer may pass for part of this one.
    FAnswer.fill(0);
    kv::trace::capture_file* capture = kv::trace::active();
    if (capture != nullptr) [[unlikely]]
        TraceFrame(*capture, frame, 0);
    const int received = FisCom ? TransceiveCom(frame) : TransceiveHid(frame);
    if (received <= 0)
        return -1;
    if (capture != nullptr) [[unlikely]]
        TraceFrame(*capture, frame, static_cast<std::size_t>(received));
    // An answer the CRCs do not vouch for counts as none.
    const int length = KvBootAnswerLength(frame[0], FAnswer.data(), static_cast<std::size_t>(received));
    FGarbled = length < 0;
    if (FGarbled)
        Fault(TKvLinkErrorKind::BadAnswer,
              Subject() + QStringLiteral(" sent a corrupt or incomplete answer"));
    return length;
}

int TBoot::TransceiveCom(const std::vector<std::uint8_t>& frame) {
    communication::basic_connection* port = FCom.Device();
    if (port == nullptr)
        return -1;
    try {
        port->purge(communication::purge_mode::both);
        port->write(frame.data(), frame.size());
        // What has arrived is taken as it comes, until the answer its length byte announces is
        // in: the exchange ends with the answer's last byte, not with the line falling silent.
        std::size_t received = ReadAvailable(*port, FAnswer.data(), FAnswer.size(), kComReadLimitMs);
        // The rest of an answer cut into parts is waited for within the same bound.
        const auto start = std::chrono::steady_clock::now();
        while (received > 0 && received < FAnswer.size() &&
               (received < 2 || received < KvAnnouncedLength(FAnswer[1]))) {
            const auto elapsed = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - start)
                                                           .count());
            if (elapsed >= kComReadLimitMs)
                break;
            const std::size_t n = ReadAvailable(*port, FAnswer.data() + received, FAnswer.size() - received,
                                                kComReadLimitMs - elapsed);
            if (n == 0)
                break;
            received += n;
        }
        if (received == 0)
            Fault(TKvLinkErrorKind::NoAnswer, Subject() + QStringLiteral(" does not answer"));
        return static_cast<int>(received);
    } catch (const kv::errors::api_exception& e) {
        Log(KvBootText::ComFailed);
        Fault(TKvLinkErrorKind::PortFailed, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        Log(KvBootText::ExchangeFailed);
        Fault(TKvLinkErrorKind::PortFailed, QString::fromUtf8(e.what()));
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
                Fault(TKvLinkErrorKind::PortFailed, QStringLiteral("cannot write to %1").arg(HidSerial()));
                return -1;
            }
        } catch (const kv::errors::api_exception& e) {
            Log(QString::fromUtf8(e.what()));
            Fault(TKvLinkErrorKind::PortFailed, QString::fromUtf8(e.what()));
            return -1;
        }
        std::size_t received = 0;
        try {
            received = device->read(FAnswer.data(), FAnswer.size(), FWaits.HidAnswerMs);
        } catch (const kv::errors::api_exception& e) {
            if (!TimedOut(e)) {
                Log(QString::fromUtf8(e.what()));
                Fault(TKvLinkErrorKind::PortFailed, QString::fromUtf8(e.what()));
                return -1;
            }
        }
        if (received == 0) {
            Log(KvBootText::NoAnswer);
            Fault(TKvLinkErrorKind::NoAnswer, Subject() + QStringLiteral(" does not answer"));
            return -1;
        }
        return static_cast<int>(received);
    } catch (const std::exception& e) {
        Log(KvBootText::ExchangeFailed);
        Fault(TKvLinkErrorKind::PortFailed, QString::fromUtf8(e.what()));
    }
    return -1;
}

// One request to the boot loader and its answer, over the COM port or the HID device.
#include "KvBootProtocol.h"
#include "KvLinkExchange.h"
#include "KvLinkFrame.h"
#include "KvLinkPorts.h"
#include "KvReaderConfigThreads.h"

int TBoot::BootTransceive(std::uint8_t cmd, std::uint8_t address) {
    return BootTransceive(KvBuildRequest(cmd, address & 3u, {}));
}

int TBoot::BootTransceive(const std::vector<std::uint8_t>& frame) {
    FGarbled = false;
    if (Terminated())
        return -1;
    // Nothing of an earlier answer may pass for part of this one.
    FAnswer.fill(0);
    const int received = Transceive(frame);
    if (received <= 0)
        return -1;
    // An answer the CRCs do not vouch for counts as none.
    const int length = KvBootAnswerLength(frame[0], FAnswer.data(), static_cast<std::size_t>(received));
    FGarbled = length < 0;
    if (FGarbled)
        Fault(TKvLinkErrorKind::BadAnswer,
              Subject() + QStringLiteral(" sent a corrupt or incomplete answer"));
    return length;
}

int TBoot::Transceive(const std::vector<std::uint8_t>& frame) {
    communication::basic_connection* channel = FisCom ? FCom.Device() : FHid.Device();
    if (channel == nullptr)
        return -1;
    TKvExchangeRules rules;
    rules.ComAnswerMs = KvComAnswerMs;
    rules.HidReadMs = FWaits.HidAnswerMs;
    const TKvExchangeResult result = KvLinkExchange(*channel, frame, FAnswer, rules);
    const QString what = QString::fromStdString(result.What);
    switch (result.End) {
    case TKvExchangeEnd::Answered:
        return static_cast<int>(result.Received);
    case TKvExchangeEnd::Silent:
    case TKvExchangeEnd::Interrupted: // never: the loader asks once
        if (!FisCom)
            Log(KvBootText::NoAnswer);
        Fault(TKvLinkErrorKind::NoAnswer, Subject() + QStringLiteral(" does not answer"));
        return -1;
    case TKvExchangeEnd::WriteFailed:
        if (result.What.empty()) {
            Log(KvBootText::ExchangeFailed);
            Fault(TKvLinkErrorKind::PortFailed, QStringLiteral("cannot write to %1").arg(HidSerial()));
            return -1;
        }
        break;
    case TKvExchangeEnd::PortFailed:
        break;
    }
    // The channel's own words go to the log over HID; over COM the log names the port.
    if (!result.Error)
        Log(KvBootText::ExchangeFailed);
    else if (FisCom)
        Log(KvBootText::ComFailed);
    else
        Log(what);
    Fault(TKvLinkErrorKind::PortFailed, what);
    return -1;
}

#include "KvReaderConfigBase.h"

#include "KvHidWatcher.h"
#include "KvLinkExchange.h"
#include "KvLinkFrame.h"
#include "KvLinkPorts.h"
#include "KvLinkTrace.h"

#include "communication/enumerate_ports.h"

#include "errors/api_error.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// Time-out of the face terminal client in the link's object.
constexpr int kFaceTimeoutMs = 8000;
constexpr int kHidTries = 3;
// Readers whose product name says so are keyboards, not configurable readers.
constexpr auto kKeyboardMark = "KEYBOARD";
// Bank, block number and 32 data bytes, with both CRCs.
constexpr int kReadBlockAnswerLength = KvReadBlockDataOffset + KvBlockDataSize + 2;

std::vector<std::uint8_t> BlockAddress(std::uint8_t area, std::uint16_t block) {
    return {area, static_cast<std::uint8_t>(block & 0xFF), static_cast<std::uint8_t>(block >> 8)};
}

} // namespace

TKvReaderConfigBase::TKvReaderConfigBase() : TKvFaceDriver(kFaceTimeoutMs) {
    // Plugging is watched only where an event loop can deliver it.
    if (QCoreApplication::instance() != nullptr)
        FHidWatcher = std::make_unique<TKvHidWatcher>([this](bool isReader) { HidNodeChanged(isReader); },
                                                      [this] { return FWaits.HidChangeMs; });
}

TKvReaderConfigBase::~TKvReaderConfigBase() {
    FHidWatcher.reset();
    try {
        if (FCom)
            FCom->close();
    } catch (const std::exception&) {
        // the port goes away either way
    }
    CloseDev();
}

void TKvReaderConfigBase::Wait(unsigned ms) const {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TError TKvReaderConfigBase::EnumurateDev() {
    switch (FConType) {
    case TConType::CtCom: {
        FDeviceSerialList.clear();
        for (const auto& port : communication::enumerate_ports(communication::endpoint_type_serial, nullptr))
            FDeviceSerialList << QString::fromStdString(port.friendly_name) + QLatin1Char('=') +
                                     QString::fromStdString(port.path);
        if (FOnEnumurateDev)
            FOnEnumurateDev(FDeviceSerialList);
        return TError::KvOk;
    }
    case TConType::CtUsb: {
        try {
            const auto readers = communication::enumerate_ports(communication::endpoint_type_usbhid,
                                                                &communication::default_reader_filter);
            FDeviceSerialList.clear();
            for (const auto& reader : readers) {
                if (reader.friendly_name.find(kKeyboardMark) != std::string::npos)
                    continue;
                FDeviceSerialList << QString::fromStdString(reader.address) + QLatin1Char('=') +
                                         QString::fromStdString(reader.path);
            }
            if (FOnEnumurateDev)
                FOnEnumurateDev(FDeviceSerialList);
        } catch (const std::exception&) {
            // a list that cannot be read stays as it was
        }
        return TError::KvOk;
    }
    case TConType::CtIP:
        break;
    }
    return TError::KvErr;
}

void TKvReaderConfigBase::HidNodeChanged(bool isReader) {
    if (FConType == TConType::CtUsb && isReader)
        EnumurateDev();
}

TError TKvReaderConfigBase::CloseDev() {
    switch (FConType) {
    case TConType::CtCom:
        if (FCom) {
            try {
                FCom->purge(communication::purge_mode::both);
                FCom->close();
            } catch (const std::exception&) {
                // a port that cannot be cleared is left as it is
            }
        }
        break;
    case TConType::CtUsb:
        if (FHid) {
            try {
                FHid->close();
            } catch (const std::exception&) {
            }
        }
        break;
    case TConType::CtIP:
        Wait(FWaits.BeforeStartReadMs);
        FClosing = true;
        if (!StartReadCardNo())
            StartReadCardNo();
        FClosing = false;
        break;
    }
    return TError::KvOk;
}

int TKvReaderConfigBase::RdrTransceive(std::uint8_t Cmd, const std::vector<std::uint8_t>& Payload,
                                       THidBlock& Answer) {
    Answer.fill(0);
    FLastLinkError = {};
    try {
        switch (FConType) {
        case TConType::CtCom:
            return TransceiveCom(KvBuildRequest(Cmd, FComAdr & 3u, Payload), Answer);
        case TConType::CtUsb:
            return TransceiveHid(KvBuildRequest(Cmd, 0, Payload), Answer);
        case TConType::CtIP:
            FComAdr = 0;
            return TransceiveIp(KvBuildRequest(Cmd, 0, Payload), Answer);
        }
    } catch (const std::exception& e) {
        // a payload too long for a frame
        return Fail(TKvLinkErrorKind::PortFailed, QString::fromUtf8(e.what()));
    }
    return -1;
}

QString TKvReaderConfigBase::Subject() const {
    switch (FConType) {
    case TConType::CtCom:
        return QStringLiteral("the reader at %1 address %2").arg(FhidSerial).arg(FComAdr);
    case TConType::CtUsb:
        return QStringLiteral("the USB reader %1").arg(FhidSerial);
    case TConType::CtIP:
        break;
    }
    return QStringLiteral("the reader of the face terminal %1").arg(DrviverIp());
}

int TKvReaderConfigBase::Fail(TKvLinkErrorKind kind, const QString& text) {
    FLastLinkError = {kind, text};
    return -1;
}

bool TKvReaderConfigBase::OpenChannel(std::unique_ptr<communication::basic_connection>& channel,
                                      bool serial) {
    const std::string name = FhidSerial.toStdString();
    try {
        if (channel && channel->name() != name) {
            channel->close();
            channel.reset();
        }
        if (!channel)
            channel = serial ? KvMakeComPort(name) : KvMakeHidDevice(name);
        if (!channel->is_open())
            channel->open();
        return true;
    } catch (const std::exception& e) {
        Fail(TKvLinkErrorKind::CannotOpen, QString::fromStdString(KvOpenFailureText(e, name, serial)));
    }
    return false;
}

void TKvReaderConfigBase::CommandFailed() {
    if (FConType != TConType::CtIP || FClosing)
        return;
    Fail(TKvLinkErrorKind::Terminal,
         QStringLiteral("the face terminal %1: %2").arg(DrviverIp(), LastErrDetail()));
}

int TKvReaderConfigBase::Accept(const std::vector<std::uint8_t>& frame, const THidBlock& answer,
                                std::size_t received) {
    const TKvAnswerCheck check = KvCheckAnswer(frame[0], answer.data(), received);
    const auto hex = [](unsigned byte) { return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0')); };
    switch (check.Fault) {
    case TKvAnswerFault::None:
        return check.Length;
    case TKvAnswerFault::Incomplete:
        return Fail(
            TKvLinkErrorKind::BadAnswer,
            check.Announced == 0
                ? QStringLiteral("%1 sent an incomplete answer (%2 byte)").arg(Subject()).arg(received)
                : QStringLiteral("%1 sent an incomplete answer (%2 of %3 bytes)")
                      .arg(Subject())
                      .arg(received)
                      .arg(check.Announced));
    case TKvAnswerFault::BadCrc:
        return Fail(TKvLinkErrorKind::BadAnswer,
                    QStringLiteral("%1 sent a corrupt answer (CRC error)").arg(Subject()));
    case TKvAnswerFault::OtherCommand:
        return Fail(TKvLinkErrorKind::BadAnswer,
                    QStringLiteral("%1 answered another command (%2 instead of %3)")
                        .arg(Subject(), hex(answer[0] & 0x1Fu), hex(frame[0] & 0x1Fu)));
    case TKvAnswerFault::ErrorReply:
        break;
    }
    // The error reply's payload is the reader's error code.
    QStringList code;
    for (std::size_t i = 0; i < answer[1]; ++i)
        code << hex(answer[2 + i]);
    return Fail(TKvLinkErrorKind::Refused,
                QStringLiteral("%1 refused the request (error reply to command %2, code %3)")
                    .arg(Subject(), hex(frame[0] & 0x1Fu),
                         code.isEmpty() ? QStringLiteral("none") : code.join(QLatin1Char(' '))));
}

int TKvReaderConfigBase::TransceiveCom(const std::vector<std::uint8_t>& frame, THidBlock& answer) {
    if (!OpenChannel(FCom, true))
        return -1;
    TKvExchangeRules rules;
    rules.ComAnswerMs = FWaits.ComAnswerMs;
    const TKvExchangeResult result = KvLinkExchange(*FCom, frame, answer, rules);
    // Whatever arrived is judged by the answer check; only nothing at all is told by its cause.
    if (result.Received == 0 && result.End == TKvExchangeEnd::PortFailed)
        return Fail(TKvLinkErrorKind::PortFailed,
                    QStringLiteral("%1 failed during the exchange (%2)")
                        .arg(FhidSerial, result.Error == kv::errors::api_error::port_disconnected
                                             ? QStringLiteral("device gone")
                                             : QStringLiteral("I/O error")));
    if (result.Received == 0)
        return Fail(TKvLinkErrorKind::NoAnswer, Subject() + QStringLiteral(" does not answer"));
    if (result.Cut &&
        KvCheckAnswer(frame[0], answer.data(), result.Received).Fault == TKvAnswerFault::Incomplete)
        return Fail(TKvLinkErrorKind::BadAnswer,
                    QStringLiteral("%1 did not complete its answer within %2 ms (%3 bytes came)")
                        .arg(Subject())
                        .arg(FWaits.ComAnswerMs)
                        .arg(result.Received));
    return Accept(frame, answer, result.Received);
}

int TKvReaderConfigBase::TransceiveHid(const std::vector<std::uint8_t>& frame, THidBlock& answer) {
    if (!OpenChannel(FHid, false))
        return -1;
    // A silent reader is asked again, but not once the caller wants to stop.
    TKvExchangeRules rules;
    rules.HidReadMs = FWaits.HidReadMs;
    rules.HidTries = kHidTries;
    rules.Stop = [this] { return Cancelled(); };
    const TKvExchangeResult result = KvLinkExchange(*FHid, frame, answer, rules);
    switch (result.End) {
    case TKvExchangeEnd::Answered:
        return Accept(frame, answer, result.Received);
    case TKvExchangeEnd::Interrupted:
        return Fail(TKvLinkErrorKind::NoAnswer, Subject() + QStringLiteral(" does not answer (interrupted)"));
    case TKvExchangeEnd::WriteFailed:
        return Fail(TKvLinkErrorKind::PortFailed, QStringLiteral("cannot write to %1").arg(FhidSerial));
    case TKvExchangeEnd::Silent:
    case TKvExchangeEnd::PortFailed: // a read that failed on the last try is silence here
        break;
    }
    return Fail(TKvLinkErrorKind::NoAnswer, Subject() + QStringLiteral(" does not answer"));
}

int TKvReaderConfigBase::TransceiveIp(const std::vector<std::uint8_t>& frame, THidBlock& answer) {
    QByteArray data(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    if (auto* capture = kv::trace::active()) [[unlikely]]
        KvTraceRequest(*capture, DrviverIp().toStdString(), kv::trace::transport::face_terminal, frame);
    if (!SendData(data))
        return -1; // the terminal's reason is already recorded
    if (data.isEmpty())
        return Fail(TKvLinkErrorKind::NoAnswer, Subject() + QStringLiteral(" does not answer"));
    // An answer longer than a block is cut to it; the frame check then decides.
    const std::size_t received = std::min<std::size_t>(static_cast<std::size_t>(data.size()), answer.size());
    std::memcpy(answer.data(), data.constData(), received);
    if (auto* capture = kv::trace::active()) [[unlikely]]
        KvTraceAnswer(*capture, DrviverIp().toStdString(), kv::trace::transport::face_terminal, frame,
                      answer.data(), received);
    return Accept(frame, answer, received);
}

bool TKvReaderConfigBase::RdrSendCmd(std::uint8_t Cmd, THidBlock& Data) {
    return RdrTransceive(Cmd, {}, Data) > 0;
}

bool TKvReaderConfigBase::RdrSendPin(TpinType PinType, std::uint16_t Pin) {
    THidBlock answer;
    const std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(PinType),
                                            static_cast<std::uint8_t>(Pin & 0xFF),
                                            static_cast<std::uint8_t>(Pin >> 8)};
    return RdrTransceive(KvCmd::Pin, payload, answer) > 0;
}

bool TKvReaderConfigBase::RdrReadBlock(std::uint8_t NumArea, std::uint16_t NumBlock, THidBlock& Data) {
    return RdrTransceive(KvCmd::ReadBlock, BlockAddress(NumArea, NumBlock), Data) > 0;
}

bool TKvReaderConfigBase::RdrReadBlockAny(void* Buf, std::uint8_t NumArea, std::uint16_t NumBlockStart,
                                          std::uint8_t NumBlocks) {
    if (NumBlocks == 0)
        return false;
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(NumBlocks) * KvBlockDataSize);
    for (std::uint8_t i = 0; i < NumBlocks; ++i) {
        THidBlock answer;
        const int length = RdrTransceive(KvCmd::ReadBlock, BlockAddress(NumArea, NumBlockStart + i), answer);
        if (length < 0)
            return false;
        // The answer's payload must carry the whole block; zeros in the buffer are not data.
        if (length < kReadBlockAnswerLength) {
            Fail(TKvLinkErrorKind::BadAnswer,
                 QStringLiteral("%1 sent a block answer of %2 bytes instead of %3")
                     .arg(Subject())
                     .arg(length)
                     .arg(kReadBlockAnswerLength));
            return false;
        }
        std::memcpy(blocks.data() + i * KvBlockDataSize, answer.data() + KvReadBlockDataOffset,
                    KvBlockDataSize);
    }
    std::memcpy(Buf, blocks.data(), blocks.size());
    return true;
}

bool TKvReaderConfigBase::RdrWriteBlock(std::uint8_t NumArea, std::uint16_t NumBlock,
                                        const TBlockData& Data) {
    THidBlock answer;
    std::vector<std::uint8_t> payload = BlockAddress(NumArea, NumBlock);
    payload.insert(payload.end(), Data.begin(), Data.end());
    return RdrTransceive(KvCmd::WriteBlock, payload, answer) > 0;
}

bool TKvReaderConfigBase::RdrWriteBlockAny(const TBlockData* Buf, std::uint8_t NumArea,
                                           std::uint16_t NumBlockStart, std::uint8_t NumBlocks,
                                           bool ReversWrite) {
    if (NumBlocks == 0)
        return false;
    for (int step = 0; step < NumBlocks; ++step) {
        const int j = ReversWrite ? NumBlocks - 1 - step : step;
        if (!RdrWriteBlock(NumArea, static_cast<std::uint16_t>(NumBlockStart + j), Buf[j]))
            return false;
    }
    return true;
}

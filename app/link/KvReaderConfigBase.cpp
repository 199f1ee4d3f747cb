#include "KvReaderConfigBase.h"

#include "KvHidWatcher.h"
#include "KvLinkFrame.h"
#include "KvLinkPorts.h"

#include "communication/enumerate_ports.h"

#include <QByteArray>
#include <QCoreApplication>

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
                FCom->purge(static_cast<int>(communication::purge_mode::both));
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
        if (!StartReadCardNo())
            StartReadCardNo();
        break;
    }
    return TError::KvOk;
}

int TKvReaderConfigBase::RdrTransceive(std::uint8_t Cmd, const std::vector<std::uint8_t>& Payload,
                                       THidBlock& Answer) {
    Answer.fill(0);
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
    } catch (const std::exception&) {
        // opening failed, or a payload too long for a frame
    }
    return -1;
}

int TKvReaderConfigBase::TransceiveCom(const std::vector<std::uint8_t>& frame, THidBlock& answer) {
    const std::string port = FhidSerial.toStdString();
    if (FCom && FCom->name() != port) {
        FCom->close();
        FCom.reset();
    }
    if (!FCom)
        FCom = KvMakeComPort(port);
    if (!FCom->is_open())
        FCom->open();

    std::size_t received = 0;
    try {
        FCom->purge(static_cast<int>(communication::purge_mode::both));
        FCom->write(frame.data(), frame.size());
        // Header and length first, then exactly the rest of the announced frame: the exchange
        // ends with the frame instead of waiting out the interval time-out.
        constexpr unsigned kCallerMs = 2 * KvComTotalMs;
        received = FCom->read(answer.data(), 2, kCallerMs);
        if (received == 2) {
            const std::size_t want = std::min<std::size_t>(KvAnnouncedLength(answer[1]), answer.size());
            while (received < want) {
                const std::size_t n = FCom->read(answer.data() + received, want - received, kCallerMs);
                if (n == 0)
                    break;
                received += n;
            }
        }
    } catch (const std::exception&) {
        // the answer check decides on whatever arrived
    }
    if (received == 0)
        return -1;
    return KvAcceptAnswer(frame[0], answer.data(), received);
}

int TKvReaderConfigBase::TransceiveHid(const std::vector<std::uint8_t>& frame, THidBlock& answer) {
    if (!FHid || FHid->name() != FhidSerial.toStdString())
        FHid = KvMakeHidDevice(FhidSerial.toStdString());
    if (!FHid->is_open())
        FHid->open();

    std::uint8_t report[KvHidReportSize] = {};
    std::copy(frame.begin(), frame.end(), report);
    std::size_t received = 0;
    for (int attempt = 0; attempt < kHidTries && received == 0; ++attempt) {
        try {
            if (FHid->write(report, sizeof report) == 0)
                return -1;
        } catch (const std::exception&) {
            return -1;
        }
        try {
            received = FHid->read(answer.data(), answer.size(), FWaits.HidReadMs);
        } catch (const std::exception&) {
            received = 0; // nothing within the time-out: ask again
        }
    }
    if (received == 0)
        return -1;
    return KvAcceptAnswer(frame[0], answer.data(), received);
}

int TKvReaderConfigBase::TransceiveIp(const std::vector<std::uint8_t>& frame, THidBlock& answer) {
    QByteArray data(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    if (!SendData(data) || data.isEmpty())
        return -1;
    // An answer longer than a block is cut to it; the frame check then decides.
    const std::size_t received = std::min<std::size_t>(static_cast<std::size_t>(data.size()), answer.size());
    std::memcpy(answer.data(), data.constData(), received);
    return KvAcceptAnswer(frame[0], answer.data(), received);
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
        // The answer's payload must carry the whole block; zeros in the buffer are not data.
        if (length < kReadBlockAnswerLength)
            return false;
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

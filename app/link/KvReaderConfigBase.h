// The program's own link to a reader, independent of libkvsdk: finds readers, opens one over
// USB HID, a COM port (RS-485 line) or a face terminal, and exchanges plain rbus frames.
#pragma once

#include "KvFaceDriver.h"
#include "KvLinkError.h"
#include "KvLinkFrame.h"
#include "KvLinkPorts.h"
#include "KvLinkTypes.h"

#include "communication/abstract_io_interface.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TKvHidWatcher;

using TOnEnumurateDev = std::function<void(const QStringList& DeviceSerialList)>;

// Fixed waits of the link and the sequences above it. Tests shorten them.
struct TKvLinkWaits {
    unsigned AfterStopReadMs = 1000;      // terminal stops its own card reading
    unsigned BeforeStartReadMs = 1000;    // before the terminal resumes card reading
    unsigned AfterWriteMs = 500;          // reader stores written settings before the commit
    unsigned HidChangeMs = 500;           // a HID node settles after arrival or removal
    unsigned HidReadMs = KvHidReadMs;     // one input report of the USB channel
    unsigned ComAnswerMs = KvComAnswerMs; // a whole answer of the COM channel
};

class TKvReaderConfigBase : public TKvFaceDriver {
public:
    TKvReaderConfigBase();
    ~TKvReaderConfigBase() override;

    std::uint8_t ComAdr() const { return FComAdr; }
    void SetComAdr(std::uint8_t v) { FComAdr = v; }
    TConType ConType() const { return FConType; }
    void SetConType(TConType v) { FConType = v; }
    QString hidSerial() const { return FhidSerial; }
    void SethidSerial(const QString& v) { FhidSerial = v; }
    const TOnEnumurateDev& OnEnumurateDev() const { return FOnEnumurateDev; }
    void SetOnEnumurateDev(TOnEnumurateDev v) { FOnEnumurateDev = std::move(v); }
    // "name=value" lines: friendly name and port (COM), serial number and device path (USB).
    const QStringList& DeviceSerialList() const { return FDeviceSerialList; }

    // The open channels, for the firmware loader while the window leaves the link alone.
    communication::basic_connection* HidDev() const { return FHid.get(); }
    communication::basic_connection* ComDev() const { return FCom.get(); }

    TKvLinkWaits& Waits() { return FWaits; }

    TError EnumurateDev();
    TError CloseDev();

    bool RdrSendCmd(std::uint8_t Cmd, THidBlock& Data);
    bool RdrSendPin(TpinType PinType, std::uint16_t Pin);
    bool RdrReadBlock(std::uint8_t NumArea, std::uint16_t NumBlock, THidBlock& Data);
    bool RdrReadBlockAny(void* Buf, std::uint8_t NumArea, std::uint16_t NumBlockStart,
                         std::uint8_t NumBlocks);
    bool RdrWriteBlock(std::uint8_t NumArea, std::uint16_t NumBlock, const TBlockData& Data);
    bool RdrWriteBlockAny(const TBlockData* Buf, std::uint8_t NumArea, std::uint16_t NumBlockStart,
                          std::uint8_t NumBlocks, bool ReversWrite);

    // One request out, one answer in; the answer's length, or -1 without an acceptable one.
    int RdrTransceive(std::uint8_t Cmd, const std::vector<std::uint8_t>& Payload, THidBlock& Answer);

    // Why the last exchange failed; cleared when an exchange starts. Failures of the face terminal's
    // commands count too while the link goes through a terminal.
    const TKvLinkError& LastLinkError() const { return FLastLinkError; }
    // "the reader at /dev/ttyUSB0 address 1", "the USB reader /dev/hidraw3", ...
    QString Subject() const;

protected:
    void Wait(unsigned ms) const;
    void CommandFailed() override;

private:
    int TransceiveCom(const std::vector<std::uint8_t>& frame, THidBlock& answer);
    int TransceiveHid(const std::vector<std::uint8_t>& frame, THidBlock& answer);
    int TransceiveIp(const std::vector<std::uint8_t>& frame, THidBlock& answer);
    void HidNodeChanged(bool isReader);
    int Fail(TKvLinkErrorKind kind, const QString& text);
    // Opens `channel` on the link's port (COM when `serial`, else HID), closing and replacing one
    // made for another port; false with the reason recorded when it cannot be opened.
    bool OpenChannel(std::unique_ptr<communication::basic_connection>& channel, bool serial);
    // The answer's length when it is acceptable, else -1 with the reason recorded.
    int Accept(const std::vector<std::uint8_t>& frame, const THidBlock& answer, std::size_t received);

    std::uint8_t FComAdr = 0;
    std::unique_ptr<communication::basic_connection> FHid;
    std::unique_ptr<communication::basic_connection> FCom;
    std::unique_ptr<TKvHidWatcher> FHidWatcher;
    TOnEnumurateDev FOnEnumurateDev;
    TConType FConType = TConType::CtUsb;
    QStringList FDeviceSerialList;
    QString FhidSerial;
    TKvLinkWaits FWaits;
    TKvLinkError FLastLinkError;
    // Resuming the terminal's card reading on close may fail without hiding why the work failed.
    bool FClosing = false;
};

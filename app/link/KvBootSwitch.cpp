// Switching the reader into its boot loader and back to its application.
#include "KvBootProtocol.h"
#include "KvLinkPorts.h"
#include "KvReaderConfigThreads.h"

#include "communication/enumerate_ports.h"

#include <exception>
#include <string>

namespace {

// Readers whose product name says so are keyboards, not readers with a boot loader.
constexpr auto kKeyboardMark = "KEYBOARD";

std::string FindReaderPath() {
    for (const auto& reader : communication::enumerate_ports(communication::endpoint_type_usbhid,
                                                             &communication::default_reader_filter))
        if (reader.friendly_name.find(kKeyboardMark) == std::string::npos)
            return reader.path;
    return {};
}

} // namespace

bool TBoot::ModeReached(int length) const {
    return length == 5 && FAnswer[1] == 1 && FAnswer[2] == KvBootModeReached;
}

// A reader that returns to its application without a new image has not been updated.
void TBoot::LogCompletion() {
    Log(KvBootText::InApp);
    if (!FImageDone)
        return;
    FUpdated = true;
    Log(QString());
    Log(KvBootText::Done);
    Log(KvBootText::Rule);
}

int TBoot::AskEnterBoot(std::uint8_t address) {
    const int length = BootTransceive(KvBootCmd::Enter, address);
    if (length < 1) {
        Log(KvBootText::BootFailed);
        LogFault();
    }
    return length;
}

bool TBoot::EnterBootCom() {
    try {
        FCom.OpenOn(HidSerial().toStdString());
    } catch (const std::exception& e) {
        Log(QString::fromUtf8(KvBootText::OpenFailed) + HidSerial());
        Fault(TKvLinkErrorKind::CannotOpen,
              QString::fromStdString(KvOpenFailureText(e, HidSerial().toStdString(), true)));
        LogFault();
        return false;
    }
    int length = AskEnterBoot(FComAdr);
    if (length < 1) {
        Terminate();
        return false;
    }
    if (ModeReached(length)) {
        Log(KvBootText::InBoot);
        return true;
    }
    if (ErrorAnswer())
        return false;
    Log(KvBootText::ToBoot);
    Sleep(FWaits.RestartMs);
    length = AskEnterBoot(FComAdr);
    if (length < 1)
        return false;
    if (!ModeReached(length))
        return false;
    Log(KvBootText::InBoot);
    return true;
}

bool TBoot::OpenHidReader() {
    const std::string path = FindReaderPath();
    SetHidSerial(QString::fromStdString(path));
    try {
        if (path.empty())
            throw std::invalid_argument("no reader");
        FHid.OpenOn(path);
        return true;
    } catch (const std::exception& e) {
        Log(QString::fromUtf8(KvBootText::OpenFailed) + QString::fromStdString(path));
        Fault(TKvLinkErrorKind::CannotOpen, path.empty()
                                                ? QStringLiteral("no USB reader is attached")
                                                : QString::fromStdString(KvOpenFailureText(e, path, false)));
        LogFault();
        return false;
    }
}

bool TBoot::EnterBootHid() {
    FHid.Close();
    Sleep(FWaits.HidSettleMs);
    FOldBoot = false;
    if (!OpenHidReader())
        return false;
    int length = AskEnterBoot(0);
    if (length < 1)
        return false;
    if (ModeReached(length))
        Log(KvBootText::InBoot);
    if (ErrorAnswer())
        return true;
    // The reader restarts into its boot loader and comes back as a new device.
    Log(KvBootText::ToBoot);
    FHid.Close();
    Sleep(FWaits.RestartMs);
    if (!OpenHidReader())
        return false;
    length = AskEnterBoot(0);
    if (length < 1)
        return false;
    if (ModeReached(length))
        Log(KvBootText::InBoot);
    return true;
}

void TBoot::LeaveBootCom() {
    emit Progress(0, 0);
    try {
        FCom.OpenOn(HidSerial().toStdString());
    } catch (const std::exception&) {
        return;
    }
    int length = BootTransceive(KvBootCmd::Leave, FComAdr);
    if (ModeReached(length)) {
        LogCompletion();
        return;
    }
    if (length >= 1 && ErrorAnswer())
        return;
    Log(KvBootText::ToApp);
    length = BootTransceive(KvBootCmd::Leave, FComAdr);
    if (ModeReached(length)) {
        LogCompletion();
    } else {
        Log(KvBootText::AppFailed);
        LogFault();
    }
}

void TBoot::LeaveBootHid(bool inBoot) {
    emit Progress(0, 0);
    if (inBoot)
        return;
    FHid.Close();
    Sleep(FWaits.RestartMs);
    if (!OpenHidReader())
        return;
    int length = BootTransceive(KvBootCmd::Leave, 0);
    if (length < 1) {
        Log(KvBootText::AppFailed);
        LogFault();
        return;
    }
    if (ModeReached(length))
        LogCompletion();
    if (ErrorAnswer())
        return;
    Log(KvBootText::ToApp);
    FHid.Close();
    Sleep(FWaits.RestartMs);
    if (!OpenHidReader())
        return;
    length = BootTransceive(KvBootCmd::Leave, 0);
    if (length < 1) {
        Log(KvBootText::AppFailed);
        LogFault();
    } else if (ModeReached(length)) {
        LogCompletion();
    }
}

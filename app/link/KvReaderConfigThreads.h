// The firmware loader: a thread that switches a reader into its boot loader, sends the image
// in numbered 32-byte blocks over the link's COM port or USB HID device, follows the boot
// loader's requests to pause, retry or stop, and switches the reader back to its application.
//
// Log lines and progress leave the thread as queued signals: receivers in one thread get them
// in the order they were produced.
#pragma once

#include "KvBootPort.h"
#include "KvLinkError.h"
#include "KvLinkTypes.h"

#include "communication/abstract_io_interface.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Progress: (0, N) starts, (k, -1) steps, (0, 0) clears; a negative value leaves its part alone.
using TSetPrgProc = std::function<void(std::int64_t cnt, std::int64_t total)>;
using TBootLogProc = std::function<void(const QString& line)>;

// Fixed waits and limits of the loader. Tests shorten them.
struct TBootWaits {
    unsigned RestartMs = 2000;   // the reader restarts into its boot loader or its application
    unsigned StopMs = 1000;      // the boot loader asked to stop
    unsigned HidSettleMs = 500;  // a closed HID device before it is looked for again
    unsigned PauseMs = 50;       // the boot loader asked for a pause
    unsigned HidAnswerMs = 3000; // one input report with the answer
    // The longest the boot loader may hold one block back with pauses before the transfer is
    // given up: a boot loader that answers "busy" forever must not keep the loader forever.
    // Writing a block to flash takes a small part of it.
    unsigned BusyLimitMs = 30000;
};

class TBoot final : public QThread {
    Q_OBJECT

public:
    // Started at once unless CreateSuspennded; Resume starts a suspended loader.
    TBoot(bool CreateSuspennded, bool IsCom, QObject* parent = nullptr);
    ~TBoot() override;

    std::uint8_t ComAdr() const { return FComAdr; }
    void SetComAdr(std::uint8_t v) { FComAdr = v; }
    communication::basic_connection* HidDev() const { return FHid.LinkDevice(); }
    void SetHidDev(communication::basic_connection* v) { FHid.SetLinkDevice(v); }
    void SetComDev(communication::basic_connection* v) { FCom.SetLinkDevice(v); }
    // The open firmware file; the loader owns it from here on. It is checked (a regular file,
    // not empty, within the block numbering) and read whole before the reader is touched.
    QIODevice* str() const { return Fstr.get(); }
    void Setstr(std::unique_ptr<QIODevice> v) { Fstr = std::move(v); }
    // COM port name, or HID device path (replaced by the loader once it finds the reader).
    QString HidSerial() const;
    void SetHidSerial(const QString& v);
    bool OldBoot() const { return FOldBoot; }
    void SetOldBoot(bool v) { FOldBoot = v; }
    // The receivers run in `context`'s thread; setting one again replaces it.
    void SetSetPrgProc(QObject* context, TSetPrgProc proc);
    void Setmemo(QObject* context, TBootLogProc addLine);
    // Deletes the loader once its thread has ended.
    void SetFreeOnTerminate(bool v);

    void Resume() { start(); }
    // Asks the loader to stop at its next check point; a wait in progress ends early.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return isFinished(); }

    TBootWaits& Waits() { return FWaits; }
    // The image went in and the reader is back in its application.
    bool Updated() const { return FUpdated; }
    // Why the last exchange with the reader or its boot loader failed; None when none did.
    TKvLinkError LastFault() const;

signals:
    void LogLine(const QString& line);
    void Progress(qint64 cnt, qint64 total);

protected:
    void run() override;

private:
    void Execute();
    bool ReadImage();
    void TransferBlocks(bool& inBoot);
    bool AwaitResume(std::uint32_t block);

    // The enter-boot request's answer length; below 1 the failure is logged.
    int AskEnterBoot(std::uint8_t address);
    bool EnterBootCom();
    bool EnterBootHid();
    void LeaveBootCom();
    void LeaveBootHid(bool inBoot);
    bool OpenHidReader();
    void LogCompletion();

    int BootTransceive(const std::vector<std::uint8_t>& frame);
    int BootTransceive(std::uint8_t cmd, std::uint8_t address);
    // The answer's bytes in FAnswer, or -1 with the reason logged and recorded.
    int Transceive(const std::vector<std::uint8_t>& frame);
    bool ModeReached(int length) const;
    bool ErrorAnswer() const { return (FAnswer[0] & 0x80u) != 0; }
    // The last exchange brought bytes that were no whole answer with both CRCs right.
    bool Garbled() const { return FGarbled; }

    void Log(const QString& line);
    void Log(const char* line) { Log(QString::fromUtf8(line)); }
    void Fault(TKvLinkErrorKind kind, const QString& text);
    // A step failed: the log tells why, in the installer's words, and what to check.
    void LogFault();
    QString Subject() const;
    void Sleep(unsigned ms);

    std::uint8_t FComAdr = 0;
    TKvBootPort FHid;
    TKvBootPort FCom;
    std::unique_ptr<QIODevice> Fstr;
    QByteArray FImage;
    mutable std::mutex FSerialLock;
    QString FHidSerial;
    std::atomic<bool> FOldBoot{false};
    const bool FisCom;
    TBootWaits FWaits;
    THidBlock FAnswer{};
    bool FGarbled = false;
    // The boot loader has the whole image: only then does the switch back report success.
    bool FImageDone = false;
    std::atomic<bool> FUpdated{false};
    TKvLinkError FFault; // guarded by FSerialLock

    QMetaObject::Connection FSetPrgProc;
    QMetaObject::Connection Fmemo;
    std::atomic<bool> FTerminated{false};
    std::mutex FWaitLock;
    std::condition_variable FWake;
};

/*
 * Runs a firmware update on its own thread. Execute takes the whole image from the owned file,
 * switches the reader into its boot loader over the COM or HID port chosen at construction, and
 * has TransferBlocks send the image block by block. It then switches the reader back, unless an
 * unfinished image must stay with the boot loader. Terminate and Sleep share FWaitLock and FWake,
 * so a stop request cuts any wait short. FSerialLock guards the serial name and the last fault,
 * which other threads read.
 */
#include "KvReaderConfigThreads.h"

#include "KvBootImage.h"
#include "KvBootProtocol.h"
#include "KvLinkPorts.h"

#include <chrono>
#include <exception>

namespace {

// A block refused this many times in a row ends the transfer; so do as many unanswered resumes.
constexpr int kTries = 3;

} // namespace

TBoot::TBoot(bool CreateSuspennded, bool IsCom, QObject* parent)
    : QThread(parent), FHid(&KvMakeHidDevice), FCom(&KvMakeComPort), FisCom(IsCom) {
    if (!CreateSuspennded)
        start();
}

TBoot::~TBoot() {
    // Terminate comes first so that a running transfer stops at its next check and a Sleep in
    // progress wakes; wait then blocks until run has returned.
    Terminate();
    wait();
}

QString TBoot::HidSerial() const {
    std::lock_guard lock(FSerialLock);
    return FHidSerial;
}

void TBoot::SetHidSerial(const QString& v) {
    std::lock_guard lock(FSerialLock);
    FHidSerial = v;
}

void TBoot::SetSetPrgProc(QObject* context, TSetPrgProc proc) {
    // Disconnecting the previous connection makes a second call replace the receiver rather than
    // add one; the queued connection runs proc in context's thread.
    disconnect(FSetPrgProc);
    FSetPrgProc = connect(
        this, &TBoot::Progress, context,
        [proc = std::move(proc)](qint64 cnt, qint64 total) { proc(cnt, total); }, Qt::QueuedConnection);
}

void TBoot::Setmemo(QObject* context, TBootLogProc addLine) {
    disconnect(Fmemo);
    Fmemo = connect(
        this, &TBoot::LogLine, context,
        [addLine = std::move(addLine)](const QString& line) { addLine(line); }, Qt::QueuedConnection);
}

void TBoot::SetFreeOnTerminate(bool v) {
    if (v)
        connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TBoot::Terminate() {
    {
        // The flag is set under FWaitLock so that a Sleep that has just tested its predicate
        // cannot miss the notify that follows and sleep its full time.
        std::lock_guard lock(FWaitLock);
        FTerminated = true;
    }
    FWake.notify_all();
}

void TBoot::Sleep(unsigned ms) {
    std::unique_lock lock(FWaitLock);
    FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminated(); });
}

void TBoot::Log(const QString& line) {
    emit LogLine(line);
}

void TBoot::Fault(TKvLinkErrorKind kind, const QString& text) {
    std::lock_guard lock(FSerialLock);
    FFault = {kind, text};
}

TKvLinkError TBoot::LastFault() const {
    std::lock_guard lock(FSerialLock);
    return FFault;
}

void TBoot::LogFault() {
    const TKvLinkErrorKind kind = LastFault().Kind;
    Log(QStringLiteral("Причина: %1. %2").arg(KvLinkFailureSummary(kind), KvLinkFailureCheck(kind)));
}

QString TBoot::Subject() const {
    if (FisCom)
        return QStringLiteral("the reader at %1 address %2").arg(HidSerial()).arg(FComAdr);
    return QStringLiteral("the USB reader %1").arg(HidSerial());
}

void TBoot::run() {
    try {
        Execute();
    } catch (const std::exception&) {
        Log(KvBootText::ExchangeFailed);
    }
}

void TBoot::Execute() {
    if (!Fstr || !ReadImage())
        return;
    // Set while the reader may hold part of an image: it then stays in its boot loader so
    // that the update can be repeated.
    bool inBoot = false;
    // inBoot turns true only once the reader entered its boot loader; TransferBlocks clears it
    // once the boot loader holds the whole image.
    if (FisCom ? EnterBootCom() : EnterBootHid()) {
        inBoot = true;
        emit Progress(0, FImage.size());
        Log(KvBootText::Wait);
        TransferBlocks(inBoot);
    }
    // Over COM the switch back goes out only when no partial image is left; the HID side is given
    // inBoot and decides itself. Either way the port ends closed.
    if (FisCom) {
        if (!inBoot)
            LeaveBootCom();
        FCom.Close();
    } else {
        LeaveBootHid(inBoot);
        FHid.Close();
    }
}

// The whole image is taken before the reader is touched: a file that cannot be read to its
// end, or that changes meanwhile, must not leave the reader with part of an image.
bool TBoot::ReadImage() {
    TKvBootImageFault fault = KvCheckBootImage(*Fstr);
    if (fault == TKvBootImageFault::None) {
        // size is taken before reading, so a short read, or a failed seek that leaves FImage
        // empty, shows as fewer bytes than size and is refused as unreadable.
        const qint64 size = Fstr->size();
        if (Fstr->seek(0))
            FImage = Fstr->read(size);
        if (FImage.size() != size)
            fault = TKvBootImageFault::Unreadable;
    }
    if (fault == TKvBootImageFault::None)
        return true;
    Log(KvBootImageFaultText(fault));
    return false;
}

// Each pass sends block i, the KvBootBlockSize bytes at offset i times that size, and marks the
// block that reaches the image's end as last. With 32-byte blocks and a 64-byte image: block 0 is
// sent, then block 1, which ends exactly at 64 and so is last. Once it is accepted, i is 2, last
// is already set, and EndOfImage is logged. A 70-byte image sends its last 6 bytes as block 2.
void TBoot::TransferBlocks(bool& inBoot) {
    using Clock = std::chrono::steady_clock;
    const std::int64_t size = FImage.size();
    const auto* image = reinterpret_cast<const std::uint8_t*>(FImage.constData());
    std::uint32_t i = 0;
    int tries = 0;
    bool last = false;
    // Whether, and since when, the boot loader has been pausing the block in hand.
    bool paused = false;
    Clock::time_point pausedSince;
    for (;;) {
        // tries counts sends since the last answer without the error bit. Three refusals of block
        // 1 in a row send it three times and end with its number in the log.
        if (tries >= kTries) {
            Log(QString::fromUtf8(KvBootText::BlockFailed) + QString::number(i));
            return;
        }
        if (Terminated())
            return;
        ++tries;
        const std::int64_t offset = static_cast<std::int64_t>(i) * KvBootBlockSize;
        std::int64_t blockSize = KvBootBlockSize;
        if (offset + static_cast<std::int64_t>(KvBootBlockSize) >= size) {
            if (last || offset == size) {
                Log(KvBootText::EndOfImage);
                inBoot = false;
                FImageDone = true;
                return;
            }
            blockSize = size - offset;
            last = true;
        }
        emit Progress(offset, -1);
        const int length = BootTransceive(KvBootBlockFrame(
            FComAdr, static_cast<std::uint16_t>(i), image + offset, static_cast<std::size_t>(blockSize)));
        // An answer spoilt on the way says nothing of the block: it goes again.
        if (length < 0 && Garbled()) {
            last = false;
            continue;
        }
        if (length != KvBootAnswerSize) {
            // A stop asked for just now left the block unsent; that is no wrong answer.
            if (!Terminated())
                Log(KvBootText::WrongLength);
            return;
        }
        const std::uint8_t status = FAnswer[KvBootStatusOffset];
        if (ErrorAnswer()) {
            const TKvBootError error = KvBootErrorOf(status);
            Log(error.Text);
            if (!error.RepeatBlock)
                return;
            // The final block goes again too: an image cut short is no finished update.
            last = false;
            continue;
        }
        // tries resets on every answer that is no error, so retries count per block and pauses do
        // not use them up.
        tries = 0;
        if (status == KvBootStatus::Pause) {
            Log(QString::fromUtf8(KvBootText::PauseAsked) + QString::number(i));
            const auto now = Clock::now();
            // pausedSince marks the first pause of the block in hand. Later pauses of that block
            // are measured against BusyLimitMs, the only limit on a boot loader that pauses and
            // resumes the same block without end.
            if (!paused) {
                paused = true;
                pausedSince = now;
            } else if (now - pausedSince >= std::chrono::milliseconds(FWaits.BusyLimitMs)) {
                Log(QString::fromUtf8(KvBootText::ResumeFailed) + QString::number(i));
                return;
            }
            Sleep(FWaits.PauseMs);
            if (!AwaitResume(i))
                return;
            // AwaitResume left the resume answer in FAnswer. Its two bytes give the block the boot
            // loader wants next, low byte first: 0x06 then 0x00 is block 6.
            const auto named = static_cast<std::uint16_t>(FAnswer[KvBootBlockNumberOffset] |
                                                          (FAnswer[KvBootBlockNumberOffset + 1] << 8));
            // The next number means the boot loader kept block i, so it is not sent again; on a
            // resend paused stays set, so the busy limit keeps running.
            if (named == static_cast<std::uint16_t>(i)) {
                last = false;
                continue;
            }
            if (named == static_cast<std::uint16_t>(i + 1)) {
                ++i;
                paused = false;
                continue;
            }
            Log(KvBootText::OutOfStep);
            return;
        }
        if (status == KvBootStatus::Stop) {
            inBoot = false;
            FImageDone = true;
            Sleep(FWaits.StopMs);
            return;
        }
        ++i;
        paused = false;
    }
}

// Sends up to kTries resume requests with no wait between them. An answer of the wrong length, or
// one that is not Resumed, such as a further pause or a stop, uses one try.
bool TBoot::AwaitResume(std::uint32_t block) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (Terminated())
            return false;
        if (BootTransceive(KvBootCmd::Resume, FComAdr) == KvBootAnswerSize &&
            FAnswer[KvBootStatusOffset] == KvBootStatus::Resumed)
            return true;
    }
    if (!Terminated())
        Log(QString::fromUtf8(KvBootText::ResumeFailed) + QString::number(block));
    return false;
}

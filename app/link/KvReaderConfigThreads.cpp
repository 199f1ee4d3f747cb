#include "KvReaderConfigThreads.h"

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

void TBoot::run() {
    try {
        Execute();
    } catch (const std::exception&) {
        Log(KvBootText::ExchangeFailed);
    }
}

void TBoot::Execute() {
    if (!Fstr || !Fstr->isReadable())
        return;
    Fstr->seek(0);
    // Set while the reader may hold part of an image: it then stays in its boot loader so
    // that the update can be repeated.
    bool inBoot = false;
    if (FisCom ? EnterBootCom() : EnterBootHid()) {
        inBoot = true;
        const std::int64_t size = Fstr->size();
        emit Progress(0, size);
        Log(KvBootText::Wait);
        TransferBlocks(size, inBoot);
    }
    if (FisCom) {
        if (!inBoot)
            LeaveBootCom();
        FCom.Close();
    } else {
        LeaveBootHid(inBoot);
        FHid.Close();
    }
}

void TBoot::TransferBlocks(std::int64_t size, bool& inBoot) {
    std::uint32_t i = 0;
    int tries = 0;
    bool last = false;
    std::array<std::uint8_t, KvBootBlockSize> block{};
    for (;;) {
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
        // A file that no longer yields the block must not send whatever the buffer holds.
        if (!Fstr->seek(offset) ||
            Fstr->read(reinterpret_cast<char*>(block.data()), blockSize) != blockSize) {
            Log(QString::fromUtf8(KvBootText::BlockFailed) + QString::number(i));
            return;
        }
        const int length = BootTransceive(KvBootBlockFrame(
            FComAdr, static_cast<std::uint16_t>(i), block.data(), static_cast<std::size_t>(blockSize)));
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
        tries = 0;
        if (status == KvBootStatus::Pause) {
            Log(QString::fromUtf8(KvBootText::PauseAsked) + QString::number(i));
            Sleep(FWaits.PauseMs);
            if (!AwaitResume(i))
                return;
            const auto named = static_cast<std::uint16_t>(FAnswer[KvBootBlockNumberOffset] |
                                                          (FAnswer[KvBootBlockNumberOffset + 1] << 8));
            if (named == static_cast<std::uint16_t>(i)) {
                last = false;
                continue;
            }
            if (named == static_cast<std::uint16_t>(i + 1)) {
                ++i;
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
    }
}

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

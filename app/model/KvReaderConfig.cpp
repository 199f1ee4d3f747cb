/*
 * Drives one reader's read and write over the inherited link and keeps the program's settings file
 * through FStore. ReadConfig and WriteConfig each run a private sequence inside a std::exception
 * guard, then close the device and clear progress whether the sequence succeeded, failed or threw.
 * The read fills KvRdrType, KvRdrConfig and KvMfProfConfigs in that order and decodes the profiles
 * last. The write encodes first, sends profiles, then settings, then the commit.
 */
#include "KvReaderConfig.h"

#include "KvHexText.h"

#include <cstring>
#include <exception>

namespace {

// Progress total; the sequences report positions 1 to 5 and ReadConfig reports 6 at the end.
constexpr std::int64_t kSteps = 6;
constexpr auto kDefaultFxIp = "10.0.0.150";
// The identification answer must carry the whole record between its length byte and CRCs.
constexpr int kIdentifyAnswerLength = KvIdentifyDataOffset + static_cast<int>(sizeof(TKvRdrType)) + 2;

} // namespace

TKvReaderConfig::TKvReaderConfig(const QString& configFolder) : FStore(configFolder) {
    FoldBoot = false;
    FStore.Load(Fsetting);
    if (Fsetting.FxIp.isEmpty())
        Fsetting.FxIp = QLatin1String(kDefaultFxIp);
    if (Fsetting.FxPass.isEmpty())
        Fsetting.FxPass = Settings().DefaultPass;
    // The defaults are filled in before the baseline is taken, so adding them alone does not count
    // as a change that makes the destructor's Save rewrite the file.
    FStore.SetBaseline(Fsetting);
}

TKvReaderConfig::~TKvReaderConfig() {
    FStore.Save(Fsetting);
}

void TKvReaderConfig::Progress(std::int64_t cnt, std::int64_t total) const {
    if (FSetPrgProc)
        FSetPrgProc(cnt, total);
}

bool TKvReaderConfig::FirmwareBefore314() const {
    return FmjVers < 3 || (FmjVers == 3 && FmnVers < 14);
}

TError TKvReaderConfig::ReadConfig() {
    Progress(0, kSteps);
    // A fresh read drops a pending factory reset, so the next write sends the profiles just read.
    FLoadDefSett = false;
    bool ok = false;
    try {
        ok = ReadSequence();
    } catch (const std::exception&) {
        ok = false;
    }
    CloseDev();
    // Sets the position to the full 6 of 6, then (0, 0) clears the indicator.
    Progress(kSteps, -1);
    Progress(0, 0);
    return ok ? TError::KvOk : TError::KvErr;
}

bool TKvReaderConfig::ReadSequence() {
    // A serial or HID link needs a port name; an IP link does not.
    if (ConType() != TConType::CtIP && hidSerial().isEmpty())
        return false;
    if (ConType() == TConType::CtIP) {
        if (!StopReadCardNo())
            return false;
        Progress(1, -1);
        Wait(Waits().AfterStopReadMs);
    }

    THidBlock answer;
    // The answer length is checked before the copy, so the memcpy stays inside the answer.
    if (Cancelled() || RdrTransceive(KvCmd::Identify, {}, answer) < kIdentifyAnswerLength)
        return false;
    std::memcpy(&KvRdrType, answer.data() + KvIdentifyDataOffset, sizeof KvRdrType);
    Progress(2, -1);

    if (Cancelled() || !RdrSendPin(TpinType::PinRead, Fsetting.SettingsPin))
        return false;
    Progress(3, -1);

    // All settings blocks are read, but only sizeof KvRdrConfig bytes are kept.
    std::uint8_t settings[KvSettingsBlocks * KvBlockSize] = {};
    if (!ReadBlocks(settings, KvSettingsArea, KvSettingsBlocks))
        return false;
    std::memcpy(&KvRdrConfig, settings, sizeof KvRdrConfig);
    Progress(4, -1);

    // Zeroed first so that a read stopped part way leaves the unread blocks zero rather than
    // stale.
    std::memset(&KvMfProfConfigs, 0, sizeof KvMfProfConfigs);
    if (!ReadBlocks(reinterpret_cast<std::uint8_t*>(&KvMfProfConfigs), KvProfileArea, KvProfileBlocks))
        return false;
    Progress(5, -1);

    DecodeProfileBlock();
    return true;
}

// One request a block, so that a cancel is heard between them.
bool TKvReaderConfig::ReadBlocks(std::uint8_t* buf, std::uint8_t area, std::uint8_t count) {
    for (std::uint8_t i = 0; i < count; ++i)
        if (Cancelled() || !RdrReadBlockAny(buf + i * KvBlockSize, area, i, 1))
            return false;
    return true;
}

bool TKvReaderConfig::WriteBlocks(const TBlockData* blocks, std::uint8_t area, std::uint8_t count,
                                  bool lastFirst) {
    for (int step = 0; step < count; ++step) {
        // With lastFirst and count 4, blocks go in the order 3, 2, 1, 0; without it, 0 to 3. Each
        // block is written to its own index either way.
        const int i = lastFirst ? count - 1 - step : step;
        if (Cancelled() || !RdrWriteBlock(area, static_cast<std::uint16_t>(i), blocks[i]))
            return false;
    }
    return true;
}

TError TKvReaderConfig::WriteConfig() {
    Progress(0, kSteps);
    bool addressSwitched = false;
    // The address is restored after any outcome if the sequence switched it.
    std::uint8_t savedComAdr = ComAdr();
    bool ok = false;
    // Cleared here so that CommitSent describes only this write.
    FCommitSent = false;
    try {
        ok = WriteSequence(addressSwitched, savedComAdr);
    } catch (const std::exception&) {
        ok = false;
    }
    if (addressSwitched)
        SetComAdr(savedComAdr);
    CloseDev();
    Progress(0, 0);
    return ok ? TError::KvOk : TError::KvErr;
}

bool TKvReaderConfig::WriteSequence(bool& addressSwitched, std::uint8_t& savedComAdr) {
    if (ConType() == TConType::CtIP) {
        if (!StopReadCardNo())
            return false;
        Progress(1, -1);
    }

    PrepareBlocksForWrite();

    if (Cancelled() || !RdrSendPin(TpinType::PinRead, Fsetting.SettingsPin))
        return false;
    Progress(2, -1);

    // The cast treats the profile record as an array of blocks; the assertion ties its size to the
    // block count.
    static_assert(sizeof(TKvMfProfConfigs) == KvProfileBlocks * sizeof(TBlockData));
    if (!WriteBlocks(reinterpret_cast<const TBlockData*>(&KvMfProfConfigs), KvProfileArea, KvProfileBlocks,
                     false))
        return false;
    Progress(3, -1);

    // Zero-filled so that bytes past KvRdrConfig in the settings area are sent as zero.
    TBlockData settings[KvSettingsBlocks] = {};
    std::memcpy(settings, &KvRdrConfig, sizeof KvRdrConfig);
    // Block 0 goes last, as readers expect it.
    if (!WriteBlocks(settings, KvSettingsArea, KvSettingsBlocks, true))
        return false;
    Progress(4, -1);

    Wait(Waits().AfterWriteMs);

    // Older firmware takes a new bus address at once and commits only there.
    if (FirmwareBefore314() && ConType() == TConType::CtCom && KvRdrConfig.Addr != ComAdr()) {
        savedComAdr = ComAdr();
        addressSwitched = true;
        SetComAdr(KvRdrConfig.Addr);
    }

    if (Cancelled())
        return false;
    FCommitSent = true;
    if (!RdrSendPin(TpinType::PinWrite, Fsetting.SettingsPin))
        return false;
    Progress(5, -1);
    return true;
}

// These three convert between QString and std::string and forward to the global helpers of the
// same name.
TKvcode TKvReaderConfig::HexCodeStringToTbuf(const QString& key) {
    return ::HexCodeStringToTbuf(key.toStdString());
}

void TKvReaderConfig::HexCode2Buf(const QString& key, std::uint8_t* Buf, std::uint8_t Len) {
    ::HexCode2Buf(key.toStdString(), Buf, Len);
}

QString TKvReaderConfig::BufToHexCodeString(const TKvcode& Buf) {
    return QString::fromStdString(::BufToHexCodeString(Buf));
}

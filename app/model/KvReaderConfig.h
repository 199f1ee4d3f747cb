// The object through which the window reads, edits and writes one reader's configuration.
// It is at the same time the direct link and the face terminal client it derives from, and
// it keeps the program's own settings file.
#pragma once

#include "KvConf.h"
#include "KvConfFileIo.h"
#include "KvConfStore.h"
#include "KvRdrSettings.h"
#include "KvReaderConfigBase.h"

#include <QString>

#include <cstdint>
#include <functional>

// Progress: a non-negative total sets the maximum, a non-negative cnt the position; (0, 0)
// clears the indicator.
using TSetPrgProc = std::function<void(std::int64_t cnt, std::int64_t total)>;

class TKvReaderConfig : public TKvReaderConfigBase, public TKvRdrSettings {
public:
    // Loads Config.kvf from the given folder (the user's configuration folder by default).
    explicit TKvReaderConfig(const QString& configFolder = KvUserConfigFolder());
    // Saves Config.kvf.
    ~TKvReaderConfig() override;

    TConf& Setting() { return Fsetting; }
    void SetSetting(const TConf& v) { Fsetting = v; }
    const TSetPrgProc& SetPrgProc() const { return FSetPrgProc; }
    void SetSetPrgProc(TSetPrgProc v) { FSetPrgProc = std::move(v); }
    // The cancel predicate (SetCancelProc) is asked before each request of a read or write.
    // Nothing is committed before the commit request, so a write stopped before it leaves the
    // reader as a refused one would; once the commit is sent the write is not stopped, though a
    // commit left unanswered is not asked again.
    // What was wrong with Config.kvf when it was loaded (the values concerned kept their defaults).
    const QStringList& ConfProblems() const { return FStore.Problems(); }

    QString SerNumber() const { return QString::fromStdString(GetSerNumber()); }
    // Also records MjVersion, MnVersion and OldBoot.
    QString Version() { return QString::fromStdString(GetVersion()); }
    QString VersionShrt() const { return QString::fromStdString(GetVersionShrt()); }
    TKvFuncFlag FuncFlag() const { return GetFuncFlag(); }

    // Identification, settings block and profile block from the selected reader.
    TError ReadConfig();
    // Profile block and settings block to the selected reader, then the commit. With
    // LoadDefSett the reader is reset to factory settings (until the next ReadConfig).
    TError WriteConfig();
    // The last WriteConfig sent its commit request. When it failed all the same, the commit may
    // or may not have been taken: only reading the reader back tells.
    bool CommitSent() const { return FCommitSent; }

    static TKvcode HexCodeStringToTbuf(const QString& key);
    static void HexCode2Buf(const QString& key, std::uint8_t* Buf, std::uint8_t Len);
    static QString BufToHexCodeString(const TKvcode& Buf);

private:
    bool ReadSequence();
    bool WriteSequence(bool& addressSwitched, std::uint8_t& savedComAdr);
    bool ReadBlocks(std::uint8_t* buf, std::uint8_t area, std::uint8_t count);
    bool WriteBlocks(const TBlockData* blocks, std::uint8_t area, std::uint8_t count, bool lastFirst);
    bool FirmwareBefore314() const;
    void Progress(std::int64_t cnt, std::int64_t total) const;

    TConfStore FStore;
    TConf Fsetting;
    TSetPrgProc FSetPrgProc;
    bool FCommitSent = false;
};

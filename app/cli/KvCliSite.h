// The readers of a site, for the commands that work on many at once (scan, backup, apply,
// restore, upgrade): the targets the command line names (USB readers, RS-485 lines probed at their bus
// addresses, face terminals) grouped by the line they share, and visited with one worker thread
// per line. The readers of one line are visited one after another, as one bus allows; every
// reader object is made, used and destroyed on its line's worker. Results come back in the order
// of the targets, whatever order the lines finished in.
#pragma once

#include "KvCliArgs.h"
#include "KvCliConfigJson.h"
#include "KvCliContext.h"
#include "KvCliTarget.h"
#include "KvReaderConfig.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TKvCliSiteLine {
    std::vector<TKvCliTarget> targets;
    // The targets were named one by one, so one that does not answer is reported; on a line
    // probed at every address silence only means that no reader is there.
    bool named = false;
};

// The options that name a site's targets, for a command's option list; with --json as well.
std::vector<TKvCliOption> KvCliSiteOptions();
std::vector<TKvCliOption> KvCliSiteJsonOptions();
extern const char* const KvCliSiteHelp;

// The lines the options name: USB readers by serial number, then the serial lines as given (the
// discovered ones sorted by path), then the face terminals as given. False with `error` when the
// options name nothing or name it wrongly.
bool KvCliSiteLines(const TKvCliArgs& args, const TKvCliContext& ctx, std::vector<TKvCliSiteLine>& lines,
                    QString& error);

// What to pass to a single-reader command for the target: "--com /dev/ttyUSB0 --addr 1".
QString KvCliSiteTargetText(const TKvCliTarget& target);

// One reader of the site, as its visit left it.
struct TKvCliSiteReader {
    TKvCliTarget target;
    bool read = false; // it answered and its configuration was read
    int status = KvCliOk;
    QString serial;     // "00-A1-B2-C3" once read
    QJsonObject config; // as `kvcfg read` prints it, once read
    QString outcome;    // the result shown on its line: "written", "not answering: ..."
    // It answered as a boot loader, not as a reader: a firmware update did not finish.
    bool inBoot = false;
    // Why it failed or was skipped, without the outcome's word; empty when it went as asked.
    QString reason;
    // Each member the command changed, or would change: {"settings.LockTime": [0, 5]}.
    QJsonObject changes;
    // Members of its entry in the JSON document that only one command gives ("file").
    QJsonObject extra;
    QStringList warnings;
    // The targets of the other readers of the run that report its serial number (a factory fault,
    // or a replaced board); told only when the run read every reader before visiting any.
    QStringList sameSerial;
};

// "the reader at --com /dev/ttyUSB1 --addr 0 also reports serial number 00-A1-B2-C3", for a
// reader whose `sameSerial` is not empty.
QString KvCliSiteSameSerialText(const TKvCliSiteReader& reader);

// The work done on one reader once it has been read, on its line's worker: it sets the reader's
// outcome and status and may print to `own`, a context of its own (what it prints to its `err`
// becomes the reason of a failure).
using TKvCliSiteVisit =
    std::function<void(TKvCliSiteReader& reader, TKvReaderConfig& config, TKvCliContext& own)>;

// Reads every target and visits each reader that answered. A reader that refuses to be read, or a
// named one that is silent, is asked whether it runs its boot loader; one that does is reported
// "in boot loader" and not visited. Readers that do not answer are left
// out on a probed line, and reported ("not answering: ...") when named. With `serialsFirst` every
// reader of the site is read before any is visited, so that a visit knows `sameSerial`; else each
// is visited as soon as it is read.
std::vector<TKvCliSiteReader> KvCliSiteVisit(const std::vector<TKvCliSiteLine>& lines, TKvCliContext& ctx,
                                             const TKvCliSiteVisit& visit, bool serialsFirst = false);

// Prints a line per reader, "TARGET<TAB>SERIAL<TAB>OUTCOME", the warnings gathered and one for
// each serial number that several readers report; the exit status: 0 when every reader ended
// with status 0, else 1 (also when none answered).
// With `jsonCommand` ("apply") the JSON document of KvCliSiteJson is printed instead of the lines.
int KvCliSitePrint(const std::vector<TKvCliSiteReader>& readers, TKvCliContext& ctx,
                   const QString& jsonCommand = {});

// The option --json, and its help, of every site command.
extern const char* const KvCliSiteJsonHelp;

// The word that starts a reader's outcome ("written" of "written; settings.Addr kept ..."), the
// `outcome` of its JSON entry.
QString KvCliSiteOutcomeWord(const QString& outcome);

// A reader's entry in the JSON document: target, line, address, serialNumber, modelCode,
// modelName, firmware, outcome, ok, reason, changes, notes, and the reader's `extra`.
QJsonObject KvCliSiteReaderJson(const TKvCliSiteReader& reader);

// The JSON document of a site command: {"command", "status", "ok", "summary", "readers"}, where
// `status` is the exit status and `summary` counts the readers, the failed ones and each outcome.
QJsonObject KvCliSiteJson(const QString& command, const std::vector<TKvCliSiteReader>& readers, int status);

// Writes `document` to DIR/<serial>.json through a temporary file and a rename. A file there that
// holds another reader's configuration (or no configuration) is kept; false with `error` then.
bool KvCliSiteSaveBackup(const QString& dir, const QString& serial, const QJsonObject& document,
                         QString& error);
QString KvCliSiteBackupPath(const QString& dir, const QString& serial);

// Applies `edits` to the reader read into `config` and writes it unless that changes nothing; with
// `backupDir` the reader's configuration as read is saved there first; with `dryRun` only the
// members that would change are told; with `keepIdentity` the members that identify a reader stay
// as it holds them. Sets the reader's outcome: "written", "unchanged", "would write ...",
// "refused: <why>" or "not answering: <why>"; a member kept that the file would change is told
// after a success ("written; settings.Addr kept at 1, not 0").
void KvCliSiteWrite(TKvCliSiteReader& reader, TKvReaderConfig& config, TKvCliContext& own,
                    const TKvCliEdits& edits, const QString& backupDir, bool dryRun, bool keepIdentity);

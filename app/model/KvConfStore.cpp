#include "KvConfStore.h"

#include "KvConfFileIo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <utility>

namespace {

constexpr auto kFileName = "Config.kvf";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

} // namespace

TConfStore::TConfStore(QString folder) : FFolder(std::move(folder)) {}

QString TConfStore::FilePath() const {
    return FFolder + QLatin1Char('/') + QLatin1String(kFileName);
}

void TConfStore::Load(TConf& conf) {
    FFound = false;
    FUnreadable = false;
    FProblems.clear();
    if (!QFile::exists(FFolder)) {
        KvEnsureFolder(FFolder);
        return;
    }
    QFile file(FilePath());
    if (!file.exists())
        return;
    FFound = true;
    if (!file.open(QIODevice::ReadOnly)) {
        FUnreadable = true;
        FProblems << QStringLiteral("%1 cannot be read (%2); its values are not used")
                         .arg(FilePath(), file.errorString());
        return;
    }
    QByteArray text = file.readAll();
    // Hand-edited files may carry a byte-order mark.
    if (text.startsWith(kUtf8Bom))
        text.remove(0, 3);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        FUnreadable = true;
        FProblems
            << QStringLiteral("%1 does not hold a JSON object; its values are not used").arg(FilePath());
        return;
    }
    for (const QString& problem : conf.FromJson(doc.object()))
        FProblems << FilePath() + QStringLiteral(": ") + problem;
}

bool TConfStore::Save(const TConf& conf) {
    if (FFound && conf == FBaseline)
        return true;
    if (!KvEnsureFolder(FFolder))
        return false;
    QByteArray text = QJsonDocument(conf.ToJson()).toJson(QJsonDocument::Indented);
    // Qt's reader drops U+FEFF at the start of a string written as raw UTF-8; escaped, it stays.
    text.replace(kUtf8Bom, "\\ufeff");
    if (!KvWriteFileAtomically(FilePath(), text))
        return false;
    FFound = true;
    FUnreadable = false;
    FBaseline = conf;
    return true;
}

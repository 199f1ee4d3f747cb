#include "KvCliRoundTrip.h"

#include "KvCliConfigJson.h"
#include "KvRdrSettings.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdint>
#include <cstring>

namespace {

// A settings object as a read of `held` leaves it.
TKvRdrSettings AsRead(const TKvCliReaderBlocks& held) {
    TKvRdrSettings settings;
    settings.KvRdrConfig = held.settings;
    settings.KvMfProfConfigs = held.profiles;
    settings.DecodeProfileBlock();
    return settings;
}

// "<block> byte <n>: held XX, written back YY" for the first byte that differs, else empty.
QString FirstDifference(const char* block, const void* held, const void* sent, std::size_t size) {
    const auto* a = static_cast<const std::uint8_t*>(held);
    const auto* b = static_cast<const std::uint8_t*>(sent);
    for (std::size_t i = 0; i < size; ++i)
        if (a[i] != b[i])
            return QStringLiteral("%1 byte %2: held %3, written back %4")
                .arg(QLatin1String(block))
                .arg(i)
                .arg(a[i], 2, 16, QLatin1Char('0'))
                .arg(b[i], 2, 16, QLatin1Char('0'));
    return {};
}

// What a read prints: the settings and profiles, and an identity, whose presence tells the write
// that the document came from a reader (its members are not written).
QJsonObject Printed(const TKvCliReaderBlocks& held) {
    QJsonObject json = KvCliSettingsJson(AsRead(held));
    json.insert(QStringLiteral("identity"), QJsonObject{});
    return json;
}

} // namespace

bool KvCliWriteBack(const TKvCliReaderBlocks& held, TKvCliReaderBlocks& sent, QString& error) {
    const QByteArray printed = QJsonDocument(Printed(held)).toJson(QJsonDocument::Indented);
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(printed, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("the printed text is no JSON object: ") + parse.errorString();
        return false;
    }
    TKvCliEdits edits;
    if (!edits.Parse(document.object(), error))
        return false;
    TKvRdrSettings written = AsRead(held);
    if (!edits.ApplyTo(written, error))
        return false;
    written.PrepareBlocksForWrite();
    sent.settings = written.KvRdrConfig;
    sent.profiles = written.KvMfProfConfigs;
    return true;
}

QString KvCliRoundTripFault(const TKvCliReaderBlocks& held) {
    TKvCliReaderBlocks sent{};
    QString error;
    if (!KvCliWriteBack(held, sent, error))
        return QStringLiteral("the write refuses what the read printed: ") + error;
    TKvRdrConfig expected = held.settings;
    expected.DefSettiing = 1;
    QString difference = FirstDifference("settings", &expected, &sent.settings, sizeof expected);
    if (difference.isEmpty())
        difference = FirstDifference("profiles", &held.profiles, &sent.profiles, sizeof held.profiles);
    if (difference.isEmpty())
        return {};
    return difference + QStringLiteral("\nprinted: ") +
           QString::fromUtf8(QJsonDocument(Printed(held)).toJson(QJsonDocument::Compact));
}

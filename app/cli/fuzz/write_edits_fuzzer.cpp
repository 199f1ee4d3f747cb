// `kvcfg write` edits on arbitrary reader memory. The input is the settings and profile blocks a
// reader holds, then an edit document. The read of any memory must write back without changing a
// bit; an edit the write accepts must leave memory that holds to the same law.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "KvCliConfigJson.h"
#include "KvCliRoundTrip.h"
#include "KvRdrSettings.h"

namespace {

void require_law(const TKvCliReaderBlocks& blocks, const char* when) {
    const QString fault = KvCliRoundTripFault(blocks);
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "invariant broken: %s: %s\n", when, fault.toUtf8().constData());
        std::abort();
    }
}

constexpr std::size_t held_size = sizeof(TKvRdrConfig) + sizeof(TKvMfProfConfigs);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TKvCliReaderBlocks held{};
    std::uint8_t memory[held_size] = {};
    std::memcpy(memory, data, std::min(size, held_size));
    std::memcpy(&held.settings, memory, sizeof held.settings);
    std::memcpy(&held.profiles, memory + sizeof held.settings, sizeof held.profiles);
    require_law(held, "memory as held");
    if (size <= held_size)
        return 0;

    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char*>(data + held_size), static_cast<qsizetype>(size - held_size)),
        &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return 0;
    TKvCliEdits edits;
    QString error;
    if (!edits.Parse(document.object(), error))
        return 0;
    TKvRdrSettings settings;
    settings.KvRdrConfig = held.settings;
    settings.KvMfProfConfigs = held.profiles;
    settings.DecodeProfileBlock();
    if (!edits.ApplyTo(settings, error))
        return 0;
    settings.PrepareBlocksForWrite();
    require_law({settings.KvRdrConfig, settings.KvMfProfConfigs}, "memory after an accepted edit");
    return 0;
}

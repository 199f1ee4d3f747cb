// The program's own settings, kept in Config.kvf.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>

// PIN that opens a reader's settings memory for the direct link: the one readers leave the
// factory with. A settingsPin member in Config.kvf overrides it for readers given another.
inline constexpr std::uint16_t KvDefaultSettingsPin = 0x0000;

class TConf {
public:
    QString FirmwarePath; // folder of the last firmware file chosen
    QString FxIp;         // face terminal IPv4 address
    QString FxPass;       // face terminal password
    QString ReaderConf;   // kept and saved, never filled by this program
    QString ReaderProf;   // kept and saved, never filled by this program
    std::uint16_t SettingsPin = KvDefaultSettingsPin;

    QJsonObject ToJson() const;
    // Takes each member that is present and of the right type; the rest keep their values.
    // Returns what was wrong with the members not taken, one line each.
    QStringList FromJson(const QJsonObject& json);

    friend bool operator==(const TConf&, const TConf&) = default;
};

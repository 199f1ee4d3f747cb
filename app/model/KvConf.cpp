#include "KvConf.h"

#include <QJsonValue>

namespace {

constexpr auto kSettingsPin = "settingsPin";

struct TextMember {
    const char* name;
    QString TConf::*field;
};

// JSON member names of the text settings, in file order.
constexpr TextMember kTextMembers[] = {
    {"firmwarePath", &TConf::FirmwarePath},
    {"fxIp", &TConf::FxIp},
    {"fxPass", &TConf::FxPass},
    {"readerConf", &TConf::ReaderConf},
    {"readerProf", &TConf::ReaderProf},
};

} // namespace

QJsonObject TConf::ToJson() const {
    QJsonObject json;
    for (const auto& [name, member] : kTextMembers)
        json.insert(QLatin1String(name), this->*member);
    json.insert(QLatin1String(kSettingsPin), SettingsPin);
    return json;
}

void TConf::FromJson(const QJsonObject& json) {
    for (const auto& [name, member] : kTextMembers) {
        const QJsonValue value = json.value(QLatin1String(name));
        if (value.isString())
            this->*member = value.toString();
    }
    const QJsonValue pin = json.value(QLatin1String(kSettingsPin));
    const double number = pin.toDouble(-1);
    if (pin.isDouble() && number >= 0 && number <= 0xFFFF && number == static_cast<int>(number))
        SettingsPin = static_cast<std::uint16_t>(number);
}

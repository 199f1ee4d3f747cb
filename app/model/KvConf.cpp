/*
 * Converts the settings record TConf to and from a JSON object. The text settings go through one
 * table of JSON names and member pointers, so both directions use the same names; the settings PIN
 * is handled on its own as a number. Reading keeps the current value of any member that is missing
 * or of the wrong type and returns a text for each wrong one.
 */
#include "KvConf.h"

#include <QJsonValue>

namespace {

constexpr auto kSettingsPin = "settingsPin";

// Pairs a JSON member name with a pointer to the QString field it fills.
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

// Missing members leave their fields as they are; a member of the wrong type is left out and
// reported. An empty list means every member present was taken.
QStringList TConf::FromJson(const QJsonObject& json) {
    QStringList problems;
    const auto ignored = [&](const char* name, const char* wanted) {
        problems << QStringLiteral("member \"%1\" is not %2 and is ignored")
                        .arg(QLatin1String(name), QLatin1String(wanted));
    };
    for (const auto& [name, member] : kTextMembers) {
        const QJsonValue value = json.value(QLatin1String(name));
        if (value.isString())
            this->*member = value.toString();
        else if (!value.isUndefined())
            ignored(name, "a text");
    }
    const QJsonValue pin = json.value(QLatin1String(kSettingsPin));
    // A value that is not a number gives -1 here, which the range check then refuses; 4660 is
    // taken, while 65536 or 12.5 are reported.
    const double number = pin.toDouble(-1);
    // The range goes first: casting a double outside it is undefined.
    if (pin.isDouble() && number >= 0 && number <= 0xFFFF && number == static_cast<int>(number))
        SettingsPin = static_cast<std::uint16_t>(number);
    else if (!pin.isUndefined())
        ignored(kSettingsPin, "an integer from 0 to 65535");
    return problems;
}

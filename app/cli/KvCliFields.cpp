#include "KvCliFields.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <functional>
#include <type_traits>

namespace {

template <typename T> qint64 ToInt(T v) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<qint64>(static_cast<std::underlying_type_t<T>>(v));
    else
        return static_cast<qint64>(v);
}

// Assigns through a setter or straight to a data member.
template <typename Owner, typename Arg, typename V> void Put(Owner& o, void (Owner::*set)(Arg), V v) {
    (o.*set)(static_cast<std::remove_cvref_t<Arg>>(v));
}
template <typename Owner, typename M, typename V> void Put(Owner& o, M Owner::*field, V v) {
    o.*field = static_cast<M>(v);
}

QString CheckInteger(const QJsonValue& v, qint64 low, qint64 high) {
    const double d = v.toDouble();
    // The range goes first: casting a double outside it is undefined.
    if (!v.isDouble() || d < low || d > high || d != static_cast<double>(static_cast<qint64>(d)))
        return QStringLiteral("must be an integer from %1 to %2").arg(low).arg(high);
    return {};
}

template <typename Owner, typename G, typename S> TKvCliField<Owner> Bool(const char* name, G get, S set) {
    return {
        QString::fromLatin1(name), [get](const Owner& o) { return QJsonValue(bool(std::invoke(get, o))); },
        [](const QJsonValue& v) { return v.isBool() ? QString() : QStringLiteral("must be true or false"); },
        nullptr, [set](Owner& o, const QJsonValue& v) { Put(o, set, v.toBool()); }};
}

template <typename Owner, typename G, typename S>
TKvCliField<Owner> Number(const char* name, qint64 low, qint64 high, G get, S set) {
    return {QString::fromLatin1(name),
            [get](const Owner& o) { return QJsonValue(ToInt(std::invoke(get, o))); },
            [low, high](const QJsonValue& v) { return CheckInteger(v, low, high); }, nullptr,
            [set](Owner& o, const QJsonValue& v) { Put(o, set, v.toInteger()); }};
}

// A number whose field holds 0..capacity of which the editor offers editLow..editHigh.
template <typename Owner, typename G, typename S>
TKvCliField<Owner> Ranged(const char* name, qint64 capacity, qint64 editLow, qint64 editHigh, G get, S set) {
    auto field = Number<Owner>(name, 0, capacity, get, set);
    field.verify = [get, editLow, editHigh](const Owner& current, const QJsonValue& v) {
        if (v.toInteger() == ToInt(std::invoke(get, current)))
            return QString();
        return CheckInteger(v, editLow, editHigh);
    };
    return field;
}

template <typename Owner, typename G> TKvCliField<Owner> ReadOnly(const char* name, G get) {
    return {QString::fromLatin1(name),
            [get](const Owner& o) { return QJsonValue(ToInt(std::invoke(get, o))); },
            [](const QJsonValue&) { return QString(); }, nullptr, nullptr};
}

// Values with a name are shown by it; a value the enumeration does not name (the field has
// room for it) is shown as its number, and both forms are taken back.
template <typename Owner, typename G, typename S>
TKvCliField<Owner> Enum(const char* name, QStringList names, qint64 high, G get, S set) {
    const auto number = [names](const QJsonValue& v) -> qint64 {
        return v.isString() ? names.indexOf(v.toString()) : v.toInteger(-1);
    };
    return {QString::fromLatin1(name),
            [get, names](const Owner& o) {
                const qint64 n = ToInt(std::invoke(get, o));
                return n < names.size() ? QJsonValue(names[n]) : QJsonValue(n);
            },
            [names, high](const QJsonValue& v) {
                if ((v.isString() && names.contains(v.toString())) ||
                    (v.isDouble() && CheckInteger(v, 0, high).isEmpty()))
                    return QString();
                return QStringLiteral("must be one of %1 (or a number from 0 to %2)")
                    .arg(names.join(QLatin1String(", ")))
                    .arg(high);
            },
            nullptr, [set, number](Owner& o, const QJsonValue& v) { Put(o, set, number(v)); }};
}

bool IsHex(const QString& text, int minDigits, int maxDigits) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return text.size() >= minDigits && text.size() <= maxDigits && hex.match(text).hasMatch();
}

// An 8-byte code as 16 hexadecimal digits, most significant first.
TKvCliField<TKvRdrSettings> Code(const char* name, TKvcode (TKvRdrSettings::*get)() const,
                                 void (TKvRdrSettings::*set)(const TKvcode&)) {
    return {QString::fromLatin1(name),
            [get](const TKvRdrSettings& o) {
                return QJsonValue(TKvReaderConfig::BufToHexCodeString((o.*get)()));
            },
            [](const QJsonValue& v) {
                return v.isString() && IsHex(v.toString(), 0, 16)
                           ? QString()
                           : QStringLiteral("must be up to 16 hexadecimal digits");
            },
            nullptr,
            [set](TKvRdrSettings& o, const QJsonValue& v) {
                (o.*set)(TKvReaderConfig::HexCodeStringToTbuf(v.toString()));
            }};
}

// A key of a profile, exactly `digits` hexadecimal digits in typed order.
template <typename Owner> TKvCliField<Owner> Key(const char* name, std::string Owner::*field, int digits) {
    return {
        QString::fromLatin1(name),
        [field](const Owner& o) { return QJsonValue(QString::fromStdString(o.*field)); },
        [digits](const QJsonValue& v) {
            // A profile not in use holds no key.
            const bool ok = v.isString() && (v.toString().isEmpty() || IsHex(v.toString(), digits, digits));
            return ok ? QString() : QStringLiteral("must be %1 hexadecimal digits").arg(digits);
        },
        nullptr, [field](Owner& o, const QJsonValue& v) { o.*field = v.toString().toUpper().toStdString(); }};
}

TKvCliField<TKvRdrSettings> DoorGroups() {
    return {QStringLiteral("SOAADoorGroupId"),
            [](const TKvRdrSettings& o) {
                QJsonArray ids;
                for (const auto id : o.SOAADoorGroupId().id)
                    ids.append(static_cast<int>(id));
                return QJsonValue(ids);
            },
            [](const QJsonValue& v) {
                const QString wrong = QStringLiteral("must be an array of 8 integers from 0 to 65535");
                if (!v.isArray() || v.toArray().size() != 8)
                    return wrong;
                for (const auto& id : v.toArray())
                    if (!CheckInteger(id, 0, 65535).isEmpty())
                        return wrong;
                return QString();
            },
            nullptr,
            [](TKvRdrSettings& o, const QJsonValue& v) {
                TKvDoorGroupId groups{};
                const auto ids = v.toArray();
                for (int n = 0; n < 8; ++n)
                    groups.id[n] = static_cast<std::uint16_t>(ids[n].toInteger());
                o.SetSOAADoorGroupId(groups);
            }};
}

using S = TKvRdrSettings;

// A 4-bit field of 0-10 of which the enumeration names the first six.
TKvCliField<S> RS485Mode() {
    auto field = Enum<S>("RS485Mode", {"RBus", "Dec", "HEX", "ASCII", "AdrPack", "SiteNomer"}, 15,
                         &S::RS485Mode, &S::SetRS485Mode);
    field.verify = [](const S& current, const QJsonValue& v) {
        if (v.isString() || v.toInteger() == current.RS485Mode())
            return QString();
        return CheckInteger(v, 0, 10);
    };
    return field;
}

// The Wiegand frame length as "W" and its bits: the six lengths the enumeration names, and any
// other a reader holds, which is taken back only while the reader still holds it. A number is
// the enumeration's value, as for the other enumerations.
TKvCliField<S> WigType() {
    static const QStringList names{"W26", "W32", "W34", "W42", "W50", "W58"};
    static const QRegularExpression shown(QStringLiteral("^W([0-9]{1,3})$"));
    const auto length = [](const QJsonValue& v) {
        const auto match = shown.match(v.toString());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const QString wrong = QStringLiteral("must be one of %1 (or a number from 0 to 5)").arg(names.join(", "));
    return {QStringLiteral("WigType"),
            [](const S& o) { return QJsonValue(QStringLiteral("W%1").arg(o.KvRdrConfig.WigLeng)); },
            [length, wrong](const QJsonValue& v) {
                const bool ok =
                    v.isString() ? length(v) >= 0 && length(v) <= 255 : CheckInteger(v, 0, 5).isEmpty();
                return ok ? QString() : wrong;
            },
            [length, wrong](const S& current, const QJsonValue& v) {
                const bool named = !v.isString() || names.contains(QStringLiteral("W%1").arg(length(v)));
                return named || length(v) == current.KvRdrConfig.WigLeng ? QString() : wrong;
            },
            [length](S& o, const QJsonValue& v) {
                const qint64 index =
                    v.isString() ? names.indexOf(QStringLiteral("W%1").arg(length(v))) : v.toInteger();
                if (index >= 0)
                    o.SetWigType(static_cast<TKvWigType>(index));
            }};
}

const QStringList ReleTypes{"NC", "NO"};
const QStringList LineFuncs{"NoFunc", "ExitBut", "DoorContact", "FireAlarm"};

} // namespace

const std::vector<TKvCliField<TKvRdrSettings>>& KvCliSettingFields() {
    static const std::vector<TKvCliField<S>> fields{
        Enum<S>("AppState", {"App", "Boot"}, 255, &S::AppState, &S::SetAppState),
        Number<S>("Addr", 0, 255, &S::Addr, &S::SetAddr),
        Enum<S>("Mode", {"Reader", "Controller", "SOAA", "OSDP"}, 255, &S::Mode, &S::SetMode),
        WigType(),
        ReadOnly<S>("DefSettiing", &S::DefSettiing),
        ReadOnly<S>("Pincod", &S::Pincod),
        Bool<S>("CardMask_Pin", &S::CardMask_Pin, &S::SetCardMask_Pin),
        Bool<S>("CardMask_Temic", &S::CardMask_Temic, &S::SetCardMask_Temic),
        Bool<S>("CardMask_Hid", &S::CardMask_Hid, &S::SetCardMask_Hid),
        Bool<S>("CardMask_Em", &S::CardMask_Em, &S::SetCardMask_Em),
        Bool<S>("CardMask_Ind", &S::CardMask_Ind, &S::SetCardMask_Ind),
        Bool<S>("CardMask_Ctg", &S::CardMask_Ctg, &S::SetCardMask_Ctg),
        Bool<S>("CardMask_Mf", &S::CardMask_Mf, &S::SetCardMask_Mf),
        Bool<S>("CardMask_int", &S::CardMask_int, &S::SetCardMask_int),
        Number<S>("CountReRead", 0, 3, &S::CountReRead, &S::SetCountReRead),
        Enum<S>("DoorMode", {"Normal", "LongOpen", "Block"}, 3, &S::DoorMode, &S::SetDoorMode),
        Bool<S>("TrigMode", &S::TrigMode, &S::SetTrigMode),
        Bool<S>("SaveKeyMode", &S::SaveKeyMode, &S::SetSaveKeyMode),
        Enum<S>("ReleType", ReleTypes, 1, &S::ReleType, &S::SetReleType),
        Enum<S>("LockType", {"Mag", "Meh"}, 1, &S::LockType, &S::SetLockType),
        Bool<S>("LongOnBut", &S::LongOnBut, &S::SetLongOnBut),
        Enum<S>("SoundMode", {"Norm", "Low", "Off"}, 3, &S::SoundMode, &S::SetSoundMode),
        Enum<S>("TemicMode", {"NoCode", "TemicCod", "SpecCod", "SelfCode"}, 3, &S::TemicMode,
                &S::SetTemicMode),
        Enum<S>("IndalaType", {"Mot", "Mts"}, 3, &S::IndalaType, &S::SetIndalaType),
        Bool<S>("TrimMf", &S::TrimMf, &S::SetTrimMf),
        Bool<S>("ExtCtg", &S::ExtCtg, &S::SetExtCtg),
        Number<S>("LockTime", 0, 255, &S::LockTime, &S::SetLockTime),
        Number<S>("StartByte", 0, 15, &S::StartByte, &S::SetStartByte),
        Bool<S>("CodeByteInvers", &S::CodeByteInvers, &S::SetCodeByteInvers),
        Enum<S>("EntryType", {"Pos", "Neg"}, 1, &S::EntryType, &S::SetEntryType),
        Bool<S>("BinDecFormatExtKb", &S::BinDecFormatExtKb, &S::SetBinDecFormatExtKb),
        Number<S>("TamperStatusTime", 0, 255, &S::TamperStatusTime, &S::SetTamperStatusTime),
        Code("SpecCodesTemic", &S::SpecCodesTemic, &S::SetSpecCodesTemic),
        Code("SpecCodesTamperNorm", &S::SpecCodesTamperNorm, &S::SetSpecCodesTamperNorm),
        Code("SpecCodesTamperWarn", &S::SpecCodesTamperWarn, &S::SetSpecCodesTamperWarn),
        Code("KBBellCod", &S::KBBellCod, &S::SetKBBellCod),
        Ranged<S>("KBDigitCount", 31, 0, 10, &S::KBDigitCount, &S::SetKBDigitCount),
        Bool<S>("KBBinDecFormat", &S::KBBinDecFormat, &S::SetKBBinDecFormat),
        Bool<S>("KBSendTamperCode", &S::KBSendTamperCode, &S::SetKBSendTamperCode),
        Bool<S>("KBSendBellCode", &S::KBSendBellCode, &S::SetKBSendBellCode),
        Ranged<S>("KBTimeOut", 255, 1, 255, &S::KBTimeOut, &S::SetKBTimeOut),
        Enum<S>("SnType", ReleTypes, 1, &S::SnType, &S::SetSnType),
        Enum<S>("SnFunc", LineFuncs, 7, &S::SnFunc, &S::SetSnFunc),
        Enum<S>("SynType", ReleTypes, 1, &S::SynType, &S::SetSynType),
        Enum<S>("SynFunc", LineFuncs, 7, &S::SynFunc, &S::SetSynFunc),
        // A byte of 0-10 of which the enumeration names the first six.
        RS485Mode(),
        Bool<S>("OldPay", &S::OldPay, &S::SetOldPay),
        Bool<S>("ReversUid", &S::ReversUid, &S::SetReversUid),
        Ranged<S>("QrMode", 3, 0, 1, &S::QrMode, &S::SetQrMode),
        Enum<S>("AddPortMode", {"None", "Kb", "Vcom"}, 3, &S::AddPortMode, &S::SetAddPortMode),
        Ranged<S>("stKey", 255, 0, 15, &S::stKey, &S::SetstKey),
        Ranged<S>("lenKey", 255, 0, 16, &S::lenKey, &S::SetlenKey),
        Number<S>("Prefix", 0, 255, &S::Prefix, &S::SetPrefix),
        Number<S>("Sufix", 0, 255, &S::Sufix, &S::SetSufix),
        Number<S>("DelimerSite", 0, 255, &S::DelimerSite, &S::SetDelimerSite),
        Ranged<S>("TimeOutKBW", 255, 0, 100, &S::TimeOutKBW, &S::SetTimeOutKBW),
        Bool<S>("ReleOnKey", &S::ReleOnKey, &S::SetReleOnKey),
        Bool<S>("LedOnKey", &S::LedOnKey, &S::SetLedOnKey),
        Bool<S>("BeepOnKey", &S::BeepOnKey, &S::SetBeepOnKey),
        Bool<S>("CallOn485", &S::CallOn485, &S::SetCallOn485),
        Bool<S>("SOAAEn", &S::SOAAEn, &S::SetSOAAEn),
        Number<S>("SOAASiteId", 0, 65535, &S::SOAASiteId, &S::SetSOAASiteId),
        Number<S>("SOAADorId", 0, 65535, &S::SOAADorId, &S::SetSOAADorId),
        DoorGroups(),
        Ranged<S>("SOAAExtLockTime", 255, 1, 255, &S::SOAAExtLockTime, &S::SetSOAAExtLockTime),
    };
    return fields;
}

const std::vector<TKvCliField<TKvCardProf>>& KvCliCardProfFields() {
    using C = TKvCardProf;
    static const std::vector<TKvCliField<C>> fields{
        Bool<C>("IsUsed", &C::IsUsed, &C::IsUsed),
        Bool<C>("IsKeyCryptoB", &C::IsKeyCryptoB, &C::IsKeyCryptoB),
        Bool<C>("IsKeyAesB", &C::IsKeyAesB, &C::IsKeyAesB),
        Enum<C>("TransfDataType", {"DataAndUid", "Data", "DataOrUid", "Uid"}, 3, &C::TransfDataType,
                &C::TransfDataType),
        Number<C>("NumerBlock", 0, 255, &C::NumerBlock, &C::NumerBlock),
        Key<C>("CryptoKeyStr", &C::CryptoKeyStr, 12),
        Key<C>("AesKeyStr", &C::AesKeyStr, 32),
    };
    return fields;
}

const std::vector<TKvCliField<TKvMobProf>>& KvCliMobProfFields() {
    using M = TKvMobProf;
    static const std::vector<TKvCliField<M>> fields{
        Bool<M>("IsUsed", &M::IsUsed, &M::IsUsed),
        Bool<M>("EnKeyGen", &M::EnKeyGen, &M::EnKeyGen),
        Bool<M>("EnKeyWr", &M::EnKeyWr, &M::EnKeyWr),
        Bool<M>("EnKeyEmis", &M::EnKeyEmis, &M::EnKeyEmis),
        Key<M>("AesKeyStr", &M::AesKeyStr, 32),
        Number<M>("Rssi", 0, 255, &M::Rssi, &M::Rssi),
        Number<M>("RssiHf", 0, 255, &M::RssiHf, &M::RssiHf),
        Bool<M>("IsEnHfmode", &M::IsEnHfmode, &M::IsEnHfmode),
        Bool<M>("NotEnUnSecur", &M::NotEnUnSecur, &M::NotEnUnSecur),
        Bool<M>("EnBicEd", &M::EnBicEd, &M::EnBicEd),
        Bool<M>("EnBicIb", &M::EnBicIb, &M::EnBicIb),
        Bool<M>("EnBle", &M::EnBle, &M::EnBle),
        Number<M>("TimeLockKey", 0, 255, &M::TimeLockKey, &M::TimeLockKey),
        Bool<M>("EnQr", &M::EnQr, &M::EnQr),
        Number<M>("MinHour", 0, 255, &M::MinHour, &M::MinHour),
        Number<M>("LiveTime", 0, 63, &M::LiveTime, &M::LiveTime),
        Number<M>("PrcTime", 0, 255, &M::PrcTime, &M::PrcTime),
    };
    return fields;
}

const std::vector<TKvCliField<TKvPayProf>>& KvCliPayProfFields() {
    using P = TKvPayProf;
    static const std::vector<TKvCliField<P>> fields{Bool<P>("IsUsed", &P::IsUsed, &P::IsUsed)};
    return fields;
}

/*
 * Builds the tables through which the command-line tool shows and takes back a reader's
 * configuration: one field per reader setting, made from the rows of KvSettingRows by their kind,
 * and fixed lists for the card, mobile and pay profiles. Each field joins a JSON name, a getter
 * that renders the value, a shape check of an incoming value, an optional verify against the
 * values already read, a setter, and a JSON Schema fragment. The builders Bool, Number, Enum and
 * Key serve any owner type, while Value, Wiegand, Code and Words serve settings rows. Each table
 * is built once, on its first call, and handed out by const reference.
 */
#include "KvCliFields.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

using S = TKvRdrSettings;

// Enumerations go through their underlying type, so enum-typed and plain integer members both
// yield a qint64 for JSON.
template <typename T> qint64 ToInt(T v) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<qint64>(static_cast<std::underlying_type_t<T>>(v));
    else
        return static_cast<qint64>(v);
}

// Assigns through a setter, straight to a data member, or through a function of the owner.
template <typename Owner, typename Arg, typename V> void Put(Owner& o, void (Owner::*set)(Arg), V v) {
    (o.*set)(static_cast<std::remove_cvref_t<Arg>>(v));
}
// Chosen for a pointer to a data member; the value is cast to the member's type, so its range has
// to be checked first.
template <typename Owner, typename M, typename V> void Put(Owner& o, M Owner::*field, V v) {
    o.*field = static_cast<M>(v);
}
// Chosen for a callable rather than a member pointer, such as the lambdas in Value and FieldOfKind
// that take (settings, value).
template <typename Owner, typename F, typename V>
requires(!std::is_member_pointer_v<F>) void Put(Owner& o, const F& set, V v) {
    set(o, v);
}

// Empty when `v` is a JSON number holding a whole value within [low, high]. For example, 3.5 fails
// because casting it gives 3, 1e20 fails on the range before any cast, and a string fails on
// isDouble.
QString CheckInteger(const QJsonValue& v, qint64 low, qint64 high) {
    const double d = v.toDouble();
    // The range goes first: casting a double outside it is undefined.
    if (!v.isDouble() || d < low || d > high || d != static_cast<double>(static_cast<qint64>(d)))
        return QStringLiteral("must be an integer from %1 to %2").arg(low).arg(high);
    return {};
}

// JSON Schema keywords; the same bounds are enforced by CheckInteger.
QJsonObject IntegerSchema(qint64 low, qint64 high) {
    return {{"type", "integer"}, {"minimum", low}, {"maximum", high}};
}

QJsonObject PatternSchema(const QString& pattern) {
    return {{"type", "string"}, {"pattern", pattern}};
}

// Attaches the schema to a field and returns it.
template <typename Owner> TKvCliField<Owner> Described(TKvCliField<Owner> field, QJsonObject schema) {
    field.schema = std::move(schema);
    return field;
}

// Any getter result is converted to bool; only a JSON boolean passes the check, and there is no
// verify against the current values.
template <typename Owner, typename G, typename Set> TKvCliField<Owner> Bool(QString name, G get, Set set) {
    return Described<Owner>(
        {std::move(name), [get](const Owner& o) { return QJsonValue(bool(std::invoke(get, o))); },
         [](const QJsonValue& v) { return v.isBool() ? QString() : QStringLiteral("must be true or false"); },
         nullptr, [set](Owner& o, const QJsonValue& v) { Put(o, set, v.toBool()); }},
        {{"type", "boolean"}});
}

// The check and the schema share the bounds [low, high]; the setter takes the value as an integer.
template <typename Owner, typename G, typename Set>
TKvCliField<Owner> Number(QString name, qint64 low, qint64 high, G get, Set set) {
    return Described<Owner>({std::move(name),
                             [get](const Owner& o) { return QJsonValue(ToInt(std::invoke(get, o))); },
                             [low, high](const QJsonValue& v) { return CheckInteger(v, low, high); }, nullptr,
                             [set](Owner& o, const QJsonValue& v) { Put(o, set, v.toInteger()); }},
                            IntegerSchema(low, high));
}

// Values with a name are shown by it; a value the enumeration does not name (the field has
// room for it) is shown as its number, and both forms are taken back.
template <typename Owner, typename G, typename Set>
TKvCliField<Owner> Enum(QString name, QStringList names, qint64 high, G get, Set set) {
    // A name maps to its position in `names`, and a number to itself. An unknown name would give
    // -1, but the check rejects it before the setter runs.
    const auto number = [names](const QJsonValue& v) -> qint64 {
        return v.isString() ? names.indexOf(v.toString()) : v.toInteger(-1);
    };
    // The schema accepts either a listed name or an integer from 0 to `high`.
    const QJsonObject schema{{"anyOf", QJsonArray{QJsonObject{{"enum", QJsonArray::fromStringList(names)}},
                                                  IntegerSchema(0, high)}}};
    return Described<Owner>({std::move(name),
                             [get, names](const Owner& o) {
                                 const qint64 n = ToInt(std::invoke(get, o));
                                 // Values with a position in `names` are shown by name, larger
                                 // ones as their number. With the card profile's names, 2 shows as
                                 // "DataOrUid" and 5 as 5.
                                 return n < names.size() ? QJsonValue(names[n]) : QJsonValue(n);
                             },
                             [names, high](const QJsonValue& v) {
                                 // Either a listed name or an integer from 0 to `high` passes;
                                 // anything else gets one message that lists both forms.
                                 if ((v.isString() && names.contains(v.toString())) ||
                                     (v.isDouble() && CheckInteger(v, 0, high).isEmpty()))
                                     return QString();
                                 return QStringLiteral("must be one of %1 (or a number from 0 to %2)")
                                     .arg(names.join(QLatin1String(", ")))
                                     .arg(high);
                             },
                             nullptr,
                             [set, number](Owner& o, const QJsonValue& v) { Put(o, set, number(v)); }},
                            schema);
}

// The length is tested apart from the pattern, since the pattern also matches the empty string.
bool IsHex(const QString& text, int minDigits, int maxDigits) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return text.size() >= minDigits && text.size() <= maxDigits && hex.match(text).hasMatch();
}

// A key of a profile, exactly `digits` hexadecimal digits in typed order.
template <typename Owner> TKvCliField<Owner> Key(const char* name, std::string Owner::*field, int digits) {
    // The stored string is returned as is. The check allows either an empty string or exactly
    // `digits` hex digits, and the setter stores them upper-cased, so "ab" is stored as "AB".
    return Described<Owner>(
        {QString::fromLatin1(name),
         [field](const Owner& o) { return QJsonValue(QString::fromStdString(o.*field)); },
         [digits](const QJsonValue& v) {
             // A profile not in use holds no key.
             const bool ok = v.isString() && (v.toString().isEmpty() || IsHex(v.toString(), digits, digits));
             // A bad value is rejected with a message that gives the required count of digits.
             return ok ? QString() : QStringLiteral("must be %1 hexadecimal digits").arg(digits);
         },
         nullptr,
         [field](Owner& o, const QJsonValue& v) { o.*field = v.toString().toUpper().toStdString(); }},
        PatternSchema(QStringLiteral("^([0-9A-Fa-f]{%1})?$").arg(digits)));
}

// The size is passed explicitly, so `text` need not be terminated.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// kvcfg's names of a setting's values: those of a leading run, the rest go by number.
QStringList JsonNames(const TKvSettingRow& row) {
    // Names are read up to the first value without a JSON name, so a name's position in the list
    // equals the value's number.
    QStringList names;
    for (const TKvSettingValue& v : row.values) {
        if (v.json.empty())
            break;
        names.append(Text(v.json));
    }
    return names;
}

// A value outside the range the window's editor offers is taken only when the reader already
// holds it, so that what a read prints can always be written back.
void KeepToTheEditor(TKvCliField<S>& field, const TKvSettingRow& row) {
    // When the editor's range already covers the whole field, the plain integer check is enough
    // and the field is left alone.
    if (row.EditLow() == 0 && row.EditHigh() == row.bits.Capacity())
        return;
    // Numeric keywords pass a value name by.
    field.handSchema = {{"minimum", qint64{row.EditLow()}}, {"maximum", qint64{row.EditHigh()}}};
    // Strings (value names) pass here. A number equal to the value read from the reader passes
    // even outside the editor's range, and any other number must lie within it. With an editor
    // range of 1 to 60 and a reader that holds 0, 0 passes and 61 fails. The lambda keeps a
    // reference to `row`, so the row must outlive the field.
    field.verify = [&row](const S& current, const QJsonValue& v) {
        if (v.isString() || v.toInteger() == ToInt(KvSettingGet(current.KvRdrConfig, row)))
            return QString();
        return CheckInteger(v, row.EditLow(), row.EditHigh());
    };
}

// A number, named or not, or an enumeration.
TKvCliField<S> Value(const TKvSettingRow& row) {
    const auto get = [&row](const S& o) { return KvSettingGet(o.KvRdrConfig, row); };
    // The setter casts to unsigned; the check has already kept the value within the field's
    // capacity.
    const auto set = [&row](S& o, qint64 v) { KvSettingSet(o.KvRdrConfig, row, static_cast<unsigned>(v)); };
    const QStringList names = JsonNames(row);
    // Both forms accept numbers up to the field's capacity; an enumeration only adds names for its
    // leading values.
    auto field = names.isEmpty() ? Number<S>(Text(row.name), 0, row.bits.Capacity(), get, set)
                                 : Enum<S>(Text(row.name), names, row.bits.Capacity(), get, set);
    // An enumeration takes every number its field holds.
    if (row.kind == TKvSettingKind::Number)
        KeepToTheEditor(field, row);
    return field;
}

// Decimal numbers of 1 to `digits` digits, leading zeros allowed, up to `high`: a regular
// expression's alternatives.
QString DigitsUpTo(int high, int digits) {
    // For example, with high 26 and digits 3, length 1 gives "[0-9]{1}". Length 2 gives
    // "[0-1][0-9]{1}", "2[0-5]" and "26". Length 3 pads top to "026", skips the 0, and adds
    // "0[0-1][0-9]{1}", "02[0-5]" and "026".
    QStringList alternatives;
    for (int length = 1; length <= digits; ++length) {
        const QString top = QString::number(high).rightJustified(length, QLatin1Char('0'));
        // `top` is longer than `length` when `high` has more digits than `length` allows, so every
        // number of this length fits below `high`.
        if (top.size() > length) {
            alternatives << QStringLiteral("[0-9]{%1}").arg(length);
            continue;
        }
        // Below `top` from its digit i on: the digits before as in `top`, a smaller digit, any after.
        for (int i = 0; i < length; ++i) {
            const int digit = top[i].digitValue();
            if (digit == 0)
                continue;
            QString alternative = top.left(i) + QStringLiteral("[0-%1]").arg(digit - 1);
            if (length - i - 1 > 0)
                alternative += QStringLiteral("[0-9]{%1}").arg(length - i - 1);
            alternatives << alternative;
        }
        alternatives << top;
    }
    return alternatives.join(QLatin1Char('|'));
}

// The Wiegand frame length as "W" and its bits: the lengths the values name, and any other a
// reader holds, which is taken back only while the reader still holds it. A number is the
// index of a value, as for the enumerations.
TKvCliField<S> Wiegand(const TKvSettingRow& row) {
    const QStringList names = JsonNames(row);
    // `length` gives -1 for a non-string or a text that does not match, since toString of a
    // non-string is empty.
    static const QRegularExpression shown(QStringLiteral("^W([0-9]{1,3})$"));
    const auto length = [](const QJsonValue& v) {
        const auto match = shown.match(v.toString());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    // Numbers taken back are indexes of the named values, not bit counts.
    const qint64 lastIndex = names.size() - 1;
    const auto capacity = static_cast<int>(row.bits.Capacity());
    const QString wrong =
        QStringLiteral("must be one of %1 (or a number from 0 to %2)").arg(names.join(", ")).arg(lastIndex);
    const QJsonObject nameSchema{{"enum", QJsonArray::fromStringList(names)}};
    TKvCliField<S> field{
        Text(row.name),
        [&row](const S& o) {
            // The getter shows the raw bit count held, e.g. "W26", whether or not a value names
            // it.
            return QJsonValue(QStringLiteral("W%1").arg(ReadBits(o.KvRdrConfig, row.bits)));
        },
        [length, wrong, capacity, lastIndex](const QJsonValue& v) {
            // A string must be W followed by at most three digits and not exceed the field's
            // capacity; a number must be a value index.
            const bool ok = v.isString() ? length(v) >= 0 && length(v) <= capacity
                                         : CheckInteger(v, 0, lastIndex).isEmpty();
            return ok ? QString() : wrong;
        },
        [&row, names, length, wrong](const S& current, const QJsonValue& v) {
            // Numbers always pass. A string passes if a value names it, or if it equals the length
            // the reader holds now. If the reader holds W30 and no value names it, "W30" is taken
            // back only while the reader still holds 30.
            const bool named = !v.isString() || names.contains(QStringLiteral("W%1").arg(length(v)));
            const bool held = length(v) == static_cast<int>(ReadBits(current.KvRdrConfig, row.bits));
            return named || held ? QString() : wrong;
        },
        [&row, names, length](S& o, const QJsonValue& v) {
            // A held length that no value names gives index -1, so nothing is written and the
            // reader keeps its length.
            const qint64 index =
                v.isString() ? names.indexOf(QStringLiteral("W%1").arg(length(v))) : v.toInteger();
            if (index >= 0)
                KvSettingSet(o.KvRdrConfig, row, static_cast<unsigned>(index));
        },
        [names, length, wrong](const QJsonValue& v) {
            // This check ignores what the reader holds: only named lengths or numbers pass, as in
            // handSchema.
            return !v.isString() || names.contains(QStringLiteral("W%1").arg(length(v))) ? QString() : wrong;
        }};
    // The schema allows a named length, any "W<n>" up to capacity, or a value index.
    field.schema = {
        {"anyOf",
         QJsonArray{nameSchema, PatternSchema(QStringLiteral("^W(%1)$").arg(DigitsUpTo(capacity, 3))),
                    IntegerSchema(0, lastIndex)}}};
    field.handSchema = {
        {"anyOf", QJsonArray{nameSchema, QJsonObject{{"not", QJsonObject{{"type", "string"}}}}}}};
    return field;
}

// An 8-byte code as 16 hexadecimal digits, most significant first.
TKvCliField<S> Code(const TKvSettingRow& row) {
    return Described<S>({Text(row.name),
                         [&row](const S& o) {
                             // The getter fills a TKvcode from the row's bytes and renders it as
                             // hex text.
                             TKvcode code;
                             KvSettingBytes(o.KvRdrConfig, row, &code);
                             return QJsonValue(TKvReaderConfig::BufToHexCodeString(code));
                         },
                         [](const QJsonValue& v) {
                             // From zero to 16 hex digits pass, the empty string included.
                             return v.isString() && IsHex(v.toString(), 0, 16)
                                        ? QString()
                                        : QStringLiteral("must be up to 16 hexadecimal digits");
                         },
                         nullptr,
                         [&row](S& o, const QJsonValue& v) {
                             const TKvcode code = TKvReaderConfig::HexCodeStringToTbuf(v.toString());
                             KvSetSettingBytes(o.KvRdrConfig, row, &code);
                         }},
                        PatternSchema(QStringLiteral("^[0-9A-Fa-f]{0,16}$")));
}

// 16-bit words as an array of integers.
TKvCliField<S> Words(const TKvSettingRow& row) {
    // Each word takes two bytes, so `count` is half the row's byte size.
    const qsizetype count = row.bits.Bytes() / 2;
    const QString wrong = QStringLiteral("must be an array of %1 integers from 0 to 65535").arg(count);
    const QJsonObject schema{
        {"type", "array"}, {"items", IntegerSchema(0, 65535)}, {"minItems", count}, {"maxItems", count}};
    return Described<S>({Text(row.name),
                         [&row, count](const S& o) {
                             std::vector<std::uint8_t> bytes(row.bits.Bytes());
                             KvSettingBytes(o.KvRdrConfig, row, bytes.data());
                             QJsonArray ids;
                             for (qsizetype n = 0; n < count; ++n)
                                 ids.append(bytes[2 * n] | bytes[2 * n + 1] << 8);
                             return QJsonValue(ids);
                         },
                         [count, wrong](const QJsonValue& v) {
                             // The array must hold exactly `count` elements, each within 0 to
                             // 65535.
                             if (!v.isArray() || v.toArray().size() != count)
                                 return wrong;
                             for (const auto& id : v.toArray())
                                 if (!CheckInteger(id, 0, 65535).isEmpty())
                                     return wrong;
                             return QString();
                         },
                         nullptr,
                         [&row, count](S& o, const QJsonValue& v) {
                             // The buffer starts zeroed and each word is written back low byte
                             // first.
                             std::vector<std::uint8_t> bytes(row.bits.Bytes());
                             const auto ids = v.toArray();
                             for (qsizetype n = 0; n < count; ++n) {
                                 const auto id = ids[n].toInteger();
                                 bytes[2 * n] = static_cast<std::uint8_t>(id);
                                 bytes[2 * n + 1] = static_cast<std::uint8_t>(id >> 8);
                             }
                             KvSetSettingBytes(o.KvRdrConfig, row, bytes.data());
                         }},
                        schema);
}

TKvCliField<S> FieldOfKind(const TKvSettingRow& row) {
    const auto get = [&row](const S& o) { return KvSettingGet(o.KvRdrConfig, row); };
    // Any kind without a case of its own leaves the switch, ReadOnly included.
    switch (row.kind) {
    // A flag is written as 1 or 0.
    case TKvSettingKind::Flag:
        return Bool<S>(Text(row.name), get,
                       [&row](S& o, bool v) { KvSettingSet(o.KvRdrConfig, row, v ? 1u : 0u); });
    case TKvSettingKind::Number:
    case TKvSettingKind::Enumeration:
        return Value(row);
    case TKvSettingKind::Wiegand:
        return Wiegand(row);
    case TKvSettingKind::HexCode:
        return Code(row);
    case TKvSettingKind::WordList:
        return Words(row);
    case TKvSettingKind::ReadOnly:
        break;
    }
    // Shown, never written.
    QJsonObject schema = IntegerSchema(0, row.bits.Capacity());
    schema.insert("readOnly", true);
    schema.insert("description", "shown by 'kvcfg read'; 'kvcfg write' ignores it");
    return Described<S>({Text(row.name), [get](const S& o) { return QJsonValue(ToInt(get(o))); },
                         [](const QJsonValue&) { return QString(); }, nullptr, nullptr},
                        schema);
}

TKvCliField<S> SettingField(const TKvSettingRow& row) {
    TKvCliField<S> field = FieldOfKind(row);
    // A field that identifies the reader gets a description that replaces any earlier one,
    // including the read-only text.
    field.identifiesReader = row.identifiesReader;
    if (field.identifiesReader)
        field.schema.insert("description", "identifies the reader: 'kvcfg apply' keeps each reader's own "
                                           "unless --write-identity is given");
    return field;
}

} // namespace

const std::vector<TKvCliField<TKvRdrSettings>>& KvCliSettingFields() {
    // The table is built once, on the first call, with one field per row of KvSettingRows, in
    // table order. The lambdas keep references to those rows.
    static const std::vector<TKvCliField<S>> fields = [] {
        std::vector<TKvCliField<S>> all;
        for (const TKvSettingRow& row : KvSettingRows)
            all.push_back(SettingField(row));
        return all;
    }();
    return fields;
}

// Only a member of the form "settings.<name>" can be true, and only when the setting field of that
// name identifies the reader; profile members are always false.
bool KvCliIdentifiesReader(const QString& member) {
    const QLatin1String prefix("settings.");
    if (!member.startsWith(prefix))
        return false;
    const auto& fields = KvCliSettingFields();
    const QString name = member.mid(prefix.size());
    return std::any_of(fields.begin(), fields.end(),
                       [&](const TKvCliField<S>& f) { return f.identifiesReader && f.name == name; });
}

const std::vector<TKvCliField<TKvCardProf>>& KvCliCardProfFields() {
    using C = TKvCardProf;
    // Member pointers serve as both getter (through std::invoke) and setter. TransfDataType has
    // four names and a high of 3, so every number it takes also has a name.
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
    // Each member is bounded by its own limit; LiveTime allows only 0 to 63.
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
    // A pay profile exposes only whether it is in use.
    static const std::vector<TKvCliField<P>> fields{Bool<P>("IsUsed", &P::IsUsed, &P::IsUsed)};
    return fields;
}

#include "KvCliSchema.h"

#include "KvCliFields.h"

#include <QJsonArray>

namespace {

// Every member of `fields`, and no other.
template <typename Owner> QJsonObject MembersSchema(const std::vector<TKvCliField<Owner>>& fields) {
    QJsonObject properties;
    for (const auto& f : fields)
        properties.insert(f.name, f.schema);
    return {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
}

// What a document written by hand is held to beyond the members' own schemas.
QJsonObject HandSchema() {
    QJsonObject properties;
    for (const auto& f : KvCliSettingFields())
        if (!f.handSchema.isEmpty())
            properties.insert(f.name, f.handSchema);
    return {{"properties", QJsonObject{{"settings", QJsonObject{{"properties", properties}}}}}};
}

QJsonObject IdentitySchema() {
    QJsonArray capabilities;
    for (int bit = 0; bit < KvFuncFlagNameCount; ++bit)
        capabilities.append(QString::fromLatin1(KvFuncFlagNames[bit]));
    const QJsonObject text{{"type", "string"}};
    const QJsonObject byte{{"type", "integer"}, {"minimum", 0}, {"maximum", 255}};
    return {
        {"type", "object"},
        {"readOnly", true},
        {"description", "the reader as 'kvcfg read' found it; 'kvcfg write' ignores it, and takes a Wiegand "
                        "length no value name gives only from a document that holds it"},
        {"properties",
         QJsonObject{
             {"serialNumber", QJsonObject{{"type", "string"}, {"pattern", "^[0-9A-F]{2}(-[0-9A-F]{2}){3}$"}}},
             {"version", text},
             {"modelCode", byte},
             {"modelName", text},
             {"firmware", QJsonObject{{"type", "string"}, {"pattern", "^[0-9]{1,3}\\.[0-9]{1,3}$"}}},
             {"hardware", byte},
             {"capabilities", QJsonObject{{"type", "array"}, {"items", QJsonObject{{"enum", capabilities}}}}},
         }},
    };
}

} // namespace

QJsonObject KvCliConfigSchema() {
    const QJsonObject profiles{
        {"type", "object"},
        {"properties",
         QJsonObject{
             {"card", MembersSchema(KvCliCardProfFields())},
             {"mobile", MembersSchema(KvCliMobProfFields())},
             {"pay", MembersSchema(KvCliPayProfFields())},
         }},
        {"additionalProperties", false},
    };
    return {
        {"$schema", "https://json-schema.org/draft/2020-12/schema"},
        {"title", "kvcfg configuration document"},
        {"description", "What 'kvcfg read' prints and 'kvcfg write' and 'kvcfg apply' take: the whole "
                        "document or any of its members. A value outside the range the window offers "
                        "is taken only from a document 'kvcfg read' printed (one with 'identity'), and "
                        "'kvcfg write' takes it only while the reader holds it."},
        {"type", "object"},
        {"properties",
         QJsonObject{
             {"identity", IdentitySchema()},
             {"settings", MembersSchema(KvCliSettingFields())},
             {"profiles", profiles},
         }},
        {"additionalProperties", false},
        {"if", QJsonObject{{"required", QJsonArray{"identity"}}}},
        {"else", HandSchema()},
    };
}

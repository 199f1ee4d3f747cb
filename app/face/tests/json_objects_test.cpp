/*
 * Checks how the Answ types map to and from JSON text: members match regardless of case, are
 * written under their own names in declaration order, keep their defaults when missing or of the
 * wrong type, and nest as objects and arrays. MemberNames reads the written text directly to see
 * member order, while Parsed goes through QJsonDocument to check values. Each test fills or reads
 * an object and compares fields or written members.
 */
#include "KvFaceDriverApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Collects top-level names by scanning characters: brackets raise and lower the depth, and a
// quoted string followed at once by a colon at depth 1 is a name. For {"a":{"b":1},"c":[2]} it
// gives a and c, since "b" sits at depth 2.
QStringList MemberNames(const QString& json) {
    // Member order as written, which QJsonObject would not keep.
    QStringList names;
    qsizetype depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const QChar c = json[i];
        if (c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char('}') || c == QLatin1Char(']'))
            --depth;
        else if (c == QLatin1Char('"')) {
            const qsizetype end = json.indexOf(QLatin1Char('"'), i + 1);
            if (depth == 1 && json.mid(end + 1, 1) == QLatin1String(":"))
                names.append(json.mid(i + 1, end - i - 1));
            // Jumping to the closing quote keeps brackets inside strings from changing the depth.
            i = end;
        }
    }
    return names;
}

QJsonObject Parsed(const QString& json) {
    // Text that is no object gives an empty QJsonObject, so every lookup then reads as missing.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

// "FACECOUNT" still fills FaceCount; on writing, the name is the field's own with its first letter
// lowered, as in "sDKVersion", and unknown members are dropped.
TEST(FaceJsonObjects, MembersMatchWithoutRegardToCaseAndWriteBackUnderTheirOwnNames) {
    TAnsw_DeviceInfo info;
    ASSERT_TRUE(info.FromJsonText(R"({"SDKVersion":"3.6.1","FACECOUNT":7,"deviceKey":"K1","unknown":1})"));
    EXPECT_EQ(info.SDKVersion, "3.6.1");
    EXPECT_EQ(info.FaceCount, 7);
    EXPECT_EQ(info.DeviceKey, "K1");

    const QString written = info.ToJsonText();
    EXPECT_TRUE(written.contains(R"("sDKVersion":"3.6.1")")) << written.toStdString();
    EXPECT_FALSE(written.contains("unknown"));
}

TEST(FaceJsonObjects, WritingEmitsEveryMemberInDeclarationOrder) {
    EXPECT_EQ(MemberNames(TAnsw_DeviceInfo().ToJsonText()),
              QStringList({"cpuTemperature", "cpuUsageRate", "deviceKey", "faceCount", "freeDiskSpace", "ip",
                           "languageType", "memoryUsageRate", "personCount", "sDKVersion", "time", "timeZone",
                           "version", "isDisable", "deviceName"}));

    const QStringList config = MemberNames(TAnsw_DeviceConfig().ToJsonText());
    // The counts of 84 and 29 pin every member of the two configuration objects.
    EXPECT_EQ(config.size(), 84);
    EXPECT_EQ(config.front(), "applicationName");
    EXPECT_EQ(config.back(), "voiceType");
    EXPECT_EQ(MemberNames(TAnsw_TempConfig().ToJsonText()).size(), 29);
}

TEST(FaceJsonObjects, NewPersonCarriesItsPermissionDefaults) {
    const QJsonObject person = Parsed(TAnsw_Person().ToJsonText());
    EXPECT_EQ(person.value("facePermission").toInt(), 2);
    EXPECT_EQ(person.value("idCardPermission").toInt(), 2);
    EXPECT_EQ(person.value("faceAndCardPermission").toInt(), 1);
    EXPECT_EQ(person.value("iDPermission").toInt(), 1);
    EXPECT_EQ(person.value("name").toString(), "");
}

TEST(FaceJsonObjects, DefaultsOfTheConfigurationObjects) {
    const QJsonObject config = Parsed(TAnsw_DeviceConfig().ToJsonText());
    EXPECT_EQ(config.value("applicationName").toString(), "Kelvanto");
    EXPECT_EQ(config.value("displayModStrangerContent").toString(), "Неизвестный");
    EXPECT_EQ(config.value("recSucWiegandContentRadix").toInt(), 16);
    EXPECT_EQ(config.value("delayTimeForCloseDoor").toInt(), 3000);
    // Some text defaults are a single space, others empty.
    EXPECT_EQ(config.value("displayModContent").toString(), " ");
    EXPECT_EQ(config.value("wg").toString(), "");

    const QJsonObject temp = Parsed(TAnsw_TempConfig().ToJsonText());
    EXPECT_EQ(temp.value("errorTemperature").toString(), "37.5");
    EXPECT_EQ(temp.value("normalDisplayContext").toString(), "{temperature}");
    EXPECT_EQ(temp.value("overlapValue").toInt(), 0);
}

// A string for the integer ComModType and a number for the text Slogan are both ignored, leaving
// 100 and " "; the absent CompanyName keeps its default, and the call still succeeds.
TEST(FaceJsonObjects, MissingOrMistypedMembersKeepTheirDefaults) {
    TAnsw_DeviceConfig config;
    ASSERT_TRUE(config.FromJsonText(R"({"identifyScores":90,"comModType":"fast","slogan":5})"));
    EXPECT_EQ(config.IdentifyScores, 90);
    EXPECT_EQ(config.ComModType, 100);
    EXPECT_EQ(config.Slogan, " ");
    EXPECT_EQ(config.CompanyName, "KL-40 Face");
}

// Cut-off text and an array both return false and leave Name as it was.
TEST(FaceJsonObjects, TextThatIsNoObjectLeavesTheFieldsAlone) {
    TAnsw_Person person;
    person.Name = "Иванов";
    EXPECT_FALSE(person.FromJsonText(R"({"name":"cut)"));
    EXPECT_FALSE(person.FromJsonText("[]"));
    EXPECT_EQ(person.Name, "Иванов");
}

// Quotes, a newline and a backslash come back unchanged after writing and reading.
TEST(FaceJsonObjects, TextsSurviveARoundTrip) {
    TAnsw_Person person;
    person.Name = "Петров \"Пётр\"\n\\";
    person.Id = "42";
    TAnsw_Person back;
    ASSERT_TRUE(back.FromJsonText(person.ToJsonText()));
    EXPECT_EQ(back.Name, person.Name);
    EXPECT_EQ(back.Id, "42");

    // A terminal may send a lone surrogate as "\ud800"; it has no UTF-8 form, a pair has one.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    // A lone high half, a reversed pair, a pair followed by a stray low half, and a proper pair
    // inside text must each come back unchanged.
    for (const QString& name : {QString(high), QString(low) + high, QString(high) + low + low,
                                QStringLiteral("a") + high + low + QStringLiteral("b")}) {
        person.Name = name;
        ASSERT_TRUE(back.FromJsonText(person.ToJsonText()));
        EXPECT_EQ(back.Name, name);
    }
}

TEST(FaceJsonObjects, RecordsWithNestedObjectsAndLists) {
    TAnsw_FindRecords found;
    ASSERT_TRUE(found.FromJsonText(R"({"pageInfo":{"index":0,"length":2,"size":2,"total":5},
        "records":[{"id":"r1","time":1700000000123,"isPass":true,"attendance":{"attendanceId":1,"attendanceStatus":"Вход"}},
                   {"id":"r2","time":1700000000456}]})"));
    EXPECT_EQ(found.PageInfo.Total, 5);
    ASSERT_EQ(found.Records.size(), 2u);
    // Millisecond times above 32 bits are read whole.
    EXPECT_EQ(found.Records[0].Time, 1700000000123);
    EXPECT_TRUE(found.Records[0].IsPass);
    EXPECT_EQ(found.Records[0].Attendance.AttendanceStatus, "Вход");
    EXPECT_EQ(found.Records[1].Id, "r2");
    // A record without "attendance" leaves its nested object at the defaults.
    EXPECT_EQ(found.Records[1].Attendance.AttendanceId, 0);

    const QJsonObject written = Parsed(found.ToJsonText());
    EXPECT_EQ(written.value("records").toArray().size(), 2);
    EXPECT_EQ(written.value("pageInfo").toObject().value("total").toInt(), 5);
}

TEST(FaceJsonObjects, PersonSearchReadsABareArrayIntoItems) {
    TAnsw_FindPerson_ found;
    // A bare array at the top fills Items, as an object with an "items" member does below.
    ASSERT_TRUE(found.FromJsonText(R"([{"id":"1","name":"Анна","createTime":1700000000000},{"id":"2"}])"));
    ASSERT_EQ(found.Items.size(), 2u);
    EXPECT_EQ(found.Items[0].Name, "Анна");
    EXPECT_EQ(found.Items[0].CreateTime, 1700000000000);
    EXPECT_EQ(found.Items[1].Id, "2");

    TAnsw_FindPerson_ wrapped;
    ASSERT_TRUE(wrapped.FromJsonText(R"({"items":[{"id":"7"}]})"));
    ASSERT_EQ(wrapped.Items.size(), 1u);
    EXPECT_EQ(wrapped.Items[0].Id, "7");
}

TEST(FaceJsonObjects, Int32MembersRefuseValuesOutsideTheirRange) {
    TAnsw_root root;
    // 4294967296 is 2^32, outside int32, so Result stays 0 while the other members are still read
    // and the call succeeds.
    ASSERT_TRUE(root.FromJsonText(R"({"result":4294967296,"success":true,"code":"LAN_SUS-0"})"));
    EXPECT_EQ(root.Result, 0);
    EXPECT_TRUE(root.Success);
    EXPECT_EQ(root.Code, "LAN_SUS-0");
}

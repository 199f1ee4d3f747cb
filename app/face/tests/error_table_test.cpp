/*
 * Checks the face terminal's error-code table in four ways: the table holds exactly the expected
 * set of codes, each once; selected rows read word for word through the driver's GetErrStr;
 * FaceErrorText gives fixed answers for the empty code and for any code not in the table; and
 * every code with the LAN_ prefix has a non-empty text. The matching is exact, so case and
 * trailing spaces matter.
 */
#include "FaceErrorTable.h"
#include "KvFaceDriver.h"

#include <QSet>

#include <gtest/gtest.h>

#include <set>

TEST(FaceErrorTable, HoldsEveryCodeOnceInTheTerminalsRanges) {
    // Inclusive ranges of LAN_EXP numbers. The gaps between them, such as 1007 to 1999 or 2010 to
    // 2012, are codes the table must not hold.
    const std::pair<int, int> ranges[] = {
        {1000, 1006}, {2001, 2009}, {2013, 2099}, {2101, 2119}, {2125, 2127}, {2129, 2131},
        {2133, 2162}, {2164, 2201}, {2204, 2241}, {2244, 2251}, {2254, 2303}, {3001, 3027},
        {3029, 3043}, {3046, 3046}, {4002, 4002}, {4005, 4022}, {4024, 4039}, {4043, 4043},
        {5007, 5007}, {5013, 5018}, {8006, 8007}, {8010, 8019}, {9000, 9000}};
    QSet<QString> expected{"-1", "-2", "-3", "-4", "-5", "LAN_SUS-0"};
    for (const auto& [first, last] : ranges)
        for (int n = first; n <= last; ++n)
            expected.insert(QStringLiteral("LAN_EXP-%1").arg(n));
    // Checks the range list itself. The 6 fixed codes plus 391 numbers from the ranges make 397,
    // so a mistyped range fails here rather than in the set comparison below.
    ASSERT_EQ(expected.size(), 397);

    QSet<QString> seen;
    // Each repeated code is reported by name. The row count and the set comparison below then
    // catch a missing code, an extra code, or a missing code traded for an extra one.
    for (const TFaceErrorRow& row : FaceErrorTable()) {
        const QString code = QString::fromLatin1(row.Code);
        EXPECT_FALSE(seen.contains(code)) << "twice: " << row.Code;
        seen.insert(code);
    }
    EXPECT_EQ(FaceErrorTable().size(), 397u);
    EXPECT_EQ(seen, expected);
}

// Rows are read through the driver's GetErrStr rather than the table, so the lookup the driver
// uses is what gets checked. Texts must match character for character, including a row whose text
// is empty.
TEST(FaceErrorTable, TellingRowsWordForWord) {
    const std::pair<const char*, const char*> rows[] = {
        {"-1", "Connect error"},
        {"-2", "Device not supported"},
        {"-3", "Сommand not described"},
        {"-4", ""},
        {"-5", "Bad reply"},
        {"LAN_SUS-0", "Interface called successfully, msg will change according to different Interfaces"},
        {"LAN_EXP-1000", "Unknown anomaly"},
        {"LAN_EXP-1001", "Password error, please check its validity"},
        {"LAN_EXP-1005", "Device is busy, please try again late"},
        {"LAN_EXP-1006", "The XX method is not supported."},
        {"LAN_EXP-2006",
         "Set the password for the first-time, please confirm oldPass and newPass are the same"},
        {"LAN_EXP-2063", "callbackUrl parameter anomaly"},
        {"LAN_EXP-2067", "type=3, content cannot be null. Format of Wiegand is #26WG random numbers# or "
                         "#34WG random numbers#"},
        {"LAN_EXP-2285",
         "Failed operation: Door has been set as Normally open, please change the state before "
         "closing the door"},
        {"LAN_EXP-3005",
         "Person ID already exists, please call the Interface of deleting or updating personnel"},
        {"LAN_EXP-4012", "Registration photos already reach the max. number limit (3 photos)"},
        {"LAN_EXP-4039", "Size of registration photo cannot exceed 2M"},
        {"LAN_EXP-8007", "Multiple faces detected"},
        {"LAN_EXP-9000", "When in WO mode, this Interface is not allowed to call"},
    };
    // Codes are ASCII, so Latin-1 is enough for them. The texts can hold non-ASCII letters and are
    // decoded as UTF-8.
    for (const auto& [code, text] : rows) {
        QString found;
        TKvFaceDriver::GetErrStr(QString::fromLatin1(code), found);
        EXPECT_EQ(found, QString::fromUtf8(text)) << code;
    }
}

// An empty code reads as "No errors". A lowercase code, a trailing space, a number in a gap and an
// unlisted negative code all read as "Unknown", so the lookup neither folds case nor trims.
TEST(FaceErrorTable, FixedAnswersAndExactComparison) {
    const std::pair<const char*, const char*> rows[] = {
        {"", "No errors"},           {"lan_exp-1001", "Unknown"},  {"LAN_EXP-1007", "Unknown"},
        {"LAN_EXP-2010", "Unknown"}, {"LAN_EXP-1001 ", "Unknown"}, {"-6", "Unknown"},
    };
    for (const auto& [code, text] : rows)
        EXPECT_EQ(FaceErrorText(QString::fromLatin1(code)), QString::fromLatin1(text)) << '"' << code << '"';
    // The Cyrillic first letter is part of the text.
    EXPECT_EQ(FaceErrorText("-3").front(), QChar(0x0421));
}

// Only codes starting with LAN_ must have a text. The negative driver codes are exempt, because
// one of them has an empty text.
TEST(FaceErrorTable, EveryTerminalCodeHasAText) {
    for (const TFaceErrorRow& row : FaceErrorTable()) {
        if (QString::fromLatin1(row.Code).startsWith("LAN_")) {
            EXPECT_FALSE(QString::fromUtf8(row.Text).isEmpty()) << row.Code;
        }
    }
}

#include <gtest/gtest.h>

#include <cstring>

#include <QStringList>

#include "KvReaderApiBase.h"
#include "KvReaderApiReports.h"
#include "sim_line.h"

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

struct ErrorRow {
    std::uint32_t code;
    const char* ru;
    const char* en;
};

TEST(FacadeTexts, LastErrorTextsInBothLanguages) {
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    const ErrorRow rows[] = {
        {0, "Нет ошибок", "No errors"},
        {1, "Сбой выполнения", "Proccess is failed"},
        {16, "Устройству требуется инициализация", "Device need the initialization"},
        {25, "спользуется неподходящий профиль", "The profile is wrong"},
        {26, "Авторизация карты не проходит", "Card authorization does not pass"},
        {34, "Файл не найден", "File not found"},
        {35,
         "Обнаружена работающая служба KelvantoWorkstationService. Для корректной работы библиотеки "
         "остановите ее",
         "A running KelvantoWorkstationService service was detected. For the library to work correctly, stop "
         "it"},
    };
    for (const auto& row : rows) {
        TKvReaderBaseTestAccess::SetLastError(facade, row.code);
        QString ru, en;
        EXPECT_EQ(facade.GetLasrErrorr(ru), row.code);
        EXPECT_EQ(facade.GetLasrErrorrEn(en), row.code);
        EXPECT_EQ(ru, U(row.ru)) << row.code;
        EXPECT_EQ(en, U(row.en)) << row.code;
    }
}

TEST(FacadeTexts, CodeWithoutTextLeavesTheTextAsPassed) {
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    for (const std::uint32_t code : {5u, 36u, 255u}) {
        TKvReaderBaseTestAccess::SetLastError(facade, code);
        QString empty, kept = QStringLiteral("kept");
        EXPECT_EQ(facade.GetLasrErrorr(empty), code);
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(facade.GetLasrErrorrEn(kept), code);
        EXPECT_EQ(kept, QStringLiteral("kept"));
    }
}

TEST(FacadeTexts, TablesWordForWordAndEmptyOutsideThem) {
    EXPECT_EQ(TKvReaderBase::EndpointType2Str(0), U("Unknown device"));
    EXPECT_EQ(TKvReaderBase::EndpointType2Str(2), U("COM"));
    EXPECT_EQ(TKvReaderBase::EndpointType2Str(3), QString());
    EXPECT_EQ(TKvReaderBase::ReaderType2Str(4), U("KD-61 Multi"));
    EXPECT_EQ(TKvReaderBase::ReaderType2Str(17), U("KL-8 USB Multi Prof"));
    EXPECT_EQ(TKvReaderBase::ReaderType2Str(5), QString());
    EXPECT_EQ(TKvReaderBase::StageType2Str(0), U("Режим загрузчика"));
    EXPECT_EQ(TKvReaderBase::StageType2Str(3), U("Прошивка завершена с ошибкой"));
    EXPECT_EQ(TKvReaderBase::StageType2Str(4), QString());
    EXPECT_EQ(TKvReaderBase::StatusType2Str(10), U("Карта с памятью, но произошла ошибка доступа к памяти"));
    EXPECT_EQ(TKvReaderBase::StatusType2StrEn(9), U("Card has no EEPROM / no sections in EEPROM "));
    EXPECT_EQ(TKvReaderBase::StatusType2StrEn(26), U("Card has EEPROM. Authorization is success "));
    EXPECT_EQ(TKvReaderBase::StatusType2StrEn(2), QString());
    EXPECT_EQ(TKvReaderBase::CardType2Str(0), U("PIN cod"));
    EXPECT_EQ(TKvReaderBase::CardType2Str(13), U("MIFARE Plus SL3 / MIFARE Plus SL0"));
    EXPECT_EQ(TKvReaderBase::CardType2Str(253), U("Google\\Apple Pay"));
    EXPECT_EQ(TKvReaderBase::CardType2Str(16), QString());
    EXPECT_EQ(TKvReaderBase::MfCardType2Str(CT_Unknown), U("Неизвестный тип"));
    EXPECT_EQ(TKvReaderBase::MfCardType2Str(CT_Ultalight), U("Ultalight"));
    EXPECT_EQ(TKvReaderBase::MfCardType2Str(CT_Plus_Unc_Unc_sl3), U("Plus SL3"));
    EXPECT_EQ(TKvReaderBase::MfCardType2Str(CT_Plus_X_4K_sl1), U("Plus X 4K SL1"));
    EXPECT_EQ(TKvReaderBase::MfCardType2Str(CT_Plus_EV1_4K_sl3), U("Plus EV1 4K SL3"));
    EXPECT_EQ(TKvReaderBase::MfCardType2Str(37), U("Неизв"));
    EXPECT_EQ(TKvReaderBase::MfCardType2Str(-1), U("Неизв"));
}

struct UidCase {
    TKV_CARD_INFO card;
    std::uint8_t length;
    bool reverse;
    const char* code;
};

TEST(FacadeTexts, CardUidToCode) {
    const UidCase cases[] = {
        {{0, {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x00}}, 7, false, "69495546249912580"},
        {{0, {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x00}}, 7, true, "1303689068602870"},
        {{0, {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x99}}, 4, false, "3283263748"},
        {{0, {1, 2, 3, 4, 5, 6, 7, 0x80}}, 8, false, ""},
        {{0, {0x80, 2, 3, 4, 5, 6, 7, 8}}, 8, true, ""},
        {{0, {0x80, 2, 3, 4, 5, 6, 7, 0x7F}}, 8, false, "9153291386265731712"},
        {{0, {0, 0, 0, 0, 0, 0, 0, 0}}, 7, false, ""},
    };
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    for (const auto& c : cases) {
        facade.SetLengthCode(c.length);
        facade.SetReverseCodeUid(c.reverse);
        EXPECT_EQ(facade.CardUid2Code(c.card.cardUid), U(c.code)) << c.code;
    }
}

TEST(FacadeTexts, HexadecimalHelpers) {
    QString text = QStringLiteral("unchanged");
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x5C};
    TKvReaderBase::ArrayToHexString(bytes, 0, text);
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    TKvReaderBase::ArrayToHexString(bytes, 4, text);
    EXPECT_EQ(text, QStringLiteral("000AFF5C"));

    std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    TKvReaderBase::HexStringToArray(QStringLiteral("a-b:c"), out, 4);
    EXPECT_EQ(out[0], 0x0A) << "odd count gets a leading 0";
    EXPECT_EQ(out[1], 0xBC);
    EXPECT_EQ(out[2], 0xEE) << "bytes beyond the digits stay";
    TKvReaderBase::HexStringToArray(QStringLiteral("11 22 33 44 55"), out, 2);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(out[2], 0xEE) << "at most Len bytes";
    TKvReaderBase::HexStringToArray(QStringLiteral("\u0141\uFF21\uFB00"), out, 4);
    EXPECT_EQ(out[0], 0xFF) << "U+0141 and a full-width A are no digits; the ff ligature upper-cases to FF";
    EXPECT_EQ(out[1], 0x22);
}

QStringList Lines(const QString& text) {
    QStringList lines;
    for (const auto& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.trimmed();
    return lines;
}

TEST(FacadeReports, DeviceReportInJsonAndXml) {
    TKV_DEVICE_INFO_EXT info{};
    info.address = 0;
    info.serial = 0x12AB34;
    info.device_Type = 16;
    info.firmware = 0x030E;
    EXPECT_EQ(
        DeviceReport(StrJson, info),
        U(R"({"address":"0","serial":"0012AB34","device_type_int":"16","device_type_str":"KL-8 USB Multi",)"
          R"("firmware":"3.14"})"));
    const QString xml = DeviceReport(StrXml, info);
    EXPECT_TRUE(xml.startsWith(U("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"))) << xml.toStdString();
    EXPECT_EQ(Lines(xml), (QStringList{U("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), U("<GetInfoEx>"),
                                       U("<address>0</address>"), U("<serial>0012AB34</serial>"),
                                       U("<device_type_int>16</device_type_int>"),
                                       U("<device_type_str>KL-8 USB Multi</device_type_str>"),
                                       U("<firmware>3.14</firmware>"), U("</GetInfoEx>")}));
}

TEST(FacadeReports, EndpointReportKeepsOrderAndCutsAtNul) {
    TKV_LIST_ENDPOINT_INFO list(2, TKV_ENDPOINT_INFO{});
    list[0].ENDPOINT_TYPE = ET_USBHID;
    std::memcpy(list[0].address, "A1B2\0junk", 9);
    std::memcpy(list[0].friendly_name, "Reader \"USB\"", 12);
    list[1].ENDPOINT_TYPE = ET_SERIAL;
    std::memcpy(list[1].address, "/dev/ttyUSB0", 12);
    EXPECT_EQ(EndpointReport(StrJson, list),
              U(R"([{"endpoint_type_int":"1","endpoint_type_str":"USB HID","endpoint_address":"A1B2",)"
                R"("friendly_name":"Reader \"USB\""},{"endpoint_type_int":"2","endpoint_type_str":"COM",)"
                R"("endpoint_address":"/dev/ttyUSB0","friendly_name":""}])"));
    const QStringList xml = Lines(EndpointReport(StrXml, list));
    ASSERT_GE(xml.size(), 4);
    EXPECT_EQ(xml[1], U("<FindEndPoints>"));
    EXPECT_EQ(xml[2], U("<EndPoint>"));
    EXPECT_EQ(xml[3], U("<endpoint_type_int>1</endpoint_type_int>"));
    EXPECT_EQ(xml.count(U("<EndPoint>")), 2);
    EXPECT_TRUE(xml.contains(U("<friendly_name>Reader &quot;USB&quot;</friendly_name>")) ||
                xml.contains(U("<friendly_name>Reader \"USB\"</friendly_name>")));
}

TEST(FacadeReports, CardReportFullOrNumberOnly) {
    TKvReaderBase facade(std::make_shared<TServiceStub>());
    TKV_CARD_INFO card{9, {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x00}};
    TKV_CARD_MEMORY memory{};
    memory.profile_block = 4;
    memory.block_data[15] = 0xAB;
    EXPECT_EQ(
        facade.CardDataText(26, 3, card, memory),
        U(R"({"statustype_int":"26","statustype_str":"Card has EEPROM. Authorization is success ",)"
          R"("pinstates":"3","cardtype":"MIFARE Classic 1K / MIFARE Plus SL1","carduid":"04A1B2C3D4E5F600",)"
          R"("profilenumber":"4","blockdata":"000000000000000000000000000000AB",)"
          R"("formatinguid":"69495546249912580"})"));
    facade.SetCodeFormat(CfNum);
    EXPECT_EQ(facade.CardDataText(26, 3, card, memory), U("69495546249912580"));
    facade.SetCodeFormat(CfFull);
    facade.SetStrOutFormat(StrXml);
    const QStringList xml = Lines(facade.CardDataText(1, 0, card, memory));
    ASSERT_EQ(xml.size(), 11);
    EXPECT_EQ(xml[1], U("<GetStatus>"));
    EXPECT_EQ(xml[3], U("<statustype_str>No card</statustype_str>"));
    EXPECT_EQ(xml[9], U("<formatinguid>69495546249912580</formatinguid>"));
}

} // namespace

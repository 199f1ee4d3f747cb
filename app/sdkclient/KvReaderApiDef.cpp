#include "KvReaderApiDef.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct TCodeText {
    int code;
    const char* text;
};

struct TErrorText {
    std::uint32_t code;
    const char* ru;
    const char* en;
};

// Code 5 has no text.
constexpr TErrorText ErrorTexts[] = {
    {0, "Нет ошибок", "No errors"},
    {1, "Сбой выполнения", "Proccess is failed"},
    {2, "Функциональность не реализована", "Functionality not implemented"},
    {3, "Неверно задан один из аргументов", "One of the arguments is incorrect"},
    {4, "Указан невалидный дескриптор ресурса, или ресурс закрыт",
     "The resource handle specified is invalid or the resource is closed"},
    {6, "Указан неподдерживаемый тип соединения", "The connection type is not supported"},
    {7, "Адрес подключения не соответствует типу подключения",
     "Connection address does not match connection type"},
    {8, "Указанный аддрес устройства является недопустимым для указанного типа подключения",
     "The specified device address is not valid for the specified connection type"},
    {9, "Функциональность не поддерживается целевым устройством",
     "Functionality not supported by the device"},
    {10, "Устройство было отключено в процессе обмена (для USB устройств)",
     "The device was disconnected during the exchange (for USB devices)"},
    {11, "Устройство не отвечает на запросы", "Device not responding"},
    {12, "Ошибка обмена данными с устройством", "Error communicating with device"},
    {13, "Ошибка при обработке входящих сообщений протокола", "Error processing incoming Protocol messages"},
    {14, "Очередь событий пуста", "The event queue is empty"},
    {15, "Очередь закрыта или уничтожена", "The queue is closed or destroyed"},
    {16, "Устройству требуется инициализация", "Device need the initialization"},
    {17, "Нет такой команды или команда не поддерживается устройством",
     "There is no such command or the command is not supported by the device"},
    {18, "указан недопустимый параметр команды", "The command parameter specified is not valid"},
    {19, "Неверный PIN для команд настройки", "Incorrect PIN configuration commands"},
    {20, "Истекло время ожидания на получение устройством нужной команды",
     "The device timed out to receive the correct command"},
    {21, "Нет карты на считывателе", "No card on reader"},
    {22, "Устройство не смогло распознать карту", "The device could not recognize the card"},
    {23, "Карта несовместима с выполняемой операцией",
     "The card is not compatible with the operation being performed"},
    {24, "Авторизация карты не проходит", "Card authorization error"},
    {25, "спользуется неподходящий профиль", "The profile is wrong"},
    {26, "Авторизация карты не проходит", "Card authorization does not pass"},
    {27, "Ошибка при открытии соединения", "Opening connection error"},
    {28, "Ошибка при закрытии соединения", "Closing connection error"},
    {29, "Ошибка при откправке данных", "Sending data error"},
    {30, "Ошибка при чтении данных", "Reading data error"},
    {31, "Операция прервана, соединение было закрыто", "Operation stopped, connection closed"},
    {32, "Считыватель находится в BOOT", "Device in boot"},
    {33, "Прошивка не подходит к данной модели", "Firmware does not fit the device"},
    {34, "Файл не найден", "File not found"},
    {KvErrServiceRunning,
     "Обнаружена работающая служба KelvantoWorkstationService. Для корректной работы библиотеки остановите "
     "ее",
     "A running KelvantoWorkstationService service was detected. For the library to work correctly, stop it"},
};

constexpr TCodeText EndpointTypes[] = {{0, "Unknown device"}, {1, "USB HID"}, {2, "COM"}};

constexpr TCodeText ReaderTypes[] = {
    {4, "KD-61 Multi"},   {10, "KL-31 EHT"},      {11, "KL-31 MF"},
    {12, "KD-52 EH Key"}, {13, "KD-52 MF Key"},   {14, "KD-47 EH"},
    {15, "KL-36 Multi"},  {16, "KL-8 USB Multi"}, {17, "KL-8 USB Multi Prof"},
};

constexpr TCodeText StageTypes[] = {
    {0, "Режим загрузчика"},
    {1, "Режим записи прошивки"},
    {2, "Прошивка завершена"},
    {3, "Прошивка завершена с ошибкой"},
};

constexpr TCodeText StatusTypesRu[] = {
    {1, "Нет приложенной карты"},
    {9, "Карта без памяти или нет профилей в памяти"},
    {10, "Карта с памятью, но произошла ошибка доступа к памяти"},
    {26, "Карта с памятью и успешная авторизация"},
};

// The trailing blanks are part of the texts other software receives.
constexpr TCodeText StatusTypesEn[] = {
    {1, "No card"},
    {9, "Card has no EEPROM / no sections in EEPROM "},
    {10, "Card has EEPROM, but it is error for EEPROM access"},
    {26, "Card has EEPROM. Authorization is success "},
};

constexpr TCodeText CardTypes[] = {
    {0, "PIN cod"},
    {1, "Temic"},
    {2, "HID"},
    {3, "Em-Marine"},
    {4, "Indala"},
    {5, "COTAG"},
    {6, "MIFARE DESFire"},
    {7, "MIFARE Ultralight"},
    {8, "MIFARE Mini"},
    {9, "MIFARE Classic 1K / MIFARE Plus SL1"},
    {10, "MIFARE Classic 4K / MIFARE Plus SL1"},
    {11, "MIFARE Plus 2K SL2"},
    {12, "MIFARE Plus 4K SL2"},
    {13, "MIFARE Plus SL3 / MIFARE Plus SL0"},
    {14, "SmartMX 4K"},
    {15, "SmartMX 1K"},
    {64, "Clone on Temic"},
    {252, "QR"},
    {253, "Google\\Apple Pay"},
    {254, "Mobile app"},
};

// Indexed by TMfCardType.
constexpr std::array<const char*, 37> MfCardTypes = {
    "Неизвестный тип",
    "NTag",
    "DesFire",
    "Ultalight",
    "Classic 1K SmartMX",
    "Classic 4K SmartMX",
    "Classic Mini",
    "Classic 1K",
    "Classic 2K",
    "Classic 4K",
    "Plus SL0",
    "Plus SE 1K SL0",
    "Plus SE 1K SL1",
    "Plus SE 1K SL2",
    "Plus SE 1K SL3",
    "Plus S 2K SL0",
    "Plus SL1",
    "Plus S 2K SL1",
    "Plus S 2K SL2",
    "Plus S 2K SL3",
    "Plus S 4K SL0",
    "Plus S 4K SL1",
    "Plus S 4K SL2",
    "Plus S 4K SL3",
    "Plus X 2K SL0",
    "Plus X 2K SL1",
    "Plus X 2K SL2",
    "Plus X 2K SL3",
    "Plus X 4K SL0",
    "Plus SL3",
    "Plus X 4K SL1",
    "Plus X 4K SL2",
    "Plus X 4K SL3",
    "Plus EV1 2K SL1",
    "Plus EV1 4K SL1",
    "Plus EV1 2K SL3",
    "Plus EV1 4K SL3",
};

template <std::size_t N> QString Lookup(const TCodeText (&table)[N], int code) {
    const auto row =
        std::find_if(std::begin(table), std::end(table), [code](const auto& r) { return r.code == code; });
    return row == std::end(table) ? QString() : QString::fromUtf8(row->text);
}

const TErrorText* FindError(std::uint32_t code) {
    const auto row = std::find_if(std::begin(ErrorTexts), std::end(ErrorTexts),
                                  [code](const auto& r) { return r.code == code; });
    return row == std::end(ErrorTexts) ? nullptr : row;
}

} // namespace

const char* ErrorTextRu(std::uint32_t code) {
    const auto* row = FindError(code);
    return row ? row->ru : nullptr;
}

const char* ErrorTextEn(std::uint32_t code) {
    const auto* row = FindError(code);
    return row ? row->en : nullptr;
}

QString EndpointTypeText(std::uint8_t type) {
    return Lookup(EndpointTypes, type);
}

QString ReaderTypeText(std::uint8_t model) {
    return Lookup(ReaderTypes, model);
}

QString StageTypeText(int stage) {
    return Lookup(StageTypes, stage);
}

QString StatusTypeTextRu(std::uint8_t status) {
    return Lookup(StatusTypesRu, status);
}

QString StatusTypeTextEn(std::uint8_t status) {
    return Lookup(StatusTypesEn, status);
}

QString CardTypeText(std::uint8_t type) {
    return Lookup(CardTypes, type);
}

QString MfCardTypeText(int type) {
    if (type < 0 || type >= static_cast<int>(MfCardTypes.size()))
        return QString::fromUtf8("Неизв");
    return QString::fromUtf8(MfCardTypes[static_cast<std::size_t>(type)]);
}

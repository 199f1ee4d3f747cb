// Boot loader commands and answers as the firmware loader uses them, and its log texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KvBootCmd {
inline constexpr std::uint8_t Block = 0x0B;
inline constexpr std::uint8_t Resume = 0x0C;
inline constexpr std::uint8_t Enter = 0x0D;
inline constexpr std::uint8_t Leave = 0x0E;
} // namespace KvBootCmd

inline constexpr std::size_t KvBootBlockSize = 32;
// Header, length 3, status, block number (low byte first), two CRCs.
inline constexpr int KvBootAnswerSize = 7;
inline constexpr int KvBootStatusOffset = 2;
inline constexpr int KvBootBlockNumberOffset = 3;
inline constexpr std::uint8_t KvBootErrorBit = 0x80;
// The one-byte payload of an answer saying the reader already runs the mode asked for.
inline constexpr std::uint8_t KvBootModeReached = 6;

// Statuses of a normal answer to a block or to resume.
namespace KvBootStatus {
inline constexpr std::uint8_t Pause = 1;
inline constexpr std::uint8_t Stop = 5;
inline constexpr std::uint8_t Resumed = 11;
} // namespace KvBootStatus

// What an error answer's status means for the transfer.
struct TKvBootError {
    const char* Text;
    bool RepeatBlock; // send the same block again; otherwise the transfer ends
};
TKvBootError KvBootErrorOf(std::uint8_t status);

// The length of an answer that arrived whole (all the bytes its length byte announces) with
// its frame CRC and, when it has a payload, its data CRC right, to the command of
// `requestHeader` (error answers included); -1 for anything else.
int KvBootAnswerLength(std::uint8_t requestHeader, const std::uint8_t* answer, std::size_t received);

// Block request: block number and up to 32 image bytes, plain, both CRCs.
std::vector<std::uint8_t> KvBootBlockFrame(std::uint8_t address, std::uint16_t block,
                                           const std::uint8_t* data, std::size_t size);

namespace KvBootText {
inline constexpr const char* InBoot = "Программа находится в Boot";
inline constexpr const char* ToBoot = "Переход в Boot";
inline constexpr const char* BootFailed = "Ошибка перехода в Boot";
inline constexpr const char* InApp = "Программа находится в App";
inline constexpr const char* ToApp = "Переход в App";
inline constexpr const char* AppFailed = "Ошибка перехода в App";
inline constexpr const char* Done = "Перепрошивка завершена!";
inline constexpr const char* Rule = "------------------------";
inline constexpr const char* Wait = "Ждите, идет перепрошивка ...";
inline constexpr const char* EndOfImage = "Конец загрузки";
inline constexpr const char* BlockFailed = "Ошибка передачи блока N ";
inline constexpr const char* WrongLength = "Неверная длина ответа";
inline constexpr const char* PauseAsked = "Запросил паузу для блока N ";
inline constexpr const char* ResumeFailed = "Ошибка восстановления после паузы для блока N ";
inline constexpr const char* OutOfStep = "Ошибка синхронизации номеров блоков";
inline constexpr const char* ComFailed = "Ошибка обмена по COM порту";
inline constexpr const char* ExchangeFailed = "Неизвестная ошибка при отправке или получении данных";
inline constexpr const char* NoAnswer = "Не получен вовремя ответ";
inline constexpr const char* OpenFailed = "Ошибка открытия порта ";
} // namespace KvBootText

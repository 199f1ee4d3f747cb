// Texts of the reader facade: result codes in Russian and English, endpoint types, reader
// models, firmware stages, card statuses, card types and MIFARE card types. Each lookup
// gives an empty text for a value without a row unless noted.
#pragma once

#include <cstdint>

#include <QString>

// The facade's own code for a running workstation service; shares the text of code 35.
inline constexpr std::uint32_t KvErrServiceRunning = 35;

// Null when the code has no text.
const char* ErrorTextRu(std::uint32_t code);
const char* ErrorTextEn(std::uint32_t code);

QString EndpointTypeText(std::uint8_t type);
QString ReaderTypeText(std::uint8_t model);
QString StageTypeText(int stage);
QString StatusTypeTextRu(std::uint8_t status);
QString StatusTypeTextEn(std::uint8_t status);
QString CardTypeText(std::uint8_t type);
// "Неизв" for a value outside the table.
QString MfCardTypeText(int type);

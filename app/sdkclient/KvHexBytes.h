// Hexadecimal text of the facade: keys and block data typed by the installer, UIDs and
// block data shown to it.
#pragma once

#include <cstdint>

#include <QString>

// `len` bytes as upper-case hexadecimal, two digits each, no separators; `len` 0 (or less)
// leaves `out` as it was.
void ArrayToHexString(const void* buf, int len, QString& out);

// Upper-cases `key`, keeps only 0-9 and A-F, puts "0" in front of an odd count, and copies
// at most `len` bytes, pairs taken from the left; bytes of `buf` beyond them stay as they were.
void HexStringToArray(const QString& key, std::uint8_t* buf, std::uint8_t len);

// The card number of a UID: the first `length` bytes (at most 8) as one 64-bit number,
// byte 0 least significant, or most significant when `reverse`. Empty when the number is 0
// or negative as a signed 64-bit value.
QString UidToCode(const std::uint8_t (&uid)[8], std::uint8_t length, bool reverse);

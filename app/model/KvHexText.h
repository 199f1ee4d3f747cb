// Hexadecimal text as the installer types it and as the program shows it. The one place of
// these rules: the face terminal's and the reader facade's helpers forward here.
#pragma once

#include "KvRdrLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 0..15 for a hexadecimal digit of either case, -1 for anything else.
int HexTextDigit(char c);

// Upper-cases, drops every character that is not 0-9 or A-F, puts "0" in front of an odd
// count, then turns each pair of digits, from the left, into one byte.
std::vector<std::uint8_t> HexTextToBytes(std::string_view text);

// Two upper-case digits per byte, no separators.
std::string BytesToHexText(const std::uint8_t* data, std::size_t len);

// The value of the digits as an 8-byte code, least significant byte first. A text of more
// than 16 digits keeps its lowest 8 bytes, as a number that does not fit would.
TKvcode HexCodeStringToTbuf(std::string_view key);

// At most len bytes in typed order; bytes of buf beyond the digits given are left alone.
void HexCode2Buf(std::string_view key, std::uint8_t* buf, std::uint8_t len);

// Sixteen digits, most significant byte first, leading zeros kept.
std::string BufToHexCodeString(const TKvcode& code);

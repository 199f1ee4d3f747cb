#include "KvHexText.h"

#include <algorithm>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

int HexTextDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::vector<std::uint8_t> HexTextToBytes(std::string_view text) {
    std::vector<int> digits;
    digits.reserve(text.size() + 1);
    for (char c : text) {
        const int v = HexTextDigit(c);
        if (v >= 0)
            digits.push_back(v);
    }
    if (digits.size() % 2 != 0)
        digits.insert(digits.begin(), 0);
    std::vector<std::uint8_t> bytes(digits.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(digits[2 * i] << 4 | digits[2 * i + 1]);
    return bytes;
}

std::string BytesToHexText(const std::uint8_t* data, std::size_t len) {
    std::string text;
    text.reserve(2 * len);
    for (std::size_t i = 0; i < len; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0F]);
    }
    return text;
}

TKvcode HexCodeStringToTbuf(std::string_view key) {
    constexpr std::size_t kWidth = 2 * sizeof(TKvcode);
    std::string padded(key.size() < kWidth ? kWidth - key.size() : 0, '0');
    padded.append(key);
    const std::vector<std::uint8_t> bytes = HexTextToBytes(padded);
    TKvcode code{};
    const std::size_t n = std::min(bytes.size(), sizeof(TKvcode));
    for (std::size_t i = 0; i < n; ++i)
        code.b[i] = bytes[bytes.size() - 1 - i];
    return code;
}

void HexCode2Buf(std::string_view key, std::uint8_t* buf, std::uint8_t len) {
    const std::vector<std::uint8_t> bytes = HexTextToBytes(key);
    std::copy_n(bytes.begin(), std::min<std::size_t>(len, bytes.size()), buf);
}

std::string BufToHexCodeString(const TKvcode& code) {
    std::uint8_t msbFirst[sizeof(TKvcode)];
    std::reverse_copy(std::begin(code.b), std::end(code.b), msbFirst);
    return BytesToHexText(msbFirst, sizeof msbFirst);
}

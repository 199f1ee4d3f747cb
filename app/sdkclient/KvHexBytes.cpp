#include "KvHexBytes.h"

#include <algorithm>

void ArrayToHexString(const void* buf, int len, QString& out) {
    if (len <= 0)
        return;
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const std::uint8_t*>(buf);
    QString text;
    text.reserve(2 * len);
    for (int i = 0; i < len; ++i) {
        text.append(QLatin1Char(digits[bytes[i] >> 4]));
        text.append(QLatin1Char(digits[bytes[i] & 0x0F]));
    }
    out = text;
}

void HexStringToArray(const QString& key, std::uint8_t* buf, std::uint8_t len) {
    QByteArray digits;
    for (const QChar c : key.toUpper())
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))
            digits.append(static_cast<char>(c.unicode()));
    if (digits.size() % 2 != 0)
        digits.prepend('0');
    const auto value = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); };
    const auto count = std::min<qsizetype>(digits.size() / 2, len);
    for (qsizetype i = 0; i < count; ++i)
        buf[i] = static_cast<std::uint8_t>(value(digits[2 * i]) << 4 | value(digits[2 * i + 1]));
}

QString UidToCode(const std::uint8_t (&uid)[8], std::uint8_t length, bool reverse) {
    const int n = std::min<int>(length, 8);
    std::uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
        const int weight = reverse ? n - 1 - i : i;
        value |= static_cast<std::uint64_t>(uid[i]) << (8 * weight);
    }
    if (static_cast<std::int64_t>(value) <= 0)
        return {};
    return QString::number(static_cast<qint64>(value));
}

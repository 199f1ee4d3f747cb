#include "KvHexBytes.h"

#include "KvHexText.h"

#include <algorithm>

void ArrayToHexString(const void* buf, int len, QString& out) {
    if (len <= 0)
        return;
    out = QString::fromStdString(
        BytesToHexText(static_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(len)));
}

void HexStringToArray(const QString& key, std::uint8_t* buf, std::uint8_t len) {
    // Qt's upper-casing also turns the ligature U+FB00 into the two digits "FF".
    HexCode2Buf(key.toUpper().toStdString(), buf, len);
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

#include "KvBootImage.h"

#include <algorithm>
#include <iterator>

namespace {

struct FaultTexts {
    TKvBootImageFault Fault;
    const char* Ru;
    const char* En;
};

constexpr FaultTexts kFaultTexts[] = {
    {TKvBootImageFault::Missing, "Файл прошивки не найден", "no such file"},
    {TKvBootImageFault::Unreadable, "Ошибка доступа к файлу", "not readable"},
    {TKvBootImageFault::NotAFile, "Файл прошивки не является обычным файлом", "not a regular file"},
    {TKvBootImageFault::Empty, "Файл прошивки пуст", "empty"},
    {TKvBootImageFault::TooLarge, "Файл прошивки больше %1 байт (%2 блоков по %3 байта)",
     "larger than %1 bytes (%2 blocks of %3 bytes)"},
};

const FaultTexts* TextsOf(TKvBootImageFault fault) {
    const auto found = std::find_if(std::begin(kFaultTexts), std::end(kFaultTexts),
                                    [fault](const FaultTexts& t) { return t.Fault == fault; });
    return found == std::end(kFaultTexts) ? nullptr : found;
}

QString WithLimits(TKvBootImageFault fault, const char* text) {
    const QString s = QString::fromUtf8(text);
    if (fault != TKvBootImageFault::TooLarge)
        return s;
    return s.arg(KvBootMaxImageSize).arg(KvBootMaxBlocks).arg(KvBootBlockSize);
}

} // namespace

QString KvBootImageFaultText(TKvBootImageFault fault) {
    const FaultTexts* texts = TextsOf(fault);
    return texts == nullptr ? QString() : WithLimits(fault, texts->Ru);
}

QString KvBootImageFaultTextEn(TKvBootImageFault fault) {
    const FaultTexts* texts = TextsOf(fault);
    return texts == nullptr ? QString() : WithLimits(fault, texts->En);
}

TKvBootImageFault KvCheckBootImage(const QIODevice& image) {
    if (!image.isReadable())
        return TKvBootImageFault::Unreadable;
    // A pipe or a device reports no size the transfer could be measured against.
    if (image.isSequential())
        return TKvBootImageFault::NotAFile;
    const qint64 size = image.size();
    if (size <= 0)
        return TKvBootImageFault::Empty;
    if (size > KvBootMaxImageSize)
        return TKvBootImageFault::TooLarge;
    return TKvBootImageFault::None;
}

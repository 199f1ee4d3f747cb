#include "ImgFunctionLib.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace {

bool SameLetters(const QByteArray& head, qsizetype offset, const char* word) {
    const QByteArray expected(word);
    if (head.size() < offset + expected.size())
        return false;
    return head.mid(offset, expected.size()).toUpper() == expected;
}

const char* FormatOf(TGraphicClass graphicClass) {
    switch (graphicClass) {
    case TGraphicClass::GcJpeg:
        return "jpeg";
    case TGraphicClass::GcPng:
        return "png";
    case TGraphicClass::GcMetafile:
        return nullptr;
    case TGraphicClass::GcBitmap:
        break;
    }
    return "bmp";
}

} // namespace

TGraphicClass GetGraphicClass(QIODevice& stream) {
    const qint64 position = stream.pos();
    stream.seek(0);
    const QByteArray head = stream.read(10);
    stream.seek(position);

    // Later tests override earlier ones, so a PNG whose bytes 6..9 happen to read "JFIF" stays PNG.
    TGraphicClass result = TGraphicClass::GcBitmap;
    if (SameLetters(head, 6, "JFIF") || SameLetters(head, 6, "EXIF"))
        result = TGraphicClass::GcJpeg;
    if (head.startsWith(QByteArray("\xD7\xCD\xC6\x9A", 4)))
        result = TGraphicClass::GcMetafile;
    if (SameLetters(head, 1, "PNG"))
        result = TGraphicClass::GcPng;
    return result;
}

bool LoadImageFromStream(QIODevice& stream, QImage& image) {
    const char* format = FormatOf(GetGraphicClass(stream));
    if (format == nullptr)
        return false;
    QImageReader reader(&stream, format);
    reader.setDecideFormatFromContent(false);
    QImage decoded = reader.read();
    if (decoded.isNull())
        return false;
    image = std::move(decoded);
    return true;
}

QString BytesToHex(const std::uint8_t* bytes, qsizetype count) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), count).toHex().toUpper());
}

QString BytesToHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

std::uint8_t HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return static_cast<std::uint8_t>(u - '0');
    if (u >= 'A' && u <= 'F')
        return static_cast<std::uint8_t>(u - 'A' + 10);
    if (u >= 'a' && u <= 'f')
        return static_cast<std::uint8_t>(u - 'a' + 10);
    return 255;
}

QByteArray HexToBytes(const QString& text) {
    QString digits;
    for (const QChar c : text.toUpper())
        if (HexDigitValue(c) != 255)
            digits += c;
    if (digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2)
        bytes.append(static_cast<char>(HexDigitValue(digits[i]) << 4 | HexDigitValue(digits[i + 1])));
    return bytes;
}

void CheckPhotoSize(QByteArray& photo) {
    QBuffer stream(&photo);
    stream.open(QIODevice::ReadOnly);
    QImage image;
    if (!LoadImageFromStream(stream, image))
        return;
    stream.close();

    // A square image counts by its height.
    const bool wide = image.width() > image.height();
    const int longer = wide ? image.width() : image.height();
    if (longer <= MaxPhotoSide)
        return;
    const int shorter =
        qMax(1, qRound(double(wide ? image.height() : image.width()) * MaxPhotoSide / longer));
    const QSize size = wide ? QSize(MaxPhotoSide, shorter) : QSize(shorter, MaxPhotoSide);
    const QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (QImageWriter(&out, "jpeg").write(scaled))
        photo = jpeg;
}

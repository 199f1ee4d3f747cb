#include "ImgFunctionLib.h"

#include "KvHexText.h"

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
    return count > 0 ? QString::fromStdString(BytesToHexText(bytes, static_cast<std::size_t>(count)))
                     : QString();
}

QString BytesToHex(const QByteArray& bytes) {
    return BytesToHex(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
}

std::uint8_t HexDigitValue(QChar c) {
    const int value = c.unicode() < 0x80 ? HexTextDigit(static_cast<char>(c.unicode())) : -1;
    return value < 0 ? 255 : static_cast<std::uint8_t>(value);
}

QByteArray HexToBytes(const QString& text) {
    // Qt's upper-casing also turns the ligature U+FB00 into the two digits "FF".
    const std::vector<std::uint8_t> bytes = HexTextToBytes(text.toUpper().toStdString());
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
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

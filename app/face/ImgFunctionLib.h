// Photos for the face terminal: recognising the format, loading, hex conversion and the size
// the terminal accepts.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

#include <cstdint>

enum class TGraphicClass { GcBitmap, GcJpeg, GcMetafile, GcPng };

// Image class told by the first bytes of the stream; the stream's position is kept.
TGraphicClass GetGraphicClass(QIODevice& stream);

// Decodes the stream as the class GetGraphicClass names. False when it cannot be decoded (there is no
// metafile codec on this platform).
bool LoadImageFromStream(QIODevice& stream, QImage& image);

QString BytesToHex(const std::uint8_t* bytes, qsizetype count);
QString BytesToHex(const QByteArray& bytes);

// 0..15 for a hexadecimal digit of either case, 255 for anything else.
std::uint8_t HexDigitValue(QChar c);

// Keeps only hexadecimal digits, pads an odd count with a leading "0", high digit first.
QByteArray HexToBytes(const QString& text);

// The terminal refuses large photos: an image whose longer side exceeds this is scaled down to it.
inline constexpr int MaxPhotoSide = 1400;

// Replaces a photo whose longer side exceeds MaxPhotoSide by a JPEG scaled to that side; a photo that
// cannot be decoded or is small enough stays as it is.
void CheckPhotoSize(QByteArray& photo);

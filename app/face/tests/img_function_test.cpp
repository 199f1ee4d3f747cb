/*
 * Checks the image helpers: choosing a format class from a stream's first bytes, loading a stream
 * by its content, hex text in both directions, and shrinking large photos. Pictures are made in
 * memory, encoded with QImageWriter and read back through QBuffer, so no files are touched.
 * ClassOf and LoadImageFromStream also check what CheckPhotoSize leaves behind.
 */
#include "ImgFunctionLib.h"

#include <cctype>

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// Encodes the image in the given codec into a byte array through a QBuffer opened for writing.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter(&out, format).write(image);
    return bytes;
}

// A picture of one colour; only its size matters to the tests.
QImage Picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// QBuffer needs a non-const array, so the bytes are copied and the caller's are left as they are.
TGraphicClass ClassOf(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer stream(&copy);
    stream.open(QIODevice::ReadOnly);
    return GetGraphicClass(stream);
}

} // namespace

// Heads in lower case are still recognised, and JFIF text after a PNG signature does not make it
// JPEG. Two bytes, or none, give GcBitmap.
TEST(ImgFunctionLib, GraphicClassFromTheFirstBytes) {
    const struct {
        QByteArray head;
        TGraphicClass expected;
    } cases[] = {
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), TGraphicClass::GcJpeg},
        {QByteArray("\xFF\xD8\xFF\xE1\x00\x10"
                    "Exif\x00",
                    11),
         TGraphicClass::GcJpeg},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10jfif", 10), TGraphicClass::GcJpeg},
        {QByteArray("\x89PNG\r\n\x1A\n\x00\x00", 10), TGraphicClass::GcPng},
        {QByteArray("\x89png\r\nJFIF", 10), TGraphicClass::GcPng},
        {QByteArray("\xD7\xCD\xC6\x9A\x00\x00\x00\x00\x00\x00", 10), TGraphicClass::GcMetafile},
        {QByteArray("BM\x36\x00\x00\x00\x00\x00", 8), TGraphicClass::GcBitmap},
        {QByteArray("\xFF\xD8", 2), TGraphicClass::GcBitmap},
        {QByteArray(), TGraphicClass::GcBitmap},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassOf(c.head), c.expected) << c.head.toHex().toStdString();
}

// From position 5 the bytes no longer begin with the PNG signature, yet PNG is found, so the class
// is read from the start and the position is put back.
TEST(ImgFunctionLib, GraphicClassKeepsTheStreamPosition) {
    QByteArray bytes("\x89PNG\r\n\x1A\n\x00\x00\x00\x0D", 12);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    stream.seek(5);
    EXPECT_EQ(GetGraphicClass(stream), TGraphicClass::GcPng);
    EXPECT_EQ(stream.pos(), 5);
}

// One loader handles all three codecs with no format hint, and it rejects text that is no image.
TEST(ImgFunctionLib, LoadsEachCodecByContent) {
    for (const char* format : {"png", "jpeg", "bmp"}) {
        QByteArray bytes = Encoded(Picture(32, 20), format);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        QImage image;
        ASSERT_TRUE(LoadImageFromStream(stream, image)) << format;
        EXPECT_EQ(image.size(), QSize(32, 20)) << format;
    }
    QByteArray garbage("not an image at all");
    QBuffer stream(&garbage);
    stream.open(QIODevice::ReadOnly);
    QImage image;
    EXPECT_FALSE(LoadImageFromStream(stream, image));
}

// BytesToHex writes upper case with no separators. HexToBytes skips non-digits and pads an odd
// digit count at the front: "abc" gives 0A BC, and "F" gives 0F.
TEST(ImgFunctionLib, HexText) {
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xBC, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 4), "000ABCFF");
    EXPECT_EQ(BytesToHex(bytes, 0), "");

    const std::pair<QChar, int> digits[] = {{'0', 0},   {'9', 9},   {'A', 10}, {'f', 15},
                                            {'g', 255}, {'-', 255}, {' ', 255}};
    for (const auto& [c, value] : digits)
        EXPECT_EQ(HexDigitValue(c), value) << c.toLatin1();

    const std::pair<QString, QByteArray> texts[] = {
        {"abc", QByteArray("\x0A\xBC", 2)},
        {"12-34", QByteArray("\x12\x34", 2)},
        {"", QByteArray()},
        {"xyz", QByteArray()},
        {"0a bc ff", QByteArray("\x0A\xBC\xFF", 3)},
        {"F", QByteArray("\x0F", 1)},
    };
    for (const auto& [text, expected] : texts)
        EXPECT_EQ(HexToBytes(text), expected) << text.toStdString();
}

// Characters beyond ASCII must not become digits by truncation to a byte, and Qt's upper-casing
// of a ligature keeps giving its digits.
TEST(ImgFunctionLib, HexTextBeyondAscii) {
    // The last text has seven digits, so a 0 is put in front: 00 AB CF F1.
    const struct {
        QString text;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("1\u01412"), QByteArray("\x12", 1)}, // low byte of U+0141 is 'A'
        {QStringLiteral("\uFF21\uFF22"), QByteArray()},      // full-width letters
        {QStringLiteral("\u0661\u0662"), QByteArray()},      // Arabic-Indic digits
        {QStringLiteral("a\u00E9b"), QByteArray("\xAB", 1)}, // Latin-1 letter dropped
        {QStringLiteral("\uFB00"), QByteArray("\xFF", 1)},   // ligature upper-cases to FF
        {QStringLiteral("0a:BC-ff 1"), QByteArray("\x00\xAB\xCF\xF1", 4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexToBytes(c.text), c.expected) << c.text.toStdString();
        // isxdigit is only reached below 0x80, which keeps its argument in range. The ligature
        // gives 255 here, though the whole text yields FF, so the upper-casing is done on the text
        // in HexToBytes, not per digit.
        for (const QChar ch : c.text)
            EXPECT_EQ(HexDigitValue(ch) == 255, ch.unicode() >= 0x80 || !std::isxdigit(ch.unicode()))
                << int{ch.unicode()};
    }
}

// The longer side becomes 1400 and the other is scaled to match and rounded: 1000 x 2100 gives
// 1000 × 1400 / 2100 ≈ 666.7, hence 667; 1401 x 10 keeps height 10.
TEST(ImgFunctionLib, LargePhotosAreScaledToTheLongerSideLimit) {
    const struct {
        QSize original;
        QSize expected;
    } cases[] = {
        {{2800, 1000}, {1400, 500}},
        {{1000, 2100}, {667, 1400}},
        {{1500, 1500}, {1400, 1400}},
        {{1401, 10}, {1400, 10}},
    };
    for (const auto& c : cases) {
        QByteArray photo = Encoded(Picture(c.original.width(), c.original.height()), "jpeg");
        // Changes the photo in place; it must still be JPEG afterwards.
        CheckPhotoSize(photo);
        ASSERT_EQ(ClassOf(photo), TGraphicClass::GcJpeg);
        QBuffer stream(&photo);
        stream.open(QIODevice::ReadOnly);
        QImage scaled;
        ASSERT_TRUE(LoadImageFromStream(stream, scaled));
        EXPECT_EQ(scaled.size(), c.expected);
    }
}

// Looped by value so each photo can be changed in place; 1400 x 900 is at the limit, not over it,
// and the broken JPEG cannot be decoded, so both stay byte for byte.
TEST(ImgFunctionLib, SmallOrUnreadablePhotosStayAsTheyAre) {
    for (QByteArray photo :
         {Encoded(Picture(1400, 900), "png"), QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF broken")}) {
        const QByteArray before = photo;
        CheckPhotoSize(photo);
        EXPECT_EQ(photo, before);
    }
}

// A PNG over the limit comes back as JPEG.
TEST(ImgFunctionLib, LargePngBecomesJpeg) {
    QByteArray photo = Encoded(Picture(1600, 1200), "png");
    CheckPhotoSize(photo);
    EXPECT_EQ(ClassOf(photo), TGraphicClass::GcJpeg);
}

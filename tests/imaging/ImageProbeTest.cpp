/*
 * Builds small TIFF, JPEG, PNG, GIF and BMP files byte by byte and checks the size ProbeImageSize
 * reads from their headers. The builders join fields with the little- and big-endian helpers, and
 * the case table pairs the bytes with a file name and the expected result. One parameterized test
 * writes each case to disk and probes it. The file name counts as much as the content: a PNG
 * header in a .tif file must fail. The final test repeats the check on files saved by Qt.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QImage>

#include "imaging/ImageProbe.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using test::MakeTempFolder;
using test::WriteFileBytes;

// Starts from a QByteArray because adding two chars would be integer arithmetic. 300 is 0x012C and
// gives the bytes 2C 01.
QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
// Negative values come out in two's complement: -20 gives EC FF FF FF, which the top-down bitmap
// case uses for its height.
QByteArray Le32(qint64 v) { return Le16(int(v & 0xFFFF)) + Le16(int((v >> 16) & 0xFFFF)); }
QByteArray Be16(int v) { return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF); }
QByteArray Be32(qint64 v) { return Be16(int((v >> 16) & 0xFFFF)) + Be16(int(v & 0xFFFF)); }

QByteArray TiffLittleEndian(int width, int height) {
  QByteArray b = "II" + Le16(42) + Le32(8);
  // The directory starts at offset 8 with the entry count, followed by 12-byte entries of tag,
  // type, count and value. Cutting the file at 8 + 2 + 24 bytes therefore keeps two entries and
  // drops the height.
  b += Le16(3);
  b += Le16(254) + Le16(4) + Le32(1) + Le32(0);       // subfile type first
  // A SHORT fills half of the four-byte value field, so two zero bytes pad the entry to 12.
  b += Le16(256) + Le16(3) + Le32(1) + Le16(width) + Le16(0);   // SHORT
  b += Le16(257) + Le16(4) + Le32(1) + Le32(height);            // LONG
  b += Le32(0);
  return b;
}

QByteArray TiffBigEndian(int width, int height) {
  // The offset is stored as 00 00 00 08; read in little-endian order it becomes 0x08000000, over
  // 134 million.
  QByteArray b = "MM" + Be16(42) + Be32(8);
  b += Be16(2);
  b += Be16(256) + Be16(3) + Be32(1) + Be16(width) + Be16(0);
  b += Be16(257) + Be16(3) + Be32(1) + Be16(height) + Be16(0);
  b += Be32(0);
  return b;
}

QByteArray JpegWithFrame(int marker, int width, int height, bool fill = false) {
  QByteArray b("\xFF\xD8", 2);
  b += QByteArray("\xFF\xE0", 2) + Be16(16) + QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
  // Two extra 0xFF bytes go before the marker's own, so the reader meets three in a row and must
  // skip to the marker code.
  if (fill) b += QByteArray("\xFF\xFF\xFF", 3).left(2);  // fill bytes before the marker
  b += char(0xFF);
  b += char(marker);
  // The length counts itself: 2 + 1 + 2 + 2 + 1 + 9 = 17. Height is stored before width.
  b += Be16(17) + char(8) + Be16(height) + Be16(width) + char(3) + QByteArray(9, '\x11');
  b += QByteArray("\xFF\xD9", 2);
  return b;
}

QByteArray PngHeader(qint64 width, qint64 height) {
  QByteArray b("\x89PNG\r\n\x1A\n", 8);
  // The chunk length 13 covers two sizes of 4 bytes and 5 more bytes. The CRC is simply 0, yet
  // these headers must be accepted, so the probe cannot depend on it. Width begins at byte 16 and
  // height at byte 20, so a file cut to 20 bytes has no height.
  b += Be32(13) + "IHDR" + Be32(width) + Be32(height) + QByteArray("\x08\x02\0\0\0", 5) + Be32(0);
  return b;
}

QByteArray GifWithGlobalTable(int screenW, int screenH, int imageW, int imageH) {
  // The flag 0x80 announces a global colour table, and the size field 1 means 2^(1+1) = 4 colours.
  // The probe has to step over the table and the extension to reach the image descriptor, whose
  // size may differ from the screen's.
  QByteArray b = "GIF89a" + Le16(screenW) + Le16(screenH) + char(0x80 | 1) + char(0) + char(0);
  b += QByteArray(3 * 4, '\x07');                           // 4 colours
  b += QByteArray("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);  // graphic control extension
  b += char(0x2C) + Le16(1) + Le16(2) + Le16(imageW) + Le16(imageH) + char(0);
  b += QByteArray("\x02\x02\x44\x01\x00\x3B", 6);
  return b;
}

QByteArray Bmp(int width, int height) {
  QByteArray info = Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(24) + Le32(0) + Le32(0) + Le32(0) +
                    Le32(0) + Le32(0) + Le32(0);
  // File size and pixel offset are both 14 + 40 = 54 because no pixels follow the headers.
  return "BM" + Le32(54) + Le32(0) + Le32(54) + info;
}

struct ProbeCase {
  const char* name;
  const char* file;
  QByteArray bytes;
  bool ok;
  int width;
  int height;
};

// Test names in ctest show the case name only.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeImageSizeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeImageSizeTest, ReadsHeader) {
  const ProbeCase& c = GetParam();
  const QString path = MakeTempFolder() + u'/' + QString::fromLatin1(c.file);
  WriteFileBytes(path, c.bytes);
  // Starting from -7 shows that a failed probe sets both values to 0 and does not just leave them
  // alone.
  int w = -7, h = -7;
  EXPECT_EQ(ProbeImageSize(path, &w, &h), c.ok);
  if (c.ok) {
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  } else {
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
}

// JpegSegmentPastEnd claims a segment of 0x7FFF = 32767 bytes with five bytes behind it.
// PngLowHalvesOnly expects 70000 - 65536 = 4464, as only the low 16 bits of the width are used.
// GifHugeTableTruncated announces 256 colours, or 768 bytes, and supplies three.
INSTANTIATE_TEST_SUITE_P(
    Formats, ProbeImageSizeTest,
    ::testing::Values(
        ProbeCase{"TiffLittleEndian", "a.tif", TiffLittleEndian(300, 200), true, 300, 200},
        ProbeCase{"TiffUpperCaseExtension", "a.TIFF", TiffLittleEndian(5, 6), true, 5, 6},
        // The directory offset of a big-endian file is misread far past the end.
        ProbeCase{"TiffBigEndianMisread", "b.tif", TiffBigEndian(300, 200), false, 0, 0},
        ProbeCase{"TiffWithoutHeightTag", "c.tif", TiffLittleEndian(300, 200).left(8 + 2 + 24), false, 0, 0},
        ProbeCase{"JpegBaseline", "a.jpg", JpegWithFrame(0xC0, 640, 480), true, 640, 480},
        ProbeCase{"JpegExtended", "a.jpeg", JpegWithFrame(0xC1, 33, 44), true, 33, 44},
        ProbeCase{"JpegFillBytes", "f.jpg", JpegWithFrame(0xC0, 64, 48, true), true, 64, 48},
        ProbeCase{"JpegProgressive", "p.jpg", JpegWithFrame(0xC2, 640, 480), false, 0, 0},
        ProbeCase{"JpegTooWide", "w.jpg", JpegWithFrame(0xC0, 40000, 480), false, 0, 0},
        ProbeCase{"JpegSegmentPastEnd", "s.jpg", QByteArray("\xFF\xD8\xFF\xE1\x7F\xFF", 6) + "short", false, 0, 0},
        ProbeCase{"JpegNoSoi", "n.jpg", QByteArray("\x00\x00\xFF\xC0", 4), false, 0, 0},
        ProbeCase{"PngSmall", "a.png", PngHeader(123, 45), true, 123, 45},
        ProbeCase{"PngLowHalvesOnly", "big.png", PngHeader(70000, 45), true, 70000 - 65536, 45},
        ProbeCase{"PngTruncated", "t.png", PngHeader(123, 45).left(20), false, 0, 0},
        ProbeCase{"PngNamedTif", "png.tif", PngHeader(123, 45), false, 0, 0},
        ProbeCase{"GifFirstImageNotScreen", "a.gif", GifWithGlobalTable(100, 90, 7, 5), true, 7, 5},
        ProbeCase{"GifHugeTableTruncated", "h.gif", QByteArray("GIF89a\x10\0\x10\0\xFF\0\0", 13) + "abc", false, 0, 0},
        ProbeCase{"GifShortHeader", "s.gif", QByteArray("GIF8"), false, 0, 0},
        ProbeCase{"BmpBottomUp", "u.bmp", Bmp(31, 20), true, 31, 20},
        ProbeCase{"BmpTopDown", "d.bmp", Bmp(31, -20), true, 31, 20},
        ProbeCase{"BmpShortInfoHeader", "s.bmp", Bmp(31, 20).left(40), false, 0, 0},
        ProbeCase{"BmpWrongMagic", "m.bmp", "XX" + Bmp(31, 20).mid(2), false, 0, 0},
        ProbeCase{"UnknownExtension", "a.webp", PngHeader(1, 1), false, 0, 0},
        ProbeCase{"Empty", "e.png", QByteArray(), false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeImageSize, MissingFileFails) {
  int w = 0, h = 0;
  EXPECT_FALSE(ProbeImageSize(MakeTempFolder() + QStringLiteral("/none.png"), &w, &h));
}

// Files written by a real encoder, not only hand-made headers.
TEST(ProbeImageSize, ReadsFilesWrittenByQt) {
  const QString folder = MakeTempFolder();
  QImage image(257, 129, QImage::Format_RGB888);
  image.fill(Qt::darkGreen);
  for (const char* format : {"png", "jpg", "bmp"}) {
    const QString path = folder + QStringLiteral("/q.") + QLatin1String(format);
    ASSERT_TRUE(image.save(path, format)) << format;
    int w = 0, h = 0;
    EXPECT_TRUE(ProbeImageSize(path, &w, &h)) << format;
    EXPECT_EQ(w, 257) << format;
    EXPECT_EQ(h, 129) << format;
  }
}

}  // namespace
}  // namespace rastrel

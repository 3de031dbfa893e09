/*
 * Feeds ReadPcx files assembled in memory and checks pixels, palettes and error messages. A file
 * is a 128-byte header, run-length encoded lines and, for 256 colours, a palette at the end; one
 * helper builds each part and Write stores the result in a new folder. The bits per pixel and the
 * number of planes in the header decide which image format a test expects. A table of damaged
 * files then pins down the exact message for each kind of rejection.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "imaging/PcxReader.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using test::MakeTempFolder;
using test::WriteFileBytes;

QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }

QByteArray Header(int version, int bpp, int width, int height, int planes, int bytesPerLine) {
  QByteArray h(128, '\0');
  h[0] = 10;
  h[1] = char(version);
  h[2] = 1;
  h[3] = char(bpp);
  // The header stores inclusive corners and not sizes, so a width of 3 is written as xmax 2.
  h.replace(4, 8, Le16(0) + Le16(0) + Le16(width - 1) + Le16(height - 1));
  // The 16-colour palette starts at byte 16 with three bytes per colour. Colour 1 is therefore 15,
  // 20, 25, and the largest value, 47 * 5 = 235, still fits a byte.
  for (int i = 0; i < 48; ++i) h[16 + i] = char(i * 5);
  h[65] = char(planes);
  h.replace(66, 2, Le16(bytesPerLine));
  return h;
}

// Run-length encodes one line, always as runs so that every value survives.
QByteArray Encode(const QByteArray& line) {
  QByteArray out;
  // The two top bits mark a run and the low six hold its length, so 0xC1 is a run of one. A bare
  // byte of 0xC0 or more would be taken for a run length.
  for (char c : line) out += QByteArray(1, char(0xC1)) + c;
  return out;
}

QByteArray Palette256(bool withMarker) {
  // One marker byte and 256 × 3 colour bytes make 769. Entry i is (i, 255 - i, i / 2).
  QByteArray p(1, withMarker ? char(12) : char(0x55));
  for (int i = 0; i < 256; ++i) p += QByteArray(1, char(i)) + char(255 - i) + char(i / 2);
  return p;
}

QString Write(const QByteArray& bytes, const char* name = "a.pcx") {
  const QString path = MakeTempFolder() + u'/' + QLatin1String(name);
  WriteFileBytes(path, bytes);
  return path;
}

TEST(ReadPcx, EightBitWithPalette) {
  QByteArray data = Header(5, 8, 3, 2, 1, 4);
  // Each line has three pixels but four bytes, so the last byte is padding that must not become a
  // pixel.
  data += Encode(QByteArray("\x01\x02\x03\x00", 4)) + Encode(QByteArray("\x04\x05\x06\x00", 4));
  data += Palette256(true);
  QImage image;
  QString error;
  ASSERT_TRUE(ReadPcx(Write(data), &image, &error)) << error.toStdString();
  EXPECT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(image.format(), QImage::Format_Indexed8);
  EXPECT_EQ(image.pixelIndex(2, 1), 6);
  // Components lose their two low bits: 6-bit palette, 4·v.
  EXPECT_EQ(image.color(7), qRgb(4, 248, 0));
}

TEST(ReadPcx, EightBitWithoutPaletteMarkerStillTakesTheTrailingBytes) {
  QByteArray data = Header(5, 8, 2, 1, 1, 2) + Encode(QByteArray("\x09\x0A", 2)) + Palette256(false);
  QImage image;
  ASSERT_TRUE(ReadPcx(Write(data), &image));
  EXPECT_EQ(image.size(), QSize(2, 1));
  // Entry 9 is written as (9, 246, 4), and clearing the two low bits gives (8, 244, 4).
  EXPECT_EQ(image.color(9), qRgb(8, 244, 4));
}

TEST(ReadPcx, SixteenColoursInFourPlanes) {
  // 1 bit per pixel, 4 planes: an 8-bit bitmap with the header palette.
  QByteArray data = Header(5, 1, 8, 2, 4, 1);
  for (int row = 0; row < 2; ++row) data += Encode(QByteArray("\x80\x80\x00\x80", 4));
  QImage image;
  ASSERT_TRUE(ReadPcx(Write(data), &image));
  EXPECT_EQ(image.size(), QSize(8, 2));
  EXPECT_EQ(image.format(), QImage::Format_Indexed8);
  ASSERT_EQ(image.colorCount(), 17);
  // Here the two low bits are set and not cleared, so 15, 20, 25 become 15, 23, 27.
  EXPECT_EQ(image.color(1), qRgb(4 * (15 / 4) + 3, 4 * (20 / 4) + 3, 4 * (25 / 4) + 3));
}

TEST(ReadPcx, VersionTwoScalesTheFirstPaletteComponents) {
  QByteArray data = Header(2, 1, 8, 1, 4, 1);
  data[16] = 3;  // first red component 3 -> 255
  data += Encode(QByteArray(4, '\0'));
  QImage image;
  ASSERT_TRUE(ReadPcx(Write(data), &image));
  EXPECT_EQ(qRed(image.color(0)), 4 * (255 / 4) + 3);
}

TEST(ReadPcx, TrueColourPlanesBecomeBlueGreenRed) {
  QByteArray data = Header(5, 8, 2, 1, 3, 2);
  // A line holds the whole red plane, then green, then blue, so pixel 1 is made of the second byte
  // of each pair.
  data += Encode(QByteArray("\x10\x11" "\x20\x21" "\x30\x31", 6));  // red, green, blue planes
  QImage image;
  ASSERT_TRUE(ReadPcx(Write(data), &image));
  EXPECT_EQ(image.size(), QSize(2, 1));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0x11, 0x21, 0x31));
  const uchar* row = image.constScanLine(0);
  EXPECT_EQ(row[0], 0x30);  // blue first in memory
  EXPECT_EQ(row[2], 0x10);
}

TEST(ReadPcx, MonochromeCopiesTheBits) {
  // 0xA5 is 10100101 in binary and the highest bit is the leftmost pixel, hence 1 and then 0. The
  // second byte of the line is padding.
  QByteArray data = Header(5, 1, 8, 1, 1, 2) + Encode(QByteArray("\xA5\x00", 2));
  QImage image;
  ASSERT_TRUE(ReadPcx(Write(data), &image));
  EXPECT_EQ(image.format(), QImage::Format_Mono);
  EXPECT_EQ(image.pixelIndex(0, 0), 1);
  EXPECT_EQ(image.pixelIndex(1, 0), 0);
}

TEST(ReadPcx, RunsAndLiteralBytesDecode) {
  // A run of 3 and two literal bytes below 0xC0.
  QByteArray data = Header(5, 8, 5, 1, 1, 5) + QByteArray("\xC3\x07\x08\x09", 4) + Palette256(true);
  QImage image;
  ASSERT_TRUE(ReadPcx(Write(data), &image));
  // 0xC3 0x07 expands to three sevens, so the line reads 7, 7, 7, 8, 9.
  EXPECT_EQ(image.pixelIndex(0, 0), 7);
  EXPECT_EQ(image.pixelIndex(2, 0), 7);
  EXPECT_EQ(image.pixelIndex(4, 0), 9);
}

struct BadPcx {
  const char* name;
  QByteArray bytes;
  const char* message;
};

// Test names in ctest show the case name only.
void PrintTo(const BadPcx& c, std::ostream* os) { *os << c.name; }

class ReadPcxRejects : public ::testing::TestWithParam<BadPcx> {};

TEST_P(ReadPcxRejects, WithMessage) {
  QImage image;
  QString error;
  EXPECT_FALSE(ReadPcx(Write(GetParam().bytes), &image, &error));
  EXPECT_EQ(error.toStdString(), GetParam().message);
}

// LinesNarrowerThanTheWidth needs 65535 bytes per line at 8 bits but declares 16. Truncated needs
// 100 × 3 × 100 = 30000 bytes, and its data expands to six. RunAtEnd stops after the run length,
// before the value to repeat. NoRoomForPalette has both of its pixels but no palette behind them.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadPcxRejects,
    ::testing::Values(
        BadPcx{"NotPcx", "BM" + QByteArray(200, '\0'), "Not a PCX file, or header read error."},
        BadPcx{"ShortHeader", Header(5, 8, 2, 2, 1, 2).left(60), "Not a PCX file, or header read error."},
        BadPcx{"BadBitsPerPixel", Header(5, 2, 2, 2, 1, 2) + QByteArray(40, '\0'), "Not a valid PCX file!"},
        BadPcx{"LinesNarrowerThanTheWidth", Header(5, 8, 65535, 65535, 3, 16) + QByteArray(4000, '\x01'),
               "Not a valid PCX file!"},
        BadPcx{"NoBytesPerLine", Header(5, 8, 10, 10, 1, 0) + QByteArray(4000, '\x01'), "Not a valid PCX file!"},
        BadPcx{"Truncated", Header(5, 8, 100, 100, 3, 100) + QByteArray("\xC5\x01\x02", 3), "PCX file read error."},
        BadPcx{"RunAtEnd", Header(5, 1, 8, 1, 1, 1) + QByteArray("\xC5", 1), "PCX file read error."},
        BadPcx{"NoRoomForPalette", Header(5, 8, 2, 1, 1, 2).left(128) + "ab", "PCX file read error."}),
    [](const auto& info) { return std::string(info.param.name); });

// The header agrees with itself, as 30000 bytes per line match the width, but it promises 900
// million bytes and the file has 900.
TEST(ReadPcx, HugeClaimedSizeOverShortFileFailsQuickly) {
  QImage image;
  EXPECT_FALSE(ReadPcx(Write(Header(5, 8, 30000, 30000, 1, 30000) + QByteArray(900, '\x01')), &image));
}

}  // namespace
}  // namespace rastrel

/*
 * Checks the six-line text file that places a raster on the map: its name, its number format,
 * writing, parsing and the comparison of two placements. A TRas holds the lower left corner, the
 * size and the rotation, while the file holds pixel vectors and the centre of the upper left
 * pixel, so both directions need the pixel counts. Writing tests fill a TRas through Record;
 * reading tests mostly start from a file name and let ReadWorldFile fill in the rest. Refused
 * input must leave an existing file, or the record being read into, as it was.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <cmath>

#include "raster/FixedNotation.h"
#include "raster/WorldFile.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using test::MakeTempFolder;
using test::ReadFileBytes;
using test::WriteFileBytes;

// A literal with NUL bytes, all of it but the terminating one.
template <size_t N>
QByteArray Bytes(const char (&text)[N]) {
  // N counts the terminating NUL, hence N - 1. The explicit length is needed because a constructor
  // given just a pointer stops at the first NUL, which in the BinaryJunk case is the first byte.
  return QByteArray(text, N - 1);
}

// In the named cases the world extension is the first and last letter of the image extension, in
// lower case, plus w: PNG gives pgw, JPEG gives jgw. A single letter is used once, so p gives pw.
// An unsupported extension or none gives an empty name, and a dot in a folder name does not count
// as one. The rest of the path keeps its case.
TEST(WorldFileName, ExtensionTable) {
  const struct {
    const char* image;
    const char* world;
  } cases[] = {
      {"/maps/T_12.PNG", "/maps/T_12.pgw"}, {"/maps/a.JPEG", "/maps/a.jgw"}, {"/maps/a.jpg", "/maps/a.jgw"},
      {"/m/x.tif", "/m/x.tfw"},             {"/m/x.TIFF", "/m/x.tfw"},       {"/m/x.bmp", "/m/x.bpw"},
      {"/m/x.xif", "/m/x.xfw"},             {"/m/x.gif", "/m/x.gfw"},        {"/m/x.pcx", "/m/x.pxw"},
      {"/m/x.dcx", "/m/x.dxw"},             {"/m/x.rs", "/m/x.rsw"},         {"/m/x.tga", "/m/x.taw"},
      {"/m/x.p", "/m/x.pw"},                {"/m/x.A", "/m/x.aw"},           {"/m/b.webp", ""},
      {"/m/noext", ""},                     {"/m.d/noext", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WorldFileName(QLatin1String(c.image)), QLatin1String(c.world)) << c.image;
}

// Numbers are rounded to 18 significant digits and then filled with zeros up to the asked
// decimals: 2/3 gives seventeen sixes and a 7, then twelve zeros. The limit also holds before the
// point, where 123456789012345678901 ends in 679000. A value that rounds to zero loses its minus
// sign, as -0.04 with one decimal does.
TEST(FixedNotation, SignificantDigitsThenZeros) {
  const struct {
    long double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.5L, 30, "0.500000000000000000000000000000"},
      {-0.5L, 30, "-0.500000000000000000000000000000"},
      {0.0L, 30, "0.000000000000000000000000000000"},
      {-0.0L, 12, "0.000000000000"},
      {-1e-40L, 10, "0.0000000000"},
      {100.25L, 10, "100.2500000000"},
      {1.0L / 3, 30, "0.333333333333333333000000000000"},
      {2.0L / 3, 30, "0.666666666666666667000000000000"},
      {3627110.361374L, 12, "3627110.361374000000"},
      {1234567.123456789012345L, 12, "1234567.123456789010"},
      {256.0L, 1, "256.0"},
      {255.5L, 1, "255.5"},
      {-0.04L, 1, "0.0"},
      {123456789012345678901.0L, 2, "123456789012345679000.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFixedSignificant(c.value, c.decimals).toStdString(), c.text) << c.text;
}

// Fields without a parameter, such as SkewAngle and Bitmap, keep what a new TRas gives them.
TRas Record(const QString& file, long double x, long double y, long double w, long double h, int pw, int ph,
            long double rotation = 0) {
  TRas r;
  r.FileName = file;
  r.X = x;
  r.Y = y;
  r.Width = w;
  r.Height = h;
  r.PixelWidth = pw;
  r.PixelHeight = ph;
  r.Rotation = rotation;
  return r;
}

TEST(WriteWorldFile, ExactLinesOfAnUnrotatedRaster) {
  const QString folder = MakeTempFolder();
  const TRas r = Record(folder + QStringLiteral("/t.png"), 100, 200, 128, 128, 256, 256);
  ASSERT_EQ(WriteWorldFile(r), kWorldFileWritten);
  // Pixel size is 128 / 256 = 0.5, negative in the fourth line because image rows run downwards.
  // The last two lines are the centre of the upper left pixel: 100 + 0.25 = 100.25 and 200 + 128 -
  // 0.25 = 327.75. Vectors get 30 decimals, the position 10.
  EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("/t.pgw")),
            QByteArray("0.500000000000000000000000000000\r\n"
                       "0.000000000000000000000000000000\r\n"
                       "0.000000000000000000000000000000\r\n"
                       "-0.500000000000000000000000000000\r\n"
                       "100.2500000000\r\n"
                       "327.7500000000\r\n"));
}

TEST(WriteWorldFile, SecondWriteOfTheSamePlacementLeavesTheFile) {
  const QString folder = MakeTempFolder();
  const TRas r = Record(folder + QStringLiteral("/s.jpg"), 637000, 486000, 500, 500, 1000, 1000, 0.01);
  ASSERT_EQ(WriteWorldFile(r), kWorldFileWritten);
  const QString world = folder + QStringLiteral("/s.jgw");
  const QDateTime stamp = QFileInfo(world).lastModified();
  // Gives a needless rewrite time to show as a later timestamp; without the pause it could fall
  // into the same clock step and pass unnoticed.
  QThread::msleep(20);
  EXPECT_EQ(WriteWorldFile(r), kWorldFileUnchanged);
  EXPECT_EQ(QFileInfo(world).lastModified(), stamp);

  TRas moved = r;
  // Just 0.02 of a pixel, as a pixel is 500 / 1000 = 0.5 wide, yet enough to count as a new
  // placement.
  moved.X += 0.01L;
  EXPECT_EQ(WriteWorldFile(moved), kWorldFileWritten);
}

TEST(WriteWorldFile, RefusesWhatItCannotName) {
  // The folder exists, so the failure comes from webp having no world file name.
  EXPECT_EQ(WriteWorldFile(Record(MakeTempFolder() + QStringLiteral("/b.webp"), 0, 0, 1, 1, 1, 1)),
            kWorldFileFailed);
  // The name can be formed here, but its folder is missing and the file cannot be created.
  EXPECT_EQ(WriteWorldFile(Record(QStringLiteral("/nonexistent-folder/x/b.png"), 0, 0, 1, 1, 1, 1)),
            kWorldFileFailed);
}

TEST(WriteWorldFile, ZeroPixelCountWritesNoInfinity) {
  const QString folder = MakeTempFolder();
  // Ten units over zero pixels would divide to infinity.
  EXPECT_EQ(WriteWorldFile(Record(folder + QStringLiteral("/z.png"), 0, 0, 10, 10, 0, 10)), kWorldFileFailed);
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/z.pgw")));
}

// Negative pixel counts (a block size of -1000) or a raster of no extent
// give no pixel size either: refused, and an existing world file stays.
TEST(WriteWorldFile, NonPositivePixelCountsAndSizesAreRefused) {
  const QString folder = MakeTempFolder();
  const QString image = folder + QStringLiteral("/n.png");
  WriteFileBytes(folder + QStringLiteral("/n.pgw"), "kept");
  const long double nan = std::nanl("");
  // Two negative counts multiply to a positive area, so a check of the product would accept the
  // third record; each count has to be positive by itself. NaN and infinity are in the list
  // because neither is caught by a plain test for size <= 0.
  const TRas bad[] = {
      Record(image, 0, 0, 10, 10, -1000, 10), Record(image, 0, 0, 10, 10, 10, -1),
      Record(image, 0, 0, 10, 10, -1000, -1000), Record(image, 0, 0, 0, 10, 10, 10),
      Record(image, 0, 0, 10, -10, 10, 10),    Record(image, 0, 0, nan, 10, 10, 10),
      Record(image, 0, 0, 10, HUGE_VALL, 10, 10),
  };
  for (const TRas& r : bad) {
    EXPECT_EQ(WriteWorldFile(r), kWorldFileFailed) << r.PixelWidth << " " << double(r.Width);
    EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("/n.pgw")), "kept");
  }
}

TEST(ReadWorldFile, RoundTripAlsoWithNonSquarePixelsAndRotation) {
  const QString folder = MakeTempFolder();
  // The last two cases have pixels of unequal sides, such as 50 / 7 by 80 / 9. The angle 3.0 has a
  // negative cosine: an arctangent of the plain quotient would return about -0.14, so the reader
  // must keep the quadrant. The angle -1.2 has to come back negative, not as its equal above pi.
  const struct {
    long double x, y, w, h, rot;
    int pw, ph;
  } cases[] = {
      {637000, 486000, 500, 500, 0, 1000, 1000},
      {5537000.25L, 7412345.5L, 305.748L, 611.496L, 0.0123L, 256, 512},
      {-12.5L, 1e6L, 20, 10, -1.2L, 300, 70},
      {100, 200, 50, 80, 3.0L, 7, 9},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Every case gets its own file name, so no write can be answered with "unchanged".
    const TRas written = Record(folder + QStringLiteral("/r%1.tif").arg(n++), c.x, c.y, c.w, c.h, c.pw, c.ph, c.rot);
    ASSERT_EQ(WriteWorldFile(written), kWorldFileWritten);
    TRas read;
    read.FileName = written.FileName;
    // No image file is written here, so the counts are given; the reader multiplies them by the
    // pixel size to get Width and Height.
    read.PixelWidth = c.pw;
    read.PixelHeight = c.ph;
    ASSERT_EQ(ReadWorldFile(read), 1);
    EXPECT_NEAR(double(read.X), double(c.x), 1e-8);
    EXPECT_NEAR(double(read.Y), double(c.y), 1e-8);
    EXPECT_NEAR(double(read.Width), double(c.w), 1e-8);
    EXPECT_NEAR(double(read.Height), double(c.h), 1e-8);
    EXPECT_NEAR(double(read.Rotation), double(c.rot), 1e-12);
    EXPECT_TRUE(SamePlacement(written, read));
  }
}

TEST(ReadWorldFile, PixelSizeFromHeaderOrDecodedImage) {
  const QString folder = MakeTempFolder();
  QImage image(40, 30, QImage::Format_RGB888);
  image.fill(Qt::white);
  ASSERT_TRUE(image.save(folder + QStringLiteral("/h.png")));
  ASSERT_TRUE(image.save(folder + QStringLiteral("/d.tif"), "TIFF"));  // big-endian-free, but probed only if II
  // Pixels of 2 units with the first centre at (1001, 2059). For 40 x 30 pixels that gives a size
  // of 80 x 60, X = 1001 - 1 = 1000 and Y = 2059 + 1 - 60 = 2000.
  const QByteArray world = "2\n0\n0\n-2\n1001\n2059\n";
  WriteFileBytes(folder + QStringLiteral("/h.pgw"), world);
  WriteFileBytes(folder + QStringLiteral("/d.tfw"), world);
  for (const char* name : {"h.png", "d.tif"}) {
    // Just the file name is set, so the pixel counts must come from the image on disk.
    TRas r;
    r.FileName = folder + u'/' + QLatin1String(name);
    ASSERT_EQ(ReadWorldFile(r), 1) << name;
    EXPECT_EQ(r.PixelWidth, 40);
    EXPECT_EQ(r.PixelHeight, 30);
    EXPECT_NEAR(double(r.Width), 80, 1e-12);
    EXPECT_NEAR(double(r.Height), 60, 1e-12);
    EXPECT_NEAR(double(r.X), 1000, 1e-12);
    EXPECT_NEAR(double(r.Y), 2000, 1e-12);
  }
  TRas fromBitmap;
  fromBitmap.FileName = folder + QStringLiteral("/gone.png");
  WriteFileBytes(folder + QStringLiteral("/gone.pgw"), world);
  // No gone.png exists; the size is taken from the bitmap already held in the record.
  fromBitmap.Bitmap = QImage(10, 5, QImage::Format_Mono);
  ASSERT_EQ(ReadWorldFile(fromBitmap), 1);
  EXPECT_EQ(fromBitmap.PixelWidth, 10);
  TRas undecodable;
  undecodable.FileName = folder + QStringLiteral("/none.png");
  WriteFileBytes(folder + QStringLiteral("/none.pgw"), world);
  // The world file is good, but without an image or a bitmap there are no pixel counts, so nothing
  // can be placed.
  EXPECT_EQ(ReadWorldFile(undecodable), 0);
}

// One parameter set. The name becomes part of the test name, so it must be unique and made of
// letters and digits; values count just where ok is true.
struct WorldText {
  const char* name;
  QByteArray text;
  bool ok;
  long double values[6];
};

// Test names in ctest show the case name only.
void PrintTo(const WorldText& c, std::ostream* os) { *os << c.name; }

class ParseWorldFileTextTest : public ::testing::TestWithParam<WorldText> {};

TEST_P(ParseWorldFileTextTest, Reads) {
  const WorldText& c = GetParam();
  // No case expects -9, so a value the parser did not set shows up as a mismatch.
  long double v[6] = {-9, -9, -9, -9, -9, -9};
  ASSERT_EQ(ParseWorldFileText(c.text, v), c.ok);
  if (!c.ok) return;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(double(v[i]), double(c.values[i]), 1e-12) << "value " << i;
}

// The first line is read more leniently than the others: blanks are dropped and a comma is a
// decimal point, so "  0 , 25 " is 0.25, while "0,0" in the second line fails. Text that ends
// right after the fifth line fails, but one more blank line makes the sixth value 0. Blank lines
// before a number are skipped, and text after it is ignored.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseWorldFileTextTest,
    ::testing::Values(
        WorldText{"CrLf", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", true, {1, 2, 3, 4, 5, 6}},
        WorldText{"LfOnly", "1\n2\n3\n4\n5\n6", true, {1, 2, 3, 4, 5, 6}},
        WorldText{"LoneCrDropped", "1\n2\r\n3\n4\n5\n6\r", true, {1, 2, 3, 4, 5, 6}},
        WorldText{"FirstLineLenient", "  0 , 25 \n0\n0\n-0.25\n1e3\n-2.5E+1\n", true, {0.25, 0, 0, -0.25, 1000, -25}},
        WorldText{"CommaInSecondLineFails", "1\n0,0\n0\n-1\n5\n6\n", false, {}},
        WorldText{"TrailingTextAfterNumberSkipped", "1\n2 metres\n3\n4\n5\n6\n", true, {1, 2, 3, 4, 5, 6}},
        WorldText{"LettersFail", "1\nabc\n3\n4\n5\n6\n", false, {}},
        WorldText{"BlanksAndEmptyLinesBeforeNumbers", "1\n\n\t 2\n3\n4\n5\n6\n", true, {1, 2, 3, 4, 5, 6}},
        WorldText{"EndsBeforeSixth", "1\n2\n3\n4\n5\n", false, {}},
        WorldText{"LastMissingFollowedByBlankLine", "1\n2\n3\n4\n5\n\n", true, {1, 2, 3, 4, 5, 0}},
        WorldText{"Empty", "", false, {}},
        WorldText{"BinaryJunk", Bytes("\x00\xFF\x13\n\x80\x81\n\x01\n\x02\n\x03\n\x04\n"), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadWorldFile, FailureLeavesThePlacement) {
  const QString folder = MakeTempFolder();
  WriteFileBytes(folder + QStringLiteral("/f.png.pgw"), "x");
  // The first line parses and the second does not, so a reader that stored values as it went would
  // leave a half-changed record.
  WriteFileBytes(folder + QStringLiteral("/f.pgw"), "1\n0,0\n0\n-1\n5\n6\n");
  TRas r = Record(folder + QStringLiteral("/f.png"), 7, 8, 9, 10, 20, 20, 0.5);
  EXPECT_EQ(ReadWorldFile(r), 0);
  EXPECT_EQ(r.X, 7);
  EXPECT_EQ(r.Rotation, 0.5L);
  TRas none = Record(folder + QStringLiteral("/nothing.png"), 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(ReadWorldFile(none), 0);
}

TEST(SamePlacement, Tolerances) {
  const TRas a = Record(QString(), 100, 200, 50, 50, 100, 100, 0.2);
  // Applies one change to a copy of a and compares the two, so each check concerns a single field.
  const auto changed = [&](auto change) {
    TRas b = a;
    change(b);
    return SamePlacement(a, b);
  };
  EXPECT_TRUE(SamePlacement(a, a));
  // Position may differ by less than about a millionth of a unit on each axis.
  EXPECT_TRUE(changed([](TRas& b) { b.X += 0.9e-6L; }));
  EXPECT_FALSE(changed([](TRas& b) { b.Y += 1.1e-6L; }));
  EXPECT_FALSE(changed([](TRas& b) { b.PixelWidth = 101; }));
  EXPECT_TRUE(changed([](TRas& b) { b.Width += 9.9L; }));    // 9.9 / 100 < 0.1
  // Size differences are judged per pixel: 10.1 / 100 = 0.101 is just over the limit of 0.1.
  EXPECT_FALSE(changed([](TRas& b) { b.Height += 10.1L; }));
  EXPECT_TRUE(changed([](TRas& b) { b.Rotation += 0.0004L; }));  // × 200 < 0.1
  // The angle is multiplied by the sum of the pixel counts, 100 + 100: 0.0006 x 200 = 0.12 is too
  // much, 0.0004 x 200 = 0.08 is not.
  EXPECT_FALSE(changed([](TRas& b) { b.Rotation += 0.0006L; }));
  EXPECT_TRUE(changed([](TRas& b) { b.Rotation += 2 * 3.14159265358979323846L; }));
  EXPECT_FALSE(changed([](TRas& b) { b.SkewAngle = 0.001L; }));

  // No wrap-around at a full turn.
  TRas c = a, d = a;
  // The directions are about 2e-7 apart across the full turn, but are compared as nearly 6.28
  // apart. A whole extra turn, as checked above, is removed first.
  c.Rotation = 0.0000001L;
  d.Rotation = 6.2831852L;
  EXPECT_FALSE(SamePlacement(c, d));

  // Zero pixel counts never compare equal.
  TRas zero = a;
  zero.PixelWidth = 0;
  EXPECT_FALSE(SamePlacement(zero, zero));

  const auto changedIgnoringCounts = [&](auto change) {
    TRas b = a;
    change(b);
    return SamePlacement(a, b, PixelCounts::Ignore);
  };
  // The same change of count made the default comparison fail above.
  EXPECT_TRUE(changedIgnoringCounts([](TRas& b) { b.PixelWidth = 101; }));
}

}  // namespace
}  // namespace rastrel

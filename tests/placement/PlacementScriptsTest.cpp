// The texts each CAD program receives and the inventory's reading and
// merging, without a CAD program.
#include <gtest/gtest.h>

#include <cmath>

#include "base/Rounding.h"
#include "placement/AttachScripts.h"
#include "placement/RasterInventory.h"
#include "raster/WorldFile.h"

namespace rastrel::placement {
namespace {

// Builds the raster most tests here start from: lower left corner X, Y, size in map units, and a
// counter-clockwise rotation in radians. The pixel counts and the file name are fixed, so tests
// where these matter overwrite them afterwards. The text builders get such a record and their
// output is compared character by character, down to the number of decimals. The merge tests put
// the same records into a list and count on two equal calls describing the same raster.
TRas Record(long double x, long double y, long double w, long double h, long double rotation = 0) {
  TRas r;
  r.X = x;
  r.Y = y;
  r.Width = w;
  r.Height = h;
  r.Rotation = rotation;
  r.PixelWidth = 256;
  r.PixelHeight = 256;
  r.FileName = QStringLiteral("/maps/T_1.png");
  return r;
}

// The second data point of the interactive attach: the far corner of the
// raster turned counter-clockwise, as its world file and DXF image turn it.
TEST(UstnBasicMacro, SecondPointIsTheCounterClockwiseUpperRightCorner) {
  struct Case {
    // With a width of 100 and a height of 50, a quarter turn sends the width upwards and the
    // height to the left: 1000 - 50 = 950 and 2000 + 100 = 2100. A half turn subtracts both: 1000
    // - 100 = 900 and 2000 - 50 = 1950.
    double rotation, x2, y2;
  } cases[] = {{0, 1100, 2050}, {M_PI / 2, 950, 2100}, {M_PI, 900, 1950}};
  for (const Case& c : cases) {
    const auto m = UstnBasicAttachMacro(Record(1000, 2000, 100, 50, c.rotation), "/maps/T_1.png", "/x/r.tmp");
    ASSERT_TRUE(m);
    // Finds the z line of the first point, which anchors the offsets below: y and x stand just
    // before it, and those of the second point two and three lines after it. A missing line gives
    // -1, and the assertion then ends the test before at() is reached.
    const int first = int(m->indexOf("    Point.z = 0.000000#"));
    ASSERT_GT(first, 0);
    EXPECT_EQ(m->at(first - 2), "    Point.y = 2000.000000#");
    EXPECT_EQ(m->at(first - 1), "    Point.x = 1000.000000#");
    EXPECT_EQ(m->at(first + 2), QStringLiteral("    Point.y = %1#").arg(c.y2, 0, 'f', 6)) << c.rotation;
    EXPECT_EQ(m->at(first + 3), QStringLiteral("    Point.x = %1#").arg(c.x2, 0, 'f', 6)) << c.rotation;
  }
}

TEST(UstnBasicMacro, WholeTextAndRefusedPaths) {
  const auto m = UstnBasicAttachMacro(Record(1, 2, 3, 4), "/maps/T_1.png", "/x/r.tmp");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->first(), "    Sub main");
  EXPECT_EQ(m->last(), "End Sub");
  EXPECT_TRUE(m->contains("    MbeSendCommand \"RASTER ATTACH INTERACTIVE /maps/T_1.png\""));
  EXPECT_TRUE(m->contains("Open \"/x/r.tmp\" For Output As #1"));
  EXPECT_TRUE(m->contains("print #1, rc2-rc1"));
  EXPECT_EQ(m->filter("element.type=90").size(), 2);
  // ";" starts another key-in and a quote ends the BASIC string.
  EXPECT_FALSE(UstnBasicAttachMacro(Record(1, 2, 3, 4), "/maps/a;VBA RUN x.png", "/x/r.tmp"));
  // Such a path yields no macro at all, instead of one with the character escaped or removed.
  EXPECT_FALSE(UstnBasicAttachMacro(Record(1, 2, 3, 4), "/maps/a\".png", "/x/r.tmp"));
}

TEST(UstnVba, ExchangeLinesHoldHeightBeforeWidth) {
  // Width 3 and height 4 differ so that a swap would show. Lengths carry six decimals, the angle
  // eight, and it stays in radians.
  EXPECT_EQ(UstnVbaAttachLines(Record(1, 2, 3, 4, 0.5)),
            QStringList({"/maps/T_1.png", "1.000000", "2.000000", "4.000000", "3.000000", "0.50000000"}));
}

TEST(UstnVba, RasterListGroupsOfSeven) {
  // Sixteen entries make two groups of seven and two left over. The list has no handles, so the
  // position of a group, counted from 1, becomes its handle.
  const QStringList lines{"/a.png", "1", "2", "30", "40", "0,5", "0", "/b.png", "5", "6", "7", "8", "0", "0", "/c.png", "1"};
  const QList<TRas> r = ParseUstnRasterList(lines);
  ASSERT_EQ(r.size(), 2);  // the incomplete third group is left out
  EXPECT_EQ(r[0].CadHandle, "1");
  EXPECT_EQ(r[1].CadHandle, "2");
  EXPECT_EQ(r[0].FileName, "/a.png");
  EXPECT_EQ(double(r[0].Height), 30);
  EXPECT_EQ(double(r[0].Width), 40);
  // The angle was written "0,5", so a decimal comma must be read like a point.
  EXPECT_DOUBLE_EQ(double(r[0].Rotation), 0.5);
  EXPECT_TRUE(r[1].InDrawing);
}

TEST(AcadCommandFile, EightLinesWithDegreesOnlyWhenAsked) {
  const TRas r = Record(1, 2, 3, 4, M_PI / 2);
  const QStringList radians = AcadCommandFileLines(r, false);
  ASSERT_EQ(radians.size(), 8);
  EXPECT_EQ(radians[0], "AttachRaster");
  // The height comes before the width here as well.
  EXPECT_EQ(radians[4], "4.000000");
  EXPECT_EQ(radians[5], "3.000000");
  EXPECT_EQ(radians[6], "1.57079633");
  EXPECT_EQ(radians[7], "\"T_1\"");
  EXPECT_EQ(AcadCommandFileLines(r, true)[6], "90.00000000");
}

TEST(AcadImageLisp, PathEscapedAngleInDegreesAndHeightSetAfterwards) {
  // At a quarter turn the direction across the width is (-sin, cos) = (-1, 0), which gives the two
  // factors in the expected text. INSUNITS is set to 0 around the command and restored at the end.
  TRas r = Record(10, 20, 100, 50, M_PI / 2);
  r.FileName = QStringLiteral("C:\\maps\\a.png");
  // The command takes the width alone; the height vector of the new image
  // is then set across it, 50 units over its own row count.
  EXPECT_EQ(*AcadImageLisp(r),
            "(setq CurrentInsUnits (getvar \"INSUNITS\")) (setvar \"INSUNITS\" 0) (command \"_-image\" \"_a\" "
            "\"C:\\\\maps\\\\a.png\" \"10.000000,20.000000,0\" \"100.000000\" \"90.00000000\") "
            "(setq zt_img (entget (entlast))) (setq zt_k (/ 50.000000 (caddr (assoc 13 zt_img)))) "
            "(entmod (subst (list 12 (* -1.000000000000 zt_k) (* 0.000000000000 zt_k) 0.0) (assoc 12 zt_img) zt_img)) "
            "(setvar \"INSUNITS\" CurrentInsUnits)\r");
  // A quote cannot end the string and run the rest as LISP.
  r.FileName = QStringLiteral("/maps/a\") (command \"_erase\" \"_all\" \"\") (\".png");
  const auto quoted = AcadImageLisp(r);
  ASSERT_TRUE(quoted);
  // Unlike the BASIC macro, this text accepts a quote in the path and puts a backslash before it,
  // so the string goes on to its real end.
  EXPECT_TRUE(quoted->contains("\"/maps/a\\\") (command \\\"_erase"));
}

TEST(AcadListing, ReadsGroupsDropsRepeatedHandlesAndStopsAtGarbage) {
  // A group is the handle, two vectors of two numbers each, then width and height. The second "2A"
  // has other numbers, which shows which of the two is kept, and "nil" stands where 2C needs a
  // number.
  const QString text =
      "\r\n\"2A\" \r\n0.5 \r\n0.0 \r\n0.0 \r\n0.5 \r\n256.0 \r\n128.0 "
      "\r\n\"2A\" \r\n1.0 \r\n0.0 \r\n0.0 \r\n1.0 \r\n10.0 \r\n10.0 "
      "\r\n\"2B\" \r\n0.0 \r\n2.0 \r\n-2.0 \r\n0.0 \r\n100.0 \r\n50.0 "
      "\r\n\"2C\" \r\nnil \r\n0.0 \r\n0.0 \r\n1.0 \r\n1.0 \r\n1.0 ";
  const QList<AcadListedImage> images = ParseAcadListing(text);
  ASSERT_EQ(images.size(), 2);
  EXPECT_EQ(images[0].handle, "2A");
  // 256 comes from the first "2A"; the repeated one would have given 10.
  EXPECT_EQ(images[0].w, 256);
  EXPECT_EQ(images[1].handle, "2B");
  EXPECT_EQ(images[1].vx, -2);
  EXPECT_TRUE(ParseAcadListing("").isEmpty());
  // A group cut off after its first number is dropped, not filled up with zeros.
  EXPECT_TRUE(ParseAcadListing("\r\n\"2A\" \r\n0.5 ").isEmpty());
}

TEST(AcadListing, LispWritesBothFilesWithForwardSlashes) {
  // A backslash starts an escape inside a LISP string, so the Windows path must come out with
  // forward slashes.
  const auto lisp = AcadListingLisp("C:\\tmp\\l.txt", "/tmp/d.txt");
  ASSERT_TRUE(lisp);
  EXPECT_TRUE(lisp->startsWith("(setq f1 (open \"C:/tmp/l.txt\" \"a\"))\r(setq e1 (entnext))\r"));
  EXPECT_TRUE(lisp->contains("(setq f2 (open \"/tmp/d.txt\" \"a\"))\r(print \"OK\" f2)\r(close f2)\r"));
  EXPECT_EQ(lisp->count('\r'), 20);
}

TEST(Dcad, SymbolFileInEighths) {
  const QStringList s = DcadSymbolLines(Record(1, 2, 3, 4));
  ASSERT_EQ(s.size(), 12);
  // Lengths are multiplied by eight: 1, 2, 3, 4 become 8, 16, 24, 32. The minus before the zero
  // belongs to the expected text.
  EXPECT_EQ(s[0], "8.0000 16.0000 24.0000 32.0000 0 -0.0000 0.0000");
  // The far corner in the same unit: (1 + 3) * 8 = 32 and (2 + 4) * 8 = 48.
  EXPECT_EQ(s[9], "32.0000 48.0000 0");
  EXPECT_EQ(s[11], "/maps/T_1.png");
}

TEST(Dcad, MacroScientificNumbers) {
  // A number that is not negative starts with a space in place of the sign, and the exponent has
  // four digits.
  EXPECT_EQ(DcadScientific(100), " 1.00000000000000E+0002");
  EXPECT_EQ(DcadScientific(-0.25), "-2.50000000000000E-0001");
  EXPECT_EQ(DcadScientific(0), " 0.00000000000000E+0000");
  const QStringList m = DcadMacroLines(Record(-100, 2000, 100, 50));
  ASSERT_EQ(m.size(), 10);
  EXPECT_EQ(m[6], "<PointXYZ -1.00000000000000E+0002, 2.00000000000000E+0003,0");
  // The opposite corner: -100 + 100 = 0 and 2000 + 50 = 2050.
  EXPECT_EQ(m[7], "<PointXYZ  0.00000000000000E+0000, 2.05000000000000E+0003,0");
  EXPECT_EQ(m[8], "<Filename \"/maps/T_1.png\"");
}

TEST(Rounding, PixelCountsRoundHalfToEven) {
  // 2.5 and 3.5 both lie halfway and go to the even neighbour, one down and one up; 255.6 is
  // rounded as usual.
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(255.6), 256);
}

TEST(Merge, AKnownRasterIsMarkedAndTakesTheHandleOthersAreAppended) {
  std::vector<TRas> list{Record(0, 0, 128, 128), Record(500, 0, 128, 128)};
  list[1].FileName = "/maps/T_2.png";
  // Set beforehand so that the merge has a mark to clear.
  list[1].InDrawing = true;
  TRas same = Record(0, 0, 128, 128);
  same.CadHandle = "2A";
  TRas elsewhere = Record(0, 1000, 128, 128);  // same file at another place
  elsewhere.CadHandle = "2B";
  MergeInventory(list, {same, elsewhere});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[0].InDrawing);
  EXPECT_EQ(list[0].CadHandle, "2A");
  EXPECT_FALSE(list[1].InDrawing);  // not found in the drawing this time
  EXPECT_EQ(list[2].CadHandle, "2B");
  // A second merge of the same finding does not grow the list.
  MergeInventory(list, {same, elsewhere});
  // The raster appended by the first merge is now a known one itself and is matched by its place.
  EXPECT_EQ(list.size(), 3u);
}

TEST(Merge, PixelCountsAreIgnoredOnlyWhenTheComparisonIsSwitchedOff) {
  std::vector<TRas> list{Record(0, 0, 128, 128)};
  TRas found = Record(0, 0, 128, 128);
  found.PixelWidth = found.PixelHeight = 255;  // counts reported one off
  MergeInventory(list, {found}, PixelCounts::Compare);
  EXPECT_EQ(list.size(), 2u);
  // Removes the entry appended by the first merge; otherwise the second would start with a record
  // that already has 255 pixels and prove nothing.
  list.resize(1);
  MergeInventory(list, {found}, PixelCounts::Ignore);
  EXPECT_EQ(list.size(), 1u);
}

TEST(Merge, AListWithoutPixelCountsStillFindsTheKnownRaster) {
  std::vector<TRas> list{Record(0, 0, 128, 128)};
  TRas listed = Record(0, 0, 128, 128);
  // Zero stands for an unknown count and does not prevent a match, whereas the differing count of
  // 255 above does.
  listed.PixelWidth = listed.PixelHeight = 0;
  listed.CadHandle = "1";
  MergeInventory(list, {listed});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].InDrawing);
  EXPECT_EQ(list[0].CadHandle, "1");
  TRas moved = listed;
  // Without pixel counts the position still decides: a shift of 5 units makes it another raster.
  moved.X = 5;
  MergeInventory(list, {moved});
  EXPECT_EQ(list.size(), 2u);
}

TEST(Diagonal, KeepsTheCentreOfTheTurnedRaster) {
  const TRas r = Record(6449587.487863405L, 5799946.918726219L, 500.241219102L, 500.241219103L, 0.013818143957L);
  // The second point is the turned far corner: the width and height add about 500.193 along each
  // axis, and the small angle moves it 6.912 left and up. So x2 is 6449587.488 + 500.193 - 6.912 =
  // 6450080.769.
  const DiagonalBox b = DiagonalOf(r);
  // The true corners of the 1992 cell (381500..382000, 497500..498000) in 2000/6.
  EXPECT_NEAR(b.x2, 6450080.769, 0.001);
  EXPECT_NEAR(b.y2, 5800454.024, 0.001);
}

}  // namespace
}  // namespace rastrel::placement

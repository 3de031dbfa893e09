/*
 * Checks two text formats: an exchange file of six lines that is read into a PlacedRaster, and a
 * list of seven lines per raster that is made from PlacedRasters. Both put the height before the
 * width. Reading is all or nothing: a bad file gives no raster, and each fault of content in the
 * table has its own message.
 */
#include <gtest/gtest.h>

#include "tests/support/TestEnv.h"
#include "tools/cadhost/UstnVba.h"

namespace rastrel::cadhost {
namespace {

class UstnVba : public ::testing::Test {
 protected:
  // Declared first because files and file are initialised from it.
  QString dir = rastrel::test::MakeTempFolder(QStringLiteral("vba"));
  DiskFiles files{dir};
  QString file = dir + QStringLiteral("/Sorvelinka_out.tmp");
};

TEST_F(UstnVba, AttachRasterReadsSixLinesHeightBeforeWidth) {
  // The lines are file, x, y, height, width and rotation; a blank inside the file name is kept.
  rastrel::test::WriteFileBytes(file,
                                "/maps/T 1.png\r\n500000.000000\r\n5600000.500000\r\n64.000000\r\n128.000000\r\n0.01000000\r\n");
  QString error;
  const std::optional<PlacedRaster> r = ReadAttachRasterExchange(files, file, &error);
  ASSERT_TRUE(r) << error.toStdString();
  EXPECT_EQ(r->file, QStringLiteral("/maps/T 1.png"));
  EXPECT_DOUBLE_EQ(r->x, 500000);
  EXPECT_DOUBLE_EQ(r->y, 5600000.5);
  EXPECT_DOUBLE_EQ(r->height, 64);
  EXPECT_DOUBLE_EQ(r->width, 128);
  EXPECT_DOUBLE_EQ(r->rotation, 0.01);
}

TEST_F(UstnVba, BadExchangeFilesAreRefused) {
  struct Case {
    const char* content;
    const char* message;
  };
  const Case cases[] = {
      {"/maps/a.png\r\n1\r\n2\r\n3\r\n", "has 4 lines, 6 expected"},
      {"\r\n1\r\n2\r\n3\r\n4\r\n5\r\n", "names no file"},
      {"/maps/a.png\r\n1\r\n2\r\nthree\r\n4\r\n5\r\n", "line 4"},
      {"/maps/a.png\r\n1\r\n2\r\n0\r\n4\r\n5\r\n", "no positive width and height"},
  };
  for (const Case& c : cases) {
    rastrel::test::WriteFileBytes(file, c.content);
    QString error;
    EXPECT_FALSE(ReadAttachRasterExchange(files, file, &error)) << c.content;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
  }
  // A file that does not exist gives no raster either.
  QString error;
  EXPECT_FALSE(ReadAttachRasterExchange(files, dir + QStringLiteral("/none.tmp"), &error));
}

TEST_F(UstnVba, RasterListHasSevenLinesPerRaster) {
  // The sizes 3, 4 come out as 4 and 3. Coordinates and sizes get six decimals, the two values
  // after them eight, and the last two initialisers are not written.
  PlacedRaster a{QStringLiteral("/m/a.png"), 1, 2, 3, 4, 0.5, 0, 256, 256};
  PlacedRaster b{QStringLiteral("/m/b.png"), -1.5, 0, 10, 20, 0, 0.25, 1, 1};
  EXPECT_EQ(RasterListLines({a, b}),
            (QStringList{QStringLiteral("/m/a.png"), QStringLiteral("1.000000"), QStringLiteral("2.000000"),
                         QStringLiteral("4.000000"), QStringLiteral("3.000000"), QStringLiteral("0.50000000"),
                         QStringLiteral("0.00000000"), QStringLiteral("/m/b.png"), QStringLiteral("-1.500000"),
                         QStringLiteral("0.000000"), QStringLiteral("20.000000"), QStringLiteral("10.000000"),
                         QStringLiteral("0.00000000"), QStringLiteral("0.25000000")}));
}

}  // namespace
}  // namespace rastrel::cadhost

/*
 * Checks the DXF text written for a single raster image, first against exact bytes and then
 * through the ezdxf library where Python has it. The content tests call RasterDxfContent and need
 * no disk; the others go through WriteRasterDxf into a temporary folder and look at what is, or is
 * not, left there. Lines and GroupValues take the text apart into code and value pairs, so a test
 * can ask for one entity's values without knowing where they stand. No test creates the image
 * itself: its path is only text to the writer.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>

#include "platform/Codepage.h"
#include "raster/RasterDxf.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using test::MakeTempFolder;
using test::ReadFileBytes;

// Splits at LF only, so every line keeps its CR for the callers to check or chop. A final LF
// leaves one empty piece, which is dropped; otherwise the count would be odd and the pairs would
// not come out even.
QList<QByteArray> Lines(const QByteArray& content) {
  QList<QByteArray> lines = content.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The value lines that follow a group code inside the entity or object of
// the given type, in order.
QList<QByteArray> GroupValues(const QByteArray& content, const QByteArray& type, const QByteArray& code) {
  // Walks the text two lines at a time, code then value, which holds only while no line is missing
  // or extra. Codes are compared trimmed, so " 10" and "10" ask for the same group; values lose
  // only their CR and keep any padding. Several entities of the same type add to one list.
  const QList<QByteArray> lines = Lines(content);
  QList<QByteArray> values;
  bool inside = false;
  for (int i = 0; i + 1 < lines.size(); i += 2) {
    const QByteArray c = lines[i].trimmed(), v = lines[i + 1].chopped(1);
    // Only group 0 opens or closes an entity, so a type name under another code, such as a table
    // name under 2, does not. The match is exact: asking for IMAGE leaves out IMAGEDEF.
    if (c == "0") inside = v == type;
    else if (inside && c == code.trimmed()) values << v;
  }
  return values;
}

TEST(RasterDxf, EveryLineIsAGroupPairWithCrLf) {
  const QByteArray dxf = RasterDxfContent(QStringLiteral("/maps/Tile_1.png"), 256, 256, 100, 200, 128, 128, 0);
  const QList<QByteArray> lines = Lines(dxf);
  ASSERT_EQ(lines.size() % 2, 0);
  for (const QByteArray& line : lines) ASSERT_TRUE(line.endsWith('\r'));
  for (int i = 0; i < lines.size(); i += 2) {
    const QByteArray code = lines[i].chopped(1);
    // Codes are right-aligned in three characters, as "  0" or " 70", and those from 1000 up take
    // four, as "1001". The chop above has removed the CR from the count.
    ASSERT_EQ(code.size(), code.trimmed().toInt() >= 1000 ? 4 : 3) << code.constData();
  }
  EXPECT_TRUE(dxf.startsWith("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1012\r\n"));
  EXPECT_TRUE(dxf.endsWith("  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
  EXPECT_TRUE(dxf.contains(" 70\r\n    37\r\n"));      // $OSMODE, right-aligned in six
  EXPECT_TRUE(dxf.contains(" 90\r\n    32895\r\n"));   // IMAGE class, nine
  EXPECT_TRUE(dxf.contains("300\r\n=\r\n"));
  EXPECT_TRUE(dxf.contains("1001\r\nACAD\r\n"));
  EXPECT_TRUE(dxf.contains("  2\r\n*MODEL_SPACE\r\n"));
}

TEST(RasterDxf, VariableValuesOfAnUnrotatedRaster) {
  const QByteArray dxf = RasterDxfContent(QStringLiteral("/maps/Tile_1.png"), 256, 256, 100, 200, 128, 128, 0);
  // Values are compared as text, so the twelve decimals are part of the expectation. The pixel
  // vectors below follow from 128 units over 256 pixels, 0.5 a pixel.
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 10"), QList<QByteArray>{"100.000000000000"});
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 20"), QList<QByteArray>{"200.000000000000"});
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 11"), QList<QByteArray>{"0.500000000000"});
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 21"), QList<QByteArray>{"0.000000000000"});
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 12"), QList<QByteArray>{"0.000000000000"});
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 22"), QList<QByteArray>{"0.500000000000"});
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 13"), QList<QByteArray>{"256.0"});
  // The clip corners are in pixels and start half a pixel before the first pixel's centre: from
  // -0.5 to 256 - 0.5 = 255.5.
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 14"), (QList<QByteArray>{"-0.5", "255.5"}));
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 24"), (QList<QByteArray>{"-0.5", "255.5"}));
  EXPECT_EQ(GroupValues(dxf, "IMAGEDEF", "  1"), QList<QByteArray>{"/maps/Tile_1.png"});
  // The reciprocal of the IMAGE vectors' length: 256 pixels over 128 units give 2.
  EXPECT_EQ(GroupValues(dxf, "IMAGEDEF", " 11"), QList<QByteArray>{"2.000000000000"});
  EXPECT_EQ(GroupValues(dxf, "IMAGEDEF", " 21"), QList<QByteArray>{"2.000000000000"});
  // The image key is the file name without extension, upper case.
  EXPECT_TRUE(GroupValues(dxf, "DICTIONARY", "  3").contains("TILE_1"));
  // The drawing's extents and its opening view are the raster's own.
  EXPECT_TRUE(dxf.contains("$EXTMIN\r\n 10\r\n100.000000000000\r\n 20\r\n200.000000000000\r\n"));
  // Lower left corner plus size: 100 + 128 = 228 and 200 + 128 = 328.
  EXPECT_TRUE(dxf.contains("$EXTMAX\r\n 10\r\n228.000000000000\r\n 20\r\n328.000000000000\r\n"));
  // The view's centre is 100 + 64 = 164 and 200 + 64 = 264; its height is 128 × 1.05 = 134.4, a
  // small margin round the raster.
  EXPECT_EQ(GroupValues(dxf, "VPORT", " 12"), QList<QByteArray>{"164.000000000000"});
  EXPECT_EQ(GroupValues(dxf, "VPORT", " 22"), QList<QByteArray>{"264.000000000000"});
  EXPECT_EQ(GroupValues(dxf, "VPORT", " 40"), QList<QByteArray>{"134.400000000000"});
}

TEST(RasterDxf, RotatedPixelVectorsAndLongCoordinates) {
  const double angle = 0.3;
  // 18 significant digits of the double nearest to 7412345.123456789, then a zero.
  const QByteArray dxf =
      RasterDxfContent(QStringLiteral("/m/r.jpg"), 1000, 500, 7412345.123456789, 5537001.5, 500, 250, angle);
  // Compared as text, because parsing it back would give the same double with fewer digits too.
  EXPECT_EQ(GroupValues(dxf, "IMAGE", " 10"), QList<QByteArray>{"7412345.123456789180"});
  // Units per pixel, 500 / 1000 and 250 / 500. The angle is in radians, counterclockwise: the row
  // vector is p·(cos, sin) and the column vector p·(-sin, cos), here about (0.478, 0.148) and
  // (-0.148, 0.478).
  const double p = 0.5;
  EXPECT_NEAR(GroupValues(dxf, "IMAGE", " 11").value(0).toDouble(), p * std::cos(angle), 1e-12);
  EXPECT_NEAR(GroupValues(dxf, "IMAGE", " 21").value(0).toDouble(), p * std::sin(angle), 1e-12);
  EXPECT_NEAR(GroupValues(dxf, "IMAGE", " 12").value(0).toDouble(), -p * std::sin(angle), 1e-12);
  EXPECT_NEAR(GroupValues(dxf, "IMAGE", " 22").value(0).toDouble(), p * std::cos(angle), 1e-12);
}

TEST(RasterDxf, ImagePathInTheAnsiCodePage) {
  const QString path = QStringLiteral("/mapy/Łódź_ortofoto.png");
  const QByteArray dxf = RasterDxfContent(path, 10, 10, 0, 0, 10, 10, 0);
  EXPECT_TRUE(dxf.contains("\r\n" + ToAnsi(path) + "\r\n"));
  // Upper-casing has to come before the conversion to bytes: an ASCII-only change afterwards would
  // leave ó and ź small.
  EXPECT_TRUE(dxf.contains("\r\n" + ToAnsi(QStringLiteral("ŁÓDŹ_ORTOFOTO")) + "\r\n"));
}

TEST(RasterDxf, WriteReplacesTheFileAndFailsCleanly) {
  const QString folder = MakeTempFolder();
  const QString path = folder + QStringLiteral("/r.dxf");
  test::WriteFileBytes(path, "old");
  ASSERT_TRUE(WriteRasterDxf(path, QStringLiteral("/m/a.png"), 4, 4, 0, 0, 4, 4, 0));
  EXPECT_EQ(ReadFileBytes(path), RasterDxfContent(QStringLiteral("/m/a.png"), 4, 4, 0, 0, 4, 4, 0));
  QString error;
  // The writer does not make missing folders; it returns false and fills in the error.
  EXPECT_FALSE(WriteRasterDxf(folder + QStringLiteral("/no/such/r.dxf"), QStringLiteral("a.png"), 4, 4, 0, 0, 4, 4,
                              0, &error));
  EXPECT_FALSE(error.isEmpty());
}

// An image of no pixels or no extent cannot be placed: the writer refuses
// it with a reason and leaves an existing file as it was.
TEST(RasterDxf, NonPositivePixelCountsAndSizesAreRefused) {
  const QString folder = MakeTempFolder();
  const QString path = folder + QStringLiteral("/r.dxf");
  test::WriteFileBytes(path, "old");
  struct Case { int pw, ph; double w, h; };
  // Each row has one bad value among good ones, so no other check can refuse it instead. NaN needs
  // its own row because a test such as w <= 0 is false for it, and infinity because it is
  // positive.
  const Case cases[] = {{0, 4, 4, 4}, {4, 0, 4, 4}, {-1000, 4, 4, 4}, {4, -1, 4, 4},
                        {4, 4, 0, 4}, {4, 4, 4, -4}, {4, 4, std::nan(""), 4}, {4, 4, 4, HUGE_VAL}};
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(WriteRasterDxf(path, QStringLiteral("/m/a.png"), c.pw, c.ph, 0, 0, c.w, c.h, 0, &error))
        << c.pw << " " << c.ph << " " << c.w << " " << c.h;
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFileBytes(path), "old");
  }
}

// A real DXF reader accepts the drawing and reads the image back as written.
// Zero pixels or a zero size gave NAN and infinite vectors, reported as
// success; like the world file, the DXF file is then refused.
TEST(RasterDxf, RasterWithoutPixelsOrSizeIsRefusedAndNothingWritten) {
  const QString folder = test::MakeTempFolder(QStringLiteral("dxfsize"));
  const struct {
    int pw, ph;
    double w, h;
  } cases[] = {{0, 4, 4, 4}, {4, 0, 4, 4}, {-1, 4, 4, 4}, {4, 4, 0, 4}, {4, 4, 4, 0}, {4, 4, NAN, 4}, {4, 4, 4, INFINITY}};
  for (const auto& c : cases) {
    const QString path = folder + QStringLiteral("/r.dxf");
    QString error;
    EXPECT_FALSE(WriteRasterDxf(path, QStringLiteral("/m/a.png"), c.pw, c.ph, 0, 0, c.w, c.h, 0, &error))
        << c.pw << " " << c.ph << " " << c.w << " " << c.h;
    // No file exists beforehand, so this shows that a refusal does not leave a new or half-written
    // one.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(error.contains(QStringLiteral("/m/a.png"))) << error.toStdString();
  }
}

// A real DXF reader accepts the drawing and reads the image back as
// written; its own bounding box of the image is the drawing's extents, and
// the opening view is centred on it and shows it whole. The image is named
// relative to the drawing in its folder, absolutely elsewhere.
TEST(RasterDxf, EzdxfAuditsAndReadsTheImage) {
  const QString python = QStringLiteral("/usr/bin/python3");
  // The existence test comes first, so Python is only run when it is there; a failed import gives
  // a non-zero exit code and skips the test.
  if (!QFileInfo::exists(python) ||
      QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import ezdxf")}) != 0)
    GTEST_SKIP() << "ezdxf is not installed";
  const QString folder = MakeTempFolder();
  // At -2.5 radians both parts of the row vector are negative, so the image reaches left of and
  // below its insertion point, and extents taken as insertion plus size would be wrong. The last
  // path goes through a "sub" folder that is never created, so it must be shortened as text.
  const struct {
    const char* name;
    QString image;
    QString pathInside;
    double rotation;
  } cases[] = {
      {"beside, turned", folder + QStringLiteral("/Tile_7.png"), QStringLiteral("Tile_7.png"), 0.2},
      {"beside, steep", folder + QStringLiteral("/Tile_8.png"), QStringLiteral("Tile_8.png"), -2.5},
      {"elsewhere", folder + QStringLiteral("/sub/../other/Tile_9.png"), folder + QStringLiteral("/other/Tile_9.png"),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dxfPath = folder + QStringLiteral("/raster.dxf");
    const double x = 637000.25, y = 486000.5, w = 500, h = 250;
    ASSERT_TRUE(WriteRasterDxf(dxfPath, c.image, 1000, 500, x, y, w, h, c.rotation));
    const char* script = R"py(
import sys, json, ezdxf
from ezdxf import bbox
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
images = doc.modelspace().query('IMAGE')
img = images[0]
box = bbox.extents(doc.modelspace())
vport = doc.viewports.get('*Active')[0]
print(json.dumps({
  'errors': len(auditor.errors), 'fixes': len(auditor.fixes), 'images': len(images),
  'insert': list(img.dxf.insert), 'u': list(img.dxf.u_pixel), 'v': list(img.dxf.v_pixel),
  'size': list(img.dxf.image_size), 'path': img.image_def.dxf.filename,
  'extmin': list(doc.header['$EXTMIN']), 'extmax': list(doc.header['$EXTMAX']),
  'boxmin': list(box.extmin), 'boxmax': list(box.extmax),
  'center': list(vport.dxf.center), 'height': vport.dxf.height, 'aspect': vport.dxf.aspect_ratio}))
)py";
    QProcess process;
    // With -c, Python puts the argument after the script into sys.argv[1].
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), dxfPath});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray out = process.readAllStandardOutput();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QJsonObject r = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(r.value(QStringLiteral("errors")).toInt(), 0) << out.toStdString();
    // The audit can repair a drawing as it reads, so repairs must be zero as well as errors.
    EXPECT_EQ(r.value(QStringLiteral("fixes")).toInt(), 0) << out.toStdString();
    EXPECT_EQ(r.value(QStringLiteral("images")).toInt(), 1);
    const QJsonArray insert = r.value(QStringLiteral("insert")).toArray();
    // Doubles near 637000 lie about 1e-10 apart, so the tolerance is wider here than for the pixel
    // vectors.
    EXPECT_NEAR(insert.at(0).toDouble(), x, 1e-9);
    EXPECT_NEAR(insert.at(1).toDouble(), y, 1e-9);
    const QJsonArray u = r.value(QStringLiteral("u")).toArray(), v = r.value(QStringLiteral("v")).toArray();
    EXPECT_NEAR(u.at(0).toDouble(), 0.5 * std::cos(c.rotation), 1e-12);
    EXPECT_NEAR(u.at(1).toDouble(), 0.5 * std::sin(c.rotation), 1e-12);
    EXPECT_NEAR(v.at(0).toDouble(), -0.5 * std::sin(c.rotation), 1e-12);
    EXPECT_NEAR(v.at(1).toDouble(), 0.5 * std::cos(c.rotation), 1e-12);
    const QJsonArray size = r.value(QStringLiteral("size")).toArray();
    EXPECT_EQ(size.at(0).toDouble(), 1000);
    EXPECT_EQ(size.at(1).toDouble(), 500);
    EXPECT_EQ(r.value(QStringLiteral("path")).toString(), c.pathInside);
    // ezdxf's box of the image (its pixel corners) is the drawing's extents.
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(r.value("extmin").toArray().at(k).toDouble(), r.value("boxmin").toArray().at(k).toDouble(), 0.01);
      EXPECT_NEAR(r.value("extmax").toArray().at(k).toDouble(), r.value("boxmax").toArray().at(k).toDouble(), 0.01);
      const double mid =
          (r.value("boxmin").toArray().at(k).toDouble() + r.value("boxmax").toArray().at(k).toDouble()) / 2;
      EXPECT_NEAR(r.value("center").toArray().at(k).toDouble(), mid, 0.01);
    }
    const double boxW = r.value("boxmax").toArray().at(0).toDouble() - r.value("boxmin").toArray().at(0).toDouble();
    const double boxH = r.value("boxmax").toArray().at(1).toDouble() - r.value("boxmin").toArray().at(1).toDouble();
    const double viewH = r.value("height").toDouble(), viewW = viewH * r.value("aspect").toDouble();
    EXPECT_GE(viewH, boxH);
    EXPECT_GE(viewW, boxW);
    // The view's shape need not match the image's, so only the tighter direction is limited. A
    // square view of 525 round a box of 500 × 250 gives ratios 1.05 and 2.1, and passes on 1.05.
    EXPECT_LE(std::min(viewH / boxH, viewW / boxW), 1.1);  // the image fills the view, not a corner of it
  }
}

}  // namespace
}  // namespace rastrel

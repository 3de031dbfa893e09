/*
 * Checks the drawing model and its DXF form from two sides. The first tests build drawings in
 * memory and look at block references: exploding them into images and guarding their blocks
 * against deletion. The DXF tests then write a drawing to bytes with WriteDrawingDxf, read it back
 * with ReadDxf, and hand the same kind of file to outside readers, a Python script using ezdxf and
 * the LibreCAD console printer. The last test feeds ReadDxf broken input and expects a reason.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QImage>
#include <QFileInfo>
#include <cmath>

#include "tests/support/TestEnv.h"
#include "tools/cadhost/Drawing.h"
#include "tools/cadhost/DxfFile.h"

namespace rastrel::cadhost {
namespace {

// Takes the full size in drawing units and divides it by the pixel counts, as PlaceImage wants the
// size of one pixel. An image 100 wide with 200 pixels across is passed on as 0.5 per pixel. The
// pixel counts must not be zero.
ImagePlacement Placed(const QString& file, double x, double y, double w, double h, double rot, int pw, int ph) {
  return PlaceImage(file, pw, ph, w / pw, h / ph, rot, x, y);
}

// Positions get a wider bound than the vector components, since doubles near 5.5 million are about
// 9.3e-10 apart, so 1e-9 leaves room for a single rounding step.
void ExpectSamePlacement(const ImagePlacement& a, const ImagePlacement& b) {
  EXPECT_EQ(a.file, b.file);
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.ux, b.ux, 1e-12);
  EXPECT_NEAR(a.uy, b.uy, 1e-12);
  EXPECT_NEAR(a.vx, b.vx, 1e-12);
  EXPECT_NEAR(a.vy, b.vy, 1e-12);
  EXPECT_EQ(a.pixelWidth, b.pixelWidth);
  EXPECT_EQ(a.pixelHeight, b.pixelHeight);
}

TEST(Drawing, ExplodedReferencePlacesTheBlockImages) {
  Drawing d;
  d.DefineBlock(BlockDefinition{QStringLiteral("tile"), {Placed(QStringLiteral("/m/t.png"), 10, 0, 100, 50, 0, 200, 100)}});
  // The insert says "TILE" while the block was defined as "tile", so the explosion below also
  // shows that block names match without regard to case.
  d.AddInsert(QStringLiteral("TILE"), 1000, 2000, 0, 2, 2, M_PI / 2);
  ASSERT_TRUE(d.ExplodeLast());
  ASSERT_EQ(d.Entities().size(), 1);
  const ImagePlacement& im = d.Entities()[0].image;
  // (10, 0) scaled by 2 and turned a quarter: (0, 20), then moved.
  EXPECT_NEAR(im.x, 1000, 1e-9);
  EXPECT_NEAR(im.y, 2020, 1e-9);
  // The insert's scale of 2 applies to the size as well as the position: 100 by 50 becomes 200 by
  // 100, measured along the image's own turned axes.
  EXPECT_NEAR(im.Width(), 200, 1e-9);
  EXPECT_NEAR(im.Height(), 100, 1e-9);
  EXPECT_NEAR(im.Rotation(), M_PI / 2, 1e-12);
  // The reference was replaced by its image, so the last entity is no longer an insert and there
  // is nothing to explode. For the same reason the block is free to be deleted next.
  EXPECT_FALSE(d.ExplodeLast());
  EXPECT_TRUE(d.DeleteBlock(QStringLiteral("tile")));
}

TEST(Drawing, ReferencedBlocksAreNotDeleted) {
  Drawing d;
  d.DefineBlock(BlockDefinition{QStringLiteral("b"), {}});
  // The handle is kept because removing this one reference is what releases the block.
  const QString h = d.AddInsert(QStringLiteral("b"), 0, 0, 0, 1, 1, 0);
  EXPECT_FALSE(d.DeleteBlock(QStringLiteral("b")));
  d.Remove(h);
  EXPECT_TRUE(d.DeleteBlock(QStringLiteral("b")));
}

TEST(DrawingDxf, SavedDrawingReadsBackAndPassesTheEzdxfAudit) {
  Drawing d;
  const ImagePlacement a = Placed(QStringLiteral("/maps/Tile_1.png"), 3627110.25, 5536924.5, 128, 128, 0, 256, 256);
  // This second image covers what the first leaves out: a rotation, and a file name with a space
  // and letters outside ASCII, which must survive both readers.
  const ImagePlacement b = Placed(QStringLiteral("/maps/ż ółw.jpg"), 500000, 5600000, 300, 200, 0.5, 600, 400);
  d.AddImage(a);
  d.AddImage(b);
  d.DefineBlock(BlockDefinition{QStringLiteral("leftover"), {a}});
  d.AddInsert(QStringLiteral("leftover"), 5, 6, 0, 1, 1, 0);

  DxfContent back;
  QString error;
  const QByteArray bytes = WriteDrawingDxf(d);
  ASSERT_TRUE(ReadDxf(bytes, &back, &error)) << error.toStdString();
  // The block holds an image too, and an insert refers to it, yet neither may be counted here:
  // only images placed directly in the drawing belong in this list. The order of adding is kept,
  // so the entries compare by index.
  ASSERT_EQ(back.modelImages.size(), 2);
  ExpectSamePlacement(back.modelImages[0], a);
  ExpectSamePlacement(back.modelImages[1], b);
  ASSERT_EQ(back.blocks.size(), 1);
  EXPECT_EQ(back.blocks[0].name, QStringLiteral("leftover"));

  const QString path = rastrel::test::MakeTempFolder(QStringLiteral("dxf")) + QStringLiteral("/saved.dxf");
  rastrel::test::WriteFileBytes(path, bytes);
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CADHOST_CHECK_DXF), path});
  ASSERT_TRUE(python.waitForFinished(60000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QJsonObject report = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  EXPECT_EQ(report.value(QStringLiteral("version")).toString(), QStringLiteral("AC1015"));
  // Both lists must be empty, as a file that reads only after repairs is not good enough.
  EXPECT_TRUE(report.value(QStringLiteral("errors")).toArray().isEmpty()) << QJsonDocument(report).toJson().toStdString();
  EXPECT_TRUE(report.value(QStringLiteral("fixes")).toArray().isEmpty()) << QJsonDocument(report).toJson().toStdString();
  const QJsonArray images = report.value(QStringLiteral("images")).toArray();
  ASSERT_EQ(images.size(), 2);
  const QJsonObject second = images[1].toObject();
  EXPECT_EQ(second.value(QStringLiteral("file")).toString(), b.file);
  EXPECT_NEAR(second.value(QStringLiteral("insert")).toArray()[0].toDouble(), 500000, 1e-6);
  // The rotated image is the telling one: with an angle of 0 its second component would be 0, and
  // a lost rotation would go unnoticed.
  EXPECT_NEAR(second.value(QStringLiteral("u")).toArray()[0].toDouble(), b.ux, 1e-9);
  EXPECT_NEAR(second.value(QStringLiteral("u")).toArray()[1].toDouble(), b.uy, 1e-9);
}

// LibreCAD, a DXF reader with raster support, opens the saved drawing and
// prints it with its console printer. On a file it cannot read the printer
// never finishes, hence the time limit.
TEST(DrawingDxf, LibreCadOpensAndPrintsTheSavedDrawing) {
  const QString librecad = QStandardPaths::findExecutable(QStringLiteral("librecad"));
  if (librecad.isEmpty()) GTEST_SKIP() << "librecad is not installed";
  const QString folder = rastrel::test::MakeTempFolder(QStringLiteral("librecad"));
  QImage tile(64, 32, QImage::Format_RGB32);
  tile.fill(Qt::darkGreen);
  ASSERT_TRUE(tile.save(folder + QStringLiteral("/tile.png")));
  Drawing d;
  d.AddImage(Placed(folder + QStringLiteral("/tile.png"), 500000, 5600000, 128, 64, 0.3, 64, 32));
  d.AddImage(Placed(folder + QStringLiteral("/tile.png"), 500200, 5600000, 128, 64, 0, 64, 32));
  const QString dxf = folder + QStringLiteral("/saved.dxf");
  rastrel::test::WriteFileBytes(dxf, WriteDrawingDxf(d));

  QProcess printer;
  printer.setWorkingDirectory(folder);
  // Both output channels go into one log, so the failure messages below show errors along with
  // normal output.
  printer.setProcessChannelMode(QProcess::MergedChannels);
  printer.start(librecad, {QStringLiteral("dxf2pdf"), QStringLiteral("-o"), folder + QStringLiteral("/saved.pdf"), dxf});
  const bool finished = printer.waitForFinished(60000);
  // A stuck printer is stopped before its output is read, and the assertion comes only after that,
  // so a timeout still reports what was printed.
  if (!finished) printer.kill();
  const QByteArray log = printer.readAll();
  ASSERT_TRUE(finished) << "LibreCAD did not finish reading the drawing\n" << log.toStdString();
  EXPECT_EQ(printer.exitCode(), 0) << log.toStdString();
  EXPECT_TRUE(log.contains("DONE")) << log.toStdString();
  // QFileInfo gives size 0 for a missing file, so this one check covers both a missing and an
  // empty PDF.
  EXPECT_GT(QFileInfo(folder + QStringLiteral("/saved.pdf")).size(), 0);
}

TEST(DrawingDxf, MalformedFilesAreRefusedWithAReason) {
  DxfContent content;
  QString error;
  EXPECT_FALSE(ReadDxf(QByteArray("garbage"), &content, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(ReadDxf(QByteArray("  0\r\nSECTION\r\nxx\r\nENTITIES\r\n  0\r\nEOF\r\n"), &content, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("line 3")));
}

}  // namespace
}  // namespace rastrel::cadhost

/*
 * Drives the drawing window, its image cache and the option parser inside the test process,
 * without a bus or a separate host. HostCore holds the drawing and the pending input request;
 * DrawingView or HostWindow shows the one and answers the other from mouse and keys. What no
 * request takes goes on to the Identity, here a recorder, so a test can tell where a key ended up.
 * Drawing changes reach the scene through DrawingChanged or Rebuild, and pictures are checked by
 * grabbing the viewport and reading pixels. Positions that pass through the screen are compared
 * with a tolerance, typed ones exactly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsItem>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <cmath>

#include "tests/support/TestEnv.h"
#include "tools/cadhost/Canvas.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identity.h"

namespace rastrel::cadhost {
namespace {

// Stands in for a CAD program's command line: it counts each Esc and keeps each text it is handed,
// and does nothing else. A view that moves under it was therefore moved by the window itself.
class QuietIdentity : public Identity {
 public:
  void ApplyDefaults(HostOptions&) override {}
  bool Build(HostCore&, QString*) override { return true; }
  void Escape() override { ++escapes; }
  void Keys(const QString& text) override { keys << text; }
  int escapes = 0;
  QStringList keys;
};

// Makes an upright square raster with x, y as its lower left corner. The size comes from pixels
// times units per pixel, 20 * 10, so a caller that changes the pixel count must change ux and vy
// as well.
ImagePlacement Tile(const QString& file, double x, double y) {
  ImagePlacement im;
  im.file = file;
  im.pixelWidth = im.pixelHeight = 20;
  im.ux = im.vy = 10;  // 200 x 200 units
  im.uy = im.vx = 0;
  im.x = x;
  im.y = y;
  return im;
}

// The centre is a whole pixel before it is mapped, so the result can be off by a fraction of a
// pixel. Callers allow a few UnitsPerPixel for this and for scrolling in whole pixels.
QPointF ViewCentre(const DrawingView& view) { return view.mapToScene(view.viewport()->rect().center()); }

TEST(Canvas, ImagesSitAtTheirPlaceAndClicksAnswerInput) {
  const QString folder = rastrel::test::MakeTempFolder(QStringLiteral("canvas"));
  const QString png = folder + QStringLiteral("/c.png");
  ASSERT_TRUE(QImage(40, 20, QImage::Format_RGB32).save(png));
  HostOptions options;
  options.interactive = true;
  HostCore core(options);
  QuietIdentity identity;
  ImagePlacement im;
  im.file = png;
  im.pixelWidth = 40;
  im.pixelHeight = 20;
  im.ux = 2.5;  // 100 x 50 units, turned a quarter
  im.uy = 0;
  im.vx = 0;
  im.vy = 2.5;
  // The quarter turn about the origin takes the box 0..100 by 0..50 to -50..0 by 0..100; the shift
  // then makes it 950..1000 by 2000..2100. Shifting first would swing the image round the origin
  // to another place.
  Affine::Rotation(0, 0, M_PI / 2).Then(Affine::Translation(1000, 2000)).Apply(&im);
  core.drawing().AddImage(im);

  DrawingView view(core, identity);
  view.resize(400, 400);
  view.show();
  const QList<QGraphicsItem*> items = view.scene()->items();
  // The scene holds one item for each raster and nothing else, so anything else the view paints
  // must not be added as a scene item.
  ASSERT_EQ(items.size(), 1);
  const QRectF box = items[0]->sceneBoundingRect();
  EXPECT_NEAR(box.left(), 950, 1e-6);
  EXPECT_NEAR(box.right(), 1000, 1e-6);
  // top() is the smaller y, because scene coordinates are drawing coordinates even though the
  // drawing's y grows upwards on the screen.
  EXPECT_NEAR(box.top(), 2000, 1e-6);
  EXPECT_NEAR(box.bottom(), 2100, 1e-6);

  std::optional<InputAnswer> answer;
  ASSERT_TRUE(core.input().Request(QStringLiteral("p"), [&](const InputAnswer& a) { answer = a; }));
  const QPoint at = view.mapFromScene(QPointF(975, 2050));
  // QTest delivers the click before it returns, so the callback has already run and the answer can
  // be checked without an event loop.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, InputEvent::Kind::Point);
  EXPECT_NEAR(answer->x, 975, 1.0);
  EXPECT_NEAR(answer->y, 2050, 1.0);

  // Cleared so that the next has_value() speaks for the Esc and not for the click before it.
  answer.reset();
  ASSERT_TRUE(core.input().Request(QStringLiteral("q"), [&](const InputAnswer& a) { answer = a; }));
  QTest::keyClick(&view, Qt::Key_Escape);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, InputEvent::Kind::Esc);
  QTest::keyClick(&view, Qt::Key_Escape);  // no request: Esc goes to the command line
  EXPECT_EQ(identity.escapes, 1);
}

TEST(Canvas, GridStepsAndLabels) {
  // The step is the smallest of 1, 2 or 5 times a power of ten that is not below the minimum: 1
  // stays 1, 1.5 gives 2, 3 gives 5, 7 gives 10 and 0.03 gives 0.05.
  const struct {
    double min, step;
  } steps[] = {{0.7, 1}, {1, 1}, {1.5, 2}, {3, 5}, {7, 10}, {90, 100}, {120, 200}, {0.03, 0.05}, {4000, 5000}};
  for (const auto& c : steps) EXPECT_DOUBLE_EQ(GridStep(c.min), c.step) << c.min;
  EXPECT_EQ(GridLabel(640000, 100), "640000");
  // The step sets the decimals: 0.05 needs two, a step of 100 none. In the next case a rounding
  // remnant just below zero must not come out as "-0".
  EXPECT_EQ(GridLabel(0.25, 0.05), "0.25");
  EXPECT_EQ(GridLabel(-1e-12, 1), "0");
}

TEST(Canvas, TypedPointsAsCadProgramsTakeThem) {
  // Two or three finite numbers, parted by commas or by blanks. A run of blanks counts as one
  // separator, but two commas leave an empty number and the text is refused; "nan" is refused
  // although number parsers commonly accept it.
  const struct {
    const char* text;
    bool ok;
    double x = 0, y = 0, z = 0;
  } cases[] = {{"640000,490000", true, 640000, 490000, 0},
               {"640000 490000", true, 640000, 490000, 0},
               {" 1.5 , -2.5 ", true, 1.5, -2.5, 0},
               {"1,2,3", true, 1, 2, 3},
               {"1  2   3", true, 1, 2, 3},
               {"", false},
               {"640000", false},
               {"a,b", false},
               {"1,2,3,4", false},
               {"nan,1", false},
               {"1;2", false},
               {"1,,2", false}};
  for (const auto& c : cases) {
    // Starting from -1 shows that a missing z is really written as 0 and not just left alone.
    double x = -1, y = -1, z = -1;
    EXPECT_EQ(ParseTypedPoint(QString::fromLatin1(c.text), &x, &y, &z), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(x, c.x) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
    EXPECT_EQ(z, c.z) << c.text;
  }
}

// A newcomer's host: typed coordinates answer a prompt, "goto" and the
// start option centre a point, zoom to extents shows the drawing, the
// status bar reads the cursor.
TEST(Canvas, WindowTakesTypedPointsAndFindsItsWay) {
  HostOptions options;
  options.centre = true;
  options.centreX = 640000;
  options.centreY = 490000;
  options.centreWidth = 3000;
  HostCore core(options);
  QuietIdentity identity;
  HostWindow window(core, identity);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  DrawingView* view = window.view();
  EXPECT_NEAR(ViewCentre(*view).x(), 640000, 3 * view->UnitsPerPixel());
  EXPECT_NEAR(ViewCentre(*view).y(), 490000, 3 * view->UnitsPerPixel());
  // The third number of the start option is the width of ground across the viewport, so units per
  // pixel times its width in pixels gives 3000 again.
  EXPECT_NEAR(view->UnitsPerPixel() * view->viewport()->width(), 3000, 1);

  for (const char* typed : {"640000,490000", "640000 490000"}) {
    std::optional<InputAnswer> answer;
    ASSERT_TRUE(core.input().Request(QStringLiteral("Pick"), [&](const InputAnswer& a) { answer = a; }));
    window.commandLine()->setText(QString::fromLatin1(typed));
    QTest::keyClick(window.commandLine(), Qt::Key_Return);
    ASSERT_TRUE(answer.has_value()) << typed;
    EXPECT_EQ(answer->kind, InputEvent::Kind::Point);
    // Compared exactly: a typed point must reach the caller as written, without the detour through
    // screen pixels that a click takes.
    EXPECT_EQ(answer->x, 640000);
    EXPECT_EQ(answer->y, 490000);
  }
  EXPECT_TRUE(identity.keys.isEmpty());
  // Without a prompt a point is no command: it goes to the command line as typed.
  window.commandLine()->setText("1,2");
  QTest::keyClick(window.commandLine(), Qt::Key_Return);
  // Return sends the line on with a carriage return at its end, as the key would at a real command
  // line.
  EXPECT_EQ(identity.keys, QStringList({"1,2\r"}));

  window.commandLine()->setText("goto 500000,300000");
  QTest::keyClick(window.commandLine(), Qt::Key_Return);
  EXPECT_NEAR(ViewCentre(*view).x(), 500000, 3 * view->UnitsPerPixel());
  EXPECT_NEAR(ViewCentre(*view).y(), 300000, 3 * view->UnitsPerPixel());

  const QString folder = rastrel::test::MakeTempFolder(QStringLiteral("canvas-ext"));
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(folder + "/t.png"));
  core.drawing().AddImage(Tile(folder + "/t.png", 100000, 200000));
  core.drawing().AddImage(Tile(folder + "/t.png", 101000, 201000));
  core.DrawingChanged();
  // Gives a queued redraw its turn; otherwise the view could seem to stay put just because nothing
  // had run yet.
  QApplication::processEvents();
  // The user placed the view: a new raster does not move it.
  EXPECT_NEAR(ViewCentre(*view).x(), 500000, 3 * view->UnitsPerPixel());
  window.commandLine()->setText("zoom e");
  QTest::keyClick(window.commandLine(), Qt::Key_Return);
  // The two tiles span 100000..101200 by 200000..201200, so their common centre is 100600, 200600.
  EXPECT_NEAR(ViewCentre(*view).x(), 100600, 3 * view->UnitsPerPixel());
  EXPECT_NEAR(ViewCentre(*view).y(), 200600, 3 * view->UnitsPerPixel());

  const QPoint at = view->mapFromScene(QPointF(100100, 200100));
  QTest::mouseMove(view->viewport(), at);
  // Found by its object name and split at ", ", so both the name and the form "x, y" have to be
  // kept.
  auto* readout = window.findChild<QLabel*>("LabelCursor");
  ASSERT_NE(readout, nullptr);
  const QStringList xy = readout->text().split(", ");
  ASSERT_EQ(xy.size(), 2) << readout->text().toStdString();
  EXPECT_NEAR(xy[0].toDouble(), 100100, 2 * view->UnitsPerPixel());
  EXPECT_NEAR(xy[1].toDouble(), 200100, 2 * view->UnitsPerPixel());
}

// Attaching a raster adds its item and leaves the images already shown
// alone; a removed entity's item goes.
TEST(Canvas, RastersAreAddedWithoutRedrawingTheOthers) {
  const QString folder = rastrel::test::MakeTempFolder(QStringLiteral("canvas-inc"));
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(folder + "/t.png"));
  HostOptions options;
  HostCore core(options);
  QuietIdentity identity;
  DrawingView view(core, identity);
  view.resize(400, 400);
  view.show();
  QStringList handles;
  // AddImage returns the entity's handle, which Remove takes later. The three tiles stand edge to
  // edge from x 1000 to 1600.
  for (int i = 0; i < 3; ++i) handles << core.drawing().AddImage(Tile(folder + "/t.png", 1000 + 200 * i, 5000));
  core.DrawingChanged();
  view.Rebuild();
  const QList<QGraphicsItem*> before = view.scene()->items();
  ASSERT_EQ(before.size(), 3);
  core.drawing().AddImage(Tile(folder + "/t.png", 2000, 5000));
  view.Rebuild();
  const QList<QGraphicsItem*> after = view.scene()->items();
  ASSERT_EQ(after.size(), 4);
  // Compares the item pointers: the same addresses mean that Rebuild kept the items instead of
  // making new ones for every raster.
  for (QGraphicsItem* item : before) EXPECT_TRUE(after.contains(item));
  ASSERT_TRUE(core.drawing().Remove(handles[1]));
  view.Rebuild();
  EXPECT_EQ(view.scene()->items().size(), 3);
  // Until the user moves the view it follows the drawing: everything is in view.
  const QRectF visible = view.mapToScene(view.viewport()->rect()).boundingRect();
  // The outer tiles remain after the middle one is removed, so the extents still run from 1000 to
  // 2200 in x and from 5000 to 5200 in y.
  EXPECT_TRUE(visible.contains(QRectF(1000, 5000, 1200, 200))) << visible.x() << " " << visible.width();
}

// Esc in the command line ends picking, as the status bar says; without a
// prompt it is the program's own Esc. Either way the half-typed text goes.
TEST(Canvas, EscInTheCommandLineEndsPicking) {
  HostOptions options;
  HostCore core(options);
  QuietIdentity identity;
  HostWindow window(core, identity);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::optional<InputAnswer> answer;
  ASSERT_TRUE(core.input().Request(QStringLiteral("Pick"), [&](const InputAnswer& a) { answer = a; }));
  EXPECT_TRUE(window.statusBar()->currentMessage().contains("Esc cancels"));
  window.commandLine()->setFocus();
  QTest::keyClicks(window.commandLine(), "6400");
  QTest::keyClick(window.commandLine(), Qt::Key_Escape);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, InputEvent::Kind::Esc);
  EXPECT_FALSE(core.input().Pending());
  EXPECT_TRUE(window.commandLine()->text().isEmpty());
  // One Esc has one effect: the first ended the request and must not reach the program as well.
  // With no request left, the second does.
  EXPECT_EQ(identity.escapes, 0);
  QTest::keyClick(window.commandLine(), Qt::Key_Escape);
  EXPECT_EQ(identity.escapes, 1);
  EXPECT_TRUE(identity.keys.isEmpty());
}

// Tiles that share an edge show no background between them at any zoom:
// the pixels cover the ground whole, so the window must too.
TEST(Canvas, NeighbouringTilesShowNoSeam) {
  const QString folder = rastrel::test::MakeTempFolder(QStringLiteral("canvas-seam"));
  QImage red(256, 256, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(folder + "/r.png"));
  HostOptions options;
  HostCore core(options);
  QuietIdentity identity;
  // 3 x 3 tiles of 0.299 units per pixel around E 640000, N 490000.
  const double size = 256 * 0.299;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      ImagePlacement im;
      im.file = folder + "/r.png";
      im.pixelWidth = im.pixelHeight = 256;
      im.ux = im.vy = 0.299;
      im.uy = im.vx = 0;
      im.x = 639900 + col * size;
      im.y = 489900 + row * size;
      core.drawing().AddImage(im);
    }
  DrawingView view(core, identity);
  view.resize(500, 500);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QStringList seams;
  // At 300 units the nine tiles, 229.6 units across, fit in the view with a margin; at 97.9 they
  // reach far beyond it and just the inner edges are seen.
  for (double width : {300.0, 271.3, 233.7, 180.1, 97.9}) {
    view.CentreOn(639900 + 1.5 * size, 489900 + 1.5 * size, width);
    QApplication::processEvents();
    const QImage shot = view.viewport()->grab().toImage();
    // Inside the tiles, a pixel away from their outer edge.
    const QRect inside =
        view.mapFromScene(QRectF(639900, 489900, 3 * size, 3 * size)).boundingRect().adjusted(2, 2, -2, -2);
    int white = 0;
    // Zoomed in, the tiles' rectangle is larger than the picture, so the loops are cut to the
    // picture; pixelColor needs coordinates inside it.
    for (int y = qMax(0, inside.top()); y <= qMin(shot.height() - 1, inside.bottom()); ++y)
      for (int x = qMax(0, inside.left()); x <= qMin(shot.width() - 1, inside.right()); ++x)
        if (shot.pixelColor(x, y) != QColor(Qt::red)) ++white;
    // Collected instead of failing at once, so that one run reports every width that shows a seam.
    if (white) seams << QStringLiteral("%1 units across: %2 pixels not red").arg(width).arg(white);
  }
  EXPECT_TRUE(seams.isEmpty()) << seams.join("\n").toStdString();
}

// The reduction doubles while the smaller image still covers the screen size on both axes. 256
// pixels on 128 give 2, but on 129 they stay at 1, as 128 would fall short. The tighter side
// decides: 256 x 64 on 16 x 16 stops at 4. An empty screen size ends at 256, where one pixel is
// left.
TEST(ImageCache, ReductionHalvesWhileTheScreenIsCovered) {
  const struct {
    QSize full, screen;
    int reduction;
  } cases[] = {{{256, 256}, {256, 256}, 1}, {{256, 256}, {300, 300}, 1}, {{256, 256}, {128, 128}, 2},
               {{256, 256}, {129, 128}, 1}, {{256, 256}, {3, 3}, 64},    {{256, 256}, {0, 0}, 256},
               {{256, 64}, {16, 16}, 4},    {{255, 256}, {128, 128}, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ReductionFor(c.full, c.screen), c.reduction) << c.full.width() << " " << c.screen.width();
}

TEST(ImageCache, KeepsToItsBudgetAndDecodesAgainWhatWent) {
  const QString folder = rastrel::test::MakeTempFolder(QStringLiteral("cache"));
  // 32 x 32 pixels of four bytes make 4096, so the cache has room for three of the five images and
  // must drop some on the way.
  const qint64 one = 32 * 32 * 4;
  ImageCache cache(3 * one);
  for (int i = 0; i < 5; ++i) {
    QImage im(32, 32, QImage::Format_RGB32);
    im.fill(QColor(40 * i, 0, 0));
    ASSERT_TRUE(im.save(folder + QStringLiteral("/%1.png").arg(i)));
  }
  for (int i = 0; i < 5; ++i) {
    const QImage im = cache.Get(folder + QStringLiteral("/%1.png").arg(i), {}, {32, 32}, 1);
    ASSERT_FALSE(im.isNull());
    // Each file has its own shade of red, so an image handed out under the wrong path is noticed.
    EXPECT_EQ(im.pixelColor(5, 5), QColor(40 * i, 0, 0));
    EXPECT_LE(cache.Bytes(), 3 * one);
  }
  EXPECT_EQ(cache.Decodes(), 5);
  cache.Get(folder + QStringLiteral("/4.png"), {}, {32, 32}, 1);  // kept
  EXPECT_EQ(cache.Decodes(), 5);
  // Decodes() counts files read, not calls: the repeat of 4.png left it at 5, and this one raises
  // it to 6.
  EXPECT_FALSE(cache.Get(folder + QStringLiteral("/0.png"), {}, {32, 32}, 1).isNull());  // went, decoded again
  EXPECT_EQ(cache.Decodes(), 6);
  const QImage half = cache.Get(folder + QStringLiteral("/1.png"), {}, {32, 32}, 2);
  EXPECT_EQ(half.size(), QSize(16, 16));
  // A file that cannot be read gives a null image, which the caller has to expect.
  EXPECT_TRUE(cache.Get(folder + QStringLiteral("/missing.png"), {}, {32, 32}, 1).isNull());
}

// Far more decoded pixels than the cache may hold: every tile still shows
// its own colour, and the cache stays within its budget.
TEST(Canvas, EveryRasterDrawsWithABoundedCache) {
  const QString folder = rastrel::test::MakeTempFolder(QStringLiteral("canvas-cache"));
  HostOptions options;
  HostCore core(options);
  QuietIdentity identity;
  const int side = 12;
  std::vector<QColor> colours;
  for (int i = 0; i < side * side; ++i) {
    // 37 and 220 share no factor, so the red values alone differ for all 144 tiles. Each channel
    // stays within 20..239, which keeps pure black and white out. Tile 1, for example, is 57, 91,
    // 33.
    const QColor c(20 + (i * 37) % 220, 20 + (i * 71) % 220, 20 + (i * 13) % 220);
    QImage im(64, 64, QImage::Format_RGB32);
    im.fill(c);
    ASSERT_TRUE(im.save(folder + QStringLiteral("/%1.png").arg(i)));
    colours.push_back(c);
    ImagePlacement t = Tile(folder + QStringLiteral("/%1.png").arg(i), 200.0 * (i % side), 200.0 * (i / side));
    // Tile() assumes 20 pixels. With 64 the scale must drop to 200 / 64 = 3.125 units per pixel,
    // or neighbours would overlap.
    t.pixelWidth = t.pixelHeight = 64;
    t.ux = t.vy = 200.0 / 64;
    core.drawing().AddImage(t);
  }
  DrawingView view(core, identity);
  const qint64 budget = 64 * 64 * 4 * 8;  // 8 of the 144 tiles at full resolution
  // Set before the view is first shown, so that no painting happens under another budget.
  view.images().SetBudget(budget);
  view.resize(800, 800);
  view.show();
  view.Rebuild();
  view.ZoomToExtents();
  for (double zoom : {1.0, 0.25}) {  // zoomed out, then in to a part of the tiles
    // The tiles cover 2400 units, so this centres on 1200, 1200 with 600 units across, about three
    // tiles.
    if (zoom < 1) view.CentreOn(side * 100.0, side * 100.0, side * 200.0 * zoom);
    const QImage shot = view.viewport()->grab().toImage();
    int seen = 0;
    for (int i = 0; i < side * side; ++i) {
      const QPoint p = view.mapFromScene(QPointF(200.0 * (i % side) + 100, 200.0 * (i / side) + 100));
      if (!shot.rect().contains(p)) continue;
      ++seen;
      // Exact equality holds because PNG is lossless and a tile of one colour keeps it at any
      // reduction; the sample is taken at the tile's centre, away from its neighbours.
      EXPECT_EQ(shot.pixelColor(p), colours[i]) << "tile " << i << " at zoom " << zoom;
    }
    // Guards against an empty pass: zoomed out, all 144 centres must have been checked, not
    // skipped as out of view.
    EXPECT_GT(seen, zoom < 1 ? 4 : side * side - 1) << zoom;
    EXPECT_LE(view.images().Bytes(), budget);
  }
}

TEST(HostOptions, CentreTakesAPointAndAWidth) {
  HostOptions o;
  QString error, help;
  ASSERT_TRUE(ParseHostOptions({"cadhost", "--centre", "640000,490000,3000"}, &o, &error, &help))
      << error.toStdString();
  EXPECT_TRUE(o.centre);
  EXPECT_EQ(o.centreX, 640000);
  EXPECT_EQ(o.centreY, 490000);
  EXPECT_EQ(o.centreWidth, 3000);
  // One number is too few and four are too many, a width has to be positive, and "inf" is refused
  // although it can be read as a number.
  for (const char* bad : {"640000", "a,b", "1,2,-5", "1,2,3,4", "inf,1"}) {
    // Fresh options for each text, so that nothing set by an earlier one carries over.
    HostOptions b;
    EXPECT_FALSE(ParseHostOptions({"cadhost", "--centre", bad}, &b, &error, &help)) << bad;
    EXPECT_EQ(error, "--centre wants x,y or x,y,width");
  }
}

}  // namespace
}  // namespace rastrel::cadhost

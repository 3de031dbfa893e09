// The link against the real FreeCAD with Rastrel's bridge, on the test's
// private bus: detection, version and drawing file, points and rectangles
// from scripted picks, the millimetre setting, and a FreeCAD killed while
// the link waits for a point. One FreeCAD serves the cases in order.
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "cadlink/CadVersion.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/ZtInput.h"
#include "placement/RasterAttach.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"
#include "tests/cadlink/LinkBusSupport.h"
#include "tests/freecad/FreeCadHost.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

const QString kBus = hostbus::ProgIdBusName(QLatin1String(kFreeCadProgId));

class FreeCadLink : public LinkBusTest {
 protected:
  void SetUp() override {
    LinkBusTest::SetUp();
    QString error;
    ASSERT_TRUE(FreshFreeCad(&error)) << error.toStdString();
  }
  static hostbus::CallResult Test(const QString& member, const QVariantList& args = {}) {
    return hostbus::Invoke(hostbus::ObjectRef{kBus, QStringLiteral("/test")}, member, args);
  }
  static void Queue(const QString& script) { ASSERT_TRUE(Test(QStringLiteral("QueueInput"), {script}).Ok()); }
  static QJsonArray Entities() {
    return QJsonDocument::fromJson(Test(QStringLiteral("Drawing")).value.toString().toUtf8())
        .object()
        .value(QStringLiteral("entities"))
        .toArray();
  }
  static void LinkToFreeCad() {
    Zt().platform = cad::kFreecad;
    if (ztInitLink()) ztDisconnect();
  }
};

TEST_F(FreeCadLink, DetectedWithItsVersionAndDrawingFile) {
  ztEnsureInit();
  ASSERT_EQ(Zt().platform, cad::kFreecad) << errorsShown_.join('\n').toStdString();
  EXPECT_EQ(Zt().displayName, QStringLiteral("FreeCAD"));
  EXPECT_TRUE(Zt().cadAnswered);
  EXPECT_FALSE(Zt().linkOpen);
  EXPECT_NEAR(ztGetCadVersion(), 0.2, 1e-9);
  EXPECT_EQ(ztGetDrawingFileName(), QString());  // a new document has no file yet
  const QString path = MakeTempFolder(QStringLiteral("freecad-doc")) + QStringLiteral("/plan.FCStd");
  ASSERT_TRUE(Test(QStringLiteral("SaveDocument"), {path}).Ok());
  EXPECT_EQ(ztGetDrawingFileName(), path);
  EXPECT_TRUE(errorsShown_.isEmpty()) << errorsShown_.join('\n').toStdString();
}

TEST_F(FreeCadLink, PointsAndRectanglesComeBackInDrawingCoordinates) {
  LinkToFreeCad();
  ASSERT_TRUE(Zt().cadAnswered);
  Queue(QStringLiteral("point 640100.5 490200.25"));
  const ZtPoint p = ztGetPoint(QStringLiteral("Wskaż punkt"));
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.east, 640100.5);
  EXPECT_EQ(p.north, 490200.25);
  // Corners in any order come back as minima and maxima.
  Queue(QStringLiteral("point 640300 490400; point 640100 490100"));
  const ZtRect r = ztGetRect(QStringLiteral("Wskaż prostokąt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.eastMin, 640100);
  EXPECT_EQ(r.northMin, 490100);
  EXPECT_EQ(r.eastMax, 640300);
  EXPECT_EQ(r.northMax, 490400);
  Queue(QStringLiteral("esc"));
  EXPECT_EQ(ztGetPoint(QStringLiteral("Wskaż punkt")).status, 0);
  Queue(QStringLiteral("point 1 2; esc"));
  EXPECT_EQ(ztGetRect(QStringLiteral("Wskaż prostokąt")).status, 0);
  const QStringList prompts = HistoryOf(QLatin1String(kFreeCadProgId), QStringLiteral("prompt"));
  EXPECT_TRUE(prompts.contains(QStringLiteral("Wskaż prostokąt"))) << prompts.join('\n').toStdString();
  EXPECT_FALSE(Zt().linkOpen);
}

// FreeCAD comes to the front for each pick, Rastrel's window after it.
TEST_F(FreeCadLink, EachPickRaisesFreeCadThenRastrel) {
  LinkToFreeCad();
  ASSERT_TRUE(Zt().cadAnswered);
  QStringList order;
  ztUi().raiseOwnWindow = [&] { order << QStringLiteral("rastrel"); };
  ASSERT_TRUE(Test(QStringLiteral("ClearHistory")).Ok());
  Queue(QStringLiteral("point 640100 490200"));
  EXPECT_EQ(ztGetPoint(QStringLiteral("Wskaż punkt")).status, 1);
  EXPECT_EQ(HistoryOf(QLatin1String(kFreeCadProgId), QStringLiteral("window")).size(), 1);
  EXPECT_EQ(order, QStringList{QStringLiteral("rastrel")});
  Queue(QStringLiteral("point 640300 490400; point 640100 490100"));
  EXPECT_EQ(ztGetRect(QStringLiteral("Wskaż prostokąt")).status, 1);
  EXPECT_EQ(HistoryOf(QLatin1String(kFreeCadProgId), QStringLiteral("window")).size(), 2);
  EXPECT_EQ(order.size(), 2);
}

// With the millimetre setting the same ground lands in millimetres of the
// drawing: FreeCAD's model holds it 1000 times smaller than in metres.
TEST_F(FreeCadLink, MillimetreSettingPlacesInMillimetres) {
  const QString file = MakeTempFolder(QStringLiteral("freecad-mm")) + QStringLiteral("/tile.png");
  QImage image(32, 16, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(file));
  LinkToFreeCad();
  Zt().settings.freecadMillimetres = true;
  TRas ras;
  ras.FileName = file;
  ras.X = 640000500.0L;
  ras.Y = 490000250.0L;
  ras.Width = 32000;
  ras.Height = 16000;
  ras.Rotation = 0.25L;
  ras.PixelWidth = 32;
  ras.PixelHeight = 16;
  ASSERT_EQ(placement::AttachToOpenDrawing(ras), 1);
  QJsonArray images = Entities();
  ASSERT_EQ(images.size(), 1);
  EXPECT_NEAR(images[0].toObject().value("x").toDouble(), 640000500.0, 1e-3);
  EXPECT_NEAR(images[0].toObject().value("width").toDouble(), 32000.0, 1e-6);
  ASSERT_TRUE(hostbus::PutProperty(hostbus::ObjectRef{kBus, QStringLiteral("/app")}, QStringLiteral("Units"),
                                   QStringLiteral("m"))
                  .Ok());
  images = Entities();
  EXPECT_NEAR(images[0].toObject().value("x").toDouble(), 640000.5, 1e-6);
  EXPECT_NEAR(images[0].toObject().value("rotation").toDouble(), 0.25, 1e-12);
}

// Last: FreeCAD ends while the link waits for a click. The wait ends at
// once with nothing picked, and the next connection fails cleanly.
TEST_F(FreeCadLink, KilledWhileWaitingForAPointFailsAtOnce) {
  LinkToFreeCad();
  ASSERT_TRUE(Zt().cadAnswered);
  QTimer::singleShot(1500, [] { KillFreeCad(); });
  QElapsedTimer clock;
  clock.start();
  const ZtPoint p = ztGetPoint(QStringLiteral("Wskaż punkt"));
  EXPECT_EQ(p.status, 0);
  EXPECT_GE(clock.elapsed(), 1400);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(FreeCadPid(), 0);
  EXPECT_EQ(ztGetPoint(QStringLiteral("Wskaż punkt")).status, 0);
  EXPECT_FALSE(Zt().linkOpen);
}

}  // namespace
}  // namespace rastrel::test

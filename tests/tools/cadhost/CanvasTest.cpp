#include <gtest/gtest.h>

#include <QGraphicsItem>
#include <QImage>
#include <QTest>
#include <cmath>

#include "tests/support/TestEnv.h"
#include "tools/cadhost/Canvas.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identity.h"

namespace rastrel::cadhost {
namespace {

class QuietIdentity : public Identity {
 public:
  void ApplyDefaults(HostOptions&) override {}
  bool Build(HostCore&, QString*) override { return true; }
  void Escape() override { ++escapes; }
  int escapes = 0;
};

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
  Affine::Rotation(0, 0, M_PI / 2).Then(Affine::Translation(1000, 2000)).Apply(&im);
  core.drawing().AddImage(im);

  DrawingView view(core, identity);
  view.resize(400, 400);
  view.show();
  const QList<QGraphicsItem*> items = view.scene()->items();
  ASSERT_EQ(items.size(), 1);
  const QRectF box = items[0]->sceneBoundingRect();
  EXPECT_NEAR(box.left(), 950, 1e-6);
  EXPECT_NEAR(box.right(), 1000, 1e-6);
  EXPECT_NEAR(box.top(), 2000, 1e-6);
  EXPECT_NEAR(box.bottom(), 2100, 1e-6);

  std::optional<InputAnswer> answer;
  ASSERT_TRUE(core.input().Request(QStringLiteral("p"), [&](const InputAnswer& a) { answer = a; }));
  const QPoint at = view.mapFromScene(QPointF(975, 2050));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, InputEvent::Kind::Point);
  EXPECT_NEAR(answer->x, 975, 1.0);
  EXPECT_NEAR(answer->y, 2050, 1.0);

  answer.reset();
  ASSERT_TRUE(core.input().Request(QStringLiteral("q"), [&](const InputAnswer& a) { answer = a; }));
  QTest::keyClick(&view, Qt::Key_Escape);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, InputEvent::Kind::Esc);
  QTest::keyClick(&view, Qt::Key_Escape);  // no request: Esc goes to the command line
  EXPECT_EQ(identity.escapes, 1);
}

}  // namespace
}  // namespace rastrel::cadhost

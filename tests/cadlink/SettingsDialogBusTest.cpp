// The CAD settings dialog while a link runs, against the reference host: the
// running link keeps what its set-up decided, whatever the dialog stores.
#include <QFile>
#include <QImage>

#include "placement/RasterAttach.h"
#include "tests/cadlink/LinkBusSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

const QString kIcad = QStringLiteral("ICAD.Application");

class SettingsDialogOnALink : public LinkBusTest {
 protected:
  // A 64 × 64 PNG placed as a 500 m cell.
  TRas Raster(const QString& name) {
    const QString path = MakeTempFolder(QStringLiteral("rasters")) + QLatin1Char('/') + name;
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path));
    TRas r;
    r.FileName = path;
    r.X = 6449587.5L;
    r.Y = 5799946.9L;
    r.Width = r.Height = 500.0L;
    r.PixelWidth = r.PixelHeight = 64;
    return r;
  }
};

// IntelliCAD's set-up turns VBA off, and its rasters go in as DXF blocks.
// A cancelled dialog must not switch VBA back on: the attachment would then
// load an empty VBA project, which the program refuses, and no raster lands.
TEST_F(SettingsDialogOnALink, CancelKeepsIntelliCadOnItsDxfRoute) {
  ASSERT_TRUE(StartHost({"--platform", "icad"}, kIcad));
  Zt().platform = 21;
  if (ztInitLink()) ztDisconnect();
  ASSERT_TRUE(Zt().cadAnswered);
  ASSERT_FALSE(Zt().settings.useVbaMacro);
  TRas before = Raster("before.png");
  ASSERT_EQ(placement::AttachToOpenDrawing(before), 1) << History(kIcad).join('\n').toStdString();
  ASSERT_FALSE(HistoryOf(kIcad, "import").isEmpty());

  ztUi().settings = [](TZentriocplModel&) {};  // "Anuluj"
  ztSettingsDialog(false);
  EXPECT_FALSE(Zt().settings.useVbaMacro);
  EXPECT_FALSE(Zt().settings.preferVbaMacro);
  EXPECT_TRUE(Zt().settings.icadUseDxf);

  ClearHistory(kIcad);
  TRas after = Raster("after.png");
  EXPECT_EQ(placement::AttachToOpenDrawing(after), 1) << History(kIcad).join('\n').toStdString();
  EXPECT_EQ(HistoryOf(kIcad, "import").size(), 1);
  EXPECT_TRUE(HistoryOf(kIcad, "LoadDVB").isEmpty()) << History(kIcad).join('\n').toStdString();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}

// The program refuses a VBA project without a file name, as the real ones do.
TEST_F(SettingsDialogOnALink, TheHostRefusesAnEmptyVbaProject) {
  ASSERT_TRUE(StartHost({"--platform", "icad"}, kIcad));
  const hostbus::ObjectRef app = hostbus::GetActiveObject(kIcad);
  for (const char* load : {"LoadDVB", "LoadZVB", "LoadVBI"}) {
    EXPECT_FALSE(hostbus::Invoke(app, load, {QString()}).Ok()) << load;
    EXPECT_FALSE(hostbus::Invoke(app, load, {QStringLiteral("  ")}).Ok()) << load;
  }
  EXPECT_FALSE(hostbus::Invoke(app, "RunMacro", {QStringLiteral("AttachRaster")}).Ok());
}

}  // namespace
}  // namespace rastrel::test

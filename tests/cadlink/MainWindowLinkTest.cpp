// The main window with the CAD link plugged in as the program plugs it:
// detection when shown, closing when no platform is available, the settings
// dialog from "Ustawienia CAD...".
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include "app/RastrelMain.h"
#include "app/Wiring.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "cadlink/gui/LinkDialogs.h"
#include "platform/SpecialFolders.h"
#include "tests/cadlink/LinkBusSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

class MainWindowLink : public LinkBusTest {
 protected:
  void SetUp() override {
    LinkBusTest::SetUp();
    WireProgram();
    ResetLink();  // the test's recorders instead of real boxes
    // A services folder, so no first-run procedure runs.
    QDir().mkpath(SpecialFolderPath(SpecialFolder::AppData) + "/Vorn/Rastrel/Services");
    WriteSetting("Setup", "SupportServer", "127.0.0.1:9");
  }
  std::unique_ptr<TRastrelFrm> Show() {
    auto w = std::make_unique<TRastrelFrm>();
    w->show();
    WaitUntilTrue([&] { return w->Started(); }, 30000);
    return w;
  }
};

TEST_F(MainWindowLink, DetectsTheRunningHostWhenShown) {
  ASSERT_TRUE(StartHost({"--platform", "acad"}, "AutoCAD.Application"));
  auto w = Show();
  ASSERT_TRUE(w->Started());
  EXPECT_FALSE(w->CloseRequested);
  EXPECT_EQ(Zt().platform, 12);
  EXPECT_FALSE(Zt().linkOpen);
}

TEST_F(MainWindowLink, ClosesWhenNoPlatformIsAvailable) {
  auto w = Show();
  EXPECT_TRUE(w->CloseRequested);
  EXPECT_EQ(errorsShown_.size(), 1);
  WaitUntilTrue([&] { return !w->isVisible(); }, 5000);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowLink, CadSettingsOpensTheSettingsDialog) {
  ASSERT_TRUE(StartHost({"--platform", "tcad"}, "TurboCAD.Application"));
  auto w = Show();
  ASSERT_EQ(Zt().platform, 31);
  InstallLinkDialogs();
  QString caption, tabs;
  QTimer::singleShot(300, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TZentriocplFrm*>(top)) {
        caption = d->windowTitle();
        tabs = d->LabelModeInfo->text();
        d->reject();
      }
  });
  QAction* setup = w->findChild<QAction*>(QStringLiteral("MenuItemCadSetup"));
  ASSERT_TRUE(setup);
  setup->trigger();
  EXPECT_EQ(caption, "Ustawienia platform CAD");
  EXPECT_EQ(tabs, "( 31,0,1,0,1,1,1 )");
}

}  // namespace
}  // namespace rastrel::test

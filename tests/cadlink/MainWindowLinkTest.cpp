// The main window with the CAD link plugged in as the program plugs it:
// detection when shown, closing when no platform is available, the settings
// dialog from "Ustawienia CAD...", and the link's own dialogs as the user
// meets them.
#include <signal.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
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
  QString caption, tabs, modes;
  QTimer::singleShot(300, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TZentriocplFrm*>(top)) {
        caption = d->windowTitle();
        tabs = d->LabelModeInfo->text();
        modes = d->LabelModeInfo->toolTip();
        d->reject();
      }
  });
  QAction* setup = w->findChild<QAction*>(QStringLiteral("MenuItemCadSetup"));
  ASSERT_TRUE(setup);
  setup->trigger();
  EXPECT_EQ(caption, "Ustawienia platform CAD");
  // The program in words; the mode's numbers in the hint.
  EXPECT_EQ(tabs, "Program CAD: TurboCAD (połączenie: OLE Automation)");
  EXPECT_EQ(modes, "( 31,0,1,0,1,1,1 )");
}

// A CAD program stopped at start still owns its names on the bus: the error
// dialog comes within 10 s, the window keeps running meanwhile and ends.
TEST_F(MainWindowLink, AStoppedHostAtStartGivesTheErrorDialog) {
  HostProcess* host = StartHost({"--platform", "acad"}, "AutoCAD.Application");
  ASSERT_TRUE(host);
  const pid_t pid = pid_t(host->Pid());
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  bool ticked = false;
  QTimer::singleShot(300, [&] { ticked = true; });
  bool tickedBeforeError = false;
  ztUi().showError = [&] {
    tickedBeforeError = ticked;
    errorsShown_ << ztConnectErrorText();
  };
  QElapsedTimer clock;
  clock.start();
  auto w = Show();
  const qint64 took = clock.elapsed();
  ::kill(pid, SIGCONT);
  ASSERT_TRUE(w->Started());
  EXPECT_EQ(errorsShown_.size(), 1);
  EXPECT_LT(took, 10000);
  EXPECT_TRUE(tickedBeforeError);  // the event loop ran during detection
  EXPECT_TRUE(w->CloseRequested);
}

// Looks every 50 ms for the link's windows and lets `act` handle them.
class DialogWatch {
 public:
  explicit DialogWatch(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) act_(top);
    });
    timer_.start(50);
  }

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
};

// MicroStation with no design file open: the error dialog, with its lines
// broken, and "Ustawienia CAD..." opens the settings of the platform set.
TEST_F(MainWindowLink, CadSettingsFromTheErrorDialogOpensOnceAPlatformIsSet) {
  ASSERT_TRUE(StartHost({"--platform", "ustn-v8", "--drawing", "none"}, "MicroStationDGN.Application"));
  InstallLinkDialogs();
  Zt().platform = 2;
  ztReadSettings();
  QString errorText;
  QStringList tabs;
  DialogWatch watch([&](QWidget* top) {
    if (auto* e = qobject_cast<TZentriorunerrFrm*>(top)) {
      errorText = e->Label->text();
      e->ButtonSetup->click();
    } else if (auto* d = qobject_cast<TZentriocplFrm*>(top)) {
      if (auto* pages = d->findChild<QTabWidget*>(QStringLiteral("PageControl1")))
        for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
      d->reject();
    }
  });
  const bool opened = ztConnect();
  if (opened) ztDisconnect();
  EXPECT_FALSE(Zt().cadAnswered);
  EXPECT_TRUE(errorText.contains("w tej chwili nie jest uruchomiony\nlub nie jest otwarty")) << errorText.toStdString();
  EXPECT_FALSE(errorText.contains('\r'));
  EXPECT_EQ(tabs, (QStringList{"Ogólne", "MicroStation V8"}));
}

// The VBA warning stands at 100,100, its lines broken as written.
TEST_F(MainWindowLink, VbaWarningStandsAtItsPlace) {
  ASSERT_TRUE(StartHost({"--platform", "acad", "--vba", "blocked", "--version", "17.2s"}, "AutoCAD.Application"));
  InstallLinkDialogs();
  Zt().vbaCheckPending = true;
  Zt().platform = 12;
  QPoint at;
  QString text;
  DialogWatch watch([&](QWidget* top) {
    if (auto* box = qobject_cast<QMessageBox*>(top)) {
      at = box->pos();
      text = box->text();
      box->accept();
    }
  });
  if (ztInitLink()) ztDisconnect();
  EXPECT_TRUE(text.startsWith("Wykryto prawdopodobne działanie programu zabezpieczającego")) << text.toStdString();
  EXPECT_EQ(at, QPoint(100, 100));
}

// At the limit the wait window comes into view and shows its longer limit
// text in full.
TEST_F(MainWindowLink, WaitWindowGrowsWithItsLimitText) {
  ASSERT_TRUE(StartHost({"--platform", "ustn-v8"}, "MicroStationDGN.Application"));
  InstallLinkDialogs();
  Zt().platform = 2;
  ztReadSettings();
  ASSERT_TRUE(ztConnect());
  bool fits = false;
  QString shown;
  DialogWatch watch([&](QWidget* top) {
    auto* wait = qobject_cast<TWaitFrm*>(top);
    if (!wait || !wait->Label->text().contains("Limit czasu")) return;
    shown = wait->Label->text();
    QLabel* label = wait->Label;
    // In view (no longer minimised) and tall enough for the whole text.
    fits = !wait->isMinimized() && label->height() >= label->heightForWidth(label->width()) &&
           wait->height() >= wait->minimumSizeHint().height();
    wait->ButtonAbort->click();
  });
  EXPECT_EQ(ztWaitForFile(exchange_ + "/never.tmp", 2, ztCommunicationInfo(), 1, 2, QString()), 0);
  ztDisconnect();
  EXPECT_TRUE(shown.endsWith("możesz przerwać tę operację, jeśli nie można jej wykonać.")) << shown.toStdString();
  EXPECT_TRUE(fits);
}

}  // namespace
}  // namespace rastrel::test

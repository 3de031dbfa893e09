/*
 * Tests the link's own windows with simulated clicks: the wait window, the platform selection and
 * the settings dialog. The wait tests go through the hook in ztUi(), which blocks until the wait
 * ends, so the abort or the awaited file must come from a timer set beforehand. InstallLinkDialogs
 * puts the real windows behind the hooks and ztResetUi takes them out again for the next test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/SettingsModel.h"
#include "cadlink/WaitModel.h"
#include "cadlink/gui/LinkDialogs.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

TEST(LinkDialogs, PrzerwijEndsTheWaitWithZero) {
  InstallLinkDialogs();
  TWaitModel model({test::MakeTempFolder() + "/never", 1, QStringLiteral("Komunikacja z AutoCAD..."), 0, 30, {}});
  // wait() creates its window itself and returns only when it is over, so the window has to be
  // found among the top-level widgets from inside its event loop.
  QTimer::singleShot(300, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TWaitFrm*>(w)) QTest::mouseClick(f->ButtonAbort, Qt::LeftButton);
  });
  EXPECT_EQ(ztUi().wait(model), 0);
  EXPECT_TRUE(model.Finished());
  ztResetUi();
}

TEST(LinkDialogs, TheWaitEndsWhenTheFileComes) {
  InstallLinkDialogs();
  const QString file = test::MakeTempFolder() + "/done";
  TWaitModel model({file, 2, {}, 1, 30, {}});
  QTimer::singleShot(500, [file] { test::WriteFileBytes(file, "123\r\n"); });
  // A file that arrives gives 2, the number passed as the model's second field, whereas an abort
  // gives 0.
  EXPECT_EQ(ztUi().wait(model), 2);
  ztResetUi();
}

// Kind 1 keeps the window hidden until the limit, then shows it on top,
// wholly on screen, with the program's title readable and the limit text;
// "Przerwij" ends it with 0.
TEST(LinkDialogs, HiddenUntilTheLimitThenOnTopWhollyOnScreen) {
  InstallLinkDialogs();
  TWaitModel model({test::MakeTempFolder() + "/never", 2, QStringLiteral("Komunikacja z AutoCAD..."), 1, 1,
                    QStringLiteral("Program nie odpowiada.")});
  // The cast gives both returns the same type, which a lambda without a declared return type
  // needs.
  const auto window = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TWaitFrm*>(w)) return f;
    return static_cast<TWaitFrm*>(nullptr);
  };
  // Looked at every 50 ms: first hidden, then in view once the first
  // one-second tick has reached the limit.
  bool hiddenBefore = false, shownEarly = false, onTop = false;
  QRect frame, screen;
  int captionWidth = 0;
  QString title, label;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TWaitFrm* f = window();
    // A hidden window is the expected state before the limit, so polling goes on. After 20 s the
    // code falls through to the branch that rejects the window, because wait() would otherwise
    // never return.
    if (f && !f->isVisible()) {
      hiddenBefore = true;
      if (clock.elapsed() < 20000) return;
    }
    if (!f || clock.elapsed() > 20000) {
      // Never shown: end the wait rather than hang; the checks below fail.
      if (clock.elapsed() > 20000) {
        poll.stop();
        if (f) f->reject();
      }
      return;
    }
    // The title becomes the application's title only at the limit. A visible window with another
    // title has therefore come up too soon.
    if (f->windowTitle() != ztApplicationTitle()) {
      shownEarly = true;
      return;
    }
    // Everything is read before the click, since the click ends the wait and the window may be
    // gone afterwards.
    poll.stop();
    frame = f->geometry();
    screen = f->screen()->availableGeometry();
    captionWidth = f->fontMetrics().horizontalAdvance(f->windowTitle());
    onTop = f->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    title = f->windowTitle();
    label = f->Label->text();
    QTest::mouseClick(f->ButtonAbort, Qt::LeftButton);
  });
  poll.start();
  EXPECT_EQ(ztUi().wait(model), 0);
  EXPECT_TRUE(hiddenBefore);
  EXPECT_FALSE(shownEarly);
  EXPECT_TRUE(onTop);
  EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  EXPECT_GT(frame.width(), captionWidth);
  EXPECT_EQ(title, ztApplicationTitle());
  EXPECT_EQ(label, QStringLiteral("Program nie odpowiada."));
  ztResetUi();
}

TEST(LinkDialogs, SelectionNeedsAClickBeforeOk) {
  TZentrioselectFrm dialog({QStringLiteral("MicroStation V8/XM"), QStringLiteral("TurboCAD")});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Wybierz platformę CAD"));
  EXPECT_FALSE(dialog.ButtonOK->isEnabled());
  QListWidget* list = dialog.ListBox;
  // The list must be shown and laid out before the rectangle of an item can serve as a click
  // position.
  dialog.show();
  const QRect r = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_TRUE(dialog.ButtonOK->isEnabled());
  EXPECT_EQ(list->currentRow(), 1);
}

TEST(LinkDialogs, SettingsDialogEnablesOkOnChangeAndMovesEntries) {
  ztResetState();
  // The platforms are allowed before the model is built, because the reset state should not decide
  // what the order list contains.
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  TZentriocplModel model(true);
  TZentriocplFrm dialog(model);
  EXPECT_FALSE(dialog.ButtonOK->isEnabled());
  // Every family of the platform table, FreeCAD last.
  EXPECT_EQ(dialog.ListOrder->count(), 9);
  EXPECT_EQ(dialog.ListOrder->item(8)->text(), QStringLiteral("FreeCAD"));
  // Row 1 moves to row 0 and the selection goes with it. At the top there is nothing further to
  // move to, so the Up button turns off, while the changed order turns OK on.
  dialog.ListOrder->setCurrentRow(1);
  EXPECT_TRUE(dialog.ButtonUp->isEnabled());
  dialog.ButtonUp->click();
  EXPECT_EQ(dialog.ListOrder->item(0)->text(), QStringLiteral("MicroStation 95/V7/SE/J"));
  EXPECT_EQ(dialog.ListOrder->currentRow(), 0);
  EXPECT_FALSE(dialog.ButtonUp->isEnabled());
  EXPECT_TRUE(dialog.ButtonOK->isEnabled());
}

}  // namespace
}  // namespace rastrel

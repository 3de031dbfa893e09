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
  EXPECT_EQ(ztUi().wait(model), 2);
  ztResetUi();
}

// Kind 1 keeps the window out of view until the limit, then shows it with
// the program's title and the limit text; "Przerwij" ends it with 0.
TEST(LinkDialogs, OutOfViewUntilTheLimitThenTheLimitText) {
  InstallLinkDialogs();
  TWaitModel model({test::MakeTempFolder() + "/never", 2, QStringLiteral("Komunikacja z AutoCAD..."), 1, 1,
                    QStringLiteral("Program nie odpowiada.")});
  const auto window = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TWaitFrm*>(w); f && f->isVisible()) return f;
    return static_cast<TWaitFrm*>(nullptr);
  };
  // Looked at every 50 ms: first out of view, then in view once the first
  // one-second tick has reached the limit.
  int before = 0;
  int after = -10000;
  bool seen = false;
  QString title, label;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TWaitFrm* f = window();
    if (!f) {
      // Never shown: end the wait rather than hang; the checks below fail.
      if (clock.elapsed() > 20000) {
        poll.stop();
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      }
      return;
    }
    if (!seen) before = f->x();
    seen = true;
    if (f->windowTitle() != ztApplicationTitle() && clock.elapsed() < 20000) return;
    poll.stop();
    after = f->x();
    title = f->windowTitle();
    label = f->Label->text();
    QTest::mouseClick(f->ButtonAbort, Qt::LeftButton);
  });
  poll.start();
  EXPECT_EQ(ztUi().wait(model), 0);
  EXPECT_LT(before, -1000);
  EXPECT_GE(after, 0);
  EXPECT_EQ(title, ztApplicationTitle());
  EXPECT_EQ(label, QStringLiteral("Program nie odpowiada."));
  ztResetUi();
}

TEST(LinkDialogs, SelectionNeedsAClickBeforeOk) {
  TZentrioselectFrm dialog({QStringLiteral("MicroStation V8/XM"), QStringLiteral("TurboCAD")});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Wybierz platformę CAD"));
  EXPECT_FALSE(dialog.ButtonOK->isEnabled());
  QListWidget* list = dialog.ListBox;
  dialog.show();
  const QRect r = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_TRUE(dialog.ButtonOK->isEnabled());
  EXPECT_EQ(list->currentRow(), 1);
}

TEST(LinkDialogs, SettingsDialogEnablesOkOnChangeAndMovesEntries) {
  ztResetState();
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  TZentriocplModel model(true);
  TZentriocplFrm dialog(model);
  EXPECT_FALSE(dialog.ButtonOK->isEnabled());
  EXPECT_EQ(dialog.ListOrder->count(), 8);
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

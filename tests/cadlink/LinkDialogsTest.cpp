#include <gtest/gtest.h>

#include <QApplication>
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

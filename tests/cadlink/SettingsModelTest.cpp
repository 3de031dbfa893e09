/*
 * Drives the model behind the CAD settings dialog without a window. A model is built for the
 * current platform or for all allowed ones, its values and platform order are edited, and then
 * Accept stores them while a Finish without Accept counts as a cancel. Stored values go to the
 * registry for the next start, and the running state in Zt() stays as it was.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "base/Messages.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "cadlink/SettingsModel.h"
#include "platform/Registry.h"

namespace rastrel {
namespace {

class SettingsDialogModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both stores outlast a test, so they are deleted before anything is read; values left by an
    // earlier test would otherwise replace the defaults.
    QFile::remove(RegistryStorePath(RegistryRoot::LocalMachine));
    QFile::remove(RegistryStorePath(RegistryRoot::CurrentUser));
    ztResetState();
    ztSetAllowedPlatforms(DefaultAllowedPlatforms());
    // The presenter holds a pointer to this fixture, so TearDown has to put the previous one back
    // before the fixture is destroyed.
    previous_ = SetMessagePresenter([this](const MessageRequest& r) {
      shown_ << r.text;
      return MessageAnswer::Ok;
    });
  }
  void TearDown() override { SetMessagePresenter(previous_); }
  QStringList shown_;
  MessagePresenter previous_;
};

TEST_F(SettingsDialogModel, TabsForAllPlatformsOrTheCurrentOne) {
  Zt().platform = 2;
  Zt().subVersion = 201;
  // With false the model shows the general tab and the tab of the current platform, which opens
  // first. Code 2 with sub-version 201 picks the XM tab.
  TZentriocplModel current(false);
  EXPECT_EQ(current.Tabs(), (QList<CplTab>{CplTab::General, CplTab::UstnXm}));
  EXPECT_EQ(current.FirstTab(), CplTab::UstnXm);
  EXPECT_EQ(current.ModeInfo(), QStringLiteral("( 2,201,1,0,1,1,1 )"));
  // With true the allowed list decides the tabs instead: 12, 21 and 60 give one tab each after the
  // general one, and the general tab opens first.
  ztSetAllowedPlatforms({12, 21, 60});
  TZentriocplModel all(true);
  EXPECT_EQ(all.Tabs(), (QList<CplTab>{CplTab::General, CplTab::Acad, CplTab::Icad, CplTab::TcadCorel}));
  EXPECT_EQ(all.FirstTab(), CplTab::General);
}

// FreeCAD's tab holds the drawing units, stored under its own key and read
// back by the link for code 70.
TEST_F(SettingsDialogModel, FreeCadTabStoresTheUnits) {
  ztSetAllowedPlatforms({12, 70});
  TZentriocplModel all(true);
  EXPECT_EQ(all.Tabs(), (QList<CplTab>{CplTab::General, CplTab::Acad, CplTab::Freecad}));
  EXPECT_FALSE(all.Values(CplTab::Freecad).freecadMm);
  all.Values(CplTab::Freecad).freecadMm = true;
  all.MarkChanged();
  all.Accept();
  // The code must be set before reading, because ztReadSettings reads the values belonging to the
  // current platform.
  Zt().platform = 70;
  ztReadSettings();
  EXPECT_TRUE(Zt().settings.freecadMillimetres);
}

TEST_F(SettingsDialogModel, MovingAndConfirmingStoresButTheRunningProgramKeepsItsSettings) {
  Zt().platform = 12;
  ztReadSettings();
  TZentriocplModel model(true);
  EXPECT_FALSE(model.OkEnabled());
  EXPECT_FALSE(model.CanMoveUp());
  model.Select(0);
  EXPECT_FALSE(model.CanMoveUp());
  EXPECT_TRUE(model.CanMoveDown());
  // The default order starts 2, 1, 21, 12, so index 3 is code 12 and three moves bring it to index
  // 0. The selection travels with the entry.
  model.Select(3);  // AutoCAD/BricsCAD
  model.MoveUp();
  model.MoveUp();
  model.MoveUp();
  EXPECT_EQ(model.Selected(), 0);
  EXPECT_EQ(model.OrderTitles.first(), QStringLiteral("AutoCAD/BricsCAD"));
  EXPECT_TRUE(model.OkEnabled());
  model.Values(CplTab::Acad).useOle = false;
  model.Values(CplTab::Icad).classString = QStringLiteral("ZWCAD.Application");
  model.autoDetect = false;
  model.Accept();
  model.Finish();
  ASSERT_EQ(shown_.size(), 1);
  EXPECT_EQ(shown_.first(), QStringLiteral("Zmiany w konfiguracji będą uwzględnione podczas ponownego uruchomienia programu Rastrel"));
  // Running: as before.
  EXPECT_TRUE(Zt().settings.useAxAuto);
  EXPECT_TRUE(Zt().settings.autoDetectPlatform);
  EXPECT_EQ(Zt().settings.order[0], 2);
  // Stored: for the next start.
  const QString key = QStringLiteral("SOFTWARE\\Vorn\\Zentrio");
  EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, key, "ztPlatform1")->text, QStringLiteral("12"));
  EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, key, "ztAutoDetectPlatform")->text, QStringLiteral("0"));
  EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, key + "\\ACAD", "useaxauto")->text, QStringLiteral("0"));
  EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, key + "\\ICAD", "ztIcadClassString")->text,
            QStringLiteral("ZWCAD.Application"));
}

TEST_F(SettingsDialogModel, CancelChangesNothingAndSaysNothing) {
  Zt().platform = 31;
  ztReadSettings();
  TZentriocplModel model(false);
  // Without a preceding Accept, Finish shows no message and writes no order.
  model.Finish();
  EXPECT_TRUE(shown_.isEmpty());
  EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio", "ztPlatform1").has_value());
}

}  // namespace
}  // namespace rastrel

// The dialog itself, offscreen, driven as a user would.
#include "crs/Projections.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "crs/Catalogue.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// Two enabled systems and one switched off by "#". All share the square 0 0 to 1 1, so position
// can't tell them apart and their order decides. C has code 0 and is therefore listed without an
// EPSG number.
const QStringList kMachine = {"A 0 0 1 1 2176 \"+proj=a\"", "B 0 0 1 1 2177 \"+proj=b\"", "#C 0 0 1 1 0 \"+proj=c\""};

// Runs `act` on the dialog once it is shown modally.
void WhenShown(std::function<void(TProjectionsFrm&)> act) {
  // Must be called before ManageCoordinateSystems, which blocks: the timer fires later, from the
  // dialog's own event loop.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<TProjectionsFrm*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves just this lambda, not the test that called WhenShown.
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
    // Closes a dialog that `act` left open, also when an ASSERT inside `act` returned early;
    // otherwise the modal loop would never end. After OK the dialog is hidden and this is skipped.
    if (dialog->isVisible()) dialog->ButtonCancel->click();
  });
}

// Reads the file from disk, so tests compare what was stored and not what the dialog shows.
QStringList UserLines() {
  return SplitTextLines(FromAnsi(test::ReadFileBytes(UserCatalogueFolder() + "/proj.txt")));
}

class ProjectionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::UseCatalogue(kMachine); }
};

TEST_F(ProjectionsDialogTest, OpensOnTheUsersCopyWithItsControls) {
  // Shows that the checks inside the lambda ran; without it, a dialog that never opened would go
  // unnoticed.
  bool seen = false;
  WhenShown([&](TProjectionsFrm& d) {
    seen = true;
    EXPECT_EQ(d.windowTitle(), "Zarządzanie układami współrzędnych");
    EXPECT_EQ(d.CheckListBoxProjections->count(), 3);
    EXPECT_EQ(d.CheckListBoxProjections->item(0)->text(), "A (EPSG:2176)");
    EXPECT_EQ(d.CheckListBoxProjections->item(2)->checkState(), Qt::Unchecked);
    // No row is selected yet, so there is nothing to move, and OK waits for a change.
    EXPECT_FALSE(d.BtnUp->isEnabled());
    EXPECT_FALSE(d.BtnDown->isEnabled());
    EXPECT_FALSE(d.ButtonOK->isEnabled());
    EXPECT_TRUE(d.BtnUp->autoRepeat());
    EXPECT_EQ(d.BtnUp->autoRepeatInterval(), 10);
    EXPECT_EQ(d.ButtonCancel->text(), "Anuluj");
    EXPECT_EQ(d.MenuItemEditCfgFile->text(), "Edytuj plik konfiguracyjny...");
    EXPECT_EQ(d.property("HelpContext").toInt(), 2001);
    // One sentence above the list says what a tick does.
    EXPECT_TRUE(d.LabelTickMeaning->isVisible());
    EXPECT_TRUE(d.LabelTickMeaning->text().startsWith("Zaznaczone układy biorą udział w rozpoznawaniu"))
        << d.LabelTickMeaning->text().toStdString();
    EXPECT_LT(d.LabelTickMeaning->geometry().bottom(), d.CheckListBoxProjections->geometry().top());
    d.CheckListBoxProjections->setCurrentRow(1);
    EXPECT_TRUE(d.BtnUp->isEnabled());
    EXPECT_TRUE(d.BtnDown->isEnabled());
    // The last row can't go further down.
    d.CheckListBoxProjections->setCurrentRow(2);
    EXPECT_FALSE(d.BtnDown->isEnabled());
  });
  EXPECT_FALSE(ManageCoordinateSystems(nullptr));
  EXPECT_TRUE(seen);
  // Opening alone makes the user's copy and switches to it, even though the dialog was cancelled.
  EXPECT_EQ(CatalogueFolder(), UserCatalogueFolder());
  EXPECT_EQ(UserLines(), kMachine);
}

TEST_F(ProjectionsDialogTest, OkWritesTicksAndOrder) {
  WhenShown([](TProjectionsFrm& d) {
    d.CheckListBoxProjections->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(d.ButtonOK->isEnabled());
    d.CheckListBoxProjections->setCurrentRow(2);
    // C moves from row 2 to row 1 and stays selected, so repeated clicks keep moving the same
    // system.
    d.BtnUp->click();
    EXPECT_EQ(d.CheckListBoxProjections->currentRow(), 1);
    EXPECT_EQ(d.CheckListBoxProjections->item(1)->text(), "C");
    d.ButtonOK->click();
  });
  EXPECT_TRUE(ManageCoordinateSystems(nullptr));
  // Unticking puts "#" before A's line, C keeps the "#" it had, and the new order is A, C, B.
  EXPECT_EQ(UserLines(), QStringList({"#" + kMachine[0], kMachine[2], kMachine[1]}));
  // The point lies in all three areas; A and C are off, so B is found.
  EXPECT_EQ(RecogniseSystem(0.5, 0.5), "B");
}

TEST_F(ProjectionsDialogTest, CancelLosesChangesFilterListsAgain) {
  WhenShown([](TProjectionsFrm& d) {
    d.MenuItemAllOff->trigger();
    // The ticks have changed, yet OK stays disabled while no system is ticked; ticking B below
    // enables it.
    EXPECT_FALSE(d.ButtonOK->isEnabled());
    // The lower-case "b" finds "B", so the filter ignores case.
    d.EditFilterText->setText("b");
    ASSERT_EQ(d.CheckListBoxProjections->count(), 1);
    d.CheckListBoxProjections->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(d.ButtonOK->isEnabled());
    d.EditFilterText->clear();
    EXPECT_EQ(d.CheckListBoxProjections->count(), 3);
    // The tick was set on row 0 of the filtered list and must land on B, row 1 of the full one.
    EXPECT_EQ(d.CheckListBoxProjections->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(d.CheckListBoxProjections->item(0)->checkState(), Qt::Unchecked);
  });
  EXPECT_FALSE(ManageCoordinateSystems(nullptr));
  EXPECT_EQ(UserLines(), kMachine);
}

TEST_F(ProjectionsDialogTest, RestoreThenCancelKeepsTheRestoredFile) {
  MakeUserCatalogue(false);
  // A single system of the user's own, so a restored file is easy to tell from the old one.
  test::WriteCatalogue(UserCatalogueFolder(), {"Mine 0 0 1 1 1 \"+proj=m\""});
  test::MessageRecorder yes(MessageAnswer::Yes);
  WhenShown([](TProjectionsFrm& d) {
    EXPECT_EQ(d.CheckListBoxProjections->count(), 1);
    d.MenuItemRestoreDefaults->trigger();
    EXPECT_EQ(d.CheckListBoxProjections->count(), 3);
  });
  // False because the dialog was cancelled, but restoring had already written the file, so Cancel
  // does not bring "Mine" back.
  EXPECT_FALSE(ManageCoordinateSystems(nullptr));
  ASSERT_EQ(yes.Messages().size(), 1u);
  EXPECT_EQ(yes.Messages()[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(MessageCaption(yes.Messages()[0]), "?");
  EXPECT_EQ(yes.Messages()[0].text, "Czy jesteś pewien, że chcesz przywrócić domyślne ustawienia układów?");
  EXPECT_EQ(UserLines(), kMachine);
}

TEST_F(ProjectionsDialogTest, RestoreAnsweredNoChangesNothing) {
  MakeUserCatalogue(false);
  test::WriteCatalogue(UserCatalogueFolder(), {"Mine 0 0 1 1 1 \"+proj=m\""});
  // Answers the question with No; the dialog is then closed by WhenShown.
  test::MessageRecorder no(MessageAnswer::No);
  WhenShown([](TProjectionsFrm& d) { d.MenuItemRestoreDefaults->trigger(); });
  ManageCoordinateSystems(nullptr);
  EXPECT_EQ(UserLines(), QStringList({"Mine 0 0 1 1 1 \"+proj=m\""}));
}

TEST_F(ProjectionsDialogTest, NoCatalogueNoDialog) {
  // Takes away the catalogue that SetUp wrote.
  test::ResetCatalogueFolders();
  test::MessageRecorder rec;
  // No WhenShown here: the call has to return by itself after one error message.
  EXPECT_FALSE(ManageCoordinateSystems(nullptr));
  ASSERT_EQ(rec.Messages().size(), 1u);
  EXPECT_EQ(rec.Messages()[0].kind, MessageKind::Error);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace rastrel

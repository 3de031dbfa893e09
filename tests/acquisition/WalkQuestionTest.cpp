// The question before a big rectangle walk as the program's window shows
// it: a real message box with "Tak" and "Nie".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "acquisition/Workflows.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "gui/Lang.h"
#include "gui/MessageBoxes.h"
#include "tests/acquisition/AcquisitionTestSupport.h"

namespace rastrel {
namespace {

// Filled through a pointer by the timer callback in Confirm: the text is overwritten, but button
// labels are appended, so a reused value must be reset first.
struct Shown {
  QString text;
  QStringList buttons;
};

class WalkQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the presenter first hands back the one in force, which TearDown puts back after the
    // message box presenter has been used.
    previous_ = SetMessagePresenter({});
    InstallMessageBoxPresenter();
    PolishDialogTexts();
    ASSERT_TRUE(WriteSetting(QStringLiteral("Download"), QStringLiteral("AskAboveTiles"), QStringLiteral("500")));
    context_.ActiveService = test::WmsService();
    context_.ParallelDownloads = 4;
  }
  void TearDown() override { SetMessagePresenter(previous_); }

  // Answers the box that shows up with `press` and tells what it showed;
  // `asked` stays false when no box came.
  bool Confirm(long long cells, const QString& press, Shown* shown, bool* asked) {
    *asked = false;
    // Queued before the call because a modal box blocks inside ConfirmRectangleWalk; the zero
    // timer then fires in the box's own event loop. The capture copies the pointers, so the
    // results still reach the caller's variables.
    QTimer::singleShot(0, [=] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          *asked = true;
          shown->text = box->text();
          QAbstractButton* chosen = nullptr;
          for (QAbstractButton* b : box->buttons()) {
            shown->buttons << b->text();
            // Labels are compared with their mnemonic sign, so `press` has to be "&Nie", not
            // "Nie".
            if (b->text() == press) chosen = b;
          }
          // With no matching button the box is rejected, since leaving it open would block the
          // test.
          if (chosen) chosen->click();
          else box->reject();
        }
    });
    return ConfirmRectangleWalk(context_, cells);
  }

  TWorkflowContext context_;
  MessagePresenter previous_;
};

TEST_F(WalkQuestion, AboveTheThresholdTheWindowAsksTakOrNie) {
  Shown shown;
  bool asked = false;
  EXPECT_FALSE(Confirm(1681, QStringLiteral("&Nie"), &shown, &asked));
  ASSERT_TRUE(asked);
  EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Pobrać 1681 rastrów (ok. "))) << shown.text.toStdString();
  EXPECT_TRUE(shown.text.contains(QStringLiteral(" MB, ok. "))) << shown.text.toStdString();
  EXPECT_TRUE(shown.text.endsWith(QStringLiteral(" min)?"))) << shown.text.toStdString();
  // Button order can differ with the platform's style, so the labels are sorted before comparing.
  shown.buttons.sort();
  EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("&Nie"), QStringLiteral("&Tak")}));
  shown = {};
  EXPECT_TRUE(Confirm(1681, QStringLiteral("&Tak"), &shown, &asked));
  EXPECT_TRUE(asked);
}

TEST_F(WalkQuestion, AtOrBelowTheThresholdOrWithZeroNothingIsAsked) {
  // Rejecting an unexpected box lets the test fail instead of hang.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        ADD_FAILURE() << "asked: " << box->text().toStdString();
        box->reject();
      }
  });
  // 500 equals the threshold set in SetUp, and only a higher count asks.
  EXPECT_TRUE(ConfirmRectangleWalk(context_, 500));
  ASSERT_TRUE(WriteSetting(QStringLiteral("Download"), QStringLiteral("AskAboveTiles"), QStringLiteral("0")));
  EXPECT_TRUE(ConfirmRectangleWalk(context_, 641601));
  // Without a box no modal loop has run the timer, so it is given its turn here.
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace rastrel

/*
 * Drives real QMessageBox windows through ShowMessage and checks their title, their text and the
 * answer that comes back. ShowMessage returns only once its box has been closed, so each test
 * first queues a zero-delay timer. The timer fires inside the box's own event loop, looks for the
 * visible box among the top-level widgets and clicks a button. What it saw travels back in a
 * shared record that is compared after ShowMessage has returned.
 */
#include "gui/MessageBoxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "base/Messages.h"

using namespace rastrel;

namespace {

struct Seen {
  QString title, text;
  QStringList buttons;
};

class Boxes : public ::testing::Test {
 protected:
  // SetMessagePresenter returns the presenter it replaces, so this one call both clears the
  // current one and keeps it for TearDown to put back.
  void SetUp() override { previous_ = SetMessagePresenter({}); InstallMessageBoxPresenter(); }
  void TearDown() override { SetMessagePresenter(previous_); }
  MessagePresenter previous_;
};

TEST_F(Boxes, CaptionsAreInfoOrErrorAndLineBreaksShow) {
  for (auto [kind, caption] : {std::pair{MessageKind::Error, "Error"}, {MessageKind::Info, "Info"},
                               {MessageKind::Question, "Info"}}) {
    auto seen = std::make_shared<Seen>();
    // The lambda holds its own shared_ptr, so the record outlives this loop pass even if the timer
    // fires late.
    QTimer::singleShot(0, [seen] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          seen->title = box->windowTitle();
          seen->text = box->text();
          box->button(QMessageBox::Ok)->click();
        }
    });
    // The text goes in with "#13" and must reach the box as a line feed.
    EXPECT_EQ(ShowMessage({kind, Msg("k", "Pierwsza#13druga")}), MessageAnswer::Ok);
    EXPECT_EQ(seen->title, caption);
    EXPECT_EQ(seen->text, "Pierwsza\ndruga");
  }
}

// The captions the program's boxes use besides "Info" and "Error".
TEST_F(Boxes, ACaptionGivenByTheCallerIsShown) {
  for (const QString& caption : {QStringLiteral("?"), QStringLiteral("Informacja"), QStringLiteral("Oczekiwanie...")}) {
    auto seen = std::make_shared<Seen>();
    QTimer::singleShot(0, [seen] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          seen->title = box->windowTitle();
          box->button(QMessageBox::Yes)->click();
        }
    });
    MessageRequest r{MessageKind::Warning, "Czy na pewno?", MessageButtons::YesNo};
    r.caption = caption;
    EXPECT_EQ(ShowMessage(r), MessageAnswer::Yes);
    EXPECT_EQ(seen->title, caption);
  }
}

TEST_F(Boxes, AnswersFollowTheButtonPressed) {
  for (auto [press, answer] : {std::pair{QMessageBox::Yes, MessageAnswer::Yes}, {QMessageBox::No, MessageAnswer::No}}) {
    QTimer::singleShot(0, [press] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->button(press)->click();
    });
    MessageRequest r{MessageKind::Question, "?", MessageButtons::YesNo};
    EXPECT_EQ(ShowMessage(r), answer);
  }
}

}  // namespace

// The long-text window of download errors, under the offscreen platform.
#include "acquisition/MemoInfo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "acquisition/FetchRaster.h"
#include "base/Messages.h"

namespace rastrel {
namespace {

TEST(MemoInfo, ShowsTheMessageAndTheTextLineByLine) {
  TMemoInfoFrm f;
  // The text breaks its lines with carriage returns. It starts with one, so the memo opens with an
  // empty line, and the toPlainText check below reads back \n for each \r.
  f.SetTexts("Błąd podczas ściągania pliku.", "\r<?xml version=\"1.0\"?>\r<ServiceExceptionReport/>");
  EXPECT_EQ(f.windowTitle(), "Info");
  EXPECT_EQ(f.size(), QSize(406, 270));
  EXPECT_EQ(f.LabelMessage->text(), "Błąd podczas ściągania pliku.");
  EXPECT_TRUE(f.LabelMessage->wordWrap());
  EXPECT_TRUE(f.MemoText->isReadOnly());
  EXPECT_EQ(f.MemoText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(f.MemoText->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(f.MemoText->toPlainText(), "\n<?xml version=\"1.0\"?>\n<ServiceExceptionReport/>");
  f.show();
  f.ButtonOK->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
}

// From 70 characters of error text on, the pipeline's failure goes to this
// window; shorter texts to a message box.
TEST(MemoInfo, LongDownloadErrorsOpenTheWindow) {
  InstallMemoInfoPresenter();
  QStringList boxes;
  const MessagePresenter previous = SetMessagePresenter([&](const MessageRequest& r) {
    boxes << r.text;
    return MessageAnswer::Ok;
  });
  QString seen;
  // Queued before ShowFetchFailure, which holds the test until the window is closed: the timer
  // fires in the window's own event loop, reads the memo and clicks OK. Without it the call would
  // wait for a user.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* memo = qobject_cast<TMemoInfoFrm*>(w); memo && memo->isVisible()) {
        seen = memo->MemoText->toPlainText();
        memo->ButtonOK->click();
      }
  });
  TFetchOutcome outcome;
  // 81 characters with the leading \r, so above the limit of 70; "\rshort" below has 6 and goes to
  // the message box, behind the general message and with its \r kept.
  outcome.ErrorText = "\r" + QString(80, u'x');
  ShowFetchFailure(outcome);
  EXPECT_EQ(seen, "\n" + QString(80, u'x'));
  EXPECT_TRUE(boxes.isEmpty());
  outcome.ErrorText = "\rshort";
  ShowFetchFailure(outcome);
  EXPECT_EQ(boxes, QStringList{"Błąd podczas ściągania pliku.\rshort"});
  // Presenters outlive the test, and this one refers to the local list boxes, so the previous one
  // has to come back before the list goes out of scope.
  SetMessagePresenter(previous);
  SetLongTextPresenter({});
}

}  // namespace
}  // namespace rastrel

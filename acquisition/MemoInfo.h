#pragma once
// The information window for long error texts of a download: the message
// on top, the server's text below it in a read-only box that scrolls both
// ways, and OK.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rastrel {

class TMemoInfoFrm : public QDialog {
  Q_OBJECT

 public:
  explicit TMemoInfoFrm(QWidget* owner = nullptr);

  // The message of the label and the text of the box; carriage returns of
  // the text become line breaks.
  void SetTexts(const QString& message, const QString& text);

  QLabel* LabelMessage = nullptr;
  QPlainTextEdit* MemoText = nullptr;
  QPushButton* ButtonOK = nullptr;
};

// Shows the window modally over the active window.
void ShowMemoInfo(const QString& message, const QString& text);

// Makes the fetch pipeline show its long error texts in this window.
void InstallMemoInfoPresenter();

}  // namespace rastrel

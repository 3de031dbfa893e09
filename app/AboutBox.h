#pragma once
// The about box: the program's name and version and the credit of the
// PROJ library with its licence terms.
#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace rastrel {

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  // The credit is in Polish for the Polish interface, in English otherwise.
  explicit TAboutBox(bool polish, QWidget* parent = nullptr);

  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QPlainTextEdit* Comments = nullptr;
};

// The credit text shown below the version.
QString ProjCreditText(bool polish);

}  // namespace rastrel

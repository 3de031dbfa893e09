#pragma once
// The find dialog of the list dialogs: a text, the direction (down by
// default) and "Znajdź następny"; no case or whole-word options.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace rastrel {

class TFindFrm : public QDialog {
  Q_OBJECT

 public:
  explicit TFindFrm(QWidget* owner);

  // Called with the text and the direction; false (nothing found) leaves
  // the list as it was.
  std::function<bool(const QString& text, bool down)> OnFind;

  QLabel* LabelFindText = nullptr;
  QLineEdit* EditFindText = nullptr;
  QRadioButton* RadioButtonUp = nullptr;
  QRadioButton* RadioButtonDown = nullptr;
  QPushButton* ButtonFindNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  bool FindNext();
};

}  // namespace rastrel

#pragma once
// A text box holding one number with a fixed number of decimals. It always
// shows a decimal comma, whatever the desktop's locale says, and reads back
// a point or a comma alike; Enter and leaving the box put the text back into
// its fixed form (so "12.5" becomes "12,500" with three decimals).
#include <QLineEdit>

namespace rastrel {

class TValEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TValEdit(QWidget* parent = nullptr);

  // The number of the text, read leniently (ParseLenientNumber).
  double Value() const;
  // Shows the number with Precision decimals (general format when
  // Precision < 0), the first "." turned into ",".
  void SetValue(double value);

  int Precision() const { return precision_; }
  // Re-formats the current text with the new number of decimals.
  void SetPrecision(int precision);

  // The text SetValue would show for a number.
  static QString FormatValue(double value, int precision);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int precision_ = 0;
};

}  // namespace rastrel

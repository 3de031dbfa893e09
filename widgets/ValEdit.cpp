#include "widgets/ValEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "base/ShownNumbers.h"
#include "base/TextHelpers.h"

namespace rastrel {

TValEdit::TValEdit(QWidget* parent) : QLineEdit(parent) { SetValue(0); }

double TValEdit::Value() const { return ParseLenientNumber(text()); }

QString TValEdit::FormatValue(double value, int precision) {
  // The general format: up to 15 significant digits, as the desktop
  // program's float-to-text conversion writes them.
  return ShownNumber(precision < 0 ? QString::number(value, 'g', 15) : FormatFixed(value, precision));
}

void TValEdit::SetValue(double value) { setText(FormatValue(value, precision_)); }

void TValEdit::SetPrecision(int precision) {
  precision_ = precision;
  SetValue(Value());
}

void TValEdit::keyPressEvent(QKeyEvent* event) {
  // Re-formatted before the key's own handling, so a dialog's default
  // button pressed by this Enter sees the final text.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) SetValue(Value());
  QLineEdit::keyPressEvent(event);
}

void TValEdit::focusOutEvent(QFocusEvent* event) {
  // The base class reports editingFinished (the form's exit handler) first.
  QLineEdit::focusOutEvent(event);
  SetValue(Value());
}

}  // namespace rastrel

/*
 * Measures and paints a wrapped caption beside the style's own check box indicator. The size hints
 * and heightForWidth all go through TextRect, and painting uses the same indent and flags, so the
 * measured lines match the drawn ones.
 */
#include "widgets/WrapCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace rastrel {
namespace {
constexpr int kPreferredWidth = 420;  // a long caption asks for this much and wraps within it
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
}  // namespace

TWrapCheckBox::TWrapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int TWrapCheckBox::TextIndent() const {
  return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

QRect TWrapCheckBox::TextRect(int width) const {
  // At least 1 pixel, even when the widget is narrower than the indent.
  const int textWidth = qMax(1, width - TextIndent());
  // The huge height leaves width as the only limit.
  return fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), kTextFlags, text());
}

int TWrapCheckBox::heightForWidth(int width) const {
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  // The 2 extra pixels leave room for paintEvent starting the text at y = 1.
  return qMax(indicator, TextRect(width).height()) + 2;
}

QSize TWrapCheckBox::sizeHint() const {
  // Mnemonic marks take no width on screen. A natural width of 300 is kept, while 700 is cut to
  // 420 and the caption wraps.
  const int natural = TextIndent() + fontMetrics().horizontalAdvance(QString(text()).remove(u'&')) + 4;
  const int width = qMin(natural, kPreferredWidth);
  return {width, heightForWidth(width)};
}

QSize TWrapCheckBox::minimumSizeHint() const {
  const int width = qMin(sizeHint().width(), TextIndent() + 120);
  return {width, heightForWidth(width)};
}

void TWrapCheckBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The style draws the box alone; the caption is drawn wrapped beside it.
  option.text.clear();
  // Keeps the style's drawing inside the indent, clear of the caption.
  option.rect.setWidth(TextIndent());
  painter.drawControl(QStyle::CE_CheckBox, option);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(QRect(TextIndent(), 1, width() - TextIndent(), height() - 1), kTextFlags, text());
}

// Makes the whole widget clickable, including every wrapped line.
bool TWrapCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace rastrel

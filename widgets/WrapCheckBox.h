#pragma once
// A check box whose caption wraps onto further lines at the width it is
// given (a plain check box cuts a long caption). Its text stays the check
// box's own, so language files reach it as any check box.
#include <QCheckBox>

namespace rastrel {

class TWrapCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TWrapCheckBox(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  int TextIndent() const;
  QRect TextRect(int width) const;
};

}  // namespace rastrel

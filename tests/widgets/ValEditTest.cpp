/*
 * Tests an edit box for numbers that reads a decimal point or comma and shows a comma. Typed text
 * stays as it is until Enter, leaving the box or a new precision rewrites it with the set number
 * of decimals. Value follows the text, so rounding the text rounds the value too.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/ValEdit.h"

namespace rastrel {
namespace {

void PressEnter(QWidget* w) {
  // sendEvent delivers at once, so the text can be checked right after the call.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

void LeaveBox(QWidget* w) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &out);
}

TEST(ValEdit, EnterShowsTheFixedFormWithADecimalComma) {
  TValEdit e;
  e.SetPrecision(3);
  e.setText("12.5");
  PressEnter(&e);
  EXPECT_EQ(e.text(), "12,500");
  EXPECT_DOUBLE_EQ(e.Value(), 12.5);
}

TEST(ValEdit, LeavingRoundsToItsDecimals) {
  TValEdit e;
  e.SetPrecision(0);
  e.setText("7,6");
  EXPECT_DOUBLE_EQ(e.Value(), 7.6);  // until the box is left
  EXPECT_EQ(e.text(), "7,6");
  LeaveBox(&e);
  EXPECT_EQ(e.text(), "8");
  EXPECT_DOUBLE_EQ(e.Value(), 8);
}

TEST(ValEdit, LeavingRunsTheFormsExitHandlerBeforeReformatting) {
  TValEdit e;
  e.SetPrecision(2);
  QString seen;
  // Copies the text while the signal is handled, which shows that it comes before 1.5 turns into
  // 1,50.
  QObject::connect(&e, &QLineEdit::editingFinished, [&] { seen = e.text(); });
  e.setText("1.5");
  e.setFocus();
  LeaveBox(&e);
  EXPECT_EQ(seen, "1.5");
  EXPECT_EQ(e.text(), "1,50");
}

TEST(ValEdit, ValuesAndPrecisionsAsShown) {
  // Precision -1 sets no fixed number of decimals, so 71.68 stays 71,68. At precision 0 the value
  // 0.5 becomes 1, and a negative value that rounds to zero loses its minus sign.
  struct Case {
    double value;
    int precision;
    const char* text;
  } cases[] = {
      {1000, 3, "1000,000"}, {256, 0, "256"},       {-0.0004, 3, "0,000"}, {0.5, 0, "1"},
      {1234.5678, 2, "1234,57"}, {71.68, -1, "71,68"}, {1e-7, -1, "1e-07"}, {-2.5, 1, "-2,5"},
  };
  for (const Case& c : cases) {
    TValEdit e;
    e.SetPrecision(c.precision);
    e.SetValue(c.value);
    EXPECT_EQ(e.text(), c.text) << c.value << " / " << c.precision;
  }
}

TEST(ValEdit, SettingThePrecisionReformatsTheText) {
  TValEdit e;
  e.setText("3,14159");
  e.SetPrecision(2);
  EXPECT_EQ(e.text(), "3,14");
}

TEST(ValEdit, GarbageReadsAsZero) {
  TValEdit e;
  e.SetPrecision(3);
  e.setText("abc");
  PressEnter(&e);
  EXPECT_EQ(e.text(), "0,000");
}

TEST(ValEdit, EnterInADialogLeavesTheFinalTextForTheDefaultButton) {
  QDialog d;
  auto* e = new TValEdit(&d);
  e->SetPrecision(3);
  auto* ok = new QPushButton("OK", &d);
  ok->setDefault(true);
  auto* l = new QVBoxLayout(&d);
  l->addWidget(e);
  l->addWidget(ok);
  QString atOk;
  QObject::connect(ok, &QPushButton::clicked, [&] { atOk = e->text(); });
  // QDialog clicks its default button on Return only while that button is visible.
  d.show();
  e->setFocus();
  e->setText("2.25");
  // The box reformats first and then lets the key go on to the dialog, so the button's handler
  // reads the finished text. If the box kept the key, atOk would stay empty.
  PressEnter(e);
  EXPECT_EQ(e->text(), "2,250");
  EXPECT_EQ(atOk, "2,250");
}

}  // namespace
}  // namespace rastrel

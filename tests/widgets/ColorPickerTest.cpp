/*
 * Tests the colour button, its drop-down palette and the sixteen custom colours kept in the
 * registry. DropDown loads the custom colours and preselects the cell that matches TargetColor. A
 * click on a cell or Enter hands the colour to the button and writes the custom colours, while
 * Escape leaves both alone. The fixture removes the registry store before each test and answers
 * the colour dialog from dialogAnswer_. Colours are in Windows order, 0xBBGGRR, so 0x0000FF is
 * red.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "platform/Registry.h"
#include "widgets/ColorPicker.h"

namespace rastrel {
namespace {

// A button's RegKey and LoadCustomColors take only the last part, "Vorn".
const QString kKey = QStringLiteral("SoftWare\\Vorn");

class ColorButton : public ::testing::Test {
 protected:
  // Starts without stored keys, which the tests of a missing key rely on. The replaced dialog
  // notes the colour it was opened with and returns at once, so no test waits for a window.
  void SetUp() override {
    QFile::remove(RegistryStorePath(RegistryRoot::CurrentUser));
    previousDialog_ = SetColorDialog([this](TWinColor initial, QWidget*) -> std::optional<TWinColor> {
      dialogInitial_ << initial;
      return dialogAnswer_;
    });
  }
  // The installed function captures this, so it must not stay in place after the fixture is gone.
  void TearDown() override { SetColorDialog(previousDialog_); }

  ColorDialogFn previousDialog_;
  QList<TWinColor> dialogInitial_;
  // Empty means that the dialog was cancelled.
  std::optional<TWinColor> dialogAnswer_;
};

TEST_F(ColorButton, MissingKeyGivesWhiteCellsAndAChoiceWritesAllSixteen) {
  TColorBtn b;
  b.DropDown();
  TColorPalette* p = b.Palette();
  ASSERT_NE(p, nullptr);
  for (TWinColor c : p->CustomColors()) EXPECT_EQ(c, kWhite);
  // Opening the palette only reads; the key is still missing afterwards.
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, kKey));
  // Standard cell 18 is red. The click accepts it at once and writes all sixteen values, ColorA to
  // ColorP, though no custom colour was changed.
  p->ClickCell({TPaletteCell::Kind::Standard, 18});
  EXPECT_EQ(b.ActiveColor(), 0x0000FFu);
  EXPECT_EQ(b.TargetColor, 0x0000FFu);
  ASSERT_TRUE(RegistryKeyExists(RegistryRoot::CurrentUser, kKey));
  const QStringList names = RegistryValueNames(RegistryRoot::CurrentUser, kKey);
  EXPECT_EQ(names.size(), 16);
  for (char letter = 'A'; letter <= 'P'; ++letter) {
    const auto v = RegistryRead(RegistryRoot::CurrentUser, kKey, QStringLiteral("Color") + QChar(letter));
    ASSERT_TRUE(v) << letter;
    EXPECT_EQ(v->text, "FFFFFF");
  }
}

TEST_F(ColorButton, TargetPreselectsTheFirstStandardCellBeforeACustomOne) {
  // The same grey is in standard cell 1 and now in custom cell 0, so the test shows which of them
  // is searched first.
  RegistryWriteString(RegistryRoot::CurrentUser, kKey, "ColorA", "808080");
  TColorBtn b;
  b.TargetColor = 0x808080;
  b.DropDown();
  TColorPalette* p = b.Palette();
  EXPECT_EQ(p->Selection(), (TPaletteCell{TPaletteCell::Kind::Standard, 1}));
  EXPECT_TRUE(p->StandardCells[1]->isChecked());
  EXPECT_FALSE(p->CustomCells[0]->isChecked());
  EXPECT_EQ(p->CustomColors()[0], 0x808080u);
}

TEST_F(ColorButton, PreselectionTable) {
  TCustomColors custom;
  // White fills fifteen custom cells and is also standard cell 33, so the check of kWhite tests
  // the same precedence.
  custom.fill(kWhite);
  custom[3] = 0x123456;
  // No colour selects the first standard cell, not the Other cell.
  EXPECT_EQ(PressedPaletteCell(kNoColor, custom), (TPaletteCell{TPaletteCell::Kind::Standard, 0}));
  EXPECT_EQ(PressedPaletteCell(kWhite, custom), (TPaletteCell{TPaletteCell::Kind::Standard, 33}));
  EXPECT_EQ(PressedPaletteCell(0x123456, custom), (TPaletteCell{TPaletteCell::Kind::Custom, 3}));
  EXPECT_EQ(PressedPaletteCell(0x010203, custom).kind, TPaletteCell::Kind::Other);
}

TEST_F(ColorButton, AColourFoundNowhereGoesToTheOtherCell) {
  TColorBtn b;
  b.TargetColor = 0x010203;
  b.DropDown();
  TColorPalette* p = b.Palette();
  EXPECT_EQ(p->Selection().kind, TPaletteCell::Kind::Other);
  // The Other cell takes over the target's value, so a colour without a cell of its own is not
  // lost.
  EXPECT_EQ(p->OtherColor(), 0x010203u);
  EXPECT_TRUE(p->OtherColorCell->isChecked());
}

TEST_F(ColorButton, UnreadableStoredValuesAreWhite) {
  RegistryWriteString(RegistryRoot::CurrentUser, kKey, "ColorB", "zzz");
  // Nine hex digits do not fit into 32 bits; the value counts as unreadable and is not cut down.
  RegistryWriteString(RegistryRoot::CurrentUser, kKey, "ColorC", "1FFFFFFFF");
  // Lower-case digits are accepted. The letter gives the index, so ColorD is entry 3.
  RegistryWriteString(RegistryRoot::CurrentUser, kKey, "ColorD", "00ff00");
  const TCustomColors c = LoadCustomColors("Vorn");
  EXPECT_EQ(c[1], kWhite);
  EXPECT_EQ(c[2], kWhite);
  EXPECT_EQ(c[3], 0x00FF00u);
}

TEST_F(ColorButton, RightClickOnACustomCellStoresTheDialogsColourOnAcceptance) {
  TColorBtn b;
  b.DropDown();
  TColorPalette* p = b.Palette();
  dialogAnswer_ = 0xABCDEF;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  // The right click opens the dialog with the cell's present colour, white here, and puts the
  // answer into the palette's own copy of the colours.
  QApplication::sendEvent(p->CustomCells[5], &press);
  ASSERT_EQ(dialogInitial_.size(), 1);
  EXPECT_EQ(dialogInitial_[0], kWhite);
  EXPECT_EQ(p->CustomColors()[5], 0xABCDEFu);
  // Not written until the palette accepts.
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, kKey));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(p, &enter);
  // The right click had also selected the cell, so Return hands over its new colour.
  EXPECT_EQ(b.ActiveColor(), 0xABCDEFu);
  // Cell 5 is stored under 'A' + 5, that is ColorF.
  EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, kKey, "ColorF")->text, "ABCDEF");
  // Another button of the same key sees it.
  TColorBtn other;
  // The custom colours are loaded on DropDown, so this button gets what the first one wrote.
  other.DropDown();
  EXPECT_EQ(other.Palette()->CustomColors()[5], 0xABCDEFu);
}

TEST_F(ColorButton, EscapeAndCancelledDialogsChangeNothing) {
  TColorBtn b;
  b.SetActiveColor(0x00FF00);
  b.DropDown();
  TColorPalette* p = b.Palette();
  // A cancelled dialog keeps the selection. That selection comes from TargetColor, still black,
  // and not from the green active colour.
  dialogAnswer_.reset();
  p->OtherButtonClick();
  EXPECT_EQ(p->Selection(), (TPaletteCell{TPaletteCell::Kind::Standard, 8}));  // black, the target
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(p, &esc);
  EXPECT_EQ(b.ActiveColor(), 0x00FF00u);
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, kKey));
}

TEST_F(ColorButton, MoreColoursPutsTheDialogsColourOnTheOtherCell) {
  TColorBtn b;
  b.DropDown();
  TColorPalette* p = b.Palette();
  // The & marks the shortcut letter and is part of text().
  EXPECT_EQ(p->OtherButton->text(), "&Więcej kolorów...");
  dialogAnswer_ = 0x336699;
  p->OtherButton->click();
  EXPECT_EQ(p->Selection().kind, TPaletteCell::Kind::Other);
  // The keypad's Enter has a key code of its own, apart from Key_Return, and has to accept as
  // well.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QApplication::sendEvent(p, &enter);
  EXPECT_EQ(b.ActiveColor(), 0x336699u);
  EXPECT_FALSE(b.AutomaticChosen());
}

TEST_F(ColorButton, AutomaticButtonGivesTheAutomaticColour) {
  TColorBtn b;
  b.AutomaticColor = kWhite;
  b.SetActiveColor(0x0000FF);
  b.DropDown();
  TColorPalette* p = b.Palette();
  ASSERT_NE(p->AutomaticButton, nullptr);
  EXPECT_EQ(p->AutomaticButton->text(), "Automatyczny");
  // One click both selects and accepts; no Enter is needed.
  p->AutomaticButton->click();
  EXPECT_EQ(b.ActiveColor(), kWhite);
  EXPECT_TRUE(b.AutomaticChosen());

  TColorBtn noAuto;
  // Set before DropDown: the palette is then built without the button and its pointer stays null.
  noAuto.IsAutomatic = false;
  noAuto.DropDown();
  EXPECT_EQ(noAuto.Palette()->AutomaticButton, nullptr);
}

TEST_F(ColorButton, ClicksAndEventsAndDefaults) {
  TColorBtn b;
  EXPECT_EQ(b.height(), 22);
  EXPECT_EQ(b.ActiveColor(), 0u);
  EXPECT_EQ(b.RegKey, "Vorn");
  EXPECT_EQ(b.DDArrowWidth, 12);
  int clicks = 0, before = 0;
  b.OnClick = [&](TColorBtn&) { ++clicks; };
  b.BeforeDropDown = [&](TColorBtn&) { ++before; };
  // The colour part calls OnClick and opens no palette; the arrow part calls BeforeDropDown and
  // opens it.
  b.ColorButton->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.Palette(), nullptr);
  b.ArrowButton->click();
  EXPECT_EQ(before, 1);
  ASSERT_NE(b.Palette(), nullptr);
  EXPECT_EQ(b.Palette()->StandardCells.size(), 40);
  EXPECT_EQ(b.Palette()->CustomCells.size(), 16);
}

TEST(ColorValues, WindowsOrderIsBlueGreenRed) {
  EXPECT_EQ(WinColorToQColor(0x0000FF), QColor(255, 0, 0));
  // Red lies in the low byte: 0x33 << 16 | 0x22 << 8 | 0x11.
  EXPECT_EQ(QColorToWinColor(QColor(0x11, 0x22, 0x33)), 0x332211u);
}

}  // namespace
}  // namespace rastrel

#pragma once
// The colour button: a colour part and a drop-down arrow. The arrow opens a
// palette of 40 standard colours, 16 custom colours shared by every button
// of the same registry key, an automatic-colour button, an "other colour"
// button and a button for the desktop's colour dialog.
//
// Colours are Windows colour values 0x00BBGGRR, as the program's files and
// the custom-colour store hold them. The custom colours live in the current
// user's registry store under "SoftWare\" + RegKey, values "ColorA" ...
// "ColorP", each six hexadecimal digits.
#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QToolButton;
class QPushButton;

namespace rastrel {

using TWinColor = quint32;
inline constexpr TWinColor kNoColor = 0x1FFFFFFF;  // the first standard cell
inline constexpr TWinColor kWhite = 0xFFFFFF;

QColor WinColorToQColor(TWinColor color);
TWinColor QColorToWinColor(const QColor& color);

inline constexpr int kStandardColorCount = 40;
inline constexpr int kCustomColorCount = 16;
using TCustomColors = std::array<TWinColor, kCustomColorCount>;

const std::array<TWinColor, kStandardColorCount>& StandardPaletteColors();

// A missing key or an unreadable value gives white.
TCustomColors LoadCustomColors(const QString& regKey);
// Writes all 16 values; false when the store cannot be written.
bool SaveCustomColors(const QString& regKey, const TCustomColors& colors);
QString CustomColorsKeyPath(const QString& regKey);  // "SoftWare\" + regKey

// Which cell of the palette shows a colour as chosen: the first standard
// cell of that colour, else the first custom one, else the other-colour
// button (which then takes the colour).
struct TPaletteCell {
  enum class Kind { Standard, Custom, Other, Automatic };
  Kind kind = Kind::Other;
  int index = 0;
  bool operator==(const TPaletteCell&) const = default;
};
TPaletteCell PressedPaletteCell(TWinColor target, const TCustomColors& custom);

// The desktop's colour dialog; tests replace it. nullopt when cancelled.
using ColorDialogFn = std::function<std::optional<TWinColor>(TWinColor initial, QWidget* owner)>;
ColorDialogFn SetColorDialog(ColorDialogFn dialog);
std::optional<TWinColor> RunColorDialog(TWinColor initial, QWidget* owner);

enum class TGlyphType { gtForeground, gtBackground, gtLines, gtCustom };

class TColorBtn;

// The drop-down palette: borderless, stays on top, just below its button.
class TColorPalette : public QFrame {
  Q_OBJECT

 public:
  TColorPalette(TColorBtn* owner, const TCustomColors& custom);

  QList<QToolButton*> StandardCells;
  QList<QToolButton*> CustomCells;
  QPushButton* AutomaticButton = nullptr;  // shown when the owner IsAutomatic
  QToolButton* OtherColorCell = nullptr;
  QPushButton* OtherButton = nullptr;

  const TCustomColors& CustomColors() const { return custom_; }
  TPaletteCell Selection() const { return selection_; }
  TWinColor OtherColor() const { return other_; }

  // A click on a cell: selects it and accepts.
  void ClickCell(const TPaletteCell& cell);
  // A right click on custom cell `index`: the colour dialog fills it.
  void EditCustomCell(int index);
  // "Więcej kolorów...": the colour dialog's colour goes to the other-colour cell.
  void OtherButtonClick();
  void Accept();
  void Cancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Select(const TPaletteCell& cell);
  void Paint(QToolButton* cell, TWinColor color);
  TWinColor ColorOf(const TPaletteCell& cell) const;

  TColorBtn* owner_;
  TCustomColors custom_;
  TPaletteCell selection_;
  TWinColor other_ = kWhite;
  bool dialogOpen_ = false;
  bool closed_ = false;
};

class TColorBtn : public QWidget {
  Q_OBJECT

 public:
  explicit TColorBtn(QWidget* parent = nullptr);

  TWinColor ActiveColor() const { return activeColor_; }
  void SetActiveColor(TWinColor color);
  TWinColor TargetColor = 0;
  bool Flat = false;
  bool DropDownFlat = true;
  TWinColor AutomaticColor = 0;
  bool IsAutomatic = true;
  TGlyphType GlyphType = TGlyphType::gtForeground;
  QPixmap Glyph;
  QString AutoBtnCaption = QStringLiteral("Automatyczny");
  QString OtherBtnCaption = QStringLiteral("&Więcej kolorów...");
  QString RegKey = QStringLiteral("Vorn");
  int DDArrowWidth = 12;
  // True when the last accepted choice was the automatic-colour button.
  bool AutomaticChosen() const { return automaticChosen_; }

  std::function<void(TColorBtn&)> OnClick;
  std::function<void(TColorBtn&)> BeforeDropDown;

  QToolButton* ColorButton = nullptr;
  QToolButton* ArrowButton = nullptr;

  // The open palette, or null.
  TColorPalette* Palette() const { return palette_; }
  // The arrow: BeforeDropDown, then the palette with the stored custom colours.
  void DropDown();
  // The palette's acceptance.
  void ColorAccepted(TWinColor color, bool automatic, const TCustomColors& custom);

 signals:
  void ColorChanged();

 protected:
  // The glyph follows the properties set since the last colour change
  // (a dialog sets GlyphType after the colour).
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateGlyph();

  TWinColor activeColor_ = 0;
  bool automaticChosen_ = false;
  // Nulled by Qt when the palette goes, also while this button is being
  // destroyed (a slot of ours would then run on a half-destroyed object).
  QPointer<TColorPalette> palette_;
};

}  // namespace rastrel

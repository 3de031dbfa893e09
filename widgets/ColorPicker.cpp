/*
 * Converts between Windows colour values and QColor, keeps the sixteen custom colours in the
 * registry, and runs the colour button with its drop-down palette. A press on the arrow loads the
 * custom colours and hands a copy to a new palette, which marks the cell matching the button's
 * TargetColor. The palette works on that copy alone. Accepting passes the chosen colour and the
 * copy back to the button, which stores both and emits ColorChanged, while cancelling drops them.
 * One replaceable dialog function serves every palette.
 */
#include "widgets/ColorPicker.h"

#include <QApplication>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/Registry.h"

namespace rastrel {

// Red sits in the lowest byte. The top byte is ignored, so kNoColor (0x1FFFFFFF) would come out as
// plain white; code that must tell the two apart has to compare the value before converting.
QColor WinColorToQColor(TWinColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Alpha is dropped. Red 255, green 128, blue 0 gives 0xFF | 0x8000 | 0 = 0x0080FF.
TWinColor QColorToWinColor(const QColor& c) {
  return TWinColor(c.red()) | (TWinColor(c.green()) << 8) | (TWinColor(c.blue()) << 16);
}

// The position in this table is the cell index used throughout the palette, laid out in rows of
// eight. Reordering entries moves the cells and changes which of two equal colours is found first.
const std::array<TWinColor, kStandardColorCount>& StandardPaletteColors() {
  static const std::array<TWinColor, kStandardColorCount> colors{
      kNoColor, 0x808080, 0x000040, 0x004040, 0x004000, 0x404000, 0x400000, 0x400040,
      0x000000, 0x909090, 0x000080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080,
      0x202020, 0xB0B0B0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
      0x404040, 0xD0D0D0, 0x8080FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80FF,
      0x606060, 0xFFFFFF, 0xC0C0FF, 0xC0FFFF, 0xC0FFC0, 0xFFFFC0, 0xFFC0C0, 0xFFC0FF};
  return colors;
}

QString CustomColorsKeyPath(const QString& regKey) { return QStringLiteral("SoftWare\\") + regKey; }

// Valid for 0 to 15, which gives "ColorA" to "ColorP".
static QString CustomValueName(int i) { return QStringLiteral("Color") + QChar(u'A' + i); }

TCustomColors LoadCustomColors(const QString& regKey) {
  TCustomColors colors;
  for (int i = 0; i < kCustomColorCount; ++i) {
    // White is set first, so each way of failing below leaves a usable colour in the slot.
    colors[i] = kWhite;
    const auto v = RegistryRead(RegistryRoot::CurrentUser, CustomColorsKeyPath(regKey), CustomValueName(i));
    if (!v) continue;
    bool ok = false;
    const uint n = v->text.trimmed().toUInt(&ok, 16);
    // Text that is not hexadecimal, or a number above 24 bits such as "1000000", keeps the white.
    if (ok && n <= 0xFFFFFF) colors[i] = n;
  }
  return colors;
}

bool SaveCustomColors(const QString& regKey, const TCustomColors& colors) {
  bool ok = true;
  // The write stands before "&& ok" on purpose: with the operands swapped, the first failure would
  // short-circuit and the remaining colours would not be written. The mask keeps each value at six
  // digits, so 0xFF is stored as "0000FF" and kNoColor as "FFFFFF".
  for (int i = 0; i < kCustomColorCount; ++i)
    ok = RegistryWriteString(RegistryRoot::CurrentUser, CustomColorsKeyPath(regKey), CustomValueName(i),
                             QStringLiteral("%1").arg(colors[i] & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper()) &&
         ok;
  return ok;
}

// Standard cells win over custom ones. White is standard cell 33, so a white target never presses
// an unset custom cell. Automatic is never returned, even if the target equals the automatic
// colour.
TPaletteCell PressedPaletteCell(TWinColor target, const TCustomColors& custom) {
  const auto& standard = StandardPaletteColors();
  for (int i = 0; i < kStandardColorCount; ++i)
    if (standard[i] == target) return {TPaletteCell::Kind::Standard, i};
  for (int i = 0; i < kCustomColorCount; ++i)
    if (custom[i] == target) return {TPaletteCell::Kind::Custom, i};
  return {TPaletteCell::Kind::Other, 0};
}

// An empty function means that the desktop's dialog is used. Being a local static, the slot is
// constructed on first use, whatever the initialisation order of other files.
static ColorDialogFn& ColorDialogSlot() {
  static ColorDialogFn fn;
  return fn;
}

// Hands back the previous function so that a caller can put it back later; passing an empty one
// returns to the desktop's dialog.
ColorDialogFn SetColorDialog(ColorDialogFn dialog) { return std::exchange(ColorDialogSlot(), std::move(dialog)); }

std::optional<TWinColor> RunColorDialog(TWinColor initial, QWidget* owner) {
  if (ColorDialogSlot()) return ColorDialogSlot()(initial, owner);
  const QColor c = QColorDialog::getColor(WinColorToQColor(initial), owner);
  // QColorDialog reports a cancelled dialog as an invalid colour.
  if (!c.isValid()) return std::nullopt;
  return QColorToWinColor(c);
}

// --- palette -------------------------------------------------------------

namespace {
constexpr int kCell = 18;

QIcon SwatchIcon(TWinColor color, int w, int h) {
  QPixmap p(w, h);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setPen(Qt::gray);
  // "No colour" is drawn as an empty box with a diagonal, since converting it would show white.
  if (color == kNoColor) {
    g.setBrush(Qt::NoBrush);
    g.drawRect(0, 0, w - 1, h - 1);
    g.drawLine(0, h - 1, w - 1, 0);
  } else {
    g.setBrush(WinColorToQColor(color));
    g.drawRect(0, 0, w - 1, h - 1);
  }
  return QIcon(p);
}
}  // namespace

TColorPalette::TColorPalette(TColorBtn* owner, const TCustomColors& custom)
    : QFrame(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner), custom_(custom) {
  setObjectName(QStringLiteral("ColorPalette"));
  // Closing also deletes the palette, so the button holds it through a QPointer that becomes null
  // by itself.
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);

  const auto makeCell = [this](TWinColor color) {
    auto* b = new QToolButton(this);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFixedSize(kCell + 4, kCell + 4);
    b->setIconSize(QSize(kCell - 4, kCell - 4));
    // Right clicks do not raise clicked(), so they are caught in eventFilter.
    b->installEventFilter(this);
    Paint(b, color);
    return b;
  };

  // Decided once, at construction. Without it AutomaticButton stays null, which Select allows for.
  if (owner_->IsAutomatic) {
    AutomaticButton = new QPushButton(owner_->AutoBtnCaption, this);
    AutomaticButton->setObjectName(QStringLiteral("AutomaticButton"));
    AutomaticButton->setIcon(SwatchIcon(owner_->AutomaticColor, 12, 12));
    AutomaticButton->setCheckable(true);
    connect(AutomaticButton, &QPushButton::clicked, this,
            [this] { ClickCell({TPaletteCell::Kind::Automatic, 0}); });
    layout->addWidget(AutomaticButton);
  }
  auto* standard = new QGridLayout;
  standard->setSpacing(0);
  for (int i = 0; i < kStandardColorCount; ++i) {
    QToolButton* b = makeCell(StandardPaletteColors()[i]);
    b->setObjectName(QStringLiteral("StandardCell%1").arg(i));
    connect(b, &QToolButton::clicked, this, [this, i] { ClickCell({TPaletteCell::Kind::Standard, i}); });
    StandardCells << b;
    standard->addWidget(b, i / 8, i % 8);
  }
  layout->addLayout(standard);
  auto* customGrid = new QGridLayout;
  customGrid->setSpacing(0);
  for (int i = 0; i < kCustomColorCount; ++i) {
    QToolButton* b = makeCell(custom_[i]);
    b->setObjectName(QStringLiteral("CustomCell%1").arg(i));
    b->setToolTip(QStringLiteral("Color") + QChar(u'A' + i));
    connect(b, &QToolButton::clicked, this, [this, i] { ClickCell({TPaletteCell::Kind::Custom, i}); });
    CustomCells << b;
    customGrid->addWidget(b, i / 8, i % 8);
  }
  layout->addLayout(customGrid);
  auto* bottom = new QHBoxLayout;
  OtherColorCell = makeCell(other_);
  OtherColorCell->setObjectName(QStringLiteral("OtherColorCell"));
  connect(OtherColorCell, &QToolButton::clicked, this, [this] { ClickCell({TPaletteCell::Kind::Other, 0}); });
  OtherButton = new QPushButton(owner_->OtherBtnCaption, this);
  OtherButton->setObjectName(QStringLiteral("OtherButton"));
  connect(OtherButton, &QPushButton::clicked, this, &TColorPalette::OtherButtonClick);
  bottom->addWidget(OtherColorCell);
  bottom->addWidget(OtherButton, 1);
  layout->addLayout(bottom);

  // The target's cell is shown pressed; a colour found nowhere goes to the
  // other-colour cell.
  TPaletteCell pressed = PressedPaletteCell(owner_->TargetColor, custom_);
  // Only an unmatched target replaces the initial white of the other-colour cell.
  if (pressed.kind == TPaletteCell::Kind::Other) {
    other_ = owner_->TargetColor;
    Paint(OtherColorCell, other_);
  }
  Select(pressed);
}

void TColorPalette::Paint(QToolButton* cell, TWinColor color) { cell->setIcon(SwatchIcon(color, kCell - 4, kCell - 4)); }

TWinColor TColorPalette::ColorOf(const TPaletteCell& cell) const {
  switch (cell.kind) {
    case TPaletteCell::Kind::Standard: return StandardPaletteColors()[cell.index];
    case TPaletteCell::Kind::Custom: return custom_[cell.index];
    case TPaletteCell::Kind::Automatic: return owner_->AutomaticColor;
    case TPaletteCell::Kind::Other: break;
  }
  return other_;
}

// Sets every cell explicitly because a checkable button toggles itself when clicked: a click on
// the pressed cell would otherwise release it. setChecked does not emit clicked(), so this cannot
// re-enter ClickCell.
void TColorPalette::Select(const TPaletteCell& cell) {
  selection_ = cell;
  for (int i = 0; i < StandardCells.size(); ++i)
    StandardCells[i]->setChecked(cell.kind == TPaletteCell::Kind::Standard && cell.index == i);
  for (int i = 0; i < CustomCells.size(); ++i)
    CustomCells[i]->setChecked(cell.kind == TPaletteCell::Kind::Custom && cell.index == i);
  OtherColorCell->setChecked(cell.kind == TPaletteCell::Kind::Other);
  if (AutomaticButton) AutomaticButton->setChecked(cell.kind == TPaletteCell::Kind::Automatic);
}

void TColorPalette::ClickCell(const TPaletteCell& cell) {
  Select(cell);
  Accept();
}

// The new colour is selected but not accepted: the palette stays open, and the change reaches the
// registry only through Accept.
void TColorPalette::EditCustomCell(int index) {
  if (index < 0 || index >= kCustomColorCount) return;
  // The dialog takes the activation away from the palette; the flag stops event() from treating
  // that as a cancel.
  dialogOpen_ = true;
  const auto chosen = RunColorDialog(custom_[index], this);
  dialogOpen_ = false;
  if (!chosen) return;
  custom_[index] = *chosen;
  Paint(CustomCells[index], *chosen);
  Select({TPaletteCell::Kind::Custom, index});
}

void TColorPalette::OtherButtonClick() {
  dialogOpen_ = true;
  const auto chosen = RunColorDialog(other_, this);
  dialogOpen_ = false;
  if (!chosen) return;
  other_ = *chosen;
  Paint(OtherColorCell, other_);
  Select({TPaletteCell::Kind::Other, 0});
}

void TColorPalette::Accept() {
  if (closed_) return;
  // Set before the owner is told, because a ColorChanged handler or close() itself may deactivate
  // the window, and the Cancel that follows must then do nothing.
  closed_ = true;
  owner_->ColorAccepted(ColorOf(selection_), selection_.kind == TPaletteCell::Kind::Automatic, custom_);
  close();
}

void TColorPalette::Cancel() {
  if (closed_) return;
  closed_ = true;
  close();
}

void TColorPalette::keyPressEvent(QKeyEvent* event) {
  // Enter accepts the current selection, including a colour just picked in the dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Accept();
  } else if (event->key() == Qt::Key_Escape) {
    Cancel();
  } else {
    QFrame::keyPressEvent(event);
  }
}

bool TColorPalette::event(QEvent* event) {
  // Losing the focus closes without change, except to our own colour dialog.
  if (event->type() == QEvent::WindowDeactivate && !dialogOpen_) Cancel();
  // The object still exists after Cancel, since Qt defers the delete-on-close to the event loop.
  return QFrame::event(event);
}

bool TColorPalette::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // The cast pointer is only compared, never dereferenced. Standard cells and the other-colour
    // cell give -1 and go on to normal handling.
    const int index = CustomCells.indexOf(static_cast<QToolButton*>(watched));
    if (index >= 0) {
      EditCustomCell(index);
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

// --- button --------------------------------------------------------------

TColorBtn::TColorBtn(QWidget* parent) : QWidget(parent) {
  ColorButton = new QToolButton(this);
  ColorButton->setObjectName(QStringLiteral("ColorButton"));
  ArrowButton = new QToolButton(this);
  ArrowButton->setObjectName(QStringLiteral("ArrowButton"));
  ArrowButton->setArrowType(Qt::DownArrow);
  ArrowButton->setAutoRaise(DropDownFlat);
  ColorButton->setAutoRaise(Flat);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ColorButton, 1);
  layout->addWidget(ArrowButton);
  setFixedHeight(22);
  ColorButton->setFixedHeight(22);
  ArrowButton->setFixedSize(DDArrowWidth, 22);
  connect(ColorButton, &QToolButton::clicked, this, [this] {
    if (OnClick) OnClick(*this);
  });
  connect(ArrowButton, &QToolButton::clicked, this, &TColorBtn::DropDown);
  UpdateGlyph();
}

// Changes the shown colour only: TargetColor and the automatic flag stay, and no signal is
// emitted.
void TColorBtn::SetActiveColor(TWinColor color) {
  activeColor_ = color;
  UpdateGlyph();
}

void TColorBtn::showEvent(QShowEvent* event) {
  UpdateGlyph();
  QWidget::showEvent(event);
}

// Flat, DropDownFlat, DDArrowWidth, GlyphType and Glyph are plain fields, so a change to them
// shows when this next runs, on a colour change or a show event.
void TColorBtn::UpdateGlyph() {
  ColorButton->setAutoRaise(Flat);
  ArrowButton->setAutoRaise(DropDownFlat);
  ArrowButton->setFixedWidth(DDArrowWidth);
  QPixmap p(24, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  const QColor c = WinColorToQColor(activeColor_);
  switch (GlyphType) {
    case TGlyphType::gtForeground:
      g.setPen(palette().color(QPalette::ButtonText));
      g.drawText(QRect(0, 0, 24, 12), Qt::AlignCenter, QStringLiteral("A"));
      g.fillRect(2, 12, 20, 4, c);
      break;
    case TGlyphType::gtBackground:
      g.fillRect(1, 1, 22, 14, c);
      g.setPen(Qt::gray);
      g.drawRect(1, 1, 21, 13);
      break;
    case TGlyphType::gtLines:
      g.setPen(QPen(c, 2));
      // Three lines, at y = 3, 8 and 13.
      for (int y = 3; y < 16; y += 5) g.drawLine(2, y, 21, y);
      break;
    case TGlyphType::gtCustom:
      if (!Glyph.isNull()) g.drawPixmap(0, 0, Glyph.scaled(24, 12));
      g.fillRect(2, 12, 20, 4, c);
      break;
  }
  // Painting must end before the pixmap is handed over as an icon.
  g.end();
  ColorButton->setIcon(QIcon(p));
  ColorButton->setIconSize(p.size());
}

void TColorBtn::DropDown() {
  // Runs before the palette is built, so the handler can still set TargetColor, the captions or
  // RegKey, which are read below.
  if (BeforeDropDown) BeforeDropDown(*this);
  if (palette_) palette_->Cancel();
  palette_ = new TColorPalette(this, LoadCustomColors(RegKey));
  // Gives the palette its final size before it is shown; the placement below depends on it.
  palette_->adjustSize();
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (const QScreen* s = screen()) {
    const QRect area = s->availableGeometry();
    if (at.x() + palette_->width() > area.right()) at.setX(area.right() - palette_->width());
    // With no room below, it opens above the button: button top 1000, height 22, palette height
    // 200 and area bottom 1079 give 1222 > 1079, so y becomes 800.
    if (at.y() + palette_->height() > area.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - palette_->height());
  }
  palette_->move(at);
  palette_->show();
  // The palette must be the active window to receive Enter and Escape, and to be told when it
  // loses activation.
  palette_->activateWindow();
  palette_->setFocus();
}

// All state is updated before the signal, so handlers read the new values. The signal is emitted
// even when the same colour is chosen again.
void TColorBtn::ColorAccepted(TWinColor color, bool automatic, const TCustomColors& custom) {
  SetActiveColor(color);
  TargetColor = color;
  automaticChosen_ = automatic;
  SaveCustomColors(RegKey, custom);
  emit ColorChanged();
}

}  // namespace rastrel

/*
 * Builds the dialog that adds a WMS service and keeps its widgets in step with a model that takes
 * the decisions. A handler passes the user's choice to the model and then shows the model's
 * answer, through ShowState for a new address or ShowLayerDetails for whatever depends on the
 * layer. Both raise the filling_ flag while they work, so that signals caused by refilling are not
 * taken for user input. The address has to be confirmed before the layer controls come alive, and
 * the caller reads the result after the dialog has closed.
 */
#include "services/AddServiceDlg1.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "gui/Lang.h"
#include "widgets/ColorPicker.h"
#include "widgets/RUrllabel.h"

namespace rastrel {
namespace {

// Shows a message with the server's raw reply under it and blocks until the window is closed. The
// widgets are children of the local dialog and are deleted with it.
void DefaultReplyWindow(QWidget* owner, const QString& message, const QString& reply) {
  QDialog d(owner);
  d.setObjectName(QStringLiteral("WmsReplyFrm"));
  d.setWindowTitle(QStringLiteral("Info"));
  d.resize(560, 380);
  auto* label = new QLabel(message, &d);
  auto* memo = new QPlainTextEdit(&d);
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The reply is copied first because replace changes the string in place.
  memo->setPlainText(QString(reply).replace(QLatin1String("\r\n"), QLatin1String("\n")));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  auto* layout = new QVBoxLayout(&d);
  layout->addWidget(label);
  layout->addWidget(memo, 1);
  layout->addWidget(buttons);
  d.exec();
}

// Puts a label and its field on one row, with the spare width going to the field. Adding them to
// the layout makes the new widget their parent, whatever parent they were created with.
QWidget* Labelled(QWidget* parent, QLabel* label, QWidget* field) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(label);
  l->addWidget(field, 1);
  return w;
}

}  // namespace

// Returns the window function by reference, so assigning to it replaces the reply window for every
// dialog of the process until it is assigned again. It must hold a callable: calling an empty
// std::function throws.
std::function<void(QWidget*, const QString&, const QString&)>& TAddServiceDlgFrm1::ReplyWindow() {
  static std::function<void(QWidget*, const QString&, const QString&)> fn = DefaultReplyWindow;
  return fn;
}

// The widgets are created first, then laid out, then partly disabled, and connected last. Because
// of that order the starting values set here, such as the ticked version box and the white
// background, run none of the handlers.
TAddServiceDlgFrm1::TAddServiceDlgFrm1(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("AddServiceDlgFrm1"));
  setWindowTitle(QStringLiteral("Dodawanie nowego serwisu map"));
  setSizeGripEnabled(true);
  resize(640, 560);

  const auto label = [this](const char* name, const QString& caption) {
    auto* l = new QLabel(caption, this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  const auto memo = [this](const char* name, const QString& hint) {
    auto* m = new QPlainTextEdit(this);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setToolTip(hint);
    return m;
  };
  const auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    return c;
  };

  // Top: the address row, title, version, abstract.
  LabelURL = label("LabelURL", QStringLiteral("URL serwisu map:"));
  EditURL = new QLineEdit(this);
  EditURL->setObjectName(QStringLiteral("EditURL"));
  LabelURL->setBuddy(EditURL);
  BitBtnAcceptURL = new QPushButton(QStringLiteral("Zatwierdź adres"), this);
  BitBtnAcceptURL->setObjectName(QStringLiteral("BitBtnAcceptURL"));
  // Enter in the address field presses this button, so a typed address is confirmed instead of the
  // dialog being closed.
  BitBtnAcceptURL->setDefault(true);
  BitBtnAcceptURL->setAutoDefault(true);
  LabelTitle = label("LabelTitle", QStringLiteral("Tytuł:"));
  EditTitle = new QLineEdit(this);
  EditTitle->setObjectName(QStringLiteral("EditTitle"));
  EditTitle->setReadOnly(true);
  CheckBoxWmsVer111 = new QCheckBox(QStringLiteral("Wersja 1.1.1"), this);
  CheckBoxWmsVer111->setObjectName(QStringLiteral("CheckBoxWmsVer111"));
  CheckBoxWmsVer111->setChecked(true);
  CheckBoxTypedAddress = new QCheckBox(QStringLiteral("Użyj wpisanego adresu, nie ogłaszanego przez serwer"), this);
  CheckBoxTypedAddress->setObjectName(QStringLiteral("CheckBoxTypedAddress"));
  MemoAbstract = memo("MemoAbstract", QStringLiteral("Opis serwisu"));

  // Middle: layers on the left, their descriptions and style on the right.
  LabelLayers = label("LabelLayers", QStringLiteral("Warstwy:"));
  CheckListBoxLayers = new QListWidget(this);
  CheckListBoxLayers->setObjectName(QStringLiteral("CheckListBoxLayers"));
  // The selected row only decides whose description and styles are shown; which layers are wanted
  // is told by the ticks, and many can be ticked at once.
  CheckListBoxLayers->setSelectionMode(QAbstractItemView::SingleSelection);
  // With this policy the list emits customContextMenuRequested, which opens the menu below; under
  // the default policy the signal would not come.
  CheckListBoxLayers->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenuLayers = new QMenu(this);
  PopupMenuLayers->setObjectName(QStringLiteral("PopupMenuLayers"));
  MenuItemLayersAllOn = PopupMenuLayers->addAction(QStringLiteral("Włącz wszystkie"));
  MenuItemLayersAllOn->setObjectName(QStringLiteral("MenuItemLayersAllOn"));
  MenuItemLayersAllOff = PopupMenuLayers->addAction(QStringLiteral("Wyłącz wszystkie"));
  MenuItemLayersAllOff->setObjectName(QStringLiteral("MenuItemLayersAllOff"));
  MemoLayerAbstract = memo("MemoLayerAbstract", QStringLiteral("Opis wybranej warstwy"));
  LabelStyle = label("LabelStyle", QStringLiteral("Styl warstwy:"));
  ComboBoxLayerStyle = combo("ComboBoxLayerStyle");
  MemoStyleAbstract = memo("MemoStyleAbstract", QStringLiteral("Opis wybranego stylu"));

  // Bottom: system, format, transparency, background, buttons.
  LabelCRS = label("LabelCRS", QStringLiteral("CRS:"));
  ComboBoxCRS = combo("ComboBoxCRS");
  RUrllabelCRS = new TRUrllabel(QStringLiteral("Info"), this);
  RUrllabelCRS->setObjectName(QStringLiteral("RUrllabelCRS"));
  LabelFormat = label("LabelFormat", QStringLiteral("Format:"));
  ComboBoxFormat = combo("ComboBoxFormat");
  CheckBoxTransparent = new QCheckBox(QStringLiteral("Przezroczystość"), this);
  CheckBoxTransparent->setObjectName(QStringLiteral("CheckBoxTransparent"));
  LabelBackgroundColor = label("LabelBackgroundColor", QStringLiteral("Kolor tła:"));
  ColorBtnBackground = new TColorBtn(this);
  ColorBtnBackground->setObjectName(QStringLiteral("ColorBtnBackground"));
  ColorBtnBackground->AutomaticColor = kWhite;
  ColorBtnBackground->TargetColor = kWhite;
  ColorBtnBackground->SetActiveColor(kWhite);
  ColorBtnBackground->GlyphType = TGlyphType::gtBackground;
  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

  auto* top = new QWidget(this);
  auto* topLayout = new QGridLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(LabelURL, 0, 0);
  topLayout->addWidget(EditURL, 0, 1);
  topLayout->addWidget(BitBtnAcceptURL, 0, 2);
  topLayout->addWidget(LabelTitle, 1, 0);
  topLayout->addWidget(EditTitle, 1, 1);
  topLayout->addWidget(CheckBoxWmsVer111, 1, 2);
  topLayout->addWidget(MemoAbstract, 2, 0, 1, 3);
  topLayout->setRowStretch(2, 1);
  topLayout->addWidget(CheckBoxTypedAddress, 3, 0, 1, 3);

  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(LabelLayers);
  leftLayout->addWidget(CheckListBoxLayers, 1);
  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(MemoLayerAbstract, 1);
  rightLayout->addWidget(Labelled(right, LabelStyle, ComboBoxLayerStyle));
  rightLayout->addWidget(MemoStyleAbstract, 1);
  auto* middle = new QSplitter(Qt::Horizontal, this);
  middle->addWidget(left);
  middle->addWidget(right);
  middle->setStretchFactor(0, 3);
  middle->setStretchFactor(1, 2);

  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QGridLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->addWidget(LabelCRS, 0, 0);
  bottomLayout->addWidget(ComboBoxCRS, 0, 1);
  bottomLayout->addWidget(RUrllabelCRS, 0, 2);
  bottomLayout->addWidget(LabelFormat, 1, 0);
  bottomLayout->addWidget(ComboBoxFormat, 1, 1);
  bottomLayout->addWidget(CheckBoxTransparent, 1, 2);
  bottomLayout->addWidget(LabelBackgroundColor, 2, 0);
  bottomLayout->addWidget(ColorBtnBackground, 2, 1, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  bottomLayout->addLayout(buttons, 3, 0, 1, 3);
  bottomLayout->setColumnStretch(1, 1);

  auto* areas = new QSplitter(Qt::Vertical, this);
  areas->addWidget(top);
  areas->addWidget(middle);
  areas->addWidget(bottom);
  // Only the middle area has a stretch factor, so it takes the extra height when the dialog is
  // enlarged.
  areas->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(areas);

  // At start only the address row, the version box and Cancel work.
  for (QWidget* w : std::initializer_list<QWidget*>{
           LabelTitle, EditTitle, MemoAbstract, LabelLayers, CheckListBoxLayers, MemoLayerAbstract, LabelStyle,
           ComboBoxLayerStyle, MemoStyleAbstract, LabelCRS, ComboBoxCRS, RUrllabelCRS, LabelFormat, ComboBoxFormat,
           CheckBoxTransparent, LabelBackgroundColor, ColorBtnBackground, BitBtnOK})
    w->setEnabled(false);

  connect(BitBtnAcceptURL, &QPushButton::clicked, this, &TAddServiceDlgFrm1::BitBtnAcceptURLClick);
  connect(BitBtnOK, &QPushButton::clicked, this, &TAddServiceDlgFrm1::BitBtnOKClick);
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(CheckListBoxLayers, &QListWidget::itemClicked, this, &TAddServiceDlgFrm1::CheckListBoxLayersClick);
  connect(CheckListBoxLayers, &QListWidget::itemChanged, this, &TAddServiceDlgFrm1::CheckListBoxLayersClickCheck);
  // The current row also changes from the keyboard, which itemClicked does not report. A mouse
  // click on another row therefore reaches the handler twice with the same item, so handling a
  // click must stay repeatable. The item is null when the list loses its current row, and the
  // handler ignores that.
  connect(CheckListBoxLayers, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) { CheckListBoxLayersClick(item); });
  // A scroll area gives this position in the coordinates of its viewport, so it is the viewport,
  // not the list, that maps it to the screen.
  connect(CheckListBoxLayers, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuLayers->popup(CheckListBoxLayers->viewport()->mapToGlobal(at)); });
  connect(MenuItemLayersAllOn, &QAction::triggered, this, &TAddServiceDlgFrm1::MenuItemLayersAllOnClick);
  connect(MenuItemLayersAllOff, &QAction::triggered, this, &TAddServiceDlgFrm1::MenuItemLayersAllOffClick);
  // The activated signal of a combo box comes only from the user, not from setCurrentIndex, so
  // refilling the three boxes does not call these handlers.
  connect(ComboBoxLayerStyle, &QComboBox::activated, this, &TAddServiceDlgFrm1::ComboBoxLayerStyleChange);
  connect(ComboBoxCRS, &QComboBox::activated, this, &TAddServiceDlgFrm1::ComboBoxCRSChange);
  connect(ComboBoxFormat, &QComboBox::activated, this, &TAddServiceDlgFrm1::ComboBoxFormatChange);
  connect(CheckBoxTransparent, &QCheckBox::toggled, this, &TAddServiceDlgFrm1::CheckBoxTransparentClick);
  connect(ColorBtnBackground, &TColorBtn::ColorChanged, this, [this] {
    const QColor c = WinColorToQColor(ColorBtnBackground->ActiveColor());
    // Packs the colour with red in the high byte: red 255, green 128, blue 0 gives 0xFF8000.
    model_.BackgroundRgb = (quint32(c.red()) << 16) | (quint32(c.green()) << 8) | quint32(c.blue());
  });
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. They are skipped so that the model is not started again in the middle of the work.
void TAddServiceDlgFrm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// The address makes a round trip: the model gets the field's text, may change it in Show, and the
// field then shows what the model holds. An address preset by RunAddServiceWizard enters the model
// here.
void TAddServiceDlgFrm1::FormShow() {
  ProgramLanguage().Translate();
  model_.Url = EditURL->text();
  model_.Show();
  EditURL->setText(model_.Url);
}

// OK, Cancel, Esc and the window's close button all end in done, so this one place closes the
// model. It does so before exec returns, and thus before the caller asks for the result.
void TAddServiceDlgFrm1::done(int result) {
  model_.Close();
  QDialog::done(result);
}

// Reads the address and the version box at the moment of the click; edits made to them later have
// no effect on the model until the next click.
void TAddServiceDlgFrm1::BitBtnAcceptURLClick() {
  model_.Url = EditURL->text();
  model_.Version111 = CheckBoxWmsVer111->isChecked();
  const ConfirmOutcome outcome = model_.ConfirmAddress();
  // The widgets are refilled before any message opens, so the dialog behind the message already
  // shows the new state.
  ShowState();
  switch (outcome) {
    case ConfirmOutcome::DownloadFailed:
      // A failure, with the download's reason on its second line.
      ShowMessage({MessageKind::Error, TAddServiceModel::OutcomeMessage(outcome) + u'\r' + model_.DownloadReason()});
      break;
    case ConfirmOutcome::FileMissing:
      ShowMessage({MessageKind::Warning, TAddServiceModel::OutcomeMessage(outcome)});
      break;
    case ConfirmOutcome::NoLayer:
      // A WMTS server answers with its own capabilities: the WMTS wizard reads them.
      if (model_.ReplyText().contains(QLatin1String("opengis.net/wmts"))) {
        ShowMessage({MessageKind::Info,
                     Msg(QStringLiteral("AddServiceMsg2"),
                         QStringLiteral("To jest serwis WMTS. Dodaj go poleceniem \"Dodaj WMTS (z kreatorem)\".")),
                     MessageButtons::Ok});
        // Leaves the switch and not just the if, so the raw reply is not shown as well.
        break;
      }
      ReplyWindow()(this, TAddServiceModel::OutcomeMessage(outcome), model_.ReplyText());
      break;
    case ConfirmOutcome::Listed:
      // The layers are listed in either case; a notice is an additional warning, not a failure.
      if (!model_.Notice().isEmpty()) ShowMessage({MessageKind::Warning, model_.Notice()});
      break;
    case ConfirmOutcome::Nothing: break;
  }
}

// Refills everything that depends on the confirmed address. Clearing the list and adding ticked
// rows emit change signals, which the handlers drop while the flag is up.
void TAddServiceDlgFrm1::ShowState() {
  filling_ = true;
  // Controls are switched on here but not off again. The style and CRS controls are missing from
  // the list because ShowLayerDetails sets them in both directions for the layer shown.
  const bool on = model_.ControlsEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtnOK, LabelTitle, EditTitle, MemoAbstract, MemoLayerAbstract,
                                                    MemoStyleAbstract, CheckListBoxLayers, LabelLayers, LabelFormat,
                                                    ComboBoxFormat, CheckBoxTransparent, LabelBackgroundColor,
                                                    ColorBtnBackground})
    if (on) w->setEnabled(true);
  EditTitle->setText(model_.Capabilities().Title);
  MemoAbstract->setPlainText(model_.Capabilities().Abstract);
  // Deletes the old items, so no item pointer may be kept across this call.
  CheckListBoxLayers->clear();
  // Rows are added in the order of the model's entries, which makes the row number the layer index
  // that the handlers pass back to the model.
  for (const TWizardLayerEntry& e : model_.LayerEntries()) {
    auto* item = new QListWidgetItem(e.Text, CheckListBoxLayers);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Setting a state is what makes the check box appear; the checkable flag alone shows none.
    item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
  }
  CheckListBoxLayers->setCurrentRow(model_.SelectedLayer());
  ComboBoxFormat->clear();
  ComboBoxFormat->addItems(model_.Formats());
  ComboBoxFormat->setCurrentIndex(model_.SelectedFormat());
  // Lowered before the call because the flag is a plain bool, not a counter: ShowLayerDetails
  // raises and lowers it on its own, and a call made while it is up would end the protection
  // early.
  filling_ = false;
  ShowLayerDetails();
}

// Shows what follows from the selected layer, reading all of it from the model. It changes rows in
// place and does not rebuild the layer list, so handlers can call it while they hold an item of
// that list.
void TAddServiceDlgFrm1::ShowLayerDetails() {
  filling_ = true;
  MemoLayerAbstract->setPlainText(model_.LayerAbstract());
  ComboBoxLayerStyle->clear();
  ComboBoxLayerStyle->addItems(model_.StyleTitles());
  // Filling an empty combo box selects its first entry by itself, so the model's choice has to be
  // set after the entries are added.
  ComboBoxLayerStyle->setCurrentIndex(model_.SelectedStyle());
  ComboBoxLayerStyle->setEnabled(model_.StyleEnabled());
  LabelStyle->setEnabled(model_.StyleEnabled());
  MemoStyleAbstract->setPlainText(model_.StyleAbstract());
  ComboBoxCRS->clear();
  ComboBoxCRS->addItems(model_.CrsTexts());
  ComboBoxCRS->setCurrentIndex(model_.SelectedCrs());
  ComboBoxCRS->setEnabled(model_.CrsEnabled());
  LabelCRS->setEnabled(model_.CrsEnabled());
  RUrllabelCRS->setEnabled(model_.CrsEnabled());
  RUrllabelCRS->URL = model_.CrsInfoUrl();
  // Only the selection is renewed, since the formats themselves are listed by ShowState when an
  // address is confirmed.
  ComboBoxFormat->setCurrentIndex(model_.SelectedFormat());
  // Ticks changed by the model (OK unticks) are shown too.
  const auto entries = model_.LayerEntries();
  // Both lengths are checked, so a list and a model of different sizes cannot lead to a row or an
  // entry that does not exist.
  for (int k = 0; k < CheckListBoxLayers->count() && k < int(entries.size()); ++k)
    CheckListBoxLayers->item(k)->setCheckState(entries[k].Checked ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
}

void TAddServiceDlgFrm1::CheckListBoxLayersClick(QListWidgetItem* item) {
  if (filling_ || !item) return;
  model_.ClickLayer(CheckListBoxLayers->row(item));
  ShowLayerDetails();
}

// Ticking a box also selects its row, so that the details shown belong to the layer just ticked.
// The signal reports any change of an item, including the ticks set by ShowLayerDetails, hence the
// test of the flag.
void TAddServiceDlgFrm1::CheckListBoxLayersClickCheck(QListWidgetItem* item) {
  if (filling_ || !item) return;
  const int k = CheckListBoxLayers->row(item);
  // Without the flag, selecting the row would run CheckListBoxLayersClick, whose refresh would set
  // the box back to the model's old state before the new tick is read below.
  filling_ = true;
  CheckListBoxLayers->setCurrentRow(k);
  filling_ = false;
  model_.SetLayerChecked(k, item->checkState() == Qt::Checked);
  ShowLayerDetails();
}

void TAddServiceDlgFrm1::ComboBoxLayerStyleChange(int index) {
  if (filling_) return;
  model_.SelectStyle(index);
  // Only the description follows the style, so the combo box the user is working in is not
  // refilled.
  MemoStyleAbstract->setPlainText(model_.StyleAbstract());
}

void TAddServiceDlgFrm1::ComboBoxCRSChange(int index) {
  if (filling_) return;
  model_.SelectCrs(index);
  // The Info link holds its own copy of the address and would otherwise still lead to the system
  // chosen before.
  RUrllabelCRS->URL = model_.CrsInfoUrl();
}

void TAddServiceDlgFrm1::ComboBoxFormatChange(int index) {
  if (filling_) return;
  model_.SelectFormat(index);
}

// Needs no test of the flag, because neither refill method changes this box. The format is shown
// again since the model may pick another one when transparency changes.
void TAddServiceDlgFrm1::CheckBoxTransparentClick(bool checked) {
  model_.SetTransparent(checked);
  filling_ = true;
  ComboBoxFormat->setCurrentIndex(model_.SelectedFormat());
  filling_ = false;
}

// The model ticks the layers in one step and the rows then copy it with the flag up, so
// CheckListBoxLayersClickCheck does not run once for each row.
void TAddServiceDlgFrm1::MenuItemLayersAllOnClick() {
  model_.AllOn();
  ShowLayerDetails();
}

void TAddServiceDlgFrm1::MenuItemLayersAllOffClick() {
  model_.AllOff();
  ShowLayerDetails();
}

void TAddServiceDlgFrm1::BitBtnOKClick() {
  // The choice of address is read only here, so what counts is the box's state when OK is pressed.
  model_.UseTypedAddress = CheckBoxTypedAddress->isChecked();
  if (model_.Ok() == OkOutcome::Accepted) {
    // Runs done, which closes the model and ends exec.
    accept();
    return;
  }
  ShowLayerDetails();  // the unticked layers show; the dialog stays open
}

// Runs the whole dialog and returns its outcome. The drawing's system and the address are set
// before exec, because showing the dialog already starts the model. The return code of exec is not
// used; the outcome, after a cancel too, comes from Result.
TWmsWizardResult RunAddServiceWizard(QWidget* owner, const QString& address, const QString& drawingCrs) {
  TAddServiceDlgFrm1 wizard(owner);
  wizard.Model().DrawingCrs = drawingCrs;
  if (!address.isEmpty()) wizard.EditURL->setText(address);
  wizard.exec();
  return wizard.Result();
}

}  // namespace rastrel

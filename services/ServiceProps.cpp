/*
 * Builds the WMS and TMS property dialogs and carries texts between their widgets and the model. A
 * derived constructor loads the model, creates its fields and calls FinishLayout last, which adds
 * the buttons and shows the model's texts. Fields registered in edits_ under their definition key
 * are copied both ways by one loop; the name and the Y origin travel separately. OK hands the
 * texts to the model and closes the dialog if the model accepts them.
 */
#include "services/ServiceProps.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "gui/Lang.h"
#include "services/AddServiceModel.h"
#include "widgets/RUrllabel.h"
#include "widgets/ValEdit.h"

namespace rastrel {

// The base constructor creates no widgets: EditName, EditCRS and RUrllabelCRS stay null until the
// derived constructor sets them.
TServicePropsFrm::TServicePropsFrm(const TServiceKind& kind, const QString& servicesFolder, const QString& name,
                                   QWidget* owner)
    : QDialog(owner), model_(kind, servicesFolder, name) {}

QLabel* TServicePropsFrm::AddLabel(const char* name, const QString& caption) {
  auto* l = new QLabel(caption, this);
  l->setObjectName(QLatin1String(name));
  return l;
}

QLineEdit* TServicePropsFrm::AddEdit(const char* name, const QString& key) {
  auto* e = new QLineEdit(this);
  e->setObjectName(QLatin1String(name));
  // An empty key keeps the field out of edits_; the name field uses this, because its text goes to
  // model_.Name and not to a definition key.
  if (!key.isEmpty()) edits_[key] = e;
  return e;
}

TValEdit* TServicePropsFrm::AddValEdit(const char* name, const QString& key, int decimals) {
  auto* e = new TValEdit(this);
  e->setObjectName(QLatin1String(name));
  e->SetPrecision(decimals);
  // Stored as a plain line edit, so numbers pass through ShowFields and OK as text like the other
  // fields. The map does not own the widget; the dialog does, as its parent.
  edits_[key] = e;
  return e;
}

// Must come last among the steps that create fields: it uses EditCRS and EditName, and ShowFields
// reaches RUrllabelCRS, so a null one would crash here. ShowOrigin is virtual, yet it reaches the
// TMS override, because the call is made from the body of that class's own constructor.
void TServicePropsFrm::FinishLayout(QLayout* fields) {
  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setDefault(true);
  BitBtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  // Cancel bypasses the model, so texts typed since the last ShowFields are dropped.
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(EditCRS, &QLineEdit::textChanged, this, [this](const QString& t) { EditCRSChange(t); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  auto* main = new QVBoxLayout(this);
  // The grid was created without a parent; adding it here gives it to the dialog's layout, which
  // outlives the local FormGrid.
  main->addLayout(fields);
  main->addStretch();
  main->addLayout(buttons);
  EditName->setText(model_.Name);
  ShowFields();
}

void TServicePropsFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog that is hidden and shown again is translated once, on its first showing.
  if (shown_) return;
  shown_ = true;
  ProgramLanguage().Translate();
}

void TServicePropsFrm::ShowFields() {
  EditName->setText(model_.Name);
  for (const auto& [key, edit] : edits_) edit->setText(model_.Field(key));
  ShowOrigin();
  // Called directly because setText emits textChanged just when the text differs: an empty code in
  // a new, empty field would otherwise leave the link enabled.
  EditCRSChange(EditCRS->text());
}

void TServicePropsFrm::EditCRSChange(const QString& text) {
  // The code's page on the spatial-reference site; nothing for an empty field.
  RUrllabelCRS->URL = SpatialReferenceUrl(text);
  // An address that came out empty disables the link, so it follows the code as the user types.
  RUrllabelCRS->setEnabled(!RUrllabelCRS->URL.isEmpty());
}

// The model gets the name, the keyed fields and the origin before Ok() runs, since Ok() works from
// the model and not from the widgets. When it returns false the dialog stays open with the typed
// texts.
void TServicePropsFrm::BitBtnOKClick() {
  model_.Name = EditName->text();
  for (const auto& [key, edit] : edits_) model_.SetField(key, edit->text());
  ReadOrigin();
  if (model_.Ok()) accept();
}

namespace {
// The property dialogs' three-column grid, filled from the top: a label, its
// field (across the third column when nothing stands there), and the third
// column's button or link.
class FormGrid {
 public:
  QGridLayout* layout = new QGridLayout;

  void Line(QLabel* label, QWidget* field, QWidget* extra = nullptr) {
    layout->addWidget(label, row_, 0);
    // Without a third widget the field spans columns 1 and 2; with one it keeps to column 1,
    // leaving column 2 for the button or link.
    layout->addWidget(field, row_, 1, 1, extra ? 1 : 2);
    if (extra) layout->addWidget(extra, row_, 2);
    ++row_;
  }
  // A label with an X and a Y field side by side.
  void Pair(QLabel* label, QWidget* x, QWidget* y) {
    auto* both = new QHBoxLayout;
    both->addWidget(x);
    both->addWidget(y);
    layout->addWidget(label, row_, 0);
    // The row advances after use: at row 3 the label and both fields go to row 3 and the next line
    // starts at row 4.
    layout->addLayout(both, row_++, 1, 1, 2);
  }
  // A widget across all three columns.
  void Wide(QWidget* widget) { layout->addWidget(widget, row_++, 0, 1, 3); }

 private:
  int row_ = 0;
};
}  // namespace

// FindServiceKind returns null for a name missing from the table, and the result is dereferenced
// unchecked, so ServiceKinds() must keep a row named exactly "WMS".
TWmsPropsFrm::TWmsPropsFrm(const QString& servicesFolder, const QString& name, QWidget* owner)
    : TServicePropsFrm(*FindServiceKind(QStringLiteral("WMS")), servicesFolder, name, owner) {
  setObjectName(QStringLiteral("WmsPropsFrm"));
  setWindowTitle(QStringLiteral("Właściwości serwisu WMS"));
  // Loaded before FinishLayout, whose ShowFields copies the model's texts into the widgets.
  model_.Load();

  FormGrid grid;
  EditName = AddEdit("EditName", {});
  grid.Line(AddLabel("LabelName", QStringLiteral("Nazwa:")), EditName);
  EditURL = AddEdit("EditURL", QStringLiteral("ServerUrl"));
  BtnWizard = new QPushButton(QStringLiteral("Kreator..."), this);
  BtnWizard->setObjectName(QStringLiteral("BtnWizard"));
  BtnWizard->setToolTip(QStringLiteral("Uruchom kreatora WMS używając tego adresu"));
  connect(BtnWizard, &QPushButton::clicked, this, [this] { BtnWizardClick(); });
  grid.Line(AddLabel("LabelURL", QStringLiteral("URL serwisu map:")), EditURL, BtnWizard);
  EditLicenseURL = AddEdit("EditLicenseURL", QStringLiteral("LicenseUrl"));
  grid.Line(AddLabel("LabelLicenseURL", QStringLiteral("URL licencji:")), EditLicenseURL);
  EditServerUrlParams = AddEdit("EditServerUrlParams", QStringLiteral("ServerUrlParams"));
  grid.Line(AddLabel("LabelServerUrlParams", QStringLiteral("Zapytanie:")), EditServerUrlParams);
  EditFileNameTemplate = AddEdit("EditFileNameTemplate", QStringLiteral("FileNameTemplate"));
  grid.Line(AddLabel("LabelFileNameTemplate", QStringLiteral("Schemat nazwy pliku:")), EditFileNameTemplate);
  EditExtension = AddEdit("EditExtension", QStringLiteral("Extension"));
  grid.Line(AddLabel("LabelExtension", QStringLiteral("Rozszerzenie:")), EditExtension);

  grid.Wide(AddLabel("LabelTileSize", QStringLiteral("Rozmiar kafelka - szerokość: / wysokość:")));
  // The decimals repeat those of the kind's row in ServiceKinds(): 0 for pixel sizes, 3 for map
  // units. Change both places together.
  ValEditBlockSizeX = AddValEdit("ValEditBlockSizeX", QStringLiteral("BlockSizeX"), 0);
  ValEditBlockSizeY = AddValEdit("ValEditBlockSizeY", QStringLiteral("BlockSizeY"), 0);
  grid.Pair(AddLabel("LabelPixels", QStringLiteral("Piksele:")), ValEditBlockSizeX, ValEditBlockSizeY);
  ValEditSizeX = AddValEdit("ValEditSizeX", QStringLiteral("SizeX"), 3);
  ValEditSizeY = AddValEdit("ValEditSizeY", QStringLiteral("SizeY"), 3);
  grid.Pair(AddLabel("LabelMapUnits", QStringLiteral("Jednostki mapy:")), ValEditSizeX, ValEditSizeY);

  EditCRS = AddEdit("EditCRS", QStringLiteral("Projection"));
  RUrllabelCRS = new TRUrllabel(QStringLiteral("Info"), this);
  RUrllabelCRS->setObjectName(QStringLiteral("RUrllabelCRS"));
  grid.Line(AddLabel("LabelCRS", QStringLiteral("CRS:")), EditCRS, RUrllabelCRS);
  FinishLayout(grid.layout);
  // The height comes from the size hint, which counts the fields only after FinishLayout has
  // installed the layout.
  resize(520, sizeHint().height());
}

// Passes on the address as typed, stored before the request is made; the other fields are not
// read. The dialog closes as accepted without Ok(), so a caller has to check WizardRequested
// before taking acceptance as a saved definition.
void TWmsPropsFrm::BtnWizardClick() {
  model_.SetField(QStringLiteral("ServerUrl"), EditURL->text());
  model_.RequestWizard();
  accept();
}

// Relies on a "TMS" row in ServiceKinds() in the same way as the WMS dialog relies on its own.
TTmsPropsFrm::TTmsPropsFrm(const QString& servicesFolder, const QString& name, QWidget* owner)
    : TServicePropsFrm(*FindServiceKind(QStringLiteral("TMS")), servicesFolder, name, owner) {
  setObjectName(QStringLiteral("TmsPropsFrm"));
  setWindowTitle(QStringLiteral("Właściwości serwisu TMS"));
  model_.Load();

  FormGrid grid;
  EditName = AddEdit("EditName", {});
  grid.Line(AddLabel("LabelName", QStringLiteral("Nazwa:")), EditName);
  EditURL = AddEdit("EditURL", QStringLiteral("ServerUrl"));
  grid.Line(AddLabel("LabelURL", QStringLiteral("URL serwisu:")), EditURL);
  EditLicenseURL = AddEdit("EditLicenseURL", QStringLiteral("LicenseUrl"));
  grid.Line(AddLabel("LabelLicenseURL", QStringLiteral("URL licencji:")), EditLicenseURL);
  EditFileNameTemplate = AddEdit("EditFileNameTemplate", QStringLiteral("FileNameTemplate"));
  grid.Line(AddLabel("LabelFileNameTemplate", QStringLiteral("Schemat nazwy pliku:")), EditFileNameTemplate);
  EditExtension = AddEdit("EditExtension", QStringLiteral("Extension"));
  grid.Line(AddLabel("LabelExtension", QStringLiteral("Rozszerzenie:")), EditExtension);

  grid.Wide(AddLabel("LabelTileParams", QStringLiteral("Parametry kafelka - X / Y :")));
  ValEditUpperLeftX = AddValEdit("ValEditUpperLeftX", QStringLiteral("UpperLeftX"), 3);
  ValEditUpperLeftY = AddValEdit("ValEditUpperLeftY", QStringLiteral("UpperLeftY"), 3);
  grid.Pair(AddLabel("LabelUpperLeft", QStringLiteral("Współrzędna góra-lewo:")), ValEditUpperLeftX, ValEditUpperLeftY);
  ValEditLowerRightX = AddValEdit("ValEditLowerRightX", QStringLiteral("LowerRightX"), 3);
  ValEditLowerRightY = AddValEdit("ValEditLowerRightY", QStringLiteral("LowerRightY"), 3);
  grid.Pair(AddLabel("LabelLowerRight", QStringLiteral("Współrzędna dół-prawo:")), ValEditLowerRightX, ValEditLowerRightY);
  ValEditTileCountX = AddValEdit("ValEditTileCountX", QStringLiteral("TileCountX"), 0);
  ValEditTileCountY = AddValEdit("ValEditTileCountY", QStringLiteral("TileCountY"), 0);
  grid.Pair(AddLabel("LabelTileCount", QStringLiteral("Ilość kafelków:")), ValEditTileCountX, ValEditTileCountY);
  ValEditBlockSizeX = AddValEdit("ValEditBlockSizeX", QStringLiteral("BlockSizeX"), 0);
  ValEditBlockSizeY = AddValEdit("ValEditBlockSizeY", QStringLiteral("BlockSizeY"), 0);
  grid.Pair(AddLabel("LabelPixelSize", QStringLiteral("Rozmiar w pikselach:")), ValEditBlockSizeX, ValEditBlockSizeY);

  EditCRS = AddEdit("EditCRS", QStringLiteral("Projection"));
  RUrllabelCRS = new TRUrllabel(QStringLiteral("Info"), this);
  RUrllabelCRS->setObjectName(QStringLiteral("RUrllabelCRS"));
  grid.Line(AddLabel("LabelCRS", QStringLiteral("CRS:")), EditCRS, RUrllabelCRS);

  RadioGroupYOrigin = new QGroupBox(QStringLiteral("Początek Y"), this);
  RadioGroupYOrigin->setObjectName(QStringLiteral("RadioGroupYOrigin"));
  // Both radio buttons have the group box as parent, which makes Qt treat them as mutually
  // exclusive.
  RadioButtonTop = new QRadioButton(QStringLiteral("Góra"), RadioGroupYOrigin);
  RadioButtonTop->setObjectName(QStringLiteral("RadioButtonTop"));
  RadioButtonBottom = new QRadioButton(QStringLiteral("Dół"), RadioGroupYOrigin);
  RadioButtonBottom->setObjectName(QStringLiteral("RadioButtonBottom"));
  RadioButtonTop->setChecked(true);
  auto* radios = new QHBoxLayout(RadioGroupYOrigin);
  radios->addWidget(RadioButtonTop);
  radios->addWidget(RadioButtonBottom);
  grid.Wide(RadioGroupYOrigin);
  ValEditLevel = AddValEdit("ValEditLevel", QStringLiteral("Level"), 0);
  grid.Line(AddLabel("LabelLevel", QStringLiteral("Poziom:")), ValEditLevel);
  // The radio buttons already exist at this point, so the ShowOrigin call inside sets them from
  // the loaded definition.
  FinishLayout(grid.layout);
  resize(520, sizeHint().height());
}

void TTmsPropsFrm::ReadOrigin() {
  // The origin has no entry in edits_, so it is written here, with one of the two values the
  // kind's YOrigin field lists.
  model_.SetField(QStringLiteral("YOrigin"), RadioButtonTop->isChecked() ? QStringLiteral("top") : QStringLiteral("bottom"));
}

void TTmsPropsFrm::ShowOrigin() {
  // Covers a call made before the radio buttons are created.
  if (!RadioButtonTop) return;
  // Anything other than exactly "top" shows as bottom, the same reading as
  // TMapService::RowsFromTop().
  const bool top = model_.Field(QStringLiteral("YOrigin")) == QLatin1String("top");
  RadioButtonTop->setChecked(top);
  // Both calls are needed, as Qt does not let the checked button of an exclusive pair be switched
  // off directly. Going from top to bottom, the first call has no effect and this one checks the
  // bottom button, which releases the top one.
  RadioButtonBottom->setChecked(!top);
}

}  // namespace rastrel

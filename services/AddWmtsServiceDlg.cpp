/*
 * Builds the wizard's widgets, passes the user's choices to model_ and redraws from what the model
 * then holds. Redrawing cascades: ShowState fills the layer list and calls ShowLayer, which fills
 * the boxes of that layer and calls ShowLevels. All three raise filling_ while they write, so that
 * signals from their own changes do not come back as user choices. The first show event starts the
 * model, and done() closes it.
 */
#include "services/AddWmtsServiceDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "gui/Lang.h"
#include "services/AddServiceDlg1.h"

namespace rastrel {

TAddWmtsServiceDlgFrm::TAddWmtsServiceDlgFrm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("AddWmtsServiceDlgFrm"));
  setWindowTitle(QStringLiteral("Dodawanie serwisu WMTS"));
  setSizeGripEnabled(true);
  resize(640, 560);

  // Labels start as children of the dialog. Those added to the form below move under controls_,
  // because a layout reparents its widgets to the one it is set on, and so they are greyed
  // together with their fields.
  const auto label = [this](const char* name, const QString& caption) {
    auto* l = new QLabel(caption, this);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  const auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };
  EditURL = new QLineEdit(this);
  named(EditURL, "EditURL");
  BitBtnAcceptURL = new QPushButton(QStringLiteral("Zatwierdź adres"), this);
  named(BitBtnAcceptURL, "BitBtnAcceptURL");
  // Enter pressed in a line edit confirms the address instead of pressing OK.
  BitBtnAcceptURL->setDefault(true);
  auto* top = new QHBoxLayout;
  top->addWidget(label("LabelURL", QStringLiteral("URL serwisu WMTS:")));
  top->addWidget(EditURL, 1);
  top->addWidget(BitBtnAcceptURL);

  // Holds everything that depends on a listing, so one setEnabled call switches it all.
  controls_ = new QWidget(this);
  EditTitle = new QLineEdit(controls_);
  named(EditTitle, "EditTitle");
  MemoAbstract = new QPlainTextEdit(controls_);
  named(MemoAbstract, "MemoAbstract");
  MemoAbstract->setReadOnly(true);
  ListBoxLayers = new QListWidget(controls_);
  named(ListBoxLayers, "ListBoxLayers");
  MemoLayerAbstract = new QPlainTextEdit(controls_);
  named(MemoLayerAbstract, "MemoLayerAbstract");
  MemoLayerAbstract->setReadOnly(true);
  const auto combo = [this](const char* name) {
    auto* c = new QComboBox(controls_);
    c->setObjectName(QLatin1String(name));
    return c;
  };
  ComboBoxStyle = combo("ComboBoxStyle");
  ComboBoxFormat = combo("ComboBoxFormat");
  ComboBoxMatrixSet = combo("ComboBoxMatrixSet");
  ComboBoxLevel = combo("ComboBoxLevel");
  ComboBoxEncoding = combo("ComboBoxEncoding");
  auto* form = new QFormLayout(controls_);
  form->addRow(label("LabelTitle", QStringLiteral("Tytuł:")), EditTitle);
  form->addRow(MemoAbstract);
  form->addRow(label("LabelLayers", QStringLiteral("Warstwy:")), ListBoxLayers);
  form->addRow(MemoLayerAbstract);
  form->addRow(label("LabelStyle", QStringLiteral("Styl warstwy:")), ComboBoxStyle);
  form->addRow(label("LabelFormat", QStringLiteral("Format:")), ComboBoxFormat);
  form->addRow(label("LabelMatrixSet", QStringLiteral("Zestaw macierzy kafli:")), ComboBoxMatrixSet);
  form->addRow(label("LabelLevel", QStringLiteral("Poziom (rozdzielczość):")), ComboBoxLevel);
  form->addRow(label("LabelEncoding", QStringLiteral("Zapytania:")), ComboBoxEncoding);
  controls_->setEnabled(false);

  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  named(BitBtnOK, "BitBtnOK");
  BitBtnOK->setEnabled(false);
  BitBtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  named(BitBtnCancel, "BitBtnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(controls_, 1);
  main->addLayout(buttons);

  connect(BitBtnAcceptURL, &QPushButton::clicked, this, [this] { BitBtnAcceptURLClick(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Clearing the list reports row -1 and refilling it reports the new row, hence the filling_
  // check in the handler. The list itself is not refilled here, only what depends on the layer.
  connect(ListBoxLayers, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_) return;
    model_.SelectLayer(row);
    ShowLayer();
  });
  connect(ComboBoxStyle, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_) model_.SelectStyle(i);
  });
  // The format takes part in finding the tile template, and so in which encodings are offered; the
  // layer's boxes are therefore refilled. ComboBoxFormat is rebuilt from within its own signal,
  // and filling_ stops that from recursing.
  connect(ComboBoxFormat, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (filling_) return;
    model_.SelectFormat(i);
    ShowLayer();
  });
  connect(ComboBoxMatrixSet, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (filling_) return;
    model_.SelectMatrixSet(i);
    ShowLevels();
  });
  connect(ComboBoxLevel, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_) model_.SelectLevel(i);
  });
  connect(ComboBoxEncoding, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_) model_.SelectEncoding(i);
  });
  // textEdited is emitted for typing but not for setText, so ShowLayer can write the proposed
  // title without a filling_ check here.
  connect(EditTitle, &QLineEdit::textEdited, this, [this](const QString& t) { model_.Title = t; });
}

void TAddWmtsServiceDlgFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog gets another show event when it is hidden and shown again; a second Show() would wipe
  // the listing and the result.
  if (shown_) return;
  shown_ = true;
  ProgramLanguage().Translate();
  // The field goes to the model first, so an address supplied by the caller wins: Show() takes the
  // remembered one only when Url is empty.
  model_.Url = EditURL->text();
  model_.Show();
  EditURL->setText(model_.Url);
}

// accept() and reject() both end here, so the downloaded file is removed after OK and Cancel
// alike.
void TAddWmtsServiceDlgFrm::done(int result) {
  model_.Close();
  QDialog::done(result);
}

void TAddWmtsServiceDlgFrm::BitBtnAcceptURLClick() {
  model_.Url = EditURL->text();
  const WmtsConfirmOutcome outcome = model_.ConfirmAddress();
  // Redrawn before any message, because a failed confirmation has already cleared the model and
  // the old layers must not stay on view behind the message.
  ShowState();
  switch (outcome) {
    case WmtsConfirmOutcome::DownloadFailed: ShowMessage({MessageKind::Error, model_.Problem()}); break;
    case WmtsConfirmOutcome::FileMissing: ShowMessage({MessageKind::Warning, model_.Problem()}); break;
    case WmtsConfirmOutcome::Unusable:
      TAddServiceDlgFrm1::ReplyWindow()(this, model_.Problem(), model_.ReplyText());
      break;
    case WmtsConfirmOutcome::Listed:
      if (!model_.Notice().isEmpty()) ShowMessage({MessageKind::Warning, model_.Notice()});
      break;
    case WmtsConfirmOutcome::Nothing: break;
  }
}

// filling_ is a plain flag, not a counter. It is lowered before ShowLayer is called, because that
// method raises and lowers it itself and would leave any later filling here unguarded.
void TAddWmtsServiceDlgFrm::ShowState() {
  filling_ = true;
  controls_->setEnabled(model_.ControlsEnabled());
  BitBtnOK->setEnabled(model_.ControlsEnabled());
  MemoAbstract->setPlainText(model_.Capabilities().Abstract);
  ListBoxLayers->clear();
  ListBoxLayers->addItems(model_.LayerTitles());
  ListBoxLayers->setCurrentRow(model_.SelectedLayer());
  filling_ = false;
  ShowLayer();
}

void TAddWmtsServiceDlgFrm::ShowLayer() {
  filling_ = true;
  EditTitle->setText(model_.Title);
  MemoLayerAbstract->setPlainText(model_.LayerAbstract());
  const auto fill = [](QComboBox* box, const QStringList& items, int selected) {
    box->clear();
    box->addItems(items);
    // addItems on an empty box makes entry 0 current by itself, so the model's index is applied
    // afterwards. With selected = 2 the box passes through 0 and ends at 2; with -1 it shows no
    // choice.
    box->setCurrentIndex(selected);
    box->setEnabled(!items.isEmpty());
  };
  fill(ComboBoxStyle, model_.StyleTitles(), model_.SelectedStyle());
  fill(ComboBoxFormat, model_.Formats(), model_.SelectedFormat());
  fill(ComboBoxMatrixSet, model_.MatrixSetTexts(), model_.SelectedMatrixSet());
  fill(ComboBoxEncoding, model_.Encodings(), model_.SelectedEncoding());
  filling_ = false;
  ShowLevels();
}

// Called alone when just the matrix set changes, since the other boxes do not depend on it.
void TAddWmtsServiceDlgFrm::ShowLevels() {
  filling_ = true;
  ComboBoxLevel->clear();
  ComboBoxLevel->addItems(model_.LevelTexts());
  ComboBoxLevel->setCurrentIndex(model_.SelectedLevel());
  filling_ = false;
}

// On failure the window stays open with the choices intact, so the user can change them and press
// OK again.
void TAddWmtsServiceDlgFrm::BitBtnOKClick() {
  model_.Title = EditTitle->text();
  if (model_.Ok()) {
    accept();
    return;
  }
  ShowMessage({MessageKind::Warning, model_.Problem()});
}

// DrawingCrs must be set before exec(), because the show event has the model turn it into
// preferred codes once. The result is returned by value, as the wizard is destroyed here; after
// Cancel its Accepted is false.
TWmtsWizardResult RunAddWmtsServiceWizard(QWidget* owner, const QString& address, const QString& drawingCrs) {
  TAddWmtsServiceDlgFrm wizard(owner);
  wizard.Model().DrawingCrs = drawingCrs;
  if (!address.isEmpty()) wizard.EditURL->setText(address);
  wizard.exec();
  return wizard.Result();
}

}  // namespace rastrel

/*
 * Dialog for ordering, ticking and filtering the coordinate systems of the catalogue. The model
 * holds the entries, the selection and the rules for which buttons are enabled; the widgets only
 * mirror it. A user action goes to the model first, and then the list is rebuilt or the buttons
 * are refreshed from it. While the code itself changes the list, a flag mutes the list's signals
 * so that they do not feed back into the model. Nothing is written to the catalogue through the
 * model until OK.
 */
#include "crs/Projections.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/Lang.h"
#include "base/Messages.h"
#include "crs/Catalogue.h"
#include "platform/Shell.h"

namespace rastrel {

// Builds the widgets in code and connects them last. The list stays empty here and is filled when
// the dialog is shown. Every widget has the dialog as parent, directly or through the menu, so Qt
// deletes them with it.
TProjectionsFrm::TProjectionsFrm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("ProjectionsFrm"));
  setWindowTitle(QStringLiteral("Zarządzanie układami współrzędnych"));
  setProperty("HelpContext", kHelpContext);
  resize(420, 460);

  const auto toolButton = [this](const char* name, const QString& hint, Qt::ArrowType arrow) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setArrowType(arrow);
    b->setAutoRaise(true);
    // Held down, the entry keeps moving.
    b->setAutoRepeat(true);
    // The first repeat comes after 300 ms, then one every 10 ms, up to about 100 moves a second.
    // Each move rebuilds the list, so the work done per click must stay short.
    b->setAutoRepeatDelay(300);
    b->setAutoRepeatInterval(10);
    // Both arrows start disabled; UpdateButtons enables them once the model has entries and a
    // selection to judge by.
    b->setEnabled(false);
    return b;
  };
  BtnUp = toolButton("BtnUp", QStringLiteral("Przesuń w górę"), Qt::UpArrow);
  BtnDown = toolButton("BtnDown", QStringLiteral("Przesuń w dół"), Qt::DownArrow);

  LabelFilterText = new QLabel(QStringLiteral("Filtr:"), this);
  LabelFilterText->setObjectName(QStringLiteral("LabelFilterText"));
  EditFilterText = new QLineEdit(this);
  EditFilterText->setObjectName(QStringLiteral("EditFilterText"));
  // Qt's clear button shows only while the edit holds text.
  EditFilterText->setClearButtonEnabled(true);
  LabelFilterText->setBuddy(EditFilterText);

  LabelTickMeaning = new QLabel(QStringLiteral("Zaznaczone układy biorą udział w rozpoznawaniu układu rysunku: "
                                               "wybierany jest pierwszy od góry, w którego oknie leży wskazany "
                                               "punkt."),
                                this);
  LabelTickMeaning->setObjectName(QStringLiteral("LabelTickMeaning"));
  LabelTickMeaning->setWordWrap(true);

  CheckListBoxProjections = new QListWidget(this);
  CheckListBoxProjections->setObjectName(QStringLiteral("CheckListBoxProjections"));
  CheckListBoxProjections->setSelectionMode(QAbstractItemView::SingleSelection);
  // Without this policy the list would not emit customContextMenuRequested, and the menu connected
  // below would never open.
  CheckListBoxProjections->setContextMenuPolicy(Qt::CustomContextMenu);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  const auto menuItem = [this](const char* name, const QString& caption) {
    auto* a = PopupMenu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  MenuItemAllOn = menuItem("MenuItemAllOn", QStringLiteral("Włącz wszystkie"));
  MenuItemAllOff = menuItem("MenuItemAllOff", QStringLiteral("Wyłącz wszystkie"));
  PopupMenu->addSeparator();
  MenuItemEditCfgFile = menuItem("MenuItemEditCfgFile", QStringLiteral("Edytuj plik konfiguracyjny..."));
  PopupMenu->addSeparator();
  MenuItemRestoreDefaults = menuItem("MenuItemRestoreDefaults", QStringLiteral("Przywróć domyślne ustawienia"));

  ButtonOK = new QPushButton(QStringLiteral("OK"), this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  // As the default button, OK also answers Enter pressed in the filter field, provided it is
  // enabled.
  ButtonOK->setDefault(true);
  ButtonOK->setEnabled(false);
  ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

  auto* top = new QHBoxLayout;
  top->addWidget(BtnUp);
  top->addWidget(BtnDown);
  top->addSpacing(12);
  top->addWidget(LabelFilterText);
  top->addWidget(EditFilterText, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ButtonOK);
  bottom->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(LabelTickMeaning);
  layout->addWidget(CheckListBoxProjections, 1);
  layout->addLayout(bottom);

  connect(BtnUp, &QToolButton::clicked, this, &TProjectionsFrm::BtnUpClick);
  connect(BtnDown, &QToolButton::clicked, this, &TProjectionsFrm::BtnDownClick);
  connect(EditFilterText, &QLineEdit::textChanged, this, &TProjectionsFrm::EditFilterTextChange);
  // itemChanged fires for changes made by code as well as by the user, which is why the handler
  // checks filling_.
  connect(CheckListBoxProjections, &QListWidget::itemChanged, this,
          &TProjectionsFrm::CheckListBoxProjectionsClickCheck);
  connect(CheckListBoxProjections, &QListWidget::currentRowChanged, this,
          &TProjectionsFrm::CheckListBoxProjectionsClick);
  // The signal gives the position in viewport coordinates, so it is the viewport, not the list
  // widget, that maps it to the screen.
  connect(CheckListBoxProjections, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(CheckListBoxProjections->viewport()->mapToGlobal(at)); });
  connect(MenuItemAllOn, &QAction::triggered, this, &TProjectionsFrm::MenuItemAllOnClick);
  connect(MenuItemAllOff, &QAction::triggered, this, &TProjectionsFrm::MenuItemAllOffClick);
  connect(MenuItemEditCfgFile, &QAction::triggered, this, &TProjectionsFrm::MenuItemEditCfgFileClick);
  connect(MenuItemRestoreDefaults, &QAction::triggered, this, &TProjectionsFrm::MenuItemRestoreDefaultsClick);
  connect(ButtonOK, &QPushButton::clicked, this, &TProjectionsFrm::ButtonOKClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TProjectionsFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Running FormShow then would reload the list and clear Changed in the middle of
  // editing.
  if (!event->spontaneous()) FormShow();
}

void TProjectionsFrm::FormShow() {
  ProgramLanguage().Translate();
  Changed = false;
  ListSystems(true);
}

// The flag goes straight to the model; the widgets are then refilled from whatever the model
// holds.
void TProjectionsFrm::ListSystems(bool reload) {
  model_.ListSystems(reload);
  ShowEntries();
}

// Rebuilds the whole list from the model. Row n must be entry n of Entries(), because the handlers
// pass bare row numbers back to Select and SetChecked.
void TProjectionsFrm::ShowEntries() {
  // Clearing and filling emit currentRowChanged and itemChanged. Unmuted, they would overwrite the
  // model's selection with passing values, such as -1 for the emptied list, before it is read
  // below.
  filling_ = true;
  CheckListBoxProjections->clear();
  for (const TProjectionEntry& e : model_.Entries()) {
    auto* item = new QListWidgetItem(e.text, CheckListBoxProjections);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
  }
  // The rebuild lost the current row, so it is restored from the model, which lets a moved entry
  // stay selected through repeated clicks.
  CheckListBoxProjections->setCurrentRow(model_.Selected());
  filling_ = false;
  UpdateButtons();
}

// Must run after every change to the model, as the buttons have no other source for their state.
void TProjectionsFrm::UpdateButtons() {
  BtnUp->setEnabled(model_.CanMoveUp());
  BtnDown->setEnabled(model_.CanMoveDown());
  ButtonOK->setEnabled(model_.OkEnabled());
}

void TProjectionsFrm::CheckListBoxProjectionsClick() {
  if (filling_) return;
  model_.Select(CheckListBoxProjections->currentRow());
  UpdateButtons();
}

// Passes the new tick to the model, then takes the selection back from it, since ticking a box
// need not make its row the current one in the widget.
void TProjectionsFrm::CheckListBoxProjectionsClickCheck(QListWidgetItem* item) {
  if (filling_) return;
  const int row = CheckListBoxProjections->row(item);
  model_.SetChecked(row, item->checkState() == Qt::Checked);
  // Mutes currentRowChanged, as the row being set is the one the model already holds.
  filling_ = true;
  CheckListBoxProjections->setCurrentRow(model_.Selected());
  filling_ = false;
  UpdateButtons();
}

void TProjectionsFrm::BtnUpClick() {
  model_.MoveUp();
  ShowEntries();
}

void TProjectionsFrm::BtnDownClick() {
  model_.MoveDown();
  ShowEntries();
}

// Runs on each keystroke, and also when the clear button empties the field.
void TProjectionsFrm::EditFilterTextChange(const QString& text) {
  model_.SetFilter(text);
  ShowEntries();
}

void TProjectionsFrm::MenuItemAllOnClick() {
  model_.AllOn();
  ShowEntries();
}

void TProjectionsFrm::MenuItemAllOffClick() {
  model_.AllOff();
  ShowEntries();
}

void TProjectionsFrm::MenuItemEditCfgFileClick() {
  // The desktop's text editor; the dialog neither waits nor reloads.
  OpenDocument(CatalogueFilePath());
}

void TProjectionsFrm::MenuItemRestoreDefaultsClick() {
  MessageRequest question{MessageKind::Warning,
                          Msg(QStringLiteral("ProjectionsMsg1"),
                              QStringLiteral("Czy jesteś pewien, że chcesz przywrócić domyślne ustawienia układów?")),
                          MessageButtons::YesNo};
  question.caption = QStringLiteral("?");
  const MessageAnswer answer = ShowMessage(question);
  // Any answer other than Yes, including a closed question, leaves the model as it was.
  if (answer != MessageAnswer::Yes) return;
  model_.RestoreDefaults();
  ShowEntries();
}

// When saving fails the dialog stays open with the edits kept, so the user can try again or
// cancel. Changed is set only after a successful save.
void TProjectionsFrm::ButtonOKClick() {
  if (!model_.SaveCatalogue()) return;
  Changed = true;
  accept();
}

// Returns true only when the catalogue was saved through OK. With no catalogue folder the dialog
// is not opened and the result is false.
bool ManageCoordinateSystems(QWidget* owner) {
  if (!FindCatalogueFolder()) return false;
  // Runs before the dialog exists, because showing it already loads the catalogue lines.
  MakeUserCatalogue(false);
  TProjectionsFrm dialog(owner);
  dialog.exec();
  // Read after exec() returns; the dialog lives on the stack, so it is closed but not yet
  // destroyed.
  return dialog.Changed;
}

}  // namespace rastrel

/*
 * Shows the downloadable definitions in a check list, narrowed by two category boxes, and collects
 * the names the user checks. User actions change model_, and ShowEntries redraws the list from it.
 * filling_ is raised while code changes the list, so that the widget's signals are not taken for
 * clicks. ShowOnlineDefinitions drives the sequence: fetch the list, find the names already in the
 * folder, run the dialog, then download ChosenNames.
 */
#include "services/OnlineDefinitionsDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "gui/Lang.h"
#include "services/FindText.h"
#include "services/OnlineDefinitions.h"
#include "services/ServiceListModel.h"

namespace rastrel {

namespace {
Qt::CheckState QtState(CheckState s) {
  return s == CheckState::Checked ? Qt::Checked : s == CheckState::Grayed ? Qt::PartiallyChecked : Qt::Unchecked;
}
}  // namespace

TInetServerListFrm::TInetServerListFrm(TOnlineList list, const QStringList& presentNames, QWidget* owner)
    : QDialog(owner), model_(std::move(list), presentNames) {
  setObjectName(QStringLiteral("InetServerListFrm"));
  setWindowTitle(QStringLiteral("Lista definicji serwisów map do pobrania"));
  setSizeGripEnabled(true);
  resize(594, 358);
  ComboBoxCategory1 = new QComboBox(this);
  ComboBoxCategory1->setObjectName(QStringLiteral("ComboBoxCategory1"));
  ComboBoxCategory2 = new QComboBox(this);
  ComboBoxCategory2->setObjectName(QStringLiteral("ComboBoxCategory2"));
  BtnFind = new QToolButton(this);
  BtnFind->setObjectName(QStringLiteral("BtnFind"));
  BtnFind->setText(QStringLiteral("Znajdź..."));
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  BitBtnOK = new QPushButton(QStringLiteral("Pobierz zaznaczone"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setDefault(true);
  BitBtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

  auto* top = new QHBoxLayout;
  top->addWidget(ComboBoxCategory1, 1);
  top->addWidget(ComboBoxCategory2, 1);
  top->addWidget(BtnFind);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(CheckListBox1, 1);
  main->addLayout(buttons);

  // The boxes are filled before their signals are connected, so this does not redraw the list; the
  // ShowEntries at the end does the first fill.
  ComboBoxCategory1->addItems(model_.PlaceItems());
  ComboBoxCategory2->addItems(model_.KindItems());
  ComboBoxCategory1->setCurrentIndex(0);
  ComboBoxCategory2->setCurrentIndex(0);
  // A new filter makes the model build its entries afresh, so boxes checked under the former
  // filter are cleared and the selection is dropped.
  connect(ComboBoxCategory1, &QComboBox::currentIndexChanged, this, [this](int i) {
    model_.SetPlaceIndex(i);
    ShowEntries();
  });
  connect(ComboBoxCategory2, &QComboBox::currentIndexChanged, this, [this](int i) {
    model_.SetKindIndex(i);
    ShowEntries();
  });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { CheckListBox1ItemChanged(item); });
  connect(CheckListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_) model_.Select(row);
  });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnFind, &QToolButton::clicked, this, [this] { BtnFindClick(); });
  ShowEntries();
}

void TInetServerListFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ProgramLanguage().Translate();
}

// Rebuilds the widget from the model. setFlags and setCheckState emit itemChanged, and without
// filling_ the handler would take that for a click and turn a grayed entry into a checked one.
void TInetServerListFrm::ShowEntries() {
  filling_ = true;
  CheckListBox1->clear();
  for (const TOnlineEntry& e : model_.Entries()) {
    auto* item = new QListWidgetItem(e.name, CheckListBox1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(QtState(e.state));
  }
  CheckListBox1->setCurrentRow(model_.Selected());
  filling_ = false;
}

void TInetServerListFrm::CheckListBox1ItemChanged(QListWidgetItem* item) {
  if (filling_) return;
  const int row = CheckListBox1->row(item);
  // A click on a grayed box checks it (Qt would cycle it to unchecked).
  const Qt::CheckState s = item->checkState();
  // The model still holds the state from before the click, so it is read here before SetState
  // replaces it.
  const bool wasGrayed = row >= 0 && row < int(model_.Entries().size()) && model_.Entries()[row].state == CheckState::Grayed;
  model_.SetState(row, wasGrayed || s == Qt::Checked ? CheckState::Checked : CheckState::Unchecked);
  // The box takes the model's state back, since after a click on a grayed box the two may differ.
  // filling_ keeps this write from running the handler again.
  filling_ = true;
  item->setCheckState(QtState(model_.Entries()[row].state));
  filling_ = false;
}

void TInetServerListFrm::BitBtnOKClick() {
  ChosenNames = model_.CheckedNames();
  accept();
}

void TInetServerListFrm::BtnFindClick() {
  // Made on first use and kept as a child of this dialog, so later clicks show the same search
  // window.
  if (!FindDialog) {
    FindDialog = new TFindFrm(this);
    FindDialog->OnFind = [this](const QString& text, bool down) {
      if (!model_.Find(text, down)) return false;
      filling_ = true;
      CheckListBox1->setCurrentRow(model_.Selected());
      filling_ = false;
      return true;
    };
  }
  FindDialog->show();
  FindDialog->raise();
}

bool ShowOnlineDefinitions(const QString& servicesFolder, QWidget* owner) {
  TOnlineList list;
  if (!FetchOnlineList(&list)) return false;
  TServerListModel present(servicesFolder);
  present.Fill({});
  TInetServerListFrm dialog(std::move(list), present.Names(), owner);
  dialog.exec();
  // Empty after Cancel and also after OK with no box checked. From here on the result is true even
  // when downloads fail, since it tells that they were requested.
  if (dialog.ChosenNames.isEmpty()) return false;
  bool error = false;
  const QString message =
      FetchedDefinitionsMessage(DownloadServiceDefinitions(servicesFolder, dialog.ChosenNames), &error);
  if (!message.isEmpty()) ShowMessage({error ? MessageKind::Error : MessageKind::Info, message});
  return true;
}

}  // namespace rastrel

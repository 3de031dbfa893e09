/*
 * Lists the map services of a folder and lets the user choose, add, edit, remove and find them.
 * TServerListFrm leaves the data to model_ and draws it with ShowList, so an action first changes
 * the model and then redraws. Dialogs open through functions in context_, whose empty ones
 * WithDefaultDialogs fills, and through the ServiceKindDialogs table, which pairs a kind with its
 * property dialog and wizard. A property dialog may end by asking for the wizard, which then opens
 * a prefilled property dialog of its own and refills the list.
 */
#include "services/ServerList.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "gui/Lang.h"
#include "services/AddServiceDlg1.h"
#include "services/AddWmtsServiceDlg.h"
#include "services/FindText.h"
#include "services/OnlineDefinitionsDlg.h"
#include "services/ServiceProps.h"

namespace rastrel {

namespace {
// Gives dialog classes with the same constructor and Result() one function shape, so the table
// below can hold them. The result is returned by value, as the dialog ends with this call.
template <class Dialog>
TServicePropsResult ShowPropsDialog(const QString& servicesFolder, const QString& name, QWidget* owner) {
  Dialog d(servicesFolder, name, owner);
  d.exec();
  return d.Result();
}
}  // namespace

// The static table is built on the first call and stays in place, so pointers to its rows may be
// kept, as the menu actions do. A null wizard, as for TMS, means no wizard item in the menu, and a
// request for the wizard is passed over.
const std::vector<TServiceKindDialogs>& ServiceKindDialogs() {
  static const std::vector<TServiceKindDialogs> rows = {
      {QStringLiteral("WMS"), ShowPropsDialog<TWmsPropsFrm>, RunWmsWizard},
      {QStringLiteral("TMS"), ShowPropsDialog<TTmsPropsFrm>, nullptr},
      {QStringLiteral("WMTS"), ShowPropsDialog<TWmtsPropsFrm>, RunWmtsWizard},
  };
  return rows;
}

// Names are compared exactly, letter case included. Null means that the table has no row for the
// kind, so callers test the result before use.
const TServiceKindDialogs* FindServiceKindDialogs(const TServiceKind& kind) {
  for (const TServiceKindDialogs& row : ServiceKindDialogs())
    if (row.kindName == kind.Name) return &row;
  return nullptr;
}

// Fills the functions left empty and keeps those given, so the wizards below can call it again on
// a context that the list has already completed.
TServiceCatalogueContext WithDefaultDialogs(TServiceCatalogueContext c) {
  if (!c.runWizard)
    c.runWizard = [crs = c.drawingCrs](QWidget* owner, const QString& address) {
      return RunAddServiceWizard(owner, address, crs);
    };
  if (!c.runWmtsWizard)
    c.runWmtsWizard = [crs = c.drawingCrs](QWidget* owner, const QString& address) {
      return RunAddWmtsServiceWizard(owner, address, crs);
    };
  if (!c.propsDialog) {
    const QString folder = c.servicesFolder;
    c.propsDialog = [folder](const TServiceKind& kind, const QString& name, QWidget* owner) {
      const TServiceKindDialogs* dialogs = FindServiceKindDialogs(kind);
      return dialogs ? dialogs->propsDialog(folder, name, owner) : TServicePropsResult{name};
    };
  }
  if (!c.onlineDefinitions) {
    const QString folder = c.servicesFolder;
    c.onlineDefinitions = [folder](QWidget* owner) { ShowOnlineDefinitions(folder, owner); };
  }
  return c;
}

// The folder for model_ is read from context_, as the parameter has been moved from by then.
// context_ must therefore be declared before model_ in the class.
TServerListFrm::TServerListFrm(TServiceCatalogueContext context, QWidget* owner)
    : QDialog(owner), context_(WithDefaultDialogs(std::move(context))), model_(context_.servicesFolder) {
  setObjectName(QStringLiteral("ServerListFrm"));
  setWindowTitle(QStringLiteral("Lista serwisów map"));
  setProperty("HelpContext", kHelpContext);
  setSizeGripEnabled(true);
  resize(594, 358);

  const auto tool = [this](const char* name, const QString& caption) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setAutoRaise(true);
    return b;
  };
  BtnAdd = tool("BtnAdd", QStringLiteral("Dodaj"));
  PopupMenuAdd = new QMenu(this);
  PopupMenuAdd->setObjectName(QStringLiteral("PopupMenuAdd"));
  const auto item = [this](const QString& name, const QString& caption) {
    auto* a = PopupMenuAdd->addAction(caption);
    a->setObjectName(name);
    return a;
  };
  // A kind without a row in the table gets no item. A kind named WMS gets "MenuItemAddWMS" and,
  // having a wizard, also "MenuItemAddWMS2"; TMS gets just the first.
  for (const TServiceKind& kind : ServiceKinds()) {
    const TServiceKindDialogs* dialogs = FindServiceKindDialogs(kind);
    if (!dialogs) continue;
    const QString name = QStringLiteral("MenuItemAdd") + kind.Name;
    // The action keeps a reference to the element of ServiceKinds(), not a copy, so that element
    // must live as long as the menu.
    connect(item(name, QStringLiteral("Dodaj ") + kind.Name), &QAction::triggered, this,
            [this, &kind] { AddService(kind); });
    if (!dialogs->wizard) continue;
    connect(item(name + u'2', QStringLiteral("Dodaj ") + kind.Name + QStringLiteral(" (z kreatorem)")),
            &QAction::triggered, this, [this, dialogs] { dialogs->wizard(context_, QString(), this, this); });
  }
  PopupMenuAdd->addSeparator();
  MenuItemDownloadDefinitions =
      item(QStringLiteral("MenuItemDownloadDefinitions"), QStringLiteral("Pobierz definicje serwisów..."));
  BtnAdd->setMenu(PopupMenuAdd);
  BtnAdd->setPopupMode(QToolButton::InstantPopup);
  BtnRemove = tool("BtnRemove", QStringLiteral("Usuń"));
  BtnEdit = tool("BtnEdit", QStringLiteral("Edytuj"));
  BtnFind = tool("BtnFind", QStringLiteral("Znajdź..."));

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  BitBtnOK = new QPushButton(QStringLiteral("Wybierz"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setDefault(true);
  BitBtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  StatusKind = new QLabel(this);
  StatusKind->setObjectName(QStringLiteral("StatusKind"));
  StatusAttribution = new QLabel(this);
  StatusAttribution->setObjectName(QStringLiteral("StatusAttribution"));
  StatusAttribution->setWordWrap(true);
  StatusAttribution->setTextFormat(Qt::PlainText);
  StatusAttribution->setToolTip(Msg(QStringLiteral("ServerListMsg2"),
                                    QStringLiteral("Źródło danych serwisu: podawaj je na mapach z tych danych")));

  auto* tools = new QHBoxLayout;
  for (QToolButton* b : {BtnAdd, BtnRemove, BtnEdit, BtnFind}) tools->addWidget(b);
  tools->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(StatusKind);
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  auto* main = new QVBoxLayout(this);
  main->addLayout(tools);
  main->addWidget(ListBox1, 1);
  main->addWidget(StatusAttribution);
  main->addLayout(buttons);

  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(MenuItemDownloadDefinitions, &QAction::triggered, this, [this] { MenuItemDownloadDefinitionsClick(); });
  connect(BtnRemove, &QToolButton::clicked, this, [this] { BtnRemoveClick(); });
  connect(BtnEdit, &QToolButton::clicked, this, [this] { BtnEditClick(); });
  connect(BtnFind, &QToolButton::clicked, this, [this] { BtnFindClick(); });

  // Comes last, since ShowList writes to the list, the button and the labels made above.
  FillList(context_.activeServiceName);
}

void TServerListFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ProgramLanguage().Translate();
}

void TServerListFrm::FillList(const QString& name) {
  model_.Fill(name);
  ShowList();
}

void TServerListFrm::ShowList() {
  // Clearing and filling the widget can change its current row; without filling_ ListBox1Click
  // would pass that to the model and lose the selection restored below.
  filling_ = true;
  ListBox1->clear();
  ListBox1->addItems(model_.Names());
  // Each item names its kind in its tip; the selected one below the list.
  for (int k = 0; k < ListBox1->count(); ++k) {
    const QString& name = model_.Names()[k];
    const QString attribution = model_.AttributionOf(name);
    ListBox1->item(k)->setToolTip(attribution.isEmpty() ? model_.KindOf(name)
                                                        : model_.KindOf(name) + u'\n' + attribution);
  }
  ListBox1->setCurrentRow(model_.Selected());
  filling_ = false;
  BitBtnOK->setEnabled(model_.ChooseEnabled());
  ShowKind();
}

void TServerListFrm::ShowKind() {
  const QString kind = model_.SelectedName().isEmpty() ? QString() : model_.KindOf(model_.SelectedName());
  // The kind replaces %s in the message, so "Rodzaj: %s" becomes "Rodzaj: WMS"; a translation
  // without %s would show no kind.
  StatusKind->setText(
      kind.isEmpty()
          ? QString()
          : Msg(QStringLiteral("ServerListMsg1"), QStringLiteral("Rodzaj: %s")).replace(QLatin1String("%s"), kind));
  const QString attribution = model_.SelectedName().isEmpty() ? QString() : model_.AttributionOf(model_.SelectedName());
  StatusAttribution->setText(attribution);
  StatusAttribution->setVisible(!attribution.isEmpty());
}

void TServerListFrm::ListBox1Click() {
  if (filling_) return;
  model_.Select(ListBox1->currentRow());
  BitBtnOK->setEnabled(model_.ChooseEnabled());
  ShowKind();
}

// The name is made active before the service is loaded, and either function may be absent from the
// context. The dialog closes as accepted even when Choose() gives no name.
void TServerListFrm::BitBtnOKClick() {
  const QString name = model_.Choose();
  if (!name.isEmpty()) {
    if (context_.setActiveName) context_.setActiveName(name);
    if (context_.loadService) context_.loadService(model_.PathOf(name));
  }
  accept();
}

void TServerListFrm::BtnRemoveClick() {
  model_.RemoveSelected();
  ShowList();
}

void TServerListFrm::BtnEditClick() {
  const TServiceKind* kind = model_.KindOfSelected();
  if (!kind || !kind->Known()) return;
  const TServicePropsResult r = context_.propsDialog(*kind, model_.SelectedName(), this);
  const TServiceKindDialogs* dialogs = FindServiceKindDialogs(*kind);
  // The wizard path returns at once: the wizard function opens its own property dialog and refills
  // this list, so the result of the dialog just closed does not go to the model.
  if (r.WizardRequested && dialogs && dialogs->wizard) {
    dialogs->wizard(context_, r.wizardAddress, this, this);
    return;
  }
  model_.AfterPropsDialog(r, true);
  ShowList();
}

// Takes the same path as BtnEditClick, but with an empty name, which stands for a new service, and
// with false passed to the model where an edit passes true.
void TServerListFrm::AddService(const TServiceKind& kind) {
  const TServicePropsResult r = context_.propsDialog(kind, QString(), this);
  const TServiceKindDialogs* dialogs = FindServiceKindDialogs(kind);
  if (r.WizardRequested && dialogs && dialogs->wizard) {
    dialogs->wizard(context_, r.wizardAddress, this, this);
    return;
  }
  model_.AfterPropsDialog(r, false);
  ShowList();
}

void TServerListFrm::MenuItemDownloadDefinitionsClick() {
  context_.onlineDefinitions(this);
  // The download function returns nothing, so the list is refilled in either case, even after
  // Cancel.
  model_.Refill();
  ShowList();
}

void TServerListFrm::BtnFindClick() {
  if (!FindDialog) {
    FindDialog = new TFindFrm(this);
    FindDialog->OnFind = [this](const QString& text, bool down) {
      if (!model_.Find(text, down)) return false;
      ShowList();
      return true;
    };
  }
  FindDialog->show();
  FindDialog->raise();
}

// Runs the wizard, then a property dialog for a new service filled from its answers. list may be
// null. The context is completed here, so callers need not have passed it through
// WithDefaultDialogs.
void RunWmsWizard(const TServiceCatalogueContext& given, const QString& address, QWidget* owner, TServerListFrm* list) {
  const TServiceCatalogueContext context = WithDefaultDialogs(given);
  const TWmsWizardResult wizard = context.runWizard(owner, address);
  if (!wizard.Accepted) return;
  TWmsPropsFrm props(context.servicesFolder, QString(), owner);
  PrefillFromWizard(wizard, context.defaultWmsTemplate ? context.defaultWmsTemplate(wizard.ServiceTitle) : QString(),
                    &props.Model());
  // The prefill writes to the model behind the dialog, so the fields are redrawn before the dialog
  // is run.
  props.ShowFields();
  // The wizard has just run, and a new request for it in this dialog's result would go unread
  // here.
  props.BtnWizard->setEnabled(false);
  props.exec();
  // A new file becomes the selected service; otherwise the list is refilled around the selection
  // it had.
  if (list && props.Result().NewFile) list->FillList(props.Result().name);
  else if (list) list->FillList(list->Model().SelectedName());
}

void RunWmtsWizard(const TServiceCatalogueContext& given, const QString& address, QWidget* owner,
                   TServerListFrm* list) {
  const TServiceCatalogueContext context = WithDefaultDialogs(given);
  const TWmtsWizardResult wizard = context.runWmtsWizard(owner, address);
  if (!wizard.Accepted) return;
  TWmtsPropsFrm props(context.servicesFolder, QString(), owner);
  // The WMS template's short name, with the level, column and row of a tile.
  QString name = context.defaultWmsTemplate ? context.defaultWmsTemplate(wizard.ServiceTitle) : QString();
  // The ending is 18 characters long, so "Orto_$wy_$wx_$wy2_$wx2" becomes "Orto_$z_$x_$y"; a
  // template with another ending is used as it stands.
  if (name.endsWith(QLatin1String("_$wy_$wx_$wy2_$wx2"))) name = name.chopped(18) + QStringLiteral("_$z_$x_$y");
  PrefillFromWmtsWizard(wizard, name, &props.Model());
  props.ShowFields();
  props.exec();
  if (list && props.Result().NewFile) list->FillList(props.Result().name);
  else if (list) list->FillList(list->Model().SelectedName());
}

// Returns when the list is closed. The choice reaches the caller through setActiveName and
// loadService in the context, not through a result.
void ShowServiceList(const TServiceCatalogueContext& context, QWidget* owner) {
  TServerListFrm list(context, owner);
  list.exec();
}

}  // namespace rastrel

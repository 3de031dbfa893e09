#pragma once
// The service list "Lista serwisów map": choose, add, edit, remove and find
// map services; and RunWmsWizard, which turns the capabilities wizard's
// result into a new WMS definition through the WMS property dialog.
#include <QDialog>
#include <functional>

#include "services/AddServiceModel.h"
#include "services/ServiceListModel.h"
#include "services/ServicePropsModel.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;

namespace rastrel {

class TFindFrm;
class TServerListFrm;

// What the catalogue's dialogs need of the main window.
struct TServiceCatalogueContext {
  QString servicesFolder;
  // Selected when the list is shown.
  QString activeServiceName;
  // A service was chosen: it becomes the active name (already written to
  // the settings) and the window loads its definition (LoadService).
  std::function<void(const QString& name)> setActiveName;
  std::function<bool(const QString& path)> loadService;
  // The file-name template proposed for a new WMS service of a title.
  std::function<QString(const QString& title)> defaultWmsTemplate;
  // The drawing's system (a catalogue name; empty before the first pick):
  // the default wizards propose its coordinate system first.
  QString drawingCrs;
  // The capabilities wizard, shown modally with an address (default:
  // RunAddServiceWizard).
  std::function<TWmsWizardResult(QWidget* owner, const QString& address)> runWizard;
  // The WMTS wizard (default: RunAddWmtsServiceWizard).
  std::function<TWmtsWizardResult(QWidget* owner, const QString& address)> runWmtsWizard;
  // The property dialogs, shown modally (default: the kind's dialog of
  // ServiceKindDialogs()); tests replace them.
  std::function<TServicePropsResult(const TServiceKind& kind, const QString& name, QWidget* owner)> propsDialog;
  // The online definitions (default: ShowOnlineDefinitions).
  std::function<void(QWidget* owner)> onlineDefinitions;
};

class TServerListFrm : public QDialog {
  Q_OBJECT

 public:
  explicit TServerListFrm(TServiceCatalogueContext context, QWidget* owner = nullptr);

  TServerListModel& Model() { return model_; }
  const TServiceCatalogueContext& Context() const { return context_; }

  QListWidget* ListBox1 = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;
  QToolButton* BtnAdd = nullptr;
  // "Dodaj <kind>" for every kind, followed by "Dodaj <kind> (z kreatorem)"
  // for a kind with a wizard ("MenuItemAddWMS", "MenuItemAddWMS2", "MenuItemAddTMS").
  QMenu* PopupMenuAdd = nullptr;
  QAction* MenuItemDownloadDefinitions = nullptr;
  // The kind of the selected service ("Rodzaj: WMTS").
  QLabel* StatusKind = nullptr;
  // The selected service's credit line ("© OpenStreetMap contributors").
  QLabel* StatusAttribution = nullptr;
  QToolButton* BtnRemove = nullptr;
  QToolButton* BtnEdit = nullptr;
  QToolButton* BtnFind = nullptr;
  TFindFrm* FindDialog = nullptr;

  static constexpr int kHelpContext = 1002;

  // Lists the services again and selects `name` when listed.
  void FillList(const QString& name);
  void BitBtnOKClick();
  void BtnRemoveClick();
  void BtnEditClick();
  void AddService(const TServiceKind& kind);
  void MenuItemDownloadDefinitionsClick();
  void BtnFindClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowList();
  void ShowKind();
  void ListBox1Click();

  TServiceCatalogueContext context_;
  TServerListModel model_;
  bool filling_ = false;
};

// What the service list does for one kind of ServiceKinds(), by its Name:
// its property dialog and its wizard (null: none), which runs with an
// address to start from and fills the open list again (when given) with
// what it wrote.
struct TServiceKindDialogs {
  QString kindName;
  TServicePropsResult (*propsDialog)(const QString& servicesFolder, const QString& name, QWidget* owner);
  void (*wizard)(const TServiceCatalogueContext& context, const QString& address, QWidget* owner, TServerListFrm* list);
};
const std::vector<TServiceKindDialogs>& ServiceKindDialogs();
const TServiceKindDialogs* FindServiceKindDialogs(const TServiceKind& kind);

// The context's defaults filled in where they are empty.
TServiceCatalogueContext WithDefaultDialogs(TServiceCatalogueContext context);

// The wizard, then the WMS property dialog prefilled from it; when the
// service list is open it is filled again with the new name selected.
void RunWmsWizard(const TServiceCatalogueContext& context, const QString& address, QWidget* owner,
                  TServerListFrm* list = nullptr);

// The WMTS wizard, then the WMTS property dialog prefilled from it.
void RunWmtsWizard(const TServiceCatalogueContext& context, const QString& address, QWidget* owner,
                   TServerListFrm* list = nullptr);

// "Wybór map": the service list, modal.
void ShowServiceList(const TServiceCatalogueContext& context, QWidget* owner);

}  // namespace rastrel

#pragma once
// What the service list does, without the window: the names of the
// definition files, the selection, choosing, removing, finding and what the
// property dialogs' results do to the list. The dialog (services/ServerList.h)
// shows Names() and forwards the user's actions here.
#include <QString>
#include <QStringList>

#include "services/ServiceKind.h"

namespace rastrel {

// Finds the first item containing `text` (both ASCII upper-cased). Down
// examines the items after `selected` to the last, up the items before it
// to the first; with nothing selected down starts at the first item and up
// at the last. The index found, or -1.
int FindListItem(const QStringList& items, int selected, const QString& text, bool down);

// Results of a property dialog for its caller.
struct TServicePropsResult {
  QString name;          // the name written, or the opening name after a cancel
  bool NameChanged = false;
  bool NewFile = false;
  bool WizardRequested = false;
  QString wizardAddress; // the address field when the wizard was requested
};

class TServerListModel {
 public:
  explicit TServerListModel(QString servicesFolder = {});

  const QString& ServicesFolder() const { return folder_; }
  const QStringList& Names() const { return names_; }
  int Selected() const { return selected_; }
  QString SelectedName() const;
  void Select(int index);
  // "Wybierz" is enabled exactly when an item is selected.
  bool ChooseEnabled() const { return selected_ >= 0; }

  // Lists "*.ini" of the services folder without extension, in the order
  // the file system gives, and selects `selectName` when it is listed.
  void Fill(const QString& selectName);
  // Refills keeping the selected name.
  void Refill() { Fill(SelectedName()); }

  // "Wybierz": the selected name becomes "Setup"/"ActiveSvrCfgFile" at once;
  // returns it (empty with nothing selected, and nothing written).
  QString Choose();
  // The definition path of a name in this folder.
  QString PathOf(const QString& name) const;

  // "Usuń": asks "msg15"; on Yes deletes the file and refills. True when
  // the file went.
  bool RemoveSelected();

  // "Edytuj": the kind of the selected definition ("Service_name" of
  // section "setup" and the kind's name compared ASCII upper-cased). Null
  // when nothing is selected or the file vanished; UnknownServiceKind()
  // after "msg14" for a name the program does not know.
  const TServiceKind* KindOfSelected();
  // The kind of a listed service as the list shows it: "Service_name"
  // upper-cased, "TMS" when the key is missing (as the file loads).
  QString KindOf(const QString& name) const;
  // The provider's credit line of a listed service ("Attribution"), one
  // line with control characters shown as codes; empty when it has none.
  QString AttributionOf(const QString& name) const;

  // After a property dialog closed: a new file refills the list and selects
  // the dialog's name; otherwise, after "Edytuj", the selected item takes
  // the dialog's name (renamed in place, or kept after a cancel).
  void AfterPropsDialog(const TServicePropsResult& result, bool editing);

  // "Znajdź...": selects the match; false when there is none.
  bool Find(const QString& text, bool down);

 private:
  QString folder_;
  QStringList names_;
  int selected_ = -1;
};

}  // namespace rastrel

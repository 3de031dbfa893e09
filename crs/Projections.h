#pragma once
// The coordinate-systems dialog: which catalogue systems take part in
// recognising the drawing's system, and in which order they are tried.
#include <QDialog>

#include "crs/ProjectionsModel.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QToolButton;
class QAction;

namespace rastrel {

class TProjectionsFrm : public QDialog {
  Q_OBJECT

 public:
  explicit TProjectionsFrm(QWidget* owner = nullptr);

  // True after OK has written the file.
  bool Changed = false;
  TProjectionsModel& Model() { return model_; }

  void ListSystems(bool reload);

  QToolButton* BtnUp = nullptr;
  QToolButton* BtnDown = nullptr;
  QLabel* LabelFilterText = nullptr;
  QLabel* LabelTickMeaning = nullptr;  // what a tick does, one sentence above the list
  QLineEdit* EditFilterText = nullptr;
  QListWidget* CheckListBoxProjections = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* MenuItemAllOn = nullptr;
  QAction* MenuItemAllOff = nullptr;
  QAction* MenuItemEditCfgFile = nullptr;
  QAction* MenuItemRestoreDefaults = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;

  static constexpr int kHelpContext = 2001;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void ShowEntries();
  void UpdateButtons();
  void BtnUpClick();
  void BtnDownClick();
  void EditFilterTextChange(const QString& text);
  void CheckListBoxProjectionsClickCheck(QListWidgetItem* item);
  void CheckListBoxProjectionsClick();
  void MenuItemAllOnClick();
  void MenuItemAllOffClick();
  void MenuItemEditCfgFileClick();
  void MenuItemRestoreDefaultsClick();
  void ButtonOKClick();

  TProjectionsModel model_;
  bool filling_ = false;
};

// Makes sure the user's own catalogue exists, shows the dialog modally and
// tells whether OK wrote the file. False at once (after the message) when
// there is no catalogue.
bool ManageCoordinateSystems(QWidget* owner);

}  // namespace rastrel

#pragma once
// "Lista definicji serwisów map do pobrania": the support server's list of
// ready-made definitions, filtered by place and kind; the checked ones are
// fetched into the services folder.
#include <QDialog>

#include "services/OnlineListModel.h"

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace rastrel {

class TFindFrm;

class TInetServerListFrm : public QDialog {
  Q_OBJECT

 public:
  TInetServerListFrm(TOnlineList list, const QStringList& presentNames, QWidget* owner = nullptr);

  TInetServerListModel& Model() { return model_; }

  QComboBox* ComboBoxCategory1 = nullptr;
  QComboBox* ComboBoxCategory2 = nullptr;
  QToolButton* BtnFind = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;
  TFindFrm* FindDialog = nullptr;

  // The names "Pobierz zaznaczone" collected (empty after Cancel).
  QStringList ChosenNames;

  void BitBtnOKClick();
  void BtnFindClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowEntries();
  void CheckListBox1ItemChanged(QListWidgetItem* item);

  TInetServerListModel model_;
  bool filling_ = false;
};

// Fetches the full list ("msg10" when it cannot), shows the dialog and
// fetches the checked definitions into the folder. True when definitions
// were requested.
bool ShowOnlineDefinitions(const QString& servicesFolder, QWidget* owner);

}  // namespace rastrel

#pragma once
// The WMS wizard window "Dodawanie nowego serwisu map": shows the state of
// TAddServiceModel (services/AddServiceModel.h) and forwards the user's
// actions to it.
#include <QDialog>

#include "services/AddServiceModel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace rastrel {

class TColorBtn;
class TRUrllabel;

class TAddServiceDlgFrm1 : public QDialog {
  Q_OBJECT

 public:
  explicit TAddServiceDlgFrm1(QWidget* owner = nullptr);

  TAddServiceModel& Model() { return model_; }
  // The results (Accepted only after a completed OK).
  const TWmsWizardResult& Result() const { return model_.Result(); }

  QLabel* LabelURL = nullptr;
  QLineEdit* EditURL = nullptr;
  QPushButton* BitBtnAcceptURL = nullptr;
  QLabel* LabelTitle = nullptr;
  QLineEdit* EditTitle = nullptr;
  QCheckBox* CheckBoxWmsVer111 = nullptr;
  QCheckBox* CheckBoxTypedAddress = nullptr;  // GetMap to the typed address, not the advertised one
  QPlainTextEdit* MemoAbstract = nullptr;
  QLabel* LabelLayers = nullptr;
  QListWidget* CheckListBoxLayers = nullptr;
  QMenu* PopupMenuLayers = nullptr;
  QAction* MenuItemLayersAllOn = nullptr;
  QAction* MenuItemLayersAllOff = nullptr;
  QPlainTextEdit* MemoLayerAbstract = nullptr;
  QLabel* LabelStyle = nullptr;
  QComboBox* ComboBoxLayerStyle = nullptr;
  QPlainTextEdit* MemoStyleAbstract = nullptr;
  QLabel* LabelCRS = nullptr;
  QComboBox* ComboBoxCRS = nullptr;
  TRUrllabel* RUrllabelCRS = nullptr;
  QLabel* LabelFormat = nullptr;
  QComboBox* ComboBoxFormat = nullptr;
  QCheckBox* CheckBoxTransparent = nullptr;
  QLabel* LabelBackgroundColor = nullptr;
  TColorBtn* ColorBtnBackground = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

  // The window showing a reply without layers (caption "Info"); tests
  // replace it. Default: a modal window with the message and the reply.
  static std::function<void(QWidget* owner, const QString& message, const QString& reply)>& ReplyWindow();

  // The button handlers, as the buttons call them.
  void BitBtnAcceptURLClick();
  void BitBtnOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void FormShow();
  void ShowState();
  void ShowLayerDetails();
  void CheckListBoxLayersClick(QListWidgetItem* item);
  void CheckListBoxLayersClickCheck(QListWidgetItem* item);
  void ComboBoxLayerStyleChange(int index);
  void ComboBoxCRSChange(int index);
  void ComboBoxFormatChange(int index);
  void CheckBoxTransparentClick(bool checked);
  void MenuItemLayersAllOnClick();
  void MenuItemLayersAllOffClick();

  TAddServiceModel model_;
  bool filling_ = false;
};

// Shows the wizard modally with `address` in its address field (when not
// empty) and returns its results: what RunWmsWizard prefills the WMS
// property dialog from (WmsPropsPrefill).
// `drawingCrs`: the drawing's system (a catalogue name), proposed first.
TWmsWizardResult RunAddServiceWizard(QWidget* owner, const QString& address, const QString& drawingCrs = {});

}  // namespace rastrel

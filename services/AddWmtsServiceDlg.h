#pragma once
// The WMTS wizard's window ("Dodawanie serwisu WMTS"): a thin view of
// TAddWmtsServiceModel. The address row confirms; the layer list, style,
// format, matrix set, level (with its ground resolution) and encoding
// follow the model; OK closes when the model composed the definition.
#include <QDialog>

#include "services/AddWmtsServiceModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace rastrel {

class TAddWmtsServiceDlgFrm : public QDialog {
  Q_OBJECT

 public:
  explicit TAddWmtsServiceDlgFrm(QWidget* owner = nullptr);

  TAddWmtsServiceModel& Model() { return model_; }
  const TWmtsWizardResult& Result() const { return model_.Result(); }

  QLineEdit* EditURL = nullptr;
  QPushButton* BitBtnAcceptURL = nullptr;
  QLineEdit* EditTitle = nullptr;
  QPlainTextEdit* MemoAbstract = nullptr;
  QListWidget* ListBoxLayers = nullptr;
  QPlainTextEdit* MemoLayerAbstract = nullptr;
  QComboBox* ComboBoxStyle = nullptr;
  QComboBox* ComboBoxFormat = nullptr;
  QComboBox* ComboBoxMatrixSet = nullptr;
  QComboBox* ComboBoxLevel = nullptr;
  QComboBox* ComboBoxEncoding = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

  void BitBtnAcceptURLClick();
  void BitBtnOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void ShowState();
  void ShowLayer();
  void ShowLevels();
  QWidget* controls_ = nullptr;
  bool filling_ = false;
  bool shown_ = false;
  TAddWmtsServiceModel model_;
};

// "Dodaj WMTS (z kreatorem)": the wizard modally, with an address when given.
// `drawingCrs`: the drawing's system (a catalogue name), its set proposed first.
TWmtsWizardResult RunAddWmtsServiceWizard(QWidget* owner, const QString& address, const QString& drawingCrs = {});

}  // namespace rastrel

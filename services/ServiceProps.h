#pragma once
// The property dialogs of one definition file: "Właściwości serwisu WMS"
// and "Właściwości serwisu TMS". They show TServicePropsModel's field texts
// and forward OK to it.
#include <QDialog>
#include <map>

#include "services/ServicePropsModel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace rastrel {

class TRUrllabel;
class TValEdit;

class TServicePropsFrm : public QDialog {
  Q_OBJECT

 public:
  // Results for the caller once the dialog has closed.
  TServicePropsResult Result() const { return model_.Result(); }
  TServicePropsModel& Model() { return model_; }

  QLineEdit* EditName = nullptr;
  QLineEdit* EditURL = nullptr;
  QLineEdit* EditLicenseURL = nullptr;
  QLineEdit* EditFileNameTemplate = nullptr;
  QLineEdit* EditExtension = nullptr;
  QLineEdit* EditCRS = nullptr;
  TRUrllabel* RUrllabelCRS = nullptr;
  TValEdit* ValEditBlockSizeX = nullptr;
  TValEdit* ValEditBlockSizeY = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

  // The model's texts into the fields (after Load or a prefill).
  void ShowFields();
  // "OK": the fields into the model; closes when the model wrote the file.
  void BitBtnOKClick();

 protected:
  TServicePropsFrm(const TServiceKind& kind, const QString& servicesFolder, const QString& name, QWidget* owner);
  void showEvent(QShowEvent* event) override;

  QLabel* AddLabel(const char* name, const QString& caption);
  QLineEdit* AddEdit(const char* name, const QString& key);
  TValEdit* AddValEdit(const char* name, const QString& key, int decimals);
  void FinishLayout(QLayout* fields);
  virtual void ReadOrigin() {}
  virtual void ShowOrigin() {}

  TServicePropsModel model_;
  std::map<QString, QLineEdit*> edits_;

 private:
  void EditCRSChange(const QString& text);
  bool shown_ = false;
};

class TWmsPropsFrm : public TServicePropsFrm {
  Q_OBJECT

 public:
  // `name` empty: a new service.
  TWmsPropsFrm(const QString& servicesFolder, const QString& name, QWidget* owner = nullptr);

  QLineEdit* EditServerUrlParams = nullptr;
  QPushButton* BtnWizard = nullptr;
  TValEdit* ValEditSizeX = nullptr;
  TValEdit* ValEditSizeY = nullptr;

  // "Kreator...": the wizard is requested, nothing written.
  void BtnWizardClick();
};

class TTmsPropsFrm : public TServicePropsFrm {
  Q_OBJECT

 public:
  TTmsPropsFrm(const QString& servicesFolder, const QString& name, QWidget* owner = nullptr);

  TValEdit* ValEditUpperLeftX = nullptr;
  TValEdit* ValEditUpperLeftY = nullptr;
  TValEdit* ValEditLowerRightX = nullptr;
  TValEdit* ValEditLowerRightY = nullptr;
  TValEdit* ValEditTileCountX = nullptr;
  TValEdit* ValEditTileCountY = nullptr;
  TValEdit* ValEditLevel = nullptr;
  QGroupBox* RadioGroupYOrigin = nullptr;
  QRadioButton* RadioButtonTop = nullptr;
  QRadioButton* RadioButtonBottom = nullptr;

 protected:
  void ReadOrigin() override;
  void ShowOrigin() override;
};

}  // namespace rastrel

#pragma once
// "Akceptacja regulaminu dostawcy": the provider's terms address and the
// check box that must be ticked before "Pobierz dane".
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace rastrel {

class TRUrllabel;

class TAcceptSvrLicenseFrm : public QDialog {
  Q_OBJECT

 public:
  TAcceptSvrLicenseFrm(const QString& termsAddress, QWidget* owner = nullptr);

  QPlainTextEdit* Memo1 = nullptr;
  TRUrllabel* RUrllabel1 = nullptr;
  QCheckBox* CheckBoxAcceptLicense = nullptr;  // wraps its caption
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Shows the dialog; true when the user accepted (nothing is stored).
bool AskToAcceptTerms(const QString& address, bool stayOnTop, QWidget* owner = nullptr);

// The check of every acquisition: true when the service has no terms, its
// terms were accepted earlier, or the user accepts them now (remembered at
// once). The dialog takes the given stay-on-top state.
bool ConfirmProviderTerms(const QString& licenseUrl, bool stayOnTop, QWidget* owner = nullptr);

}  // namespace rastrel

#pragma once
// What the property dialog of every service kind does, without the window:
// the field texts of one definition file (the kind's Fields), loading them,
// and OK with its rename, replace and invalid-name rules. The dialogs (services/ServiceProps.h)
// show Field() texts and forward edits and OK here.
#include <QString>
#include <QStringList>
#include <map>

#include "services/AddServiceModel.h"
#include "services/AddWmtsServiceModel.h"
#include "services/ServiceKind.h"
#include "services/ServiceListModel.h"

namespace rastrel {

class TServicePropsModel {
 public:
  TServicePropsModel(const TServiceKind& kind, QString servicesFolder, QString openingName);

  const TServiceKind& Kind() const { return *kind_; }
  const QString& OpeningName() const { return openingName_; }

  // "Nazwa:".
  QString Name;
  // The text of a field by its definition key; a choice (TMS "YOrigin") is
  // one of its values. Numeric fields start as 0 in their format ("0,000", "0").
  QString Field(const QString& key) const;
  void SetField(const QString& key, const QString& text);

  // When the opening name is not empty and its file exists, every field
  // takes the text of its key in section "setup"; a choice takes one of its
  // values after lower-casing and keeps its initial text otherwise.
  void Load();

  // "OK": true when the dialog closes (the file is written), false when it
  // stays open (a refused replace, or "msg13" for an invalid name or a
  // failed write, with the results cleared).
  bool Ok();
  // "Kreator..." (kinds with a wizard): the wizard is requested, nothing is written.
  void RequestWizard();

  // Results for the caller once the dialog has closed (Cancel leaves
  // them cleared with the opening name).
  TServicePropsResult Result() const { return result_; }

  // The path of a name in this dialog's folder.
  QString PathOf(const QString& name) const;

 private:
  // False with the reason when the file cannot be read or written or a
  // value is refused; the file is then as it was.
  bool WriteDefinition(const QString& path, QString* error) const;

  const TServiceKind* kind_;
  QString folder_;
  QString openingName_;
  std::map<QString, QString> fields_;
  // The provider's credit line: no dialog edits it, a rename keeps it.
  QString attribution_;
  TServicePropsResult result_;
};

// The field text of a number as the numeric boxes show it: fixed decimals
// with the interface's decimal sign ("1000,000", "256" in Polish).
QString FormatFieldNumber(double value, int decimals);

// Fills a new WMS dialog's model from a completed wizard (WmsPropsPrefill).
// The name field is the title, the opening name stays empty, so OK asks
// "msg12" before it replaces a definition of that name instead of loading
// it over the wizard's values. `fileNameTemplate` is the proposed template
// for the title.
void PrefillFromWizard(const TWmsWizardResult& wizard, const QString& fileNameTemplate, TServicePropsModel* model);

// Fills a new WMTS dialog's model from a completed WMTS wizard: the name
// from the title, every key of the definition, the proposed template.
void PrefillFromWmtsWizard(const TWmtsWizardResult& wizard, const QString& fileNameTemplate, TServicePropsModel* model);

}  // namespace rastrel

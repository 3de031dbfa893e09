/*
 * Holds the texts of one service definition between its INI file and the property dialog. The
 * constructor gives each field of the kind a starting text, Load puts the file's texts in their
 * place, the window or a wizard changes them through Name and SetField, and Ok checks the name,
 * settles a rename or replacement and writes. The opening name stays fixed meanwhile, so comparing
 * it with Name tells a rename from a plain save. The result starts as that of a cancel, and Ok or
 * RequestWizard replaces it.
 */
#include "services/ServicePropsModel.h"

#include <QFile>
#include <QFileInfo>

#include "base/Messages.h"
#include "base/ShownNumbers.h"
#include "base/TextHelpers.h"
#include "platform/IniFile.h"
#include "services/ServiceDefinition.h"

namespace rastrel {

namespace {
const QString kSection = QStringLiteral("setup");
}  // namespace

QString FormatFieldNumber(double value, int decimals) { return ShownFixed(value, decimals); }

// Name is declared before openingName_, so it copies the parameter before the move takes its text.
// Only the address of `kind` is kept, so the kind must outlive the model.
TServicePropsModel::TServicePropsModel(const TServiceKind& kind, QString servicesFolder, QString openingName)
    : Name(openingName), kind_(&kind), folder_(std::move(servicesFolder)), openingName_(std::move(openingName)) {
  // Creates the entry of every key the kind has; SetField changes existing entries only, so this
  // loop decides which fields exist.
  for (const TPropsField& f : kind_->Fields)
    fields_[f.key] = f.decimals >= 0 ? FormatFieldNumber(0, f.decimals) : f.initial;
  result_.name = openingName_;
}

QString TServicePropsModel::Field(const QString& key) const {
  const auto it = fields_.find(key);
  return it == fields_.end() ? QString() : it->second;
}

// A key the kind does not have is ignored, which lets the wizard prefills pass their whole list.
void TServicePropsModel::SetField(const QString& key, const QString& text) {
  if (fields_.count(key)) fields_[key] = text;
}

QString TServicePropsModel::PathOf(const QString& name) const { return ServiceDefinitionPath(folder_, name); }

void TServicePropsModel::Load() {
  if (openingName_.isEmpty() || !IsValidServiceName(openingName_) || !QFileInfo(PathOf(openingName_)).isFile()) return;
  IniFile ini(PathOf(openingName_));
  if (!ini.Load()) return;
  for (const TPropsField& f : kind_->Fields) {
    const QString text = ini.ReadString(kSection, f.key);
    if (!f.choices.isEmpty()) {
      // Any other text, such as that of a misspelt value, leaves the entry from the constructor.
      if (f.choices.contains(text.toLower())) fields_[f.key] = text.toLower();
      continue;
    }
    fields_[f.key] = f.decimals >= 0 ? ShownFromFile(text) : text;
  }
  attribution_ = ini.ReadString(kSection, QStringLiteral("Attribution"));
}

bool TServicePropsModel::WriteDefinition(const QString& path, QString* error) const {
  IniFile ini(path);
  if (!ini.Load(error)) return false;
  // One refused value refuses the whole definition: a file with some keys
  // missing would still load and fetch the wrong thing.
  if (!ini.WriteString(kSection, QStringLiteral("Service_name"), kind_->Name, error)) return false;
  for (const TPropsField& f : kind_->Fields) {
    QString value = Field(f.key);
    // Compared without lower-casing, unlike in Load. With the choices a and b, a text c or A is
    // written as b, the last one.
    if (!f.choices.isEmpty() && !f.choices.contains(value)) value = f.choices.back();
    // Numbers are kept as shown, with the interface's decimal sign, and go back to the file's form
    // only here.
    if (f.decimals >= 0) value = FileFromShown(value);
    if (!ini.WriteString(kSection, f.key, value, error)) return false;
  }
  if (!attribution_.isEmpty() && !ini.WriteString(kSection, QStringLiteral("Attribution"), attribution_, error))
    return false;
  return ini.Save(error);
}

bool TServicePropsModel::Ok() {
  const auto invalid = [this] {
    result_ = {};
    result_.name = openingName_;
    QString text = Msg(QStringLiteral("msg13"), QStringLiteral("Nieprawidłowa nazwa."));
    // Say which character is the problem.
    const QChar bad = FirstBadServiceNameChar(Name);
    // With no single character to blame the message ends after its first sentence. A tab would be
    // shown as U+0009, a slash as "/" in quotes.
    if (!bad.isNull())
      text +=
          u' ' + Msg(QStringLiteral("InvalidNameCharacter"), QStringLiteral("Nazwa nie może zawierać znaku %s."))
                     .replace(QLatin1String("%s"), bad.unicode() < 0x20 || bad.unicode() == 0x7f
                                                       ? QStringLiteral("U+%1").arg(bad.unicode(), 4, 16, QChar(u'0'))
                                                       : QStringLiteral("\"%1\"").arg(bad));
    ShowMessage({MessageKind::Error, text});
    return false;
  };
  // The name becomes a file name in the services folder: nothing that
  // could name another folder or file.
  if (!IsValidServiceName(Name)) return invalid();

  TServicePropsResult r;
  r.name = Name;
  r.NameChanged = Name != openingName_;
  const QString newPath = PathOf(Name);
  // Looked up before the write, because it decides below whether this is a new file and whether an
  // old one has to go.
  const bool hadOld = !openingName_.isEmpty() && QFileInfo(PathOf(openingName_)).isFile();
  if (r.NameChanged) {
    // Only a changed name can hit another definition; saving under the opening name overwrites
    // without a question.
    if (QFileInfo::exists(newPath)) {
      MessageRequest ask;
      ask.kind = MessageKind::Warning;
      ask.buttons = MessageButtons::YesCancel;
      ask.text = Msg(QStringLiteral("msg12"), QStringLiteral("Serwis o nazwie %s istnieje. Czy chcesz go zastąpić?"))
                     .replace(QLatin1String("%s"), Name);
      if (ShowMessage(ask) != MessageAnswer::Yes) return false;
      // Replacing counts as a new file so that the caller refills the list: renaming the item in
      // place would show the replaced name twice.
      r.NewFile = true;
    } else if (!hadOld) {
      r.NewFile = true;
    }
  }
  QString why;
  if (!WriteDefinition(newPath, &why)) {
    ShowError(Msg(QStringLiteral("ServicePropsMsg1"), QStringLiteral("Nie można zapisać definicji serwisu.")) + u'\r' +
              why);
    return false;
  }
  // A rename: the old file goes once the new one is written.
  if (r.NameChanged && hadOld && QFileInfo(newPath).isFile()) QFile::remove(PathOf(openingName_));
  // `r` stays local until the file is written, so a refused replacement or a failed write does not
  // touch the earlier result.
  result_ = r;
  return true;
}

void TServicePropsModel::RequestWizard() {
  result_ = {};
  result_.name = openingName_;
  result_.WizardRequested = true;
  // Empty for a kind without this key.
  result_.wizardAddress = Field(QStringLiteral("ServerUrl"));
}

void PrefillFromWizard(const TWmsWizardResult& wizard, const QString& fileNameTemplate, TServicePropsModel* model) {
  const TWmsPropsPrefill p = WmsPropsPrefill(wizard, fileNameTemplate);
  model->Name = p.Name;
  model->SetField(QStringLiteral("ServerUrl"), p.ServerUrl);
  model->SetField(QStringLiteral("ServerUrlParams"), p.ServerUrlParams);
  model->SetField(QStringLiteral("LicenseUrl"), p.LicenseUrl);
  model->SetField(QStringLiteral("FileNameTemplate"), p.FileNameTemplate);
  model->SetField(QStringLiteral("Projection"), p.Projection);
  model->SetField(QStringLiteral("Extension"), p.Extension);
  model->SetField(QStringLiteral("BlockSizeX"), p.BlockSizeX);
  model->SetField(QStringLiteral("BlockSizeY"), p.BlockSizeY);
  model->SetField(QStringLiteral("SizeX"), p.SizeX);
  model->SetField(QStringLiteral("SizeY"), p.SizeY);
}

void PrefillFromWmtsWizard(const TWmtsWizardResult& wizard, const QString& fileNameTemplate,
                           TServicePropsModel* model) {
  model->Name = ServiceNameFromTitle(wizard.ServiceTitle);
  for (const TDefinitionEntry& e : wizard.Entries) model->SetField(e.Key, e.Value);
  // Set after the entries, so the proposed template wins over an entry with the same key.
  model->SetField(QStringLiteral("FileNameTemplate"), fileNameTemplate);
}

}  // namespace rastrel

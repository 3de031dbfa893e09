#include "services/ServicePropsModel.h"

#include <QFile>
#include <QFileInfo>

#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "platform/IniFile.h"
#include "services/ServiceDefinition.h"
#include "services/WmtsDefinition.h"

namespace rastrel {

namespace {
const QString kSection = QStringLiteral("setup");
const QString kOrigin = QStringLiteral("YOrigin");

std::vector<TPropsField> Fields(std::initializer_list<std::pair<const char*, int>> list) {
  std::vector<TPropsField> out;
  for (const auto& [key, decimals] : list) out.push_back({QString::fromLatin1(key), decimals});
  return out;
}
}  // namespace

const std::vector<TPropsField>& PropsFields(ServiceKind kind) {
  static const std::vector<TPropsField> wms = Fields({{"ServerUrl", -1},
                                                      {"ServerUrlParams", -1},
                                                      {"LicenseUrl", -1},
                                                      {"Projection", -1},
                                                      {"SizeX", 3},
                                                      {"SizeY", 3},
                                                      {"BlockSizeX", 0},
                                                      {"BlockSizeY", 0},
                                                      {"Extension", -1},
                                                      {"FileNameTemplate", -1}});
  static const std::vector<TPropsField> tms = Fields({{"ServerUrl", -1},
                                                      {"LicenseUrl", -1},
                                                      {"UpperLeftX", 3},
                                                      {"UpperLeftY", 3},
                                                      {"LowerRightX", 3},
                                                      {"LowerRightY", 3},
                                                      {"YOrigin", -1},
                                                      {"TileCountX", 0},
                                                      {"TileCountY", 0},
                                                      {"Projection", -1},
                                                      {"Level", 0},
                                                      {"BlockSizeX", 0},
                                                      {"BlockSizeY", 0},
                                                      {"Extension", -1},
                                                      {"FileNameTemplate", -1}});
  // WMTS values are copied from the capabilities whole (a scale rounded
  // to three decimals misplaces tiles far from the corner): text fields.
  static const std::vector<TPropsField> wmts = [] {
    std::vector<TPropsField> f;
    for (const QString& key : WmtsDefinitionKeys()) {
      if (key == u"Service_name") continue;
      const bool whole = key == u"BlockSizeX" || key == u"BlockSizeY" || key == u"MatrixWidth" ||
                         key == u"MatrixHeight" || key == u"Level";
      f.push_back({key, whole ? 0 : -1});
    }
    return f;
  }();
  switch (kind) {
    case ServiceKind::Wms: return wms;
    case ServiceKind::Tms: return tms;
    case ServiceKind::Wmts: return wmts;
  }
  return tms;
}

QString ServiceKindName(ServiceKind kind) {
  switch (kind) {
    case ServiceKind::Wms: return QStringLiteral("WMS");
    case ServiceKind::Tms: return QStringLiteral("TMS");
    case ServiceKind::Wmts: return QStringLiteral("WMTS");
  }
  return {};
}

QString FormatFieldNumber(double value, int decimals) {
  QString text = FormatFixed(value, decimals);
  const qsizetype point = text.indexOf(u'.');
  if (point >= 0) text[point] = u',';
  return text;
}

TServicePropsModel::TServicePropsModel(ServiceKind kind, QString servicesFolder, QString openingName)
    : Name(openingName), kind_(kind), folder_(std::move(servicesFolder)), openingName_(std::move(openingName)) {
  for (const TPropsField& f : PropsFields(kind_))
    fields_[f.key] = f.decimals >= 0 ? FormatFieldNumber(0, f.decimals) : QString();
  if (kind_ == ServiceKind::Tms) fields_[kOrigin] = QStringLiteral("top");
  result_.name = openingName_;
}

QString TServicePropsModel::Field(const QString& key) const {
  const auto it = fields_.find(key);
  return it == fields_.end() ? QString() : it->second;
}

void TServicePropsModel::SetField(const QString& key, const QString& text) {
  if (fields_.count(key)) fields_[key] = text;
}

QString TServicePropsModel::PathOf(const QString& name) const { return ServiceDefinitionPath(folder_, name); }

void TServicePropsModel::Load() {
  if (openingName_.isEmpty() || !IsValidServiceName(openingName_) || !QFileInfo(PathOf(openingName_)).isFile()) return;
  IniFile ini(PathOf(openingName_));
  if (!ini.Load()) return;
  for (const TPropsField& f : PropsFields(kind_)) {
    const QString text = ini.ReadString(kSection, f.key);
    if (f.key == kOrigin) {
      const QString origin = text.toLower();
      if (origin == QLatin1String("top") || origin == QLatin1String("bottom")) fields_[kOrigin] = origin;
      continue;
    }
    fields_[f.key] = text;
  }
}

bool TServicePropsModel::WriteDefinition(const QString& path, QString* error) const {
  IniFile ini(path);
  if (!ini.Load(error)) return false;
  // One refused value refuses the whole definition: a file with some keys
  // missing would still load and fetch the wrong thing.
  if (!ini.WriteString(kSection, QStringLiteral("Service_name"), ServiceKindName(kind_), error)) return false;
  for (const TPropsField& f : PropsFields(kind_)) {
    QString value = Field(f.key);
    if (f.key == kOrigin) value = value == QLatin1String("top") ? value : QStringLiteral("bottom");
    if (!ini.WriteString(kSection, f.key, value, error)) return false;
  }
  return ini.Save(error);
}

bool TServicePropsModel::Ok() {
  const auto invalid = [this] {
    result_ = {};
    result_.name = openingName_;
    QString text = Msg(QStringLiteral("msg13"), QStringLiteral("Nieprawidłowa nazwa."));
    // Say which character is the problem.
    const QChar bad = FirstBadServiceNameChar(Name);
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
  const bool hadOld = !openingName_.isEmpty() && QFileInfo(PathOf(openingName_)).isFile();
  if (r.NameChanged) {
    if (QFileInfo::exists(newPath)) {
      MessageRequest ask;
      ask.kind = MessageKind::Warning;
      ask.buttons = MessageButtons::YesCancel;
      ask.text = Msg(QStringLiteral("msg12"), QStringLiteral("Serwis o nazwie %s istnieje. Czy chcesz go zastąpić?"))
                     .replace(QLatin1String("%s"), Name);
      if (ShowMessage(ask) != MessageAnswer::Yes) return false;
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
  result_ = r;
  return true;
}

void TServicePropsModel::RequestWizard() {
  result_ = {};
  result_.name = openingName_;
  result_.WizardRequested = true;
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
  model->SetField(QStringLiteral("FileNameTemplate"), fileNameTemplate);
}

}  // namespace rastrel

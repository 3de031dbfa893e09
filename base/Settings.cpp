#include "base/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "platform/IniFile.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

std::unique_ptr<IniFile> g_open;  // the settings file while a session holds it

// The file for one access: the held one, or a freshly read one.
struct Access {
  Access() {
    if (g_open) {
      ini = g_open.get();
    } else {
      own = std::make_unique<IniFile>(ProgramIniPath());
      own->Load();
      ini = own.get();
    }
  }
  IniFile* ini = nullptr;
  std::unique_ptr<IniFile> own;
};

template <typename Change>
bool Modify(Change change) {
  Access a;
  IniFile before = *a.ini;
  change(*a.ini);
  if (a.ini->Save()) return true;
  *a.ini = before;  // unchanged in memory when the file cannot be written
  return false;
}

}  // namespace

QString ProgramIniPath() {
  const QString base = ProgramFileBaseName() + QStringLiteral(".ini");
  const QString beside = JoinPath(ProgramFolder(), base);
  if (QFileInfo::exists(beside)) return beside;
  const QString local = SpecialFolderPath(SpecialFolder::LocalAppData);
  if (!local.isEmpty()) {
    const QString vorn = JoinPath(local, QStringLiteral("Vorn"));
    if (QDir().mkpath(vorn)) return JoinPath(vorn, base);
  }
  return beside;
}

QString ReadSetting(const QString& section, const QString& key, const QString& def) {
  return Access().ini->ReadString(section, key, def);
}

int ReadSettingInt(const QString& section, const QString& key, int def) {
  return Access().ini->ReadInteger(section, key, def);
}

bool ReadSettingBool(const QString& section, const QString& key, bool def) {
  return Access().ini->ReadBool(section, key, def);
}

bool WriteSetting(const QString& section, const QString& key, const QString& value) {
  return Modify([&](IniFile& ini) { ini.WriteString(section, key, value); });
}

bool WriteSettingInt(const QString& section, const QString& key, int value) {
  return Modify([&](IniFile& ini) { ini.WriteInteger(section, key, value); });
}

bool WriteSettingBool(const QString& section, const QString& key, bool value) {
  return Modify([&](IniFile& ini) { ini.WriteBool(section, key, value); });
}

bool DeleteSettingKey(const QString& section, const QString& key) {
  return Modify([&](IniFile& ini) { ini.DeleteKey(section, key); });
}

bool EraseSettingSection(const QString& section) {
  return Modify([&](IniFile& ini) { ini.EraseSection(section); });
}

QStringList SettingKeys(const QString& section) { return Access().ini->Keys(section); }

SettingsSession::SettingsSession() {
  if (!g_open) {
    g_open = std::make_unique<IniFile>(ProgramIniPath());
    g_open->Load();
    opened_ = true;
  }
}

SettingsSession::~SettingsSession() {
  if (opened_) g_open.reset();
}

}  // namespace rastrel

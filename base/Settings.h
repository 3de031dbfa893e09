#pragma once
// The program settings file. Its path is chosen at every access:
//   1. the program's path with ".ini" (rastrel.ini beside rastrel), if it exists;
//   2. else local application data + "/Vorn/" + program name + ".ini",
//      the "Vorn" folder created when missing;
//   3. else, when that folder is unknown or cannot be made, the file beside
//      the program.
// The file is opened for each access and released afterwards, unless a
// caller holds a SettingsSession: then all accesses share one opening.
#include <QString>

namespace rastrel {

QString ProgramIniPath();

// Helper programs (the command line) read the program's own settings file:
// they name the program whose file it is ("rastrel"); by default it is the
// running program's name.
void UseSettingsOfProgram(const QString& programBaseName);

QString ReadSetting(const QString& section, const QString& key, const QString& def = {});
int ReadSettingInt(const QString& section, const QString& key, int def);
bool ReadSettingBool(const QString& section, const QString& key, bool def);
// Every write goes to the file at once; a file that cannot be written, or
// a value holding a line break, leaves the settings as they were and shows
// nothing (false returned, `error` tells why).
bool WriteSetting(const QString& section, const QString& key, const QString& value, QString* error = nullptr);
bool WriteSettingInt(const QString& section, const QString& key, int value);
bool WriteSettingBool(const QString& section, const QString& key, bool value);
bool DeleteSettingKey(const QString& section, const QString& key);
bool EraseSettingSection(const QString& section);
QStringList SettingKeys(const QString& section);

// Holds the settings file open for several reads and writes; releases it
// when destroyed only if this session opened it.
class SettingsSession {
 public:
  SettingsSession();
  ~SettingsSession();
  SettingsSession(const SettingsSession&) = delete;
  SettingsSession& operator=(const SettingsSession&) = delete;

 private:
  bool opened_ = false;
};

}  // namespace rastrel

#pragma once
// The machine and user stores that stand in for the registry: one INI file
// per root, a section per key path ("SOFTWARE\Vorn\Zentrio"), one line per
// value. Text values are stored as written; whole-number values as
// "dword:" + eight hexadecimal digits, as registry exports write them.
//   current user  -> $XDG_CONFIG_HOME/Vorn/registry.ini
//   local machine -> first folder of $XDG_CONFIG_DIRS (default /etc/xdg) + /Vorn/registry.ini
// Key paths and value names are compared without regard to case.
#include <QString>
#include <QStringList>
#include <optional>

namespace rastrel {

enum class RegistryRoot { LocalMachine, CurrentUser };

struct RegistryValue {
  enum class Kind { String, DWord };
  Kind kind = Kind::String;
  QString text;        // the string, or the number's decimal text
  quint32 number = 0;  // for DWord
};

QString RegistryStorePath(RegistryRoot root);

bool RegistryKeyExists(RegistryRoot root, const QString& keyPath);
std::optional<RegistryValue> RegistryRead(RegistryRoot root, const QString& keyPath, const QString& name);
QStringList RegistryValueNames(RegistryRoot root, const QString& keyPath);

// Creates the key as needed; false when the store cannot be written.
bool RegistryWriteString(RegistryRoot root, const QString& keyPath, const QString& name, const QString& text);
bool RegistryWriteDWord(RegistryRoot root, const QString& keyPath, const QString& name, quint32 value);
bool RegistryCreateKey(RegistryRoot root, const QString& keyPath);
bool RegistryDeleteValue(RegistryRoot root, const QString& keyPath, const QString& name);

}  // namespace rastrel

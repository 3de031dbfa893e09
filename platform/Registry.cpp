/*
 * Maps registry-style keys and values onto INI files, with a key path as section name and a value
 * as one line. Each access loads the whole store again, and a change saves it before returning, so
 * no state is kept between calls. Key paths pass through NormalKey first, so reading and writing
 * meet in the same section. The line's prefix alone tells a number from text.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>

#include "platform/IniFile.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

const QString kDWordPrefix = QStringLiteral("dword:");

// "/SOFTWARE/Vorn/" and "SOFTWARE\Vorn" become the same section name. Case is left as given, since
// IniFile ignores it when comparing.
QString NormalKey(QString keyPath) {
  keyPath.replace(u'/', u'\\');
  while (keyPath.startsWith(u'\\')) keyPath.remove(0, 1);
  while (keyPath.endsWith(u'\\')) keyPath.chop(1);
  return keyPath;
}

IniFile LoadStore(RegistryRoot root) {
  IniFile ini(RegistryStorePath(root));
  // The result can be dropped because the returned object remembers a failed read: lookups then
  // find nothing, and a later Save refuses to overwrite the file.
  ini.Load();
  return ini;
}

bool SaveStore(const IniFile& ini) {
  // The first write may come before the folder exists, and the atomic save needs it.
  if (!QDir().mkpath(QFileInfo(ini.Path()).absolutePath())) return false;
  return ini.Save();
}

}  // namespace

QString RegistryStorePath(RegistryRoot root) {
  if (root == RegistryRoot::CurrentUser)
    return JoinPath(SpecialFolderPath(SpecialFolder::LocalAppData), QStringLiteral("Vorn/registry.ini"));
  QString dirs = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_DIRS"));
  QString first;
  for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d)) {
      first = d;
      break;
    }
  if (first.isEmpty()) first = QStringLiteral("/etc/xdg");
  return JoinPath(QDir::toNativeSeparators(first), QStringLiteral("Vorn/registry.ini"));
}

bool RegistryKeyExists(RegistryRoot root, const QString& keyPath) {
  return LoadStore(root).SectionExists(NormalKey(keyPath));
}

std::optional<RegistryValue> RegistryRead(RegistryRoot root, const QString& keyPath, const QString& name) {
  const auto raw = LoadStore(root).Value(NormalKey(keyPath), name);
  if (!raw) return std::nullopt;
  RegistryValue v;
  if (raw->startsWith(kDWordPrefix, Qt::CaseInsensitive)) {
    bool ok = false;
    // "dword:0000000a" gives number 10 and text "10". Digits that are not hexadecimal or exceed 32
    // bits fail, and the whole line value is then returned as a string.
    const uint n = raw->mid(kDWordPrefix.size()).toUInt(&ok, 16);
    if (ok) {
      v.kind = RegistryValue::Kind::DWord;
      v.number = n;
      v.text = QString::number(n);
      return v;
    }
  }
  v.text = *raw;
  return v;
}

QStringList RegistryValueNames(RegistryRoot root, const QString& keyPath) {
  return LoadStore(root).Keys(NormalKey(keyPath));
}

bool RegistryWriteString(RegistryRoot root, const QString& keyPath, const QString& name, const QString& text) {
  IniFile ini = LoadStore(root);
  return ini.WriteString(NormalKey(keyPath), name, text) && SaveStore(ini);
}

bool RegistryWriteDWord(RegistryRoot root, const QString& keyPath, const QString& name, quint32 value) {
  // Padded with zeros to eight digits: 10 is stored as "dword:0000000a".
  return RegistryWriteString(root, keyPath, name,
                             kDWordPrefix + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')));
}

bool RegistryCreateKey(RegistryRoot root, const QString& keyPath) {
  IniFile ini = LoadStore(root);
  const QString key = NormalKey(keyPath);
  if (ini.SectionExists(key)) return true;
  // An empty section: written as a header line alone.
  if (!ini.WriteString(key, QStringLiteral("@placeholder"), QString())) return false;
  // IniFile adds a section only along with a key, so one is written and taken out again, which
  // leaves the header.
  ini.DeleteKey(key, QStringLiteral("@placeholder"));
  return SaveStore(ini);
}

bool RegistryDeleteValue(RegistryRoot root, const QString& keyPath, const QString& name) {
  IniFile ini = LoadStore(root);
  ini.DeleteKey(NormalKey(keyPath), name);
  // True means the store was saved, not that the value had been there.
  return SaveStore(ini);
}

}  // namespace rastrel

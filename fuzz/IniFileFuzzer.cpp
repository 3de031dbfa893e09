// INI files as the program reads them: the code-page decoding (with bytes
// the code page leaves undefined), sections, keys and values, and a write
// that must read back as written while every other value stays.
#include "fuzz/FuzzSupport.h"
#include "platform/Codepage.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // Undefined bytes round-trip unchanged: a rewrite never changes a file.
  if (rastrel::ToAnsi(rastrel::FromAnsi(bytes)) != bytes) __builtin_trap();
  const QString path = rastrel::fuzz::WriteInput(QStringLiteral("f.ini"), data, size);
  rastrel::IniFile ini(path);
  if (!ini.Load()) return 0;
  const QStringList sections = ini.Sections();
  for (const QString& section : sections)
    for (const QString& key : ini.Keys(section)) {
      (void)ini.ReadInteger(section, key, 0);
      (void)ini.ReadString(section, key);
    }
  const QString value = QStringLiteral("C:/dane/ortofotomapy łódzkie");
  if (!ini.WriteString(QStringLiteral("Setup"), QStringLiteral("ActiveSvrCfgFile"), value)) __builtin_trap();
  // A value with a line break is always refused.
  if (ini.WriteString(QStringLiteral("Setup"), QStringLiteral("x"), QStringLiteral("a\r\n[Setup]"))) __builtin_trap();
  if (!ini.Save()) return 0;
  rastrel::IniFile again(path);
  if (!again.Load()) __builtin_trap();
  if (again.ReadString(QStringLiteral("Setup"), QStringLiteral("ActiveSvrCfgFile")) != value) __builtin_trap();
  return 0;
}

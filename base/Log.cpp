#include "base/Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <atomic>

#include "base/Settings.h"
#include "platform/Codepage.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

std::atomic<bool> g_enabled{false};

// Opens, appends one CR LF line in the ANSI code page, closes.
void AppendLine(const QString& path, const QString& line) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  f.write(ToAnsi(line + QStringLiteral("\r\n")));
}

}  // namespace

QString LogFilePath() {
  // The settings file's path with its last extension replaced.
  const QString ini = ProgramIniPath();
  const QFileInfo info(ini);
  const QString suffix = info.suffix();
  const QString stem = suffix.isEmpty() ? ini : ini.left(ini.size() - suffix.size() - 1);
  return stem + QStringLiteral(".log");
}

bool LogEnabled() { return g_enabled.load(); }

bool StartLog() {
  g_enabled = ReadSettingBool(QStringLiteral("DEBUG"), QStringLiteral("log"), false);
  if (!g_enabled) return false;
  const QString path = LogFilePath();
  // The title is not set this early: the program file's name stands for it.
  if (!QFileInfo::exists(path)) AppendLine(path, ProgramFileBaseName() + QStringLiteral("  logfile"));
  WriteLog(QStringLiteral("*******************"));
  WriteLog(QStringLiteral("Uruchomiono program ") + ProgramFilePath());
  return true;
}

void WriteLog(const QString& text) {
  if (!g_enabled) return;
  const QString stamp = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  AppendLine(LogFilePath(), stamp + QLatin1Char(' ') + text);
}

}  // namespace rastrel

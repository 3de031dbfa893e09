/*
 * Builds paths in the exchange folder, moves text to and from files there, and keeps a numbered
 * register of temporary files for later deletion. The path builders go through ztExchangeFolder,
 * and an empty path passes down the chain: the writer returns false for it and the readers return
 * nothing. ztRegisterTempFile adds the entries that ztPurgeTempFiles later works off.
 */
#include "cadlink/Exchange.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include "base/Log.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/ExchangeFolder.h"

namespace rastrel {

namespace {
bool g_folderReported = false;
}  // namespace

QString ztExchangeFolder() {
  QString error;
  const QString folder = PrivateExchangeFolder(&error);
  // The flag goes up before the message, so a later failure returns an empty folder without a
  // second log entry or dialog.
  if (folder.isEmpty() && !g_folderReported) {
    g_folderReported = true;
    WriteLog(error);
    ShowError(Msg(QStringLiteral("ZentrioExchangeFolder"),
                  QStringLiteral("Folder wymiany plików z programem CAD nie może być użyty:#13%s"))
                  .replace(QStringLiteral("%s"), error));
  }
  return folder;
}

QString ztUniqueTempName() {
  const QString folder = ztExchangeFolder();
  if (folder.isEmpty()) return {};
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
  // 17 digits of time down to the millisecond, then 0 to 9998 without padding. The file itself is
  // not created here.
  return folder + QLatin1Char('/') + stamp + QString::number(QRandomGenerator::global()->bounded(9999));
}

QString ztExchangePath(const QString& name) {
  const QString folder = ztExchangeFolder();
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

bool WriteExchangeLines(const QString& path, const QStringList& lines) {
  if (path.isEmpty()) return false;
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  return WriteFileAtomic(path, ToAnsi(text));
}

std::optional<QStringList> ReadExchangeLines(const QString& path) {
  QByteArray bytes;
  if (path.isEmpty() || !ReadWholeFile(path, &bytes)) return std::nullopt;
  QString text = FromAnsi(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(u'\n');
  // Text that ends in a line break splits into one empty piece too many: "a\nb\n" gives "a", "b"
  // and "". An empty file therefore ends as an empty list, not as a failure.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

std::optional<QString> ReadExchangeFirstLine(const QString& path) {
  const auto lines = ReadExchangeLines(path);
  if (!lines || lines->isEmpty()) return std::nullopt;
  return lines->first();
}

namespace {
QString SectionOf(int kind) { return kind == 0 ? kNewTmpFiles : kOldTmpFiles; }
}  // namespace

void ztRegisterTempFile(const QString& path, int kind) {
  // Numbers follow the highest one present, so entries a purge could not
  // delete are never overwritten.
  const QString section = SectionOf(kind);
  // Keys 3 and 7 give 8; a key that is no number converts to 0 and does not raise the count.
  int next = 1;
  for (const QString& k : SettingKeys(section)) next = qMax(next, k.toInt() + 1);
  WriteSetting(section, QString::number(next), path);
}

void ztPurgeTempFiles(const QString& section) {
  const QString folder = ExchangeFolderPath();
  for (const QString& k : SettingKeys(section)) {
    const QString path = ReadSetting(section, k);
    if (!IsInsideFolder(path, folder)) {
      WriteLog(QStringLiteral("Pominięto plik spoza folderu wymiany: ") + path);
      DeleteSettingKey(section, k);
      continue;
    }
    QFile::remove(path);
    // The test is on the file, not on the result of remove: an entry whose file was already gone
    // is dropped too, and one whose file is still there stays for the next purge.
    if (!QFile::exists(path)) DeleteSettingKey(section, k);
  }
}

}  // namespace rastrel

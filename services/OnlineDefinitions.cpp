/*
 * Brings service definitions into the services folder, from a configured server or from the files
 * shipped with the program. The server addresses are built by SupportServerUrl, whose empty result
 * means that no server is set and stops the download. A download lands in a cache file, which is
 * read or copied first and whose cache entry is deleted afterwards. InstallInitialDefinitions is
 * the entry for a first run, while FetchOnlineList supplies the full list from which names can be
 * chosen for DownloadServiceDefinitions.
 */
#include "services/OnlineDefinitions.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "base/TextHelpers.h"
#include "platform/Codepage.h"
#include "platform/DirectoryEntries.h"
#include "platform/SpecialFolders.h"
#include "platform/UrlDownload.h"
#include "services/OnlineListModel.h"
#include "services/ServiceDefinition.h"

namespace rastrel {
namespace {
// Names may hold blanks and Polish letters: one encoded path segment.
QString Segment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
}  // namespace

QString SupportServerUrl(const QString& path) {
  QString server = ReadSetting(QStringLiteral("Setup"), QStringLiteral("SupportServer")).trimmed();
  // Returned empty rather than as a bare path, because callers test for emptiness to learn whether
  // a server is set.
  if (server.isEmpty()) return {};
  if (!server.contains(QLatin1String("://"))) server.prepend(QStringLiteral("http://"));
  while (server.endsWith(u'/')) server.chop(1);
  return server + path;
}

namespace {

// The file a fetched definition goes to: a present definition of the same
// name in any letter case (the list shows it as present), else
// "<name>.ini".
QString FetchedDefinitionPath(const QString& servicesFolder, const QString& name) {
  // Without the search, a fetched "lasy" beside a present "Lasy.ini" would make a second file
  // where file names are case-sensitive. The present spelling is kept and that file is replaced.
  const QString wanted = name + QStringLiteral(".ini");
  for (const QString& entry : DirectoryEntries(servicesFolder, QStringLiteral("*")))
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return JoinPath(servicesFolder, entry);
  return ServiceDefinitionPath(servicesFolder, name);
}

}  // namespace

void ShowNoSupportServer() {
  ShowInfo(Msg(QStringLiteral("NoSupportServer"),
               QStringLiteral("Nie ustawiono serwera wsparcia: [Setup] SupportServer w pliku ustawień")) +
           QStringLiteral("\r") + ProgramIniPath());
}

void DownloadServiceDefinitions(const QString& servicesFolder, const QStringList& names) {
  const QString folderUrl = SupportServerUrl(QStringLiteral("/support/rastrel/WmsList1/"));
  if (folderUrl.isEmpty()) return;
  for (const QString& name : names) {
    // A name from the server becomes a file name here: nothing that could
    // point outside the services folder.
    if (!IsValidServiceName(name)) continue;
    const QString url = folderUrl + Segment(name) + QStringLiteral(".in_");
    const DownloadResult got = DownloadToCacheFile(url, DownloadKind::List);
    if (!got.ok) continue;
    // The present file is replaced only by a complete copy.
    CopyFileChecked(got.cacheFile, FetchedDefinitionPath(servicesFolder, name));
    // Must follow the copy, whose source is the cached file.
    DeleteUrlCacheEntry(url);
  }
}

QStringList ReadInitialListNames(const QString& listFile) {
  QFile f(listFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList names;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString first = FieldOf(FromAnsi(raw), 0, 1);
    // Drops lines without a name, such as the empty piece that split leaves after a final line
    // break.
    if (!first.isEmpty()) names << first;
  }
  return names;
}

// True means that the initial list arrived and was worked through, not that each definition did:
// DownloadServiceDefinitions skips failures without reporting them.
bool DownloadInitialDefinitions(const QString& servicesFolder, const QString& languageName) {
  const QString url = SupportServerUrl(QStringLiteral("/support/rastrel/WmsList1Init.") + Segment(languageName) + QStringLiteral(".lst"));
  if (url.isEmpty()) return false;
  const DownloadResult got = DownloadToCacheFile(url, DownloadKind::List);
  if (!got.ok) return false;
  QDir().mkpath(servicesFolder);
  const QStringList names = ReadInitialListNames(got.cacheFile);
  // The names are in memory by now, so the cached list is no longer needed.
  DeleteUrlCacheEntry(url);
  DownloadServiceDefinitions(servicesFolder, names);
  return true;
}

QString ShippedDefinitionsFolder() { return JoinPath(ProgramFolder(), QStringLiteral("samples/services")); }

bool InstallShippedDefinitions(const QString& servicesFolder) {
  const QStringList shipped = ListFiles(JoinPath(ShippedDefinitionsFolder(), QStringLiteral("*.ini")), ListMode::NamesWithExt);
  if (shipped.isEmpty()) return false;
  // A single .ini file of any name is enough to stop the copying, so shipped files are never mixed
  // into a folder already in use.
  if (!ListFiles(JoinPath(servicesFolder, QStringLiteral("*.ini")), ListMode::NamesWithExt).isEmpty()) return false;
  if (!QDir().mkpath(servicesFolder)) return false;
  // In the loop the copy stands left of &&, so it runs for each file even after one has failed;
  // the other way round, the first failure would end the copying.
  bool all = true;
  for (const QString& file : shipped)
    all = CopyFileChecked(JoinPath(ShippedDefinitionsFolder(), file), JoinPath(servicesFolder, file)) && all;
  return all;
}

bool InstallInitialDefinitions(const QString& servicesFolder, const QString& languageName) {
  // The path "/" serves only to ask whether a server is set. A configured server that cannot be
  // reached does not lead to the shipped files; the result is then false.
  if (SupportServerUrl(QStringLiteral("/")).isEmpty()) return InstallShippedDefinitions(servicesFolder);
  return DownloadInitialDefinitions(servicesFolder, languageName);
}

bool FetchOnlineList(TOnlineList* list) {
  const QString url = SupportServerUrl(QStringLiteral("/support/rastrel/WmsList1.lst"));
  if (url.isEmpty()) {
    ShowNoSupportServer();
    return false;
  }
  const DownloadResult got = DownloadToCacheFile(url, DownloadKind::List);
  QByteArray bytes;
  // Kept apart from the bytes, so that an empty list file counts as read and only a failed
  // download or open shows the error. The caller's list is not touched on failure.
  bool read = false;
  if (got.ok) {
    QFile f(got.cacheFile);
    read = f.open(QIODevice::ReadOnly);
    if (read) bytes = f.readAll();
    // Closed before the cache entry goes, since Windows may refuse to delete an open file.
    f.close();
    DeleteUrlCacheEntry(url);
  }
  if (!read) {
    ShowError(Msg(QStringLiteral("msg10"), QStringLiteral("Nie mogę połączyć się z Vorn")));
    return false;
  }
  *list = ParseOnlineList(bytes);
  return true;
}

}  // namespace rastrel

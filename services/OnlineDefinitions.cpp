/*
 * Brings service definitions into the services folder, from the support server named in the
 * settings or from the samples shipped with the program. FetchOnlineList gets the list of what the
 * server offers, and DownloadServiceDefinitions fetches chosen names into the URL cache, checks
 * them and writes them to the folder. A hash of each written file is noted in the cache folder; a
 * later fetch compares it with the file on disk to decide whether it may be replaced or belongs to
 * the user. On a first run InstallInitialDefinitions picks one of the two sources by whether a
 * server is set.
 */
#include "services/OnlineDefinitions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <optional>
#include <vector>

#include "base/DownloadSettings.h"
#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "base/TextHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/DirectoryEntries.h"
#include "platform/IniFile.h"
#include "platform/SpecialFolders.h"
#include "platform/UrlDownload.h"
#include "services/OnlineListModel.h"
#include "services/ServiceDefinition.h"
#include "services/ServiceKind.h"

namespace rastrel {
namespace {
// Names may hold blanks and Polish letters: one encoded path segment.
QString Segment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
}  // namespace

// An empty result means that no server is set, and callers test for that before doing any network
// work. A host without a scheme gets http, and trailing slashes are removed because `path` brings
// its own leading one.
QString SupportServerUrl(const QString& path) {
  QString server = ReadSetting(QStringLiteral("Setup"), QStringLiteral("SupportServer")).trimmed();
  if (server.isEmpty()) return {};
  if (!server.contains(QLatin1String("://"))) server.prepend(QStringLiteral("http://"));
  while (server.endsWith(u'/')) server.chop(1);
  return server + path;
}

namespace {

// The present definition of that name in any letter case (the list shows it
// as present), or an empty text.
QString PresentDefinition(const QString& servicesFolder, const QString& name) {
  // The folder is listed and compared rather than asked for one file name, so "orto.ini" is found
  // for "Orto" on a case-sensitive file system too. The path returned has the spelling found on
  // disk.
  const QString wanted = name + QStringLiteral(".ini");
  for (const QString& entry : DirectoryEntries(servicesFolder, QStringLiteral("*")))
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return JoinPath(servicesFolder, entry);
  return {};
}

QByteArray ContentHash(const QByteArray& content) {
  return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// Where the program notes what it wrote into a definition file, so that it
// knows later whether the user changed it.
QString FetchRecord(const QString& file) {
  // The key is a hash of the absolute path, which gives a flat file name whatever the path holds.
  // A definition that is moved or renamed therefore loses its record.
  const QByteArray key =
      QCryptographicHash::hash(QFileInfo(file).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1);
  return JoinPath(JoinPath(UrlCacheFolder(), QStringLiteral("definitions")), QString::fromLatin1(key.toHex()));
}

// A file this program fetched or shipped, as it wrote it: the user has not
// made or changed it.
bool IsOurUnchanged(const QString& file) {
  // A file that cannot be read counts as the user's, so a fetch goes beside it instead of over it.
  // Without a matching record, a file still counts as ours when it equals the shipped sample of
  // the same name byte for byte; that is why copied samples need no record.
  QByteArray content, noted, shipped;
  if (!ReadWholeFile(file, &content)) return false;
  if (ReadWholeFile(FetchRecord(file), &noted, nullptr, 1024) && noted.trimmed() == ContentHash(content)) return true;
  return ReadWholeFile(JoinPath(ShippedDefinitionsFolder(), QFileInfo(file).fileName()), &shipped) &&
         shipped == content;
}

bool SameContent(const QString& file, const QByteArray& content) {
  QByteArray present;
  return ReadWholeFile(file, &present) && present == content;
}

// The file a fetched definition goes to (see DownloadServiceDefinitions);
// `beside` tells that the user's own file stays.
QString FetchedDefinitionTarget(const QString& servicesFolder, const QString& name, const QByteArray& content,
                                bool* beside) {
  *beside = false;
  // Chooses between a new file, replacing the present one, and a numbered name beside it. If the
  // user has edited "Orto.ini", the fetch goes to "Orto (2).ini"; if that one is edited too, to
  // "Orto (3).ini". A numbered file that is still ours is reused, so repeated fetches do not pile
  // up copies.
  const QString present = PresentDefinition(servicesFolder, name);
  if (present.isEmpty()) return ServiceDefinitionPath(servicesFolder, name);
  if (SameContent(present, content) || IsOurUnchanged(present)) return present;
  *beside = true;
  for (int n = 2; n < 100; ++n) {
    const QString other = PresentDefinition(servicesFolder, QStringLiteral("%1 (%2)").arg(name).arg(n));
    if (other.isEmpty()) return ServiceDefinitionPath(servicesFolder, QStringLiteral("%1 (%2)").arg(name).arg(n));
    if (SameContent(other, content) || IsOurUnchanged(other)) return other;
  }
  // All names up to "(99)" are taken by files of the user; the caller reports the empty path as a
  // failure.
  return {};
}

}  // namespace

void ShowNoSupportServer() {
  ShowInfo(Msg(QStringLiteral("NoSupportServer"),
               QStringLiteral("Nie ustawiono serwera wsparcia: [Setup] SupportServer w pliku ustawień")) +
           QStringLiteral("\r") + ProgramIniPath());
}

bool CheckFetchedDefinition(const QString& file, QString* why) {
  const auto refuse = [why](const QString& text) {
    if (why) *why = text;
    return false;
  };
  // The content is read here only to enforce the size limit of a list download before the file is
  // parsed; the caller reads it again for writing.
  QByteArray content;
  if (!ReadWholeFile(file, &content, nullptr, ReplyLimitBytes([] {
                       DownloadOptions o;
                       o.kind = DownloadKind::List;
                       return o;
                     }())))
    return refuse(Msg(QStringLiteral("OnlineDefinitionTooLarge"), QStringLiteral("plik za duży na definicję")));
  // A file that does not load leaves `kind` empty. Both the [Setup] section and a known service
  // kind are required, so an error page sent in place of a definition is refused.
  IniFile ini(file);
  const QString kind = ini.Load() ? ini.ReadString(QStringLiteral("Setup"), QStringLiteral("Service_name")) : QString();
  if (!ini.SectionExists(QStringLiteral("Setup")) || !FindServiceKind(kind))
    return refuse(Msg(QStringLiteral("OnlineDefinitionInvalid"),
                      QStringLiteral("to nie jest definicja serwisu (brak sekcji [Setup] ze znanym Service_name)")));
  return true;
}

TDefinitionsFetched DownloadServiceDefinitions(const QString& servicesFolder, const QStringList& names) {
  TDefinitionsFetched fetched;
  const QString folderUrl = SupportServerUrl(QStringLiteral("/support/rastrel/WmsList1/"));
  // Without a server the result is empty in all its lists, so nothing is reported as failed.
  if (folderUrl.isEmpty()) return fetched;
  RemoveLeftoverTemporaries(servicesFolder);
  RemoveLeftoverTemporaries(UrlCacheFolder());
  QDir().mkpath(UrlCacheFolder());
  // One job per name, at most the cap; what each came to, in the order asked.
  QList<DownloadJob> jobs;
  // Stays parallel to `jobs`: both grow together at the end of the loop below, and names refused
  // earlier enter neither.
  QStringList jobNames;
  std::vector<QString> outcome;  // per name: failure text, or empty
  QStringList asked;
  for (const QString& name : names) {
    // A name from the server becomes a file name here: nothing that could
    // point outside the services folder.
    if (!IsValidServiceName(name)) {
      fetched.Failed << name + QStringLiteral(": ") +
                            Msg(QStringLiteral("OnlineDefinitionBadName"), QStringLiteral("niedozwolona nazwa pliku"));
      continue;
    }
    // Compared without case because PresentDefinition would lead both spellings to the same file.
    // The test stands before the cap, so a repeated name is dropped silently and not reported as
    // one too many.
    if (asked.contains(name, Qt::CaseInsensitive)) continue;
    if (jobs.size() >= kMaxOnlineDefinitions) {
      fetched.Failed << name + QStringLiteral(": ") +
                            Msg(QStringLiteral("OnlineDefinitionTooMany"), QStringLiteral("ponad %1 definicji naraz"))
                                .arg(kMaxOnlineDefinitions);
      continue;
    }
    asked << name;
    const QString url = folderUrl + Segment(name) + QStringLiteral(".in_");
    jobs.push_back({url, UrlCacheFileName(url), {}});
    jobNames << name;
  }
  DownloadOptions options = DefaultDownloadOptions();
  options.kind = DownloadKind::List;
  std::vector<std::optional<DownloadResult>> results(jobs.size());
  DownloadMany(
      jobs, 4,
      [&](int index, const DownloadResult& r) {
        // Stored by job index, so the loop below reports in the order asked, whatever order the
        // downloads finish in.
        results[index] = r;
        return true;
      },
      options);
  // Runs after all downloads, one definition at a time, so each choice of a target sees the files
  // written before it. The dereference of results[i] relies on DownloadMany having reported every
  // job.
  for (qsizetype i = 0; i < jobs.size(); ++i) {
    const QString& name = jobNames[i];
    const auto failed = [&](const QString& why) { fetched.Failed << name + QStringLiteral(": ") + why; };
    const DownloadResult& r = *results[i];
    if (!r.ok) {
      failed(DownloadFailureReason(r));
      continue;
    }
    QString why;
    QByteArray content;
    bool beside = false;
    QString target;
    // Each branch prepares what the next one needs: the check passes, then the content is read,
    // then a target is chosen, then it is written. A failure at any step leaves the services
    // folder as it was and still reaches the cache cleanup below.
    if (!CheckFetchedDefinition(r.cacheFile, &why)) {
      failed(why);
    } else if (!ReadWholeFile(r.cacheFile, &content, &why)) {
      failed(why);
    } else if ((target = FetchedDefinitionTarget(servicesFolder, name, content, &beside)).isEmpty()) {
      failed(Msg(QStringLiteral("OnlineDefinitionNoRoom"), QStringLiteral("brak wolnej nazwy pliku obok własnej")));
    } else if (!WriteFileAtomic(target, content, &why)) {
      failed(Msg(QStringLiteral("DownloadWrite"), QStringLiteral("nie można zapisać pliku")) + QStringLiteral(": ") +
             why);
    } else {
      (beside ? fetched.Beside : fetched.Written) << target;
      // Noted, so that a later fetch knows the user has not changed it.
      QDir().mkpath(QFileInfo(FetchRecord(target)).path());
      // Noted only after the definition itself was written, so the hash describes what is on disk.
      // If the note cannot be saved, the file later counts as the user's unless it equals a
      // shipped sample, and a newer version is put beside it.
      WriteFileAtomic(FetchRecord(target), ContentHash(content));
    }
    DeleteUrlCacheEntry(jobs[i].url);
  }
  return fetched;
}

// Successful writes are not mentioned: when nothing failed and nothing was put beside, the text is
// empty. `error` is set for failures only, not for files put beside the user's own.
QString FetchedDefinitionsMessage(const TDefinitionsFetched& fetched, bool* error) {
  if (error) *error = !fetched.Failed.isEmpty();
  QStringList parts;
  if (!fetched.Failed.isEmpty())
    parts << Msg(QStringLiteral("OnlineDefinitionsFailed"), QStringLiteral("Nie pobrano definicji:")) + u'\r' +
                 fetched.Failed.join(u'\r');
  if (!fetched.Beside.isEmpty()) {
    QStringList files;
    for (const QString& f : fetched.Beside) files << QFileInfo(f).fileName();
    parts << Msg(QStringLiteral("OnlineDefinitionsBeside"),
                 QStringLiteral("Twoje definicje o tych nazwach pozostały bez zmian; pobrane zapisano obok:")) +
                 u'\r' + files.join(u'\r');
  }
  return parts.join(QStringLiteral("\r\r"));
}

QStringList ReadInitialListNames(const QString& listFile) {
  QFile f(listFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList names;
  // The empty piece after a final line break, like any line with an empty first field, adds no
  // name. A file that cannot be opened gives an empty list.
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString first = FieldOf(FromAnsi(raw), 0, 1);
    if (!first.isEmpty()) names << first;
  }
  return names;
}

bool DownloadInitialDefinitions(const QString& servicesFolder, const QString& languageName) {
  const QString url = SupportServerUrl(QStringLiteral("/support/rastrel/WmsList1Init.") + Segment(languageName) + QStringLiteral(".lst"));
  if (url.isEmpty()) return false;
  const DownloadResult got = DownloadToCacheFile(url, DownloadKind::List);
  if (!got.ok) return false;
  QDir().mkpath(servicesFolder);
  // The names are read before the cache entry is deleted, since the list file lives in that cache.
  QStringList names = ReadInitialListNames(got.cacheFile);
  DeleteUrlCacheEntry(url);
  // The first run says nothing about single definitions.
  DownloadServiceDefinitions(servicesFolder, names.mid(0, kMaxOnlineDefinitions));
  // True means that the list arrived; single definitions may still have failed, and the list may
  // have been empty.
  return true;
}

QString ShippedDefinitionsFolder() { return JoinPath(ProgramFolder(), QStringLiteral("samples/services")); }

bool InstallShippedDefinitions(const QString& servicesFolder) {
  const QStringList shipped = ListFiles(JoinPath(ShippedDefinitionsFolder(), QStringLiteral("*.ini")), ListMode::NamesWithExt);
  if (shipped.isEmpty()) return false;
  // One definition already present is enough to leave the folder alone, so samples the user has
  // deleted do not come back beside those that remain.
  if (!ListFiles(JoinPath(servicesFolder, QStringLiteral("*.ini")), ListMode::NamesWithExt).isEmpty()) return false;
  if (!QDir().mkpath(servicesFolder)) return false;
  // The copy stands before "&& all" in the loop, so one failure does not keep the remaining files
  // from being copied. False can therefore also mean that some of them are in place.
  bool all = true;
  for (const QString& file : shipped)
    all = CopyFileChecked(JoinPath(ShippedDefinitionsFolder(), file), JoinPath(servicesFolder, file)) && all;
  return all;
}

// The setting alone decides: when a server is set but cannot be reached, the shipped samples are
// not used in its place.
bool InstallInitialDefinitions(const QString& servicesFolder, const QString& languageName) {
  if (SupportServerUrl(QStringLiteral("/")).isEmpty()) return InstallShippedDefinitions(servicesFolder);
  return DownloadInitialDefinitions(servicesFolder, languageName);
}

// `list` is assigned only on success, so after a failure the caller still has what it held before.
bool FetchOnlineList(TOnlineList* list) {
  const QString url = SupportServerUrl(QStringLiteral("/support/rastrel/WmsList1.lst"));
  if (url.isEmpty()) {
    ShowNoSupportServer();
    return false;
  }
  const DownloadResult got = DownloadToCacheFile(url, DownloadKind::List);
  QByteArray bytes;
  bool read = false;
  if (got.ok) {
    QFile f(got.cacheFile);
    read = f.open(QIODevice::ReadOnly);
    if (read) bytes = f.readAll();
    // Closed before the cache entry is deleted, because Windows does not delete a file that is
    // still open this way.
    f.close();
    DeleteUrlCacheEntry(url);
  }
  // Reached when the download failed and also when the cached file could not be opened; only a
  // failed download has a reason to add.
  if (!read) {
    // Why, on the second line, as under "msg2".
    QString text = Msg(QStringLiteral("msg10"), QStringLiteral("Nie mogę połączyć się z Vorn"));
    if (!got.ok) text += u'\r' + DownloadFailureReason(got);
    ShowError(text);
    return false;
  }
  *list = ParseOnlineList(bytes);
  // A cut list is still a success: the user is told that only the first definitions are shown, and
  // the function returns true.
  if (list->cutLines > 0)
    ShowInfo(Msg(QStringLiteral("OnlineListCut"),
                 QStringLiteral("Lista na serwerze wsparcia ma więcej niż %1 definicji; pokazano pierwsze %1."))
                 .arg(kMaxOnlineDefinitions));
  return true;
}

}  // namespace rastrel

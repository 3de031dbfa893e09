/*
 * Fetches addresses into files, either one the caller names or a cache file named by the address's
 * hash, and leaves the transfers to DownloadEngine. Single downloads all end in the DownloadToFile
 * overload that submits to the calling thread's engine and waits; a batch builds an engine for
 * that one call. The default options are shared by all threads behind a mutex and copied in and
 * out, so changing them does not touch options already taken. Validator records live in a
 * subfolder of the cache and tie an address to the exact state of the file its reply wrote.
 */
#include "platform/UrlDownload.h"

#include <curl/curl.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/DownloadEngine.h"
#include "platform/SpecialFolders.h"

#ifndef RASTREL_VERSION
#define RASTREL_VERSION "0"
#endif
#ifndef RASTREL_HOMEPAGE
#define RASTREL_HOMEPAGE ""
#endif

namespace rastrel {
namespace {

std::mutex g_mutex;
DownloadOptions g_options;

// Single downloads of a thread go through one engine of that thread, so
// consecutive requests to one server reuse its open connection.
DownloadEngine& ThreadEngine() {
  // Built on the thread's first single download and destroyed when the thread ends, so it needs no
  // lock.
  thread_local DownloadEngine engine(4);
  return engine;
}

// The record's name is the SHA-1 of the absolute path, so a relative and an absolute spelling of
// one file lead to the same record.
QString ValidatorsFile(const QString& file) {
  const QByteArray key =
      QCryptographicHash::hash(QFileInfo(file).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
  return JoinPath(JoinPath(UrlCacheFolder(), QStringLiteral("validators")), QString::fromLatin1(key));
}

// The file as it stands: its size and modification time, so that validators
// are used only for the very file their reply wrote.
QString FileStamp(const QString& file) {
  // A file of 2048 bytes modified 1.5 seconds after the epoch gives "2048 1500". Any later edit
  // that changes size or time makes the stored stamp differ.
  const QFileInfo info(file);
  return QString::number(info.size()) + u' ' + QString::number(info.lastModified().toMSecsSinceEpoch());
}

}  // namespace

DownloadOptions DefaultDownloadOptions() {
  std::lock_guard lock(g_mutex);
  return g_options;
}

void SetDefaultDownloadOptions(const DownloadOptions& options) {
  std::lock_guard lock(g_mutex);
  g_options = options;
}

QString DefaultUserAgent() {
  // Without the build's own definitions this gives "Rastrel/0 (+)".
  return QStringLiteral("Rastrel/") + QLatin1String(RASTREL_VERSION) + QStringLiteral(" (+") +
         QLatin1String(RASTREL_HOMEPAGE) + u')';
}

qint64 ReplyLimitBytes(const DownloadOptions& options) {
  // 64LL << 20 is 67108864 bytes and 1LL << 20 is 1048576. Only images take their limit from the
  // options.
  switch (options.kind) {
    case DownloadKind::Capabilities: return 64LL << 20;
    case DownloadKind::List: return 1LL << 20;
    case DownloadKind::Image: break;
  }
  return options.imageLimitBytes;
}

bool StoredValidators(const QString& file, const QString& url, QString* etag, QString* lastModified) {
  if (!QFileInfo(file).isFile()) return false;
  QFile f(ValidatorsFile(file));
  if (!f.open(QIODevice::ReadOnly) || f.size() > 8192) return false;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  // A record is four lines: address, stamp, ETag, Last-Modified. The closing line break makes
  // split() return a fifth, empty element, so the test is for fewer than four. Up to here the
  // output arguments are untouched.
  if (lines.size() < 4 || lines[0] != url || lines[1] != FileStamp(file)) return false;
  *etag = lines[2];
  *lastModified = lines[3];
  return !etag->isEmpty() || !lastModified->isEmpty();
}

// Call this only once the reply is in place at its final name: the stamp is taken from the file on
// disk at this moment, and StoredValidators compares against it.
void RememberValidators(const QString& file, const QString& url, const DownloadResult& result) {
  const QString record = ValidatorsFile(file);
  // Header values with line breaks would break the record; such a reply is
  // simply not asked conditionally.
  const auto clean = [](const QString& v) { return !v.contains(u'\n') && !v.contains(u'\r') && v.size() < 1024; };
  if ((result.etag.isEmpty() && result.lastModified.isEmpty()) || !clean(result.etag) || !clean(result.lastModified) ||
      url.contains(u'\n')) {
    // The old record goes too, so validators of an earlier reply do not outlive this one.
    QFile::remove(record);
    return;
  }
  if (!QDir().mkpath(QFileInfo(record).path())) return;
  const QString text = url + u'\n' + FileStamp(file) + u'\n' + result.etag + u'\n' + result.lastModified + u'\n';
  WriteFileAtomic(record, text.toUtf8());
}

QString UrlCacheFolder() {
  QString base = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
  // A relative XDG_CACHE_HOME is ignored like an unset one; otherwise the cache would move with
  // the working folder.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
  return QDir::toNativeSeparators(base + QStringLiteral("/Vorn/Rastrel/urlcache"));
}

QString UrlCacheFileName(const QString& url) {
  const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
  // Keep the address's extension so image readers that look at it still work.
  QString suffix = QFileInfo(QUrl(url).path()).suffix();
  // The suffix comes from the address's path without its query, so "/a/map.png?x=1" gives "png".
  // One longer than eight characters, or with anything but ASCII letters and digits, is dropped;
  // the hash alone still names the file.
  if (suffix.size() > 8 || suffix.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9]"))))
    suffix.clear();
  return JoinPath(UrlCacheFolder(), QString::fromLatin1(hash) + (suffix.isEmpty() ? QString() : u'.' + suffix));
}

DownloadResult DownloadToCacheFile(const QString& url) { return DownloadToCacheFile(url, DefaultDownloadOptions()); }

DownloadResult DownloadToCacheFile(const QString& url, DownloadKind kind) {
  DownloadOptions options = DefaultDownloadOptions();
  // Only the kind changes; time-outs, retries and the image limit stay those of the defaults.
  options.kind = kind;
  return DownloadToCacheFile(url, options);
}

DownloadResult DownloadToCacheFile(const QString& url, const DownloadOptions& options) {
  if (!QDir().mkpath(UrlCacheFolder())) {
    DownloadResult result;
    result.error = QStringLiteral("cannot create the cache folder %1").arg(UrlCacheFolder());
    return result;
  }
  // What killed runs left in the cache goes before it grows.
  RemoveLeftoverTemporaries(UrlCacheFolder());
  return DownloadToFile(url, UrlCacheFileName(url), options);
}

DownloadResult DownloadToFile(const QString& url, const QString& file) {
  return DownloadToFile(url, file, DefaultDownloadOptions());
}

DownloadResult DownloadToFile(const QString& url, const QString& file, const DownloadOptions& options) {
  DownloadEngine& engine = ThreadEngine();
  return engine.Wait(engine.Submit(url, file, options));
}

bool DeleteUrlCacheEntry(const QString& url) {
  const QString file = UrlCacheFileName(url);
  return !QFileInfo::exists(file) || QFile::remove(file);
}

void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished) {
  DownloadMany(jobs, parallel, finished, DefaultDownloadOptions());
}

void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished,
                  const DownloadOptions& options) {
  DownloadMany(jobs, parallel, finished, options, {});
}

void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished,
                  const DownloadOptions& options, const std::function<bool()>& stop) {
  DownloadEngine engine(parallel, options.hostConnections);
  // An empty function is not passed on, since calling one would throw; the overload without `stop`
  // arrives here with an empty one.
  if (stop) engine.SetStop(stop);
  for (const DownloadJob& job : jobs) {
    // A fresh copy per job keeps one job's conditionalFor from carrying over to the next.
    DownloadOptions own = options;
    if (!job.conditionalFor.isEmpty()) own.conditionalFor = job.conditionalFor;
    engine.Submit(job.url, job.file, own);
  }
  // The engine's index goes to the callback unchanged, which is why the jobs are submitted in list
  // order.
  int index = 0;
  DownloadResult result;
  // The engine removes the partial files of what it cancels.
  while (engine.WaitAny(&index, &result))
    if (!finished(index, result)) break;
}

}  // namespace rastrel

#include "platform/UrlDownload.h"

#include <curl/curl.h>

#include <QCryptographicHash>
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
#include "platform/SpecialFolders.h"

#ifndef RASTREL_VERSION
#define RASTREL_VERSION "0"
#endif

namespace rastrel {
namespace {

std::mutex g_mutex;
DownloadOptions g_options;

// Connections, name lookups and TLS sessions are shared by every single
// download of the process, so consecutive requests to one server reuse the
// open connection.
struct SharedState {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

void LockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<SharedState*>(user)->locks[data].lock();
}
void UnlockShared(CURL*, curl_lock_data data, void* user) { static_cast<SharedState*>(user)->locks[data].unlock(); }

SharedState& Shared() {
  static SharedState* state = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* s = new SharedState;  // lives as long as the process
    s->share = curl_share_init();
    curl_share_setopt(s->share, CURLSHOPT_LOCKFUNC, LockShared);
    curl_share_setopt(s->share, CURLSHOPT_UNLOCKFUNC, UnlockShared);
    curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
    curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }();
  return *state;
}

size_t WriteToFile(char* data, size_t size, size_t n, void* userdata) {
  // A short count ends the transfer with a write error.
  return static_cast<TempFileBeside*>(userdata)->Write(data, static_cast<qint64>(size * n)) ? size * n : 0;
}

// One transfer into `file` through a partial file of its own beside it.
struct Transfer {
  CURL* curl = nullptr;
  TempFileBeside out;
  QByteArray url;
  QByteArray userAgent;
  QString file;
  char errbuf[CURL_ERROR_SIZE] = {0};
  int index = 0;

  ~Transfer() {
    if (curl) curl_easy_cleanup(curl);
  }

  // False with `error` set when the partial file cannot be created.
  bool Open(const QString& address, const QString& target, const DownloadOptions& options, QString* error) {
    file = target;
    url = address.toUtf8();
    if (!out.Open(target, QLatin1String(kPartialSuffix), error)) return false;
    curl = curl_easy_init();
    userAgent = (options.userAgent.isEmpty() ? DefaultUserAgent() : options.userAgent).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_PRIVATE, this);
    // Map servers and tile servers only: no file://, no dict:// and the
    // like, neither typed in nor reached through a redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(0, options.connectTimeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(std::max(0, options.timeoutSeconds)));
    // The proxy comes from the environment (libcurl reads http_proxy,
    // https_proxy, all_proxy and no_proxy itself).
    return true;
  }

  // After the transfer: the file renamed into place, or nothing left.
  DownloadResult Finish(CURLcode rc) {
    DownloadResult result;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    char* ctype = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ctype) == CURLE_OK && ctype)
      result.contentType = QString::fromLatin1(ctype);
    long connects = 0;
    if (curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
      result.reusedConnection = rc == CURLE_OK && connects == 0;
    QString writeError;
    if (rc == CURLE_WRITE_ERROR && !out.WriteError().isEmpty()) {
      result.error = QStringLiteral("cannot write %1").arg(out.WriteError());
    } else if (rc != CURLE_OK) {
      result.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    } else if (result.httpStatus >= 400) {
      result.error = QStringLiteral("HTTP %1").arg(result.httpStatus);
    } else if (!out.Commit(&writeError)) {
      // A failed write, sync or rename leaves the old file as it was.
      result.error = QStringLiteral("cannot write %1").arg(writeError);
    }
    if (!result.error.isEmpty()) {
      out.Discard();
      return result;
    }
    result.ok = true;
    result.cacheFile = file;
    return result;
  }

  void Abandon() { out.Discard(); }
};

}  // namespace

DownloadOptions DefaultDownloadOptions() {
  std::lock_guard lock(g_mutex);
  return g_options;
}

void SetDefaultDownloadOptions(const DownloadOptions& options) {
  std::lock_guard lock(g_mutex);
  g_options = options;
}

QString DefaultUserAgent() { return QStringLiteral("Rastrel/") + QLatin1String(RASTREL_VERSION); }

QString UrlCacheFolder() {
  QString base = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
  return QDir::toNativeSeparators(base + QStringLiteral("/Vorn/Rastrel/urlcache"));
}

QString UrlCacheFileName(const QString& url) {
  const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
  // Keep the address's extension so image readers that look at it still work.
  QString suffix = QFileInfo(QUrl(url).path()).suffix();
  if (suffix.size() > 8 || suffix.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9]"))))
    suffix.clear();
  return JoinPath(UrlCacheFolder(), QString::fromLatin1(hash) + (suffix.isEmpty() ? QString() : u'.' + suffix));
}

DownloadResult DownloadToCacheFile(const QString& url) { return DownloadToCacheFile(url, DefaultDownloadOptions()); }

DownloadResult DownloadToCacheFile(const QString& url, const DownloadOptions& options) {
  if (!QDir().mkpath(UrlCacheFolder())) {
    DownloadResult result;
    result.error = QStringLiteral("cannot create the cache folder %1").arg(UrlCacheFolder());
    return result;
  }
  return DownloadToFile(url, UrlCacheFileName(url), options);
}

DownloadResult DownloadToFile(const QString& url, const QString& file) {
  return DownloadToFile(url, file, DefaultDownloadOptions());
}

DownloadResult DownloadToFile(const QString& url, const QString& file, const DownloadOptions& options) {
  SharedState& shared = Shared();
  Transfer t;
  DownloadResult failed;
  if (!t.Open(url, file, options, &failed.error)) return failed;
  curl_easy_setopt(t.curl, CURLOPT_SHARE, shared.share);
  return t.Finish(curl_easy_perform(t.curl));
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
  Shared();  // global initialisation
  parallel = std::max(1, parallel);
  CURLM* multi = curl_multi_init();
  // The multi handle keeps its own pool of open connections for its jobs.
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(parallel));
  std::vector<std::unique_ptr<Transfer>> running;
  int next = 0;
  bool cancelled = false;

  const auto report = [&](int index, const DownloadResult& r) {
    if (!cancelled && !finished(index, r)) cancelled = true;
  };
  while (!cancelled && (next < jobs.size() || !running.empty())) {
    while (!cancelled && next < jobs.size() && static_cast<int>(running.size()) < parallel) {
      auto t = std::make_unique<Transfer>();
      t->index = next;
      DownloadResult failed;
      const DownloadJob& job = jobs.at(next++);
      if (!t->Open(job.url, job.file, options, &failed.error)) {
        report(t->index, failed);
        continue;
      }
      curl_multi_add_handle(multi, t->curl);
      running.push_back(std::move(t));
    }
    if (cancelled || running.empty()) break;
    int still = 0;
    curl_multi_perform(multi, &still);
    int queued = 0;
    bool freed = false;
    while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
      if (m->msg != CURLMSG_DONE) continue;
      freed = true;
      Transfer* done = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &done);
      const CURLcode rc = m->data.result;
      curl_multi_remove_handle(multi, done->curl);
      const DownloadResult r = done->Finish(rc);
      const int index = done->index;
      std::erase_if(running, [done](const auto& p) { return p.get() == done; });
      report(index, r);
      if (cancelled) break;
    }
    // A freed slot takes the next job at once; waiting first would leave it
    // idle until some other transfer stirs.
    const bool refill = freed && next < jobs.size();
    if (!cancelled && !running.empty() && !refill) curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    if (stop && stop()) cancelled = true;
  }
  for (auto& t : running) {
    curl_multi_remove_handle(multi, t->curl);
    t->Abandon();
  }
  running.clear();
  curl_multi_cleanup(multi);
}

}  // namespace rastrel

#pragma once
// Downloads addresses into files. A file appears only when the whole reply
// has arrived: a failed or interrupted transfer leaves nothing behind.
//
// Every transfer names the program and its version as user agent, takes the
// proxy from the environment (http_proxy, https_proxy, all_proxy,
// no_proxy), checks certificates, accepts http, https and ftp addresses
// only, follows redirects to http and https only, and keeps connections
// open for the next request to the same server.
#include <QList>
#include <QString>
#include <functional>

namespace rastrel {

struct DownloadOptions {
  int timeoutSeconds = 60;     // whole transfer; 0 means no limit
  int connectTimeoutSeconds = 20;
  QString userAgent;           // empty: "Rastrel/<version>"
};

struct DownloadResult {
  bool ok = false;
  QString cacheFile;   // the complete file when ok (cache file or the file asked for)
  long httpStatus = 0; // 0 when no HTTP answer came
  QString contentType;
  QString error;       // readable reason when not ok
  bool reusedConnection = false;  // no new connection was opened for it
};

// Process-wide default options (the time-outs are settings of the program).
DownloadOptions DefaultDownloadOptions();
void SetDefaultDownloadOptions(const DownloadOptions& options);

// "Rastrel/1.2.6".
QString DefaultUserAgent();

// The folder of cache files: $XDG_CACHE_HOME/Vorn/Rastrel/urlcache.
QString UrlCacheFolder();
// The cache file an address is stored in (whether or not it exists).
QString UrlCacheFileName(const QString& url);

// HTTP statuses of 400 and above are failures.
DownloadResult DownloadToCacheFile(const QString& url);
DownloadResult DownloadToCacheFile(const QString& url, const DownloadOptions& options);

// What the partial file of a download adds to the target's name: it is
// "." + name + "." + 8 hex digits + kPartialSuffix beside the target.
inline constexpr char kPartialSuffix[] = ".part";

// Downloads into `file` (its folder must exist): the reply is written to a
// partial file of its own beside it (created new, never through a link) and
// renamed to `file` only when it is whole and written; on failure neither is
// left. An existing `file` is replaced only by a whole reply, and a symbolic
// link at `file` is refused, not followed.
DownloadResult DownloadToFile(const QString& url, const QString& file);
DownloadResult DownloadToFile(const QString& url, const QString& file, const DownloadOptions& options);

// Removes the address's cache file; true when none is left.
bool DeleteUrlCacheEntry(const QString& url);

struct DownloadJob {
  QString url;
  QString file;  // as for DownloadToFile
};

// Called on the calling thread as each job ends, in the order they end.
// Returning false cancels the jobs not yet ended: their partial files are
// removed and they are not reported.
using DownloadFinished = std::function<bool(int index, const DownloadResult& result)>;

// Runs the jobs with at most `parallel` transfers at a time (at least 1),
// reusing connections between them. Returns when every job has ended or
// the rest was cancelled.
void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished);
void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished,
                  const DownloadOptions& options);
// The same, asking `stop` several times a second: true cancels as above.
void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished,
                  const DownloadOptions& options, const std::function<bool()>& stop);

}  // namespace rastrel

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

// What is downloaded decides how large its reply may grow.
enum class DownloadKind {
  Image,         // rasters: the "ImageLimitMB" setting
  Capabilities,  // a WMS server's capabilities: 64 MB
  List,          // definition lists, definitions, the update file: 1 MB
};

struct DownloadOptions {
  // Whole transfer; 0 means no limit. Ten minutes: the low-speed limit ends
  // a stalled transfer long before, while a large raster on a slow but
  // steady link still arrives; a single download has no stop button, so
  // a reply that drips just above the low-speed limit must end some time.
  int timeoutSeconds = 600;
  int connectTimeoutSeconds = 20;
  // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds
  // fails (0 seconds: no such limit).
  int lowSpeedBytes = 1024;
  int lowSpeedSeconds = 30;
  // Attempts after the first for 429, 503, a reset or a time-out before the
  // first byte; the waits double from retryDelayMs, or follow the server's
  // Retry-After, never beyond maxRetryWaitSeconds.
  int retries = 3;
  int retryDelayMs = 1000;
  int maxRetryWaitSeconds = 60;
  DownloadKind kind = DownloadKind::Image;
  qint64 imageLimitBytes = 256LL << 20;  // largest image reply, after decompression
  // The file whose validators (ETag, Last-Modified of its last reply) make
  // the request conditional: a 304 leaves it as it is. Empty: none.
  QString conditionalFor;
  // DownloadMany: at most this many transfers to one server (0: as many as
  // run at a time), as the service's provider asks.
  int hostConnections = 0;
  QString userAgent;  // empty: DefaultUserAgent()
};

// The largest reply of a kind under `options`.
qint64 ReplyLimitBytes(const DownloadOptions& options);

// Why a transfer failed, for a reason users can read.
enum class DownloadFailure {
  None,
  HttpStatus,   // the server answered with a status of 400 or above
  TimedOut,     // the whole-transfer or the connect time-out
  TooSlow,      // below the low-speed limit
  Refused,      // nothing listens at the address
  HostUnknown,  // the name did not resolve
  Certificate,  // the server's certificate is not trusted
  TooLarge,     // the reply grew beyond its kind's limit
  Cancelled,    // stopped by the program or the user
  Write,        // the file could not be written
  Other,
  CutShort,        // fewer (or more) body bytes came than the reply's Content-Length said
  HeaderTooLarge,  // a header line beyond what the transfer takes
};

struct DownloadResult {
  bool ok = false;
  QString cacheFile;   // the complete file when ok (cache file or the file asked for)
  long httpStatus = 0; // 0 when no HTTP answer came
  QString statusText;  // the status line's reason ("Not Found")
  QString serverText;  // first line of a failed reply's text body
  QString contentType;
  QString error;  // technical reason when not ok, for the log
  QString host;   // the server asked (host name or address), for a reason users read
  QString writeError;  // Write: the file and the system's reason
  DownloadFailure failure = DownloadFailure::None;
  bool notModified = false;       // 304: the conditional file stays as it is, no file written
  bool reusedConnection = false;  // no new connection was opened for it
  int attempts = 0;
  QString etag, lastModified;  // validators of the reply, for the next conditional request
};

// Process-wide default options (the time-outs are settings of the program).
DownloadOptions DefaultDownloadOptions();
void SetDefaultDownloadOptions(const DownloadOptions& options);

// "Rastrel/1.2.6 (+https://...)": the program, its version and its project address.
QString DefaultUserAgent();

// The folder of cache files: $XDG_CACHE_HOME/Vorn/Rastrel/urlcache.
QString UrlCacheFolder();
// The cache file an address is stored in (whether or not it exists).
QString UrlCacheFileName(const QString& url);

// HTTP statuses of 400 and above are failures.
DownloadResult DownloadToCacheFile(const QString& url);
DownloadResult DownloadToCacheFile(const QString& url, const DownloadOptions& options);
// With the default options and the size limit of `kind`.
DownloadResult DownloadToCacheFile(const QString& url, DownloadKind kind);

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

// Keeps the validators of `result` for `file` (in the download cache), so
// that the next request for `url` into it may be conditional; a result
// without validators forgets the old ones.
void RememberValidators(const QString& file, const QString& url, const DownloadResult& result);

// The validators kept for `file` when they came with a reply for `url` that
// wrote the file as it stands now.
bool StoredValidators(const QString& file, const QString& url, QString* etag, QString* lastModified);

// Removes the address's cache file; true when none is left.
bool DeleteUrlCacheEntry(const QString& url);

struct DownloadJob {
  QString url;
  QString file;  // as for DownloadToFile
  QString conditionalFor;  // as DownloadOptions::conditionalFor; empty: the options' own
};

// Called on the calling thread as each job ends, in the order they end.
// Returning false cancels the jobs not yet ended: their partial files are
// removed and they are not reported.
using DownloadFinished = std::function<bool(int index, const DownloadResult& result)>;

// Runs the jobs on one DownloadEngine with at most `parallel` transfers at
// a time (at least 1), reusing connections between them. Returns when every job has ended or
// the rest was cancelled.
void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished);
void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished,
                  const DownloadOptions& options);
// The same, asking `stop` several times a second: true cancels as above.
void DownloadMany(const QList<DownloadJob>& jobs, int parallel, const DownloadFinished& finished,
                  const DownloadOptions& options, const std::function<bool()>& stop);

}  // namespace rastrel

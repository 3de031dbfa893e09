#pragma once
// Downloads an address into a cache file of its own. The cache file appears
// only when the whole reply has arrived: a failed or interrupted transfer
// leaves nothing behind.
#include <QString>

namespace rastrel {

struct DownloadOptions {
  int timeoutSeconds = 60;     // whole transfer; 0 means no limit
  int connectTimeoutSeconds = 20;
};

struct DownloadResult {
  bool ok = false;
  QString cacheFile;   // complete file when ok
  long httpStatus = 0; // 0 when no HTTP answer came
  QString contentType;
  QString error;       // readable reason when not ok
};

// Process-wide default options (the time-out is a setting of the program).
DownloadOptions DefaultDownloadOptions();
void SetDefaultDownloadOptions(const DownloadOptions& options);

// The folder of cache files: $XDG_CACHE_HOME/Vorn/Rastrel/urlcache.
QString UrlCacheFolder();
// The cache file an address is stored in (whether or not it exists).
QString UrlCacheFileName(const QString& url);

// HTTP statuses of 400 and above are failures; file:// addresses work too.
DownloadResult DownloadToCacheFile(const QString& url);
DownloadResult DownloadToCacheFile(const QString& url, const DownloadOptions& options);

// Removes the address's cache file; true when none is left.
bool DeleteUrlCacheEntry(const QString& url);

}  // namespace rastrel

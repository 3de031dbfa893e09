#include "platform/UrlDownload.h"

#include <curl/curl.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cstdio>
#include <mutex>

#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

std::mutex g_mutex;
DownloadOptions g_options;

void EnsureCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteToFile(char* data, size_t size, size_t n, void* userdata) {
  return std::fwrite(data, size, n, static_cast<FILE*>(userdata)) * size;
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

DownloadResult DownloadToCacheFile(const QString& url) {
  return DownloadToCacheFile(url, DefaultDownloadOptions());
}

DownloadResult DownloadToCacheFile(const QString& url, const DownloadOptions& options) {
  DownloadResult result;
  EnsureCurlInit();
  if (!QDir().mkpath(UrlCacheFolder())) {
    result.error = QStringLiteral("cannot create the cache folder %1").arg(UrlCacheFolder());
    return result;
  }
  const QString target = UrlCacheFileName(url);
  const QString partial = target + QStringLiteral(".part");
  FILE* out = std::fopen(QFile::encodeName(partial).constData(), "wb");
  if (!out) {
    result.error = QStringLiteral("cannot write %1").arg(partial);
    return result;
  }
  CURL* curl = curl_easy_init();
  char errbuf[CURL_ERROR_SIZE] = {0};
  const QByteArray urlBytes = url.toUtf8();
  curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Rastrel/1.2");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options.timeoutSeconds));
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  char* ctype = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ctype) == CURLE_OK && ctype)
    result.contentType = QString::fromLatin1(ctype);
  curl_easy_cleanup(curl);
  const bool flushed = std::fclose(out) == 0;

  if (rc != CURLE_OK) {
    result.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
  } else if (result.httpStatus >= 400) {
    result.error = QStringLiteral("HTTP %1").arg(result.httpStatus);
  } else if (!flushed) {
    result.error = QStringLiteral("cannot write %1").arg(partial);
  }
  if (!result.error.isEmpty()) {
    QFile::remove(partial);
    return result;
  }
  QFile::remove(target);
  if (!QFile::rename(partial, target)) {
    QFile::remove(partial);
    result.error = QStringLiteral("cannot write %1").arg(target);
    return result;
  }
  result.ok = true;
  result.cacheFile = target;
  return result;
}

bool DeleteUrlCacheEntry(const QString& url) {
  const QString file = UrlCacheFileName(url);
  return !QFileInfo::exists(file) || QFile::remove(file);
}

}  // namespace rastrel

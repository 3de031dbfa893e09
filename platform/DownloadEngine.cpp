#include "platform/DownloadEngine.h"

#include <curl/curl.h>

#include <QUrl>
#include <algorithm>
#include <cstring>

#include "platform/AtomicFile.h"

namespace rastrel {
namespace {

using Clock = std::chrono::steady_clock;

// A function-local static is built at its first use, so the hook can be set before any engine
// exists.
DownloadIdleHook& IdleHook() {
  static DownloadIdleHook hook;
  return hook;
}

// The initialiser of a static local runs once however many engines are made, and the constructor
// calls this ahead of its first libcurl handle.
void GlobalInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

// The server's host and port: the per-host limit counts them together.
QString HostOf(const QString& url) {
  const QUrl u(url);
  // A URL without a port counts as port -1, so host "Maps" gives "maps:-1", for http and https
  // alike, while the same host with port 8080 is counted apart.
  return u.host().toLower() + u':' + QString::number(u.port(-1));
}

// Failures a server may not repeat: it asked us to come back later, or
// the connection broke or timed out before any of the reply came.
bool Retryable(const DownloadResult& r, int rc, bool gotBytes) {
  // Tested first, because such a reply has a status and header lines and would be turned down by
  // the next test.
  if (r.httpStatus == 429 || r.httpStatus == 503) return true;
  if (gotBytes || r.httpStatus) return false;
  return rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING || rc == CURLE_OPERATION_TIMEDOUT;
}

}  // namespace

// Gives back the previous hook, so a caller can restore it later.
DownloadIdleHook SetDownloadIdleHook(DownloadIdleHook hook) { return std::exchange(IdleHook(), std::move(hook)); }

void ReadReplyHeaderLine(const QByteArray& raw, ReplyHeaders* headers) {
  const QByteArray line = raw.trimmed();
  // Header values may not break lines (they go into one-line records).
  const auto value = [&](qsizetype from) {
    const QByteArray v = line.mid(from).trimmed();
    return v.size() > 1024 || v.contains('\n') || v.contains('\r') ? QString() : QString::fromLatin1(v);
  };
  if (line.startsWith("HTTP/")) {
    // "HTTP/1.1 404 Not Found": the reason follows the second blank.
    *headers = {};
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (first > 0) {
      bool ok = false;
      const int status = line.mid(first + 1, second > 0 ? second - first - 1 : -1).toInt(&ok);
      headers->status = ok && status >= 100 && status <= 999 ? status : 0;
    }
    if (second > 0) headers->statusText = value(second + 1);
  } else if (line.size() > 5 && line.first(5).toLower() == "etag:") {
    headers->etag = value(5);
  } else if (line.size() > 14 && line.first(14).toLower() == "last-modified:") {
    headers->lastModified = value(14);
  }
}

// One attempt of a job: an easy handle writing into a partial file of its
// own beside the target.
struct DownloadEngine::Transfer {
  CURL* curl = nullptr;
  curl_slist* requestHeaders = nullptr;
  TempFileBeside out;
  QByteArray url, userAgent;
  QString file, host;
  int job = 0;
  qint64 limit = 0;
  qint64 written = 0;
  bool tooLarge = false;
  bool gotBytes = false;  // some of the reply (a status line) came
  QByteArray errorBody;   // the start of a failed reply's body
  bool errorBodyEnded = false;  // kErrorBodyBytes of it came: the rest is not read
  bool redirectBodyTooLong = false;
  ReplyHeaders headers;
  char errbuf[CURL_ERROR_SIZE] = {0};

  // The handle must have left the multi handle by now; Ended, Cancel and CancelAll each remove it
  // first. It is freed before the header list it refers to.
  ~Transfer() {
    if (curl) curl_easy_cleanup(curl);
    if (requestHeaders) curl_slist_free_all(requestHeaders);
  }

  long Status() const {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  static size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    const long status = t->Status();
    if (status >= 300) {
      // A failed reply is not written; its start tells users why, and the
      // rest of it, however long, is not waited for.
      const qint64 room = kErrorBodyBytes - t->errorBody.size();
      t->errorBody.append(data, static_cast<qsizetype>(std::min<qint64>(room, static_cast<qint64>(bytes))));
      if (t->errorBody.size() < kErrorBodyBytes) return bytes;
      t->errorBodyEnded = true;
      return 0;
    }
    // Counted as it arrives, after decompression: a compressed bomb ends
    // here as surely as an endless reply.
    t->written += static_cast<qint64>(bytes);
    if (t->limit > 0 && t->written > t->limit) {
      t->tooLarge = true;
      return 0;
    }
    // A short count ends the transfer with a write error.
    return t->out.Write(data, static_cast<qint64>(bytes)) ? bytes : 0;
  }

  // libcurl reads the body of a redirect it follows without handing it
  // over; this ends one that runs on.
  static int OnProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->headers.status >= 300 && t->headers.status < 400 && now > kErrorBodyBytes) {
      t->redirectBodyTooLong = true;
      return 1;
    }
    return 0;
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    t->gotBytes = true;
    ReadReplyHeaderLine(QByteArray(data, static_cast<qsizetype>(bytes)), &t->headers);
    return bytes;
  }

  bool Open(const QString& address, const QString& target, const DownloadOptions& options, QString* error) {
    file = target;
    url = address.toUtf8();
    limit = ReplyLimitBytes(options);
    if (!out.Open(target, QLatin1String(kPartialSuffix), error)) return false;
    curl = curl_easy_init();
    userAgent = (options.userAgent.isEmpty() ? DefaultUserAgent() : options.userAgent).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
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
    if (options.lowSpeedSeconds > 0 && options.lowSpeedBytes > 0) {
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options.lowSpeedBytes));
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.lowSpeedSeconds));
    }
    // A declared length beyond the limit is refused before any byte.
    if (limit > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    if (!options.conditionalFor.isEmpty()) {
      QString etag, modified;
      if (StoredValidators(options.conditionalFor, address, &etag, &modified)) {
        if (!etag.isEmpty())
          requestHeaders = curl_slist_append(requestHeaders, ("If-None-Match: " + etag).toLatin1().constData());
        if (!modified.isEmpty())
          requestHeaders =
              curl_slist_append(requestHeaders, ("If-Modified-Since: " + modified).toLatin1().constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, requestHeaders);
      }
    }
    // The proxy comes from the environment (libcurl reads http_proxy,
    // https_proxy, all_proxy and no_proxy itself).
    return true;
  }

  // After the attempt: the file renamed into place, or nothing left.
  DownloadResult Finish(CURLcode rc) {
    DownloadResult result;
    result.httpStatus = Status();
    result.statusText = headers.statusText;
    result.etag = headers.etag;
    result.lastModified = headers.lastModified;
    char* ctype = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ctype) == CURLE_OK && ctype)
      result.contentType = QString::fromLatin1(ctype);
    long connects = 0;
    if (curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
      result.reusedConnection = rc == CURLE_OK && connects == 0;
    result.host = QUrl(QString::fromUtf8(url)).host();
    // The end of a failed reply's body was not waited for: the reply is
    // judged by its status and the start of its body.
    if (rc == CURLE_WRITE_ERROR && errorBodyEnded) rc = CURLE_OK;
    curl_off_t announced = -1, received = 0;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    QString writeError;
    if (redirectBodyTooLong) {
      result.failure = DownloadFailure::TooLarge;
      result.error = QStringLiteral("redirect reply body longer than %1 bytes").arg(kErrorBodyBytes);
    } else if (rc == CURLE_FILESIZE_EXCEEDED && result.httpStatus >= 400) {
      // An error reply that announced a body beyond the limit: its status
      // says enough.
      result.failure = DownloadFailure::HttpStatus;
      result.error = QStringLiteral("HTTP %1 %2").arg(result.httpStatus).arg(headers.statusText).trimmed();
    } else if (tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      result.failure = DownloadFailure::TooLarge;
      result.error = QStringLiteral("reply larger than %1 bytes").arg(limit);
    } else if (rc == CURLE_WRITE_ERROR && !out.WriteError().isEmpty()) {
      result.failure = DownloadFailure::Write;
      result.writeError = out.WriteError();
      result.error = QStringLiteral("cannot write %1").arg(out.WriteError());
    } else if (rc == CURLE_PARTIAL_FILE) {
      result.failure = DownloadFailure::CutShort;
      result.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    } else if (rc != CURLE_OK) {
      result.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
      switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
          // The low-speed limit ends a transfer with the same code.
          result.failure =
              result.error.contains(QLatin1String("too slow")) ? DownloadFailure::TooSlow : DownloadFailure::TimedOut;
          break;
        case CURLE_COULDNT_CONNECT: result.failure = DownloadFailure::Refused; break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: result.failure = DownloadFailure::HostUnknown; break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE: result.failure = DownloadFailure::Certificate; break;
        case CURLE_OUT_OF_MEMORY:
          // How libcurl 7.88 ends a reply with a header line beyond its
          // 100 KB: memory itself does not run out once the status came.
          result.failure = gotBytes ? DownloadFailure::HeaderTooLarge : DownloadFailure::Other;
          if (gotBytes) result.error = QStringLiteral("a header line longer than libcurl takes (%1)").arg(result.error);
          break;
        default: result.failure = DownloadFailure::Other;
      }
    } else if (result.httpStatus == 304 && requestHeaders) {
      result.notModified = true;
    } else if (result.httpStatus >= 400) {
      result.failure = DownloadFailure::HttpStatus;
      result.error = QStringLiteral("HTTP %1 %2").arg(result.httpStatus).arg(headers.statusText).trimmed();
      const QByteArray first = errorBody.left(errorBody.indexOf('\n')).trimmed();
      if (!first.isEmpty() && !first.startsWith('<') && !result.contentType.startsWith(QLatin1String("image/")))
        result.serverText = QString::fromUtf8(first.left(200));
    } else if (announced >= 0 && received != announced && result.httpStatus < 300) {
      // A reply is whole only when as many bytes came as it announced.
      result.failure = DownloadFailure::CutShort;
      result.error = QStringLiteral("%1 of %2 bytes of the reply came").arg(received).arg(announced);
    } else if (!out.Commit(&writeError)) {
      // A failed write, sync or rename leaves the old file as it was.
      result.failure = DownloadFailure::Write;
      result.writeError = writeError;
      result.error = QStringLiteral("cannot write %1").arg(writeError);
    }
    if (!result.error.isEmpty() || result.notModified) {
      out.Discard();
      result.ok = result.notModified;
      if (result.notModified) result.cacheFile = {};
      return result;
    }
    result.ok = true;
    result.cacheFile = file;
    return result;
  }

  void Abandon() { out.Discard(); }
};

// At least one download runs at a time. The host limit falls back on parallelDownloads_, so that
// member has to be initialised first.
DownloadEngine::DownloadEngine(int parallelDownloads, int hostConnections)
    : parallelDownloads_(std::max(1, parallelDownloads)),
      hostConnections_(hostConnections > 0 ? hostConnections : parallelDownloads_) {
  GlobalInit();
  CURLM* multi = curl_multi_init();
  // The multi handle keeps the open connections, name lookups and TLS
  // sessions of its jobs; no other thread touches them.
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(parallelDownloads_));
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                    static_cast<long>(std::min(hostConnections_, parallelDownloads_)));
  // Idle connections kept for later jobs; at least 4, even when fewer run in parallel.
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(std::max(parallelDownloads_, 4)));
  multi_ = multi;
}

DownloadEngine::~DownloadEngine() {
  // The easy handles must be removed before the multi handle is cleaned up.
  CancelAll();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// Ids grow with each call and jobs are appended, so queued_ is in id order; Ended relies on this
// when it puts a job back.
int DownloadEngine::Submit(const QString& url, const QString& file, const DownloadOptions& options) {
  Job job;
  job.id = nextId_++;
  job.url = url;
  job.file = file;
  job.host = HostOf(url);
  job.options = options;
  job.notBefore = Clock::now();
  queued_.push_back(std::move(job));
  return queued_.back().id;
}

void DownloadEngine::SetStop(std::function<bool()> stop) { stop_ = std::move(stop); }

bool DownloadEngine::WaitingForServer() const {
  // A queued job has a nonzero attempt only after Ended put it back for a retry.
  return std::any_of(queued_.begin(), queued_.end(), [](const Job& j) { return j.attempt > 0; });
}

// Results not yet collected are not counted.
int DownloadEngine::Busy() const { return static_cast<int>(queued_.size() + running_.size()); }

void DownloadEngine::StartQueued() {
  const auto now = Clock::now();
  for (auto it = queued_.begin(); it != queued_.end() && static_cast<int>(running_.size()) < parallelDownloads_;) {
    const int onHost = static_cast<int>(
        std::count_if(running_.begin(), running_.end(), [&](const auto& r) { return r.second->host == it->host; }));
    // Jobs start in their order; one waiting for its retry or for a busy
    // server lets those behind it (to other servers) go first.
    if (it->notBefore > now || onHost >= hostConnections_) {
      ++it;
      continue;
    }
    Job job = std::move(*it);
    it = queued_.erase(it);
    auto t = std::make_unique<Transfer>();
    t->job = job.id;
    t->host = job.host;
    DownloadResult failed;
    if (!t->Open(job.url, job.file, job.options, &failed.error)) {
      failed.failure = DownloadFailure::Write;
      failed.writeError = failed.error;
      failed.host = QUrl(job.url).host();
      failed.attempts = job.attempt + 1;
      ended_[job.id] = failed;
      endOrder_.push_back(job.id);
      continue;
    }
    curl_multi_add_handle(static_cast<CURLM*>(multi_), t->curl);
    inFlight_[job.id] = std::move(job);
    running_[t->job] = std::move(t);
  }
}

// Settles one finished attempt: the job either returns to the queue or gets its final result. The
// Transfer is destroyed on both paths, so `t` must not be used after running_.erase.
void DownloadEngine::Ended(Transfer* t, int rc) {
  const int id = t->job;
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->curl);
  DownloadResult r = t->Finish(static_cast<CURLcode>(rc));
  Job job = std::move(inFlight_[id]);
  inFlight_.erase(id);
  r.attempts = job.attempt + 1;
  if (!r.ok && job.attempt < job.options.retries && Retryable(r, rc, t->gotBytes)) {
    curl_off_t after = -1;
    // Read while the handle still exists; libcurl gives 0 when the server named no time.
    curl_easy_getinfo(t->curl, CURLINFO_RETRY_AFTER, &after);
    const qint64 bound = qint64(std::max(0, job.options.maxRetryWaitSeconds)) * 1000;
    qint64 waitMs =
        after > 0 ? qint64(after) * 1000 : qint64(std::max(0, job.options.retryDelayMs)) << std::min(job.attempt, 20);
    waitMs = std::min(waitMs, bound);
    ++job.attempt;
    job.notBefore = Clock::now() + std::chrono::milliseconds(waitMs);
    // Frees the slot and destroys `t`; the retry will get a new Transfer and a new partial file.
    running_.erase(id);
    // Back in its place among the queued jobs.
    const auto at = std::find_if(queued_.begin(), queued_.end(), [&](const Job& q) { return q.id > id; });
    queued_.insert(at, std::move(job));
    return;
  }
  running_.erase(id);
  ended_[id] = std::move(r);
  endOrder_.push_back(id);
}

void DownloadEngine::Idle() {
  // Shared by all engines: a hook that itself waits for a download reaches this function again and
  // must not be called from within itself.
  static bool inHook = false;
  if (inHook || !IdleHook()) return;
  inHook = true;
  IdleHook()();
  inHook = false;
}

void DownloadEngine::Turn() {
  // Once the callback has said stop, it is not asked again. The cancelled jobs are then unknown to
  // Wait, which reports them as cancelled.
  if (stop_ && !stopped_ && stop_()) {
    stopped_ = true;
    CancelAll();
    return;
  }
  StartQueued();
  CURLM* multi = static_cast<CURLM*>(multi_);
  int still = 0;
  curl_multi_perform(multi, &still);
  bool ended = false;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
    if (!t) continue;
    // Ended removes the handle, after which the message `m` may no longer be read, so the result
    // code is passed by value.
    Ended(t, m->data.result);
    ended = true;
  }
  if (ended) {
    // A freed slot takes the next job at once.
    StartQueued();
    curl_multi_perform(multi, &still);
  }
  // At most 100 ms between idle calls; sooner when a retry is due.
  int waitMs = ended ? 0 : 100;
  const auto now = Clock::now();
  for (const Job& j : queued_) {
    // A job already due is waiting for a slot or its host, not for the clock.
    if (j.notBefore <= now) continue;
    // The cast rounds down, so one is added: 2.7 ms becomes 3, and the loop does not wake just
    // before the retry is due.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(j.notBefore - now).count() + 1;
    waitMs = std::min<int>(waitMs, static_cast<int>(ms));
  }
  if (waitMs > 0 && running_.empty() && queued_.empty()) waitMs = 0;
  // Returns early on network activity, and waits out the time even with no transfer running, as
  // when every job is waiting for its retry.
  if (waitMs > 0) curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  Idle();
}

// Drives all jobs, not just this one; results of others that end meanwhile stay in ended_ until
// asked for.
DownloadResult DownloadEngine::Wait(int job) {
  for (;;) {
    const auto it = ended_.find(job);
    if (it != ended_.end()) {
      DownloadResult r = std::move(it->second);
      ended_.erase(it);
      // Both containers must hold the same ids, or WaitAny would hand out a job already collected.
      std::erase(endOrder_, job);
      return r;
    }
    const bool known =
        running_.count(job) || std::any_of(queued_.begin(), queued_.end(), [&](const Job& j) { return j.id == job; });
    // Neither ended, running nor queued: the job was cancelled, its result was already collected,
    // or the id was never given out.
    if (!known) {
      DownloadResult none;
      none.failure = DownloadFailure::Cancelled;
      none.error = QStringLiteral("cancelled");
      return none;
    }
    Turn();
  }
}

// Delivers results in the order the jobs ended, not the order of submission; false once nothing is
// queued, running or uncollected.
bool DownloadEngine::WaitAny(int* job, DownloadResult* result) {
  for (;;) {
    if (!endOrder_.empty()) {
      *job = endOrder_.front();
      endOrder_.pop_front();
      *result = std::move(ended_[*job]);
      ended_.erase(*job);
      return true;
    }
    if (queued_.empty() && running_.empty()) return false;
    Turn();
  }
}

// Forgets the job at whatever stage it is, including a result not yet collected; an unknown id
// changes nothing.
void DownloadEngine::Cancel(int job) {
  std::erase_if(queued_, [&](const Job& j) { return j.id == job; });
  inFlight_.erase(job);
  const auto it = running_.find(job);
  if (it != running_.end()) {
    // The handle has to leave the multi handle before erasing the Transfer frees it.
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->curl);
    it->second->Abandon();
    running_.erase(it);
  }
  ended_.erase(job);
  std::erase(endOrder_, job);
}

// Results already in ended_ are kept and can still be collected.
void DownloadEngine::CancelAll() {
  queued_.clear();
  inFlight_.clear();
  for (auto& [id, t] : running_) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->curl);
    t->Abandon();
  }
  running_.clear();
}

}  // namespace rastrel

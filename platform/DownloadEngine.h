#pragma once
// The one download engine of the program: transfers run side by side on
// libcurl's multi interface, driven by the thread that waits for them (the
// user-interface thread in the window), never by a thread of their own.
//
// While it waits the engine calls the idle hook at least every 100 ms, so
// the window keeps its event loop running, and asks its stop test, so that
// "Przerwij" ends every transfer in flight at once. A failed transfer that a
// server may answer later (429, 503, a reset or a time-out before the first
// byte) is tried again after an exponential back-off or the server's
// Retry-After, bounded. A reply larger than its kind allows (counted after
// decompression) or slower than the low-speed limit fails, as does one whose
// body is shorter or longer than its Content-Length. The body of a failed
// reply is kept up to kErrorBodyBytes (for its reason) and the transfer then
// ends; the body of a redirect is not kept, and one longer than
// kErrorBodyBytes ends the transfer.
//
// One engine belongs to one thread: its connections are never used by
// another.
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "platform/UrlDownload.h"

namespace rastrel {

// Called while downloads are waited for, at least every 100 ms; the window
// runs its event loop there. Not called again while it runs. Returns the
// previous hook.
using DownloadIdleHook = std::function<void()>;
DownloadIdleHook SetDownloadIdleHook(DownloadIdleHook hook);

// What the header lines of a reply tell the engine: the status line's
// reason and the validators for a later conditional request.
struct ReplyHeaders {
  int status = 0;  // of the status line, 0 before one came
  QString statusText;
  QString etag, lastModified;
};
// Reads one header line as the server sent it (its line end included or
// not). A status line starts a new reply (after a redirect or a 100) and
// forgets what the previous one said. Values are single lines of at most
// 1024 characters; longer ones are dropped.
void ReadReplyHeaderLine(const QByteArray& line, ReplyHeaders* headers);

// How much of an error or redirect reply's body is read.
inline constexpr qint64 kErrorBodyBytes = 64 * 1024;

class DownloadEngine {
 public:
  // At most `parallelDownloads` transfers at a time (at least 1), at most
  // `hostConnections` of them to one server (0: `parallelDownloads`).
  explicit DownloadEngine(int parallelDownloads = 1, int hostConnections = 0);
  // Cancels what has not ended.
  ~DownloadEngine();
  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;

  // Queues a transfer of `url` into `file` (as DownloadToFile); jobs start
  // in the order they were submitted. The number names it.
  int Submit(const QString& url, const QString& file, const DownloadOptions& options = DefaultDownloadOptions());
  // Waits for the job and hands over its result (once). A cancelled or
  // unknown job gives a result with failure Cancelled.
  DownloadResult Wait(int job);
  // Waits for the next job to end; false when none is queued or running.
  bool WaitAny(int* job, DownloadResult* result);
  // Ends a job at once; its partial file is removed and it is reported as
  // cancelled.
  void Cancel(int job);
  // Cancel for every job not yet ended.
  void CancelAll();
  // Asked several times a second while waiting: true cancels every job.
  void SetStop(std::function<bool()> stop);
  // True once the stop test said so.
  bool Stopped() const { return stopped_; }
  // True while some job waits before trying the server again.
  bool WaitingForServer() const;
  // Jobs queued or running.
  int Busy() const;

  struct Transfer;  // one attempt in flight (DownloadEngine.cpp)

 private:
  struct Job {
    int id = 0;
    QString url, file, host;
    DownloadOptions options;
    int attempt = 0;
    std::chrono::steady_clock::time_point notBefore;
  };
  void Turn();
  void StartQueued();
  void Ended(Transfer* t, int rc);
  void Idle();

  void* multi_ = nullptr;
  int parallelDownloads_;
  int hostConnections_;
  std::deque<Job> queued_;
  std::map<int, std::unique_ptr<Transfer>> running_;
  std::map<int, Job> inFlight_;  // the jobs of running_, for a retry
  std::map<int, DownloadResult> ended_;
  std::deque<int> endOrder_;
  std::function<bool()> stop_;
  bool stopped_ = false;
  int nextId_ = 0;
};

}  // namespace rastrel

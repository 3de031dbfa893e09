#pragma once
// Downloads running beside the user-interface thread, a few at a time, for
// the rasters a walk will need next. Every job goes into its own file
// through the program's download layer: complete or absent.
#include <QList>
#include <QPair>
#include <QString>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/UrlDownload.h"

namespace rastrel {

class TDownloadPool {
 public:
  // At most `parallel` transfers at a time (at least 1), each with the
  // options in force when it was submitted.
  explicit TDownloadPool(int parallel);
  // Drops the jobs not started and waits for the running ones.
  ~TDownloadPool();
  TDownloadPool(const TDownloadPool&) = delete;
  TDownloadPool& operator=(const TDownloadPool&) = delete;

  // Queues a job; the number names it for Take.
  int Submit(const QString& url, const QString& file);
  // Waits for the job to end and hands over its result (once).
  DownloadResult Take(int job);
  // Drops the jobs not started (their files never appear), waits for the
  // running ones and hands over every ended job not taken yet.
  QList<QPair<int, DownloadResult>> Drain();

 private:
  struct Job {
    int id;
    QString url, file;
    DownloadOptions options;
  };
  void Work();

  const int parallel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queued_;
  std::map<int, DownloadResult> ended_;
  std::vector<int> running_;
  std::vector<std::thread> workers_;
  int nextId_ = 0;
  bool closing_ = false;
};

}  // namespace rastrel

/*
 * Runs download jobs on worker threads that share one mutex and one condition variable. A job's
 * number passes from the queue to the running list and then to the map of ended jobs, each step
 * under the mutex, so Take finds a pending job in exactly one of them. Workers wait for jobs and
 * callers for results on the same condition, so Submit and Work notify all: waking one thread
 * could reach the wrong waiter.
 */
#include "acquisition/DownloadPool.h"

#include <algorithm>

namespace rastrel {

TDownloadPool::TDownloadPool(int parallel) : parallel_(std::max(1, parallel)) {}

TDownloadPool::~TDownloadPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queued_.clear();
  }
  // The mutex is free by now: a worker needs it to record its last result, so joining while
  // holding it would deadlock.
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int TDownloadPool::Submit(const QString& url, const QString& file) {
  const DownloadOptions options = DefaultDownloadOptions();
  std::lock_guard lock(mutex_);
  const int id = nextId_++;
  queued_.push_back(Job{id, url, file, options});
  // Threads start as the jobs come, up to the limit, and stay for the pool.
  if (static_cast<int>(workers_.size()) < parallel_) workers_.emplace_back([this] { Work(); });
  changed_.notify_all();
  return id;
}

void TDownloadPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
    if (queued_.empty()) return;  // closing
    Job job = std::move(queued_.front());
    queued_.pop_front();
    running_.push_back(job.id);
    // Transfers run unlocked, or they would go one at a time and block Submit.
    lock.unlock();
    DownloadResult result = DownloadToFile(job.url, job.file, job.options);
    lock.lock();
    running_.erase(std::find(running_.begin(), running_.end(), job.id));
    ended_[job.id] = std::move(result);
    changed_.notify_all();
  }
}

DownloadResult TDownloadPool::Take(int job) {
  std::unique_lock lock(mutex_);
  const auto known = [&] {
    return std::any_of(queued_.begin(), queued_.end(), [&](const Job& j) { return j.id == job; }) ||
           std::find(running_.begin(), running_.end(), job) != running_.end();
  };
  // A number not yet issued or already taken is in none of the three containers, so the wait ends
  // at once.
  changed_.wait(lock, [&] { return ended_.count(job) || !known(); });
  const auto it = ended_.find(job);
  if (it == ended_.end()) {
    DownloadResult none;
    none.error = QStringLiteral("no such download");
    return none;
  }
  DownloadResult result = std::move(it->second);
  ended_.erase(it);
  return result;
}

QList<QPair<int, DownloadResult>> TDownloadPool::Drain() {
  std::unique_lock lock(mutex_);
  queued_.clear();
  changed_.wait(lock, [this] { return running_.empty(); });
  QList<QPair<int, DownloadResult>> out;
  for (auto& [id, result] : ended_) out.append({id, std::move(result)});
  ended_.clear();
  return out;
}

}  // namespace rastrel

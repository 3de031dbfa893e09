#pragma once
// A test that costs (a marker file looked for on disk) asked at most once
// per interval however often its answer is wanted: the walk asks before
// every cell, the download engine while it waits.
#include <QElapsedTimer>
#include <functional>

namespace rastrel {

class TThrottledCheck {
 public:
  // Milliseconds from any fixed start, never going back.
  using Clock = std::function<qint64()>;

  // `probe` is asked at the first call and then when `intervalMs` have
  // passed since it was last asked; its first true stays the answer.
  explicit TThrottledCheck(std::function<bool()> probe, qint64 intervalMs = 50, Clock clock = {});

  TThrottledCheck(const TThrottledCheck&) = delete;
  TThrottledCheck& operator=(const TThrottledCheck&) = delete;

  bool operator()();

 private:
  std::function<bool()> probe_;
  qint64 interval_;
  Clock clock_;
  QElapsedTimer timer_;
  qint64 last_ = 0;
  bool asked_ = false;
  bool answer_ = false;
};

}  // namespace rastrel

/*
 * Remembers a false until the interval has passed and a true for good.
 */
#include "acquisition/ThrottledCheck.h"

#include <utility>

namespace rastrel {

TThrottledCheck::TThrottledCheck(std::function<bool()> probe, qint64 intervalMs, Clock clock)
    : probe_(std::move(probe)), interval_(intervalMs), clock_(std::move(clock)) {
  if (!clock_) {
    timer_.start();
    clock_ = [this] { return timer_.elapsed(); };
  }
}

bool TThrottledCheck::operator()() {
  if (answer_) return true;
  const qint64 now = clock_();
  // Without asked_, a clock starting near 0 would hold back the first probe.
  if (asked_ && now - last_ < interval_) return false;
  asked_ = true;
  last_ = now;
  answer_ = probe_ && probe_();
  return answer_;
}

}  // namespace rastrel

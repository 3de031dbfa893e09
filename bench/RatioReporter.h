#pragma once
// A console reporter that also keeps each run's items per second, so a
// benchmark program can print its speed as a ratio to a baseline measured
// in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace rastrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) speed_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Items per second of the run named `name`, or of the first whose name is
  // `name` followed by "/" and its arguments; 0 when none ran.
  double Speed(const std::string& name) const {
    for (const auto& [runName, value] : speed_)
      if (runName == name || runName.rfind(name + "/", 0) == 0) return value;
    return 0;
  }

 private:
  std::map<std::string, double> speed_;
};

}  // namespace rastrel::bench

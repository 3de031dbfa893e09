// The reference host's MicroStation BASIC: any macro text parsed, and a
// parsed macro run with a step limit against a host that keeps its files
// in memory and answers input now and then.
#include <QMap>

#include "tools/cadhost/UstnBasic.h"

namespace {
using namespace rastrel::cadhost;

class MemoryFiles : public FileAccess {
 public:
  // Serves as the macro's disk: the keys are exact paths and nothing reaches the real file system.
  QMap<QString, QByteArray> files;
  std::optional<QByteArray> Read(const QString& path) override {
    if (!files.contains(path)) return std::nullopt;
    return files.value(path);
  }
  bool Write(const QString& path, const QByteArray& bytes) override {
    // The count is tested before adding, so a 17th file is still accepted; after that every write
    // is refused, even to an existing path. A file may be exactly 1,048,576 bytes long.
    if (files.size() > 16 || bytes.size() > (1 << 20)) return false;
    files[path] = bytes;
    return true;
  }
  bool Exists(const QString& path) override { return files.contains(path); }
};

class FuzzHost : public UstnBasicHost {
 public:
  MemoryFiles files;
  int asked = 0;
  void SendCommand(const QString&) override {}
  void SendDataPoint(const UstnPoint&, int) override {}
  void SendReset() override {}
  void StartDefaultCommand() override {}
  void SetAppVariable(const QString&, const QString&, double) override {}
  void WritePrompt(const QString&) override {}
  void WriteStatus(const QString&) override {}
  std::optional<UstnInput> TakeInput(const QList<int>& accepted) override {
    // The counter moves even when nothing is accepted. Requests 1, 3 and 5 get the first accepted
    // type, if there is one; 2, 4 and 6 get nothing.
    if (++asked % 2 == 0 || accepted.isEmpty()) return std::nullopt;
    UstnInput in;
    in.type = accepted.first();
    in.point = {100.5, 200.25, 0};
    return in;
  }
  QString SessionVersion() override { return QStringLiteral("08.05.02.35"); }
  int SessionProduct() override { return 1; }
  std::optional<QString> DesignFileName() override { return QStringLiteral("/d/plan.dgn"); }
  std::optional<UstnElement> ElementFrom(qint64 position) override {
    // Ends a scan that feeds position + 10 back in: 0, 10, ... 1000 are answered, 1010 is not.
    if (position < 0 || position > 1000) return std::nullopt;
    return UstnElement{position + 10, 17, 10};
  }
  FileAccess& Files() override { return files; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString source = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QString error;
  const auto program = ParseUstnBasic(source, &error);
  if (!program) {
    if (error.isEmpty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  // Declared before the run so that it outlives it.
  FuzzHost host;
  UstnBasicRun run(program, host);
  run.setStepLimit(20000);
  // A macro that keeps asking for input could wait forever, so it is resumed at most eight times.
  for (int round = 0; round < 8; ++round) {
    const UstnBasicRun::State state = run.Resume();
    if (state != UstnBasicRun::State::Waiting && state != UstnBasicRun::State::Running) break;
  }
  // A macro still waiting after the last round is ended here, which exercises the abort path too.
  if (run.state() == UstnBasicRun::State::Waiting) run.Abort(QStringLiteral("fuzz"));
  (void)run.message();
  return 0;
}

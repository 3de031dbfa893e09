// A large settings file (1 MB of old temporary-file entries): a read
// outside a settings session against one inside a session, which holds the
// file open (goal: at least 0.01; a whole re-read and decoding per read
// stays below 0.001); and the decoding of bytes the code page leaves
// undefined against defined ones (goal: at least 0.02; an iconv handle
// opened per undefined byte stays near 0.003).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/Settings.h"
#include "bench/RatioReporter.h"
#include "platform/Codepage.h"
#include "platform/SpecialFolders.h"

namespace {

QByteArray BigSettings() {
  QByteArray text = "[Setup]\r\nActiveSvrCfgFile=Ortofotomapa\r\n[OldTmpFiles]\r\n";
  for (int i = 0; text.size() < (1 << 20); ++i) text += "f" + QByteArray::number(i) + "=/tmp/20261215093012" + QByteArray::number(i) + "\r\n";
  return text;
}

void BM_ReadOutsideSession(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rastrel::ReadSetting(QStringLiteral("Setup"), QStringLiteral("ActiveSvrCfgFile")));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadOutsideSession);

void BM_ReadInsideSession(benchmark::State& state) {
  rastrel::SettingsSession session;
  for (auto _ : state) benchmark::DoNotOptimize(rastrel::ReadSetting(QStringLiteral("Setup"), QStringLiteral("ActiveSvrCfgFile")));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadInsideSession);

QByteArray Bytes(bool undefined) {
  // CP1250 leaves 0x81, 0x83, 0x88, 0x90 and 0x98 undefined.
  return QByteArray(1 << 20, undefined ? '\x81' : '\xB3');
}

void BM_DecodeDefined(benchmark::State& state) {
  const QByteArray b = Bytes(false);
  for (auto _ : state) benchmark::DoNotOptimize(rastrel::FromAnsi(b));
  state.SetItemsProcessed(state.iterations() * b.size());
}
BENCHMARK(BM_DecodeDefined);

void BM_DecodeUndefined(benchmark::State& state) {
  const QByteArray b = Bytes(true);
  for (auto _ : state) benchmark::DoNotOptimize(rastrel::FromAnsi(b));
  state.SetItemsProcessed(state.iterations() * b.size());
}
BENCHMARK(BM_DecodeUndefined);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
  rastrel::SetProgramPathForTesting(home.path() + QStringLiteral("/prog/rastrel"));
  const QString ini = rastrel::ProgramIniPath();
  {
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly) || f.write(BigSettings()) < 0) return 1;
  }
  // As a settings file is met at a later start: written a while ago (a
  // file changed in the last seconds is read anew at every access).
  std::this_thread::sleep_for(std::chrono::seconds(3));
  rastrel::SetAnsiCodePageName(QStringLiteral("CP1250"));
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double outside = reporter.Speed("BM_ReadOutsideSession"), inside = reporter.Speed("BM_ReadInsideSession");
  const double defined = reporter.Speed("BM_DecodeDefined"), undefined = reporter.Speed("BM_DecodeUndefined");
  if (outside > 0 && inside > 0)
    std::printf("settings read outside/inside a session = %.3f (goal: at least 0.01)\n", outside / inside);
  if (defined > 0 && undefined > 0)
    std::printf("decoding undefined/defined bytes = %.2f (goal: at least 0.02)\n", undefined / defined);
  benchmark::Shutdown();
  return 0;
}

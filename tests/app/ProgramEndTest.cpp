// The program itself (build/bin/rastrel) as a process: what a killed walk
// left in the marker folder is gone once it has started, and SIGTERM ends
// it, reported as that signal to whoever sent it (how a walk ends on it is
// the workflow tests' business).
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "base/WalkProgress.h"
#include "platform/ExchangeFolder.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

TEST(ProgramEnd, StartClearsAKilledWalksMarkersAndSigtermEndsIt) {
  const QString exchange = MakeTempFolder(QStringLiteral("exchange"));
  QFile::setPermissions(exchange, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString marker = exchange + QStringLiteral("/Zentrio_op.tmp");
  const QString breakFile = exchange + QStringLiteral("/Zentrio_br.tmp");
  WriteFileBytes(marker, ".\r\n");  // nobody holds it: a killed walk's
  WriteFileBytes(breakFile, ".\r\n");
  ASSERT_TRUE(WriteWalkProgress(WalkProgressFileOf(marker), {7, 25, {}}));

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("RASTREL_EXCHANGE_DIR"), exchange);
  env.insert(QStringLiteral("RASTREL_SKIP_CAD_DETECTION"), QStringLiteral("1"));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(BinDir() + QStringLiteral("/rastrel"), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 20000 && QFile::exists(marker)) program.waitForFinished(50);
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_FALSE(QFile::exists(breakFile));
  EXPECT_FALSE(QFile::exists(WalkProgressFileOf(marker)));
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();

  ::kill(pid_t(program.processId()), SIGTERM);
  EXPECT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);  // ended by the signal it was sent
  if (program.state() != QProcess::NotRunning) program.kill();
}

}  // namespace
}  // namespace rastrel::test

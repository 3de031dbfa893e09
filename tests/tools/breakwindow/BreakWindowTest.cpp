#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "platform/ExchangeFolder.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestEnv.h"
#include "base/WalkProgress.h"
#include "acquisition/Workflows.h"
#include "platform/OwnerLock.h"
#include "tools/breakwindow/BreakWindow.h"

namespace rastrel {
namespace {

// Fixed names in the shared temporary folder would let another user stop a
// walk; the markers live in the user's private folder instead.
TEST(BreakArgs, NamesWithoutFolderAreInTheUsersPrivateFolder) {
  QString error;
  const auto a = ParseBreakArgs({QStringLiteral("Trwa pobieranie rastrów"), QStringLiteral("Przerwij"),
                                 QStringLiteral("Zentrio_op.tmp"), QStringLiteral("Zentrio_br.tmp")},
                                &error);
  ASSERT_TRUE(a.has_value()) << error.toStdString();
  EXPECT_EQ(a->markerFile, JoinPath(MarkerFolder(), QStringLiteral("Zentrio_op.tmp")));
  EXPECT_EQ(a->breakFile, JoinPath(MarkerFolder(), QStringLiteral("Zentrio_br.tmp")));
  EXPECT_NE(MarkerFolder(), TempFolder());
  EXPECT_TRUE(EnsurePrivateFolder(MarkerFolder(), &error)) << error.toStdString();
  EXPECT_FALSE(a->closeBreaks);
  const auto x = ParseBreakArgs({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("/x/m"), QStringLiteral("/x/b"),
                                 QStringLiteral("X")},
                                &error);
  ASSERT_TRUE(x.has_value());
  EXPECT_TRUE(x->closeBreaks);
  EXPECT_EQ(x->markerFile, QStringLiteral("/x/m"));
  for (const QStringList& bad : {QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("m")},
                                 QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("m"), QStringLiteral("k"), QStringLiteral("Y")},
                                 QStringList{QStringLiteral("c"), QStringLiteral("b"), QString(), QStringLiteral("k")}}) {
    EXPECT_FALSE(ParseBreakArgs(bad, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
  }
}

class BreakWindowRun : public ::testing::Test {
 protected:
  QString folder = test::MakeTempFolder(QStringLiteral("break"));
  BreakArgs args{QStringLiteral("Trwa pobieranie rastrów"), QStringLiteral("Przerwij"), folder + QStringLiteral("/Zentrio_op.tmp"),
                 folder + QStringLiteral("/Zentrio_br.tmp"), false};
  void SetUp() override { test::WriteFileBytes(args.markerFile, ".\r\n"); }
};

TEST_F(BreakWindowRun, ButtonCreatesTheBreakFileAndTheWindowEndsWithTheMarker) {
  BreakWindow window(args, 20);
  QSignalSpy finished(&window, &BreakWindow::finished);
  window.show();
  QTest::qWait(60);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_FALSE(QFile::exists(args.breakFile));
  QTest::mouseClick(window.button(), Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(args.breakFile));
  EXPECT_FALSE(window.button()->isEnabled());
  // Closing without "X" does not end the window while the run goes on.
  window.close();
  EXPECT_TRUE(window.isVisible());
  QFile::remove(args.markerFile);
  EXPECT_TRUE(finished.wait(2000));
}

// The walk's progress beside the marker shows as cells done of all, with
// the megabytes so far and the time left the walk writes; a file
// that holds no counts shows nothing and breaks nothing.
TEST_F(BreakWindowRun, ShowsTheCellsDoneOfAllThatTheWalkWrites) {
  const QString progress = WalkProgressFileOf(args.markerFile);
  BreakWindow window(args, 20);
  window.show();
  auto* bar = window.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  const auto label = [&] {
    QString all;
    for (const QLabel* l : window.findChildren<QLabel*>()) all += l->text() + u'|';
    return all;
  };
  ASSERT_TRUE(WriteWalkProgress(progress, {3, 12, {}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return label().contains(QStringLiteral("3 / 12")); }, 2000)) << label().toStdString();
  EXPECT_EQ(bar->maximum(), 12);
  EXPECT_EQ(bar->value(), 3);
  ASSERT_TRUE(WriteWalkProgress(progress, {40, 0, {}}));  // not counted beforehand
  EXPECT_TRUE(QTest::qWaitFor([&] { return label().contains(QStringLiteral("   40")); }, 2000)) << label().toStdString();
  // The walk waiting for its server says so beside the counts.
  ASSERT_TRUE(WriteWalkProgress(progress, {4, 12, QStringLiteral("Czekam na serwer...")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return label().contains(QStringLiteral("4 / 12   Czekam na serwer...")); }, 2000))
      << label().toStdString();
  // Megabytes so far and the time left, as the walk words them, after the
  // counts; a wait for the server after those.
  ASSERT_TRUE(WriteWalkProgress(progress, {5, 12, {}, QStringLiteral("1.5 MB, pozostało ok. 2 min")}));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return label().contains(QStringLiteral("5 / 12   1.5 MB, pozostało ok. 2 min")); }, 2000))
      << label().toStdString();
  ASSERT_TRUE(WriteWalkProgress(progress, {6, 12, QStringLiteral("Czekam na serwer..."), QStringLiteral("1.8 MB")}));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return label().contains(QStringLiteral("6 / 12   1.8 MB   Czekam na serwer...")); }, 2000))
      << label().toStdString();
  const auto back = ReadWalkProgress(progress);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Note, QStringLiteral("Czekam na serwer..."));
  EXPECT_EQ(back->Figures, QStringLiteral("1.8 MB"));
  test::WriteFileBytes(progress, "garbage\r\n");
  EXPECT_FALSE(ReadWalkProgress(progress).has_value());
  QTest::qWait(60);
  EXPECT_FALSE(QFile::exists(args.breakFile));
}

// The service's credit line goes with the walk's figures into the window,
// on a line of its own, as plain text; a line before it left empty keeps
// its place.
TEST_F(BreakWindowRun, ShowsTheServicesCreditLine) {
  const QString progress = WalkProgressFileOf(args.markerFile);
  BreakWindow window(args, 20);
  window.show();
  auto* credit = window.findChild<QLabel*>(QStringLiteral("Attribution"));
  ASSERT_NE(credit, nullptr);
  EXPECT_TRUE(credit->isHidden());
  const QString gugik = QString::fromUtf8("Źródło: <b>GUGiK</b>");
  ASSERT_TRUE(WriteWalkProgress(progress, {2, 12, {}, {}, gugik}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return credit->text() == gugik; }, 2000)) << credit->text().toStdString();
  EXPECT_FALSE(credit->isHidden());
  EXPECT_EQ(credit->textFormat(), Qt::PlainText);
  const auto back = ReadWalkProgress(progress);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->Note.isEmpty());
  EXPECT_TRUE(back->Figures.isEmpty());
  EXPECT_EQ(back->Attribution, gugik);
  // Control characters of a definition are shown as codes.
  ASSERT_TRUE(WriteWalkProgress(progress, {3, 12, {}, QStringLiteral("1 MB"), QStringLiteral("a\x1b]0;x\x07")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return credit->text() == QStringLiteral("a\\x1B]0;x\\x07"); }, 2000))
      << credit->text().toStdString();
  ASSERT_TRUE(WriteWalkProgress(progress, {4, 12, {}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return credit->isHidden(); }, 2000));
}

TEST_F(BreakWindowRun, WithXClosingTheWindowBreaks) {
  args.closeBreaks = true;
  BreakWindow window(args, 20);
  window.show();
  window.close();
  EXPECT_TRUE(QFile::exists(args.breakFile));
}

TEST_F(BreakWindowRun, ProgramEndsWhenTheMarkerGoes) {
  QProcess program;
  program.start(test::BinDir() + QStringLiteral("/CancelActiveCommand"),
                {args.caption, args.buttonText, args.markerFile, args.breakFile});
  ASSERT_TRUE(program.waitForStarted(5000));
  EXPECT_FALSE(program.waitForFinished(500));
  QFile::remove(args.markerFile);
  EXPECT_TRUE(program.waitForFinished(5000));
  EXPECT_EQ(program.exitCode(), 0);
  if (program.state() != QProcess::NotRunning) program.kill();
}

// A walk of a few cached tiles ends before the program is up: the program
// must end as well, not wait for a marker that will never go again.
TEST_F(BreakWindowRun, ProgramStartedAfterTheRunEndedEndsAtOnce) {
  QFile::remove(args.markerFile);
  QProcess program;
  program.start(test::BinDir() + QStringLiteral("/CancelActiveCommand"),
                {args.caption, args.buttonText, args.markerFile, args.breakFile});
  ASSERT_TRUE(program.waitForStarted(5000));
  EXPECT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0);
  if (program.state() != QProcess::NotRunning) program.kill();
}

// The walk's program killed (kill -9) while its break window is up: the
// window sees that nobody holds the marker any more, removes the markers
// and the progress, and ends. A marker nobody ever held (written by hand)
// keeps the window as before.
class KilledWalk : public BreakWindowRun {
 protected:
  QProcess holder;
  void TearDown() override {
    if (holder.state() != QProcess::NotRunning) {
      holder.kill();
      holder.waitForFinished(5000);
    }
  }
  bool Hold(const QString& marker) {
    holder.start(QStringLiteral(MARKER_HOLDER), {marker});
    return holder.waitForStarted(5000) && holder.waitForReadyRead(5000) && holder.readAll().startsWith("held");
  }
};

// The window's output is the walk's: once the walk is killed nobody may
// read it, and a warning the window writes there (the offscreen platform
// writes one as the window shows) must not end it before it has cleared.
TEST_F(KilledWalk, BreakWindowClearsTheMarkersAndEnds) {
  for (const bool outputRead : {true, false}) {
    SCOPED_TRACE(outputRead ? "output read" : "output nobody reads");
    test::WriteFileBytes(args.markerFile, ".\r\n");
    const QString progress = WalkProgressFileOf(args.markerFile);
    ASSERT_TRUE(WriteWalkProgress(progress, {3, 12, {}}));
    ASSERT_TRUE(Hold(args.markerFile));
    EXPECT_EQ(MarkerOwnerOf(args.markerFile), MarkerOwner::Running);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    int unread[2] = {-1, -1};
    if (!outputRead) {
      ASSERT_EQ(::pipe2(unread, O_CLOEXEC), 0);
      ::close(unread[0]);
      program.setChildProcessModifier([w = unread[1]] {
        ::dup2(w, 1);
        ::dup2(w, 2);
      });
    }
    program.start(test::BinDir() + QStringLiteral("/CancelActiveCommand"),
                  {args.caption, args.buttonText, args.markerFile, args.breakFile});
    ASSERT_TRUE(program.waitForStarted(5000));
    if (unread[1] >= 0) ::close(unread[1]);
    EXPECT_FALSE(program.waitForFinished(700));  // the walk goes on
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(args.markerFile));
    EXPECT_FALSE(QFile::exists(progress));
    EXPECT_FALSE(QFile::exists(args.breakFile));
    if (program.state() != QProcess::NotRunning) program.kill();
  }
}

// The walk's program dies before the window's first look at the marker:
// the window never sees it held, but it knows who started it (the link
// says, RASTREL_STARTER_PID), so the markers still go with the window.
TEST_F(KilledWalk, StarterDeadBeforeTheFirstLookStillClears) {
  const QString progress = WalkProgressFileOf(args.markerFile);
  ASSERT_TRUE(WriteWalkProgress(progress, {0, 12, {}}));
  ASSERT_TRUE(Hold(args.markerFile));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kStarterPidVariable), QString::number(holder.processId()));
  program.setProcessEnvironment(env);
  holder.kill();  // before the window is even started
  ASSERT_TRUE(holder.waitForFinished(5000));
  program.start(test::BinDir() + QStringLiteral("/CancelActiveCommand"),
                {args.caption, args.buttonText, args.markerFile, args.breakFile});
  ASSERT_TRUE(program.waitForStarted(5000));
  EXPECT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(args.markerFile));
  EXPECT_FALSE(QFile::exists(progress));
  if (program.state() != QProcess::NotRunning) program.kill();
}

// A starter that still runs keeps the window while nobody holds the marker
// (a program without the lock, as one writing the marker by hand).
TEST_F(KilledWalk, LiveStarterKeepsTheWindow) {
  EXPECT_TRUE(ProcessRunning(QCoreApplication::applicationPid()));
  EXPECT_FALSE(ProcessRunning(0));
  args.starterPid = QCoreApplication::applicationPid();
  BreakWindow window(args, 20);
  QSignalSpy finished(&window, &BreakWindow::finished);
  QTest::qWait(100);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(QFile::exists(args.markerFile));
}

TEST_F(KilledWalk, MarkerNobodyHeldKeepsTheWindow) {
  EXPECT_EQ(MarkerOwnerOf(args.markerFile), MarkerOwner::Gone);
  BreakWindow window(args, 20);
  QSignalSpy finished(&window, &BreakWindow::finished);
  QTest::qWait(100);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(QFile::exists(args.markerFile));
}

// At its start the program removes what a killed walk left (nobody holds
// the marker) and keeps the markers of a walk that runs.
TEST_F(KilledWalk, StartRemovesOnlyOrphanedMarkers) {
  QString why;
  const QString folder = MarkerFolder(&why);
  ASSERT_FALSE(folder.isEmpty()) << why.toStdString();
  ASSERT_TRUE(EnsurePrivateFolder(folder, &why)) << why.toStdString();
  const QString marker = OperationMarkerFile();
  const QString progress = WalkProgressFileOf(marker);
  test::WriteFileBytes(marker, ".\r\n");
  test::WriteFileBytes(BreakMarkerFile(), ".\r\n");
  ASSERT_TRUE(WriteWalkProgress(progress, {5, 9, {}}));
  ASSERT_TRUE(Hold(marker));
  RemoveOrphanedWalkMarkers();
  EXPECT_TRUE(QFile::exists(marker));
  EXPECT_TRUE(QFile::exists(progress));
  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(5000));
  RemoveOrphanedWalkMarkers();
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_FALSE(QFile::exists(BreakMarkerFile()));
  EXPECT_FALSE(QFile::exists(progress));
  RemoveOrphanedWalkMarkers();  // nothing there: nothing to do
  EXPECT_EQ(MarkerOwnerOf(marker), MarkerOwner::NoMarker);
}

}  // namespace
}  // namespace rastrel

namespace rastrel {
namespace {

// A walk of fast cells writes its progress now and then, not per cell; a
// new note (the wait for a server) and the last cell show at once.
TEST(WalkProgressWriter, WritesNowAndThenButNotesAndTheEndAtOnce) {
  const QString file = test::MakeTempFolder(QStringLiteral("progress")) + QStringLiteral("/p.progress");
  TWalkProgressWriter writer(file, 60000);
  const auto done = [&] { return ReadWalkProgress(file).value_or(TWalkProgress{-1}).Done; };
  writer.Write({0, 10, {}, {}});
  EXPECT_EQ(done(), 0);
  for (int i = 1; i <= 5; ++i) writer.Write({i, 10, {}, {}});
  EXPECT_EQ(done(), 0);  // within the interval
  writer.Write({6, 10, QStringLiteral("Czekam na serwer..."), {}});
  EXPECT_EQ(done(), 6);
  EXPECT_EQ(ReadWalkProgress(file)->Note, QStringLiteral("Czekam na serwer..."));
  writer.Write({7, 10, {}, {}});  // the note goes at once too
  EXPECT_EQ(done(), 7);
  writer.Write({8, 10, {}, {}});
  EXPECT_EQ(done(), 7);
  writer.Write({10, 10, {}, {}});
  EXPECT_EQ(done(), 10);
  TWalkProgressWriter often(file, 0);
  for (int i = 1; i <= 3; ++i) {
    often.Write({i, 0, {}, {}});
    EXPECT_EQ(done(), i);
  }
}

}  // namespace
}  // namespace rastrel

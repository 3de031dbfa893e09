/*
 * Checks the wait for a file that a CAD program writes as its answer. The model is advanced by
 * hand through Tick, so time is counted in ticks and no window is needed. It ends when the file
 * has content, when the user aborts or when the program has gone. ztWaitForFile wraps the model
 * and hands it to the ztUi().wait hook when a window is wanted.
 */
#include <gtest/gtest.h>

#include "cadlink/CommandChannel.h"
#include "cadlink/LinkUi.h"
#include "cadlink/WaitModel.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

TEST(WaitModel, EndsWithTheFileOrWithPrzerwij) {
  const QString folder = test::MakeTempFolder(QStringLiteral("wait"));
  const QString file = folder + QStringLiteral("/done.tmp");
  // The 2 is the result reported on success, the 1 starts the wait out of view and the 3 is the
  // limit in ticks.
  TWaitModel wait({file, 2, QStringLiteral("Komunikacja z AutoCAD..."), 1, 3, QString()});
  EXPECT_TRUE(wait.OutOfView());
  wait.Tick();
  test::WriteFileBytes(file, QByteArray());  // there, but no line yet
  wait.Tick();
  EXPECT_FALSE(wait.Finished());
  EXPECT_EQ(wait.Label(), QStringLiteral("Komunikacja z AutoCAD..."));
  // The third tick reaches the limit, but the wait goes on: it becomes visible and can still
  // succeed.
  wait.Tick();  // the limit: back in view with the limit text
  EXPECT_FALSE(wait.OutOfView());
  EXPECT_TRUE(wait.Label().startsWith(QStringLiteral("Komunikacja z AutoCAD... Limit czasu został przekroczony")));
  test::WriteFileBytes(file, QByteArray("123"));  // half a line counts
  wait.Tick();
  EXPECT_TRUE(wait.Finished());
  EXPECT_EQ(wait.Result(), 2);

  // Kind 0 is in view from the start, and an abort gives 0 whatever the success result is.
  TWaitModel aborted({folder + QStringLiteral("/never"), 1, {}, 0, 5, QStringLiteral("Program nie odpowiedział.")});
  EXPECT_FALSE(aborted.OutOfView());
  aborted.Abort();
  EXPECT_TRUE(aborted.Finished());
  EXPECT_EQ(aborted.Result(), 0);
}

// A CAD program that left the bus writes nothing more: the wait ends at the
// next tick, unless the file came first.
TEST(WaitModel, EndsWithZeroWhenTheCadProgramIsGone) {
  const QString folder = test::MakeTempFolder(QStringLiteral("wait"));
  bool alive = true;
  TWaitModel wait({folder + QStringLiteral("/never"), 2, {}, 1, 15, {}, [&alive] { return alive; }});
  wait.Tick();
  EXPECT_FALSE(wait.Finished());
  alive = false;
  wait.Tick();
  EXPECT_TRUE(wait.Finished());
  EXPECT_EQ(wait.Result(), 0);

  test::WriteFileBytes(folder + QStringLiteral("/came"), "1 2 3\r\n");
  // The file is looked at before the program's presence, so an answer already written still gives
  // 2 although the program is gone.
  TWaitModel late({folder + QStringLiteral("/came"), 2, {}, 1, 15, {}, [] { return false; }});
  late.Tick();
  EXPECT_EQ(late.Result(), 2);
}

TEST(WaitForFile, NoWindowKindEndsAtTheLimitAndPrzerwijGivesZero) {
  const QString folder = test::MakeTempFolder(QStringLiteral("wait"));
  bool shown = false;
  ztUi().wait = [&shown](TWaitModel& m) {
    shown = true;
    m.Abort();
    return m.Result();
  };
  // Kind 2 never calls the hook: after its limit of one it returns 0 by itself.
  EXPECT_EQ(ztWaitForFile(folder + QStringLiteral("/none"), 1, {}, 2, 1, {}), 0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(ztWaitForFile(folder + QStringLiteral("/none"), 1, {}, 0, 5, {}), 0);
  EXPECT_TRUE(shown);
  test::WriteFileBytes(folder + QStringLiteral("/there"), "1\r\n");
  // The same file gives 2 and then 1, since the result is simply the caller's second argument.
  EXPECT_EQ(ztWaitForFile(folder + QStringLiteral("/there"), 2, {}, 1, 5, {}), 2);
  EXPECT_EQ(ztWaitForFile(folder + QStringLiteral("/there"), 1, {}, 1, 5, {}), 1);
  // The hook refers to the local variable shown, so it must be removed before this test returns.
  ztResetUi();
}

}  // namespace
}  // namespace rastrel

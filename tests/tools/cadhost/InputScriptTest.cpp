/*
 * Covers scripted user input: ParseInputScript turns text into events, and InputQueue answers
 * requests from such events in order. With interaction off, a request that finds the queue empty
 * ends as Esc after the timeout.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "tools/cadhost/InputQueue.h"

namespace rastrel::cadhost {
namespace {

TEST(InputScript, ReadsEventsAndRejectsTheRest) {
  QList<InputEvent> events;
  QString error;
  ASSERT_TRUE(ParseInputScript(QStringLiteral("# picks\npoint 500000 5600000\r\nwait 50; esc\nenter\npoint 1,2,3\nreset\n"),
                               &events, &error))
      << error.toStdString();
  // The comment line gives no event and the semicolon splits one line into two, so five remaining
  // lines make six events.
  ASSERT_EQ(events.size(), 6);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::Point);
  EXPECT_DOUBLE_EQ(events[0].y, 5600000);
  EXPECT_EQ(events[1].waitMs, 50);
  EXPECT_EQ(events[2].kind, InputEvent::Kind::Esc);
  EXPECT_DOUBLE_EQ(events[4].z, 3);
  for (const char* bad : {"point 1", "jump", "wait -1", "point a b", ",", " , ,"}) {
    QList<InputEvent> none;
    EXPECT_FALSE(ParseInputScript(QString::fromLatin1(bad), &none, &error)) << bad;
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 1"))) << error.toStdString();
  }
}

TEST(InputQueue, AnswersFromTheQueueAndEndsAnEmptyWaitAsEsc) {
  InputQueue queue;
  queue.setInteractive(false);
  queue.setTimeoutMs(200);
  // The wait only delays the answer; the request returns the point behind it.
  queue.Append({InputEvent{InputEvent::Kind::Wait, 0, 0, 0, 30}, InputEvent{InputEvent::Kind::Point, 1, 2, 0}});
  auto first = queue.RequestAndWait(QStringLiteral("p"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->kind, InputEvent::Kind::Point);
  EXPECT_DOUBLE_EQ(first->y, 2);

  QElapsedTimer clock;
  clock.start();
  auto second = queue.RequestAndWait(QStringLiteral("q"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->kind, InputEvent::Kind::Esc);
  // The bound sits below the 200 ms timeout to allow for timer slack.
  EXPECT_GE(clock.elapsed(), 150);

  bool answered = false;
  ASSERT_TRUE(queue.Request(QStringLiteral("r"), [&](const InputAnswer&) { answered = true; }));
  // A second request is refused while one is open.
  EXPECT_FALSE(queue.Request(QStringLiteral("busy"), [](const InputAnswer&) {}));
  queue.Deliver(InputAnswer{InputEvent::Kind::Enter});
  EXPECT_TRUE(answered);
  EXPECT_FALSE(queue.Pending());
}

}  // namespace
}  // namespace rastrel::cadhost

// The download engine against servers that misbehave: the support server of
// tests/peers answers with 429/503 and Retry-After, endless and trickling
// replies, a compressed bomb and a stall after the headers. Each case must
// end with its outcome, change no file but its own and leave no partial
// file; how long it took is printed, never held against a threshold.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/DownloadEngine.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

class DownloadEngineFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    support_ = test::PeerValue("SUPPORT_URL");
    ASSERT_FALSE(support_.isEmpty()) << "map peers are not running (bash tests/peers/start.sh)";
    ASSERT_TRUE(DownloadToCacheFile(support_ + "/_reset").ok);
    folder_ = test::MakeTempFolder("engine");
  }
  // Options that let each misbehaviour show within seconds.
  static DownloadOptions Quick() {
    DownloadOptions o;
    o.timeoutSeconds = 20;
    o.connectTimeoutSeconds = 5;
    o.lowSpeedBytes = 1000;
    o.lowSpeedSeconds = 2;
    o.retries = 2;
    o.retryDelayMs = 50;
    o.maxRetryWaitSeconds = 2;
    return o;
  }
  // Every file of the folder but `except`, with its content.
  QMap<QString, QByteArray> Others(const QString& except) {
    QMap<QString, QByteArray> files;
    for (const QString& f : QDir(folder_).entryList(QDir::Files | QDir::Hidden))
      if (f != except) files[f] = test::ReadFileBytes(folder_ + u'/' + f);
    return files;
  }
  // Body bytes the support server wrote for the request of `path`.
  qint64 SentFor(const QString& path) {
    const DownloadResult log = DownloadToCacheFile(support_ + "/_requests");
    qint64 sent = -1;
    for (const QJsonValue& v : QJsonDocument::fromJson(test::ReadFileBytes(log.cacheFile)).array())
      if (v.toObject().value("path").toString() == path) sent = v.toObject().value("sent").toInteger();
    return sent;
  }
  QString support_, folder_;
};

}  // namespace

// The reason of the status line and the validators, from the last reply of
// a redirect chain only; values that would break a line are dropped.
TEST(ReplyHeaderLines, ReasonAndValidatorsOfTheLastReply) {
  ReplyHeaders h;
  for (const char* line : {"HTTP/1.1 302 Found\r\n", "ETag: \"old\"\r\n", "HTTP/1.1 404 Not Found\r\n",
                           "etag:  \"new\" \r\n", "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT\r\n",
                           "X-ETag: \"other\"\r\n"})
    ReadReplyHeaderLine(line, &h);
  EXPECT_EQ(h.status, 404);
  EXPECT_EQ(h.statusText, "Not Found");
  EXPECT_EQ(h.etag, "\"new\"");
  EXPECT_EQ(h.lastModified, "Tue, 15 Dec 2026 10:00:00 GMT");
  ReadReplyHeaderLine("HTTP/2 200\r\n", &h);
  EXPECT_TRUE(h.statusText.isEmpty());
  EXPECT_TRUE(h.etag.isEmpty());
  ReadReplyHeaderLine("ETag: a\rb\r\n", &h);
  EXPECT_TRUE(h.etag.isEmpty());
  ReadReplyHeaderLine("ETag: " + QByteArray(2000, 'x'), &h);
  EXPECT_TRUE(h.etag.isEmpty());
}

TEST_F(DownloadEngineFaults, EachMisbehaviourEndsWithItsOutcomeAndChangesNoOtherFile) {
  struct Case {
    const char* path;
    bool ok;
    DownloadFailure failure;
    int attempts;  // 0: not checked
    const char* why;
    qint64 mostSent = 0;  // 0: not checked; else the most the server may have written
  };
  // What loopback's socket buffers hold beyond what the client read.
  constexpr qint64 kBuffers = 16 << 20;
  const Case cases[] = {
      {"/fault/first-2+status-429+retry-after-1", true, DownloadFailure::None, 3, "429 twice, then the reply"},
      {"/fault/first-1+status-503+retry-after-1", true, DownloadFailure::None, 2, "503 once, then the reply"},
      {"/fault/status-429+retry-after-3600", false, DownloadFailure::HttpStatus, 3, "Retry-After beyond the bound"},
      {"/fault/status-503", false, DownloadFailure::HttpStatus, 3, "503 without Retry-After: back-off"},
      {"/fault/first-1+reset", true, DownloadFailure::None, 2, "a reset before the reply is tried again"},
      {"/fault/status-500", false, DownloadFailure::HttpStatus, 1, "other statuses fail at once"},
      {"/fault/truncate-5", false, DownloadFailure::CutShort, 1, "a reply cut short fails at once"},
      {"/fault/endless", false, DownloadFailure::TooLarge, 1, "an endless reply ends at the limit"},
      {"/fault/gzipbomb-64", false, DownloadFailure::TooLarge, 1, "a gzip bomb, counted inflated"},
      {"/fault/endless+trickle-200", false, DownloadFailure::TooSlow, 1, "a trickle below the low-speed limit"},
      {"/fault/stall-30000", false, DownloadFailure::TooSlow, 1, "a stall after the headers"},
      {"/fault/status-302+endlessbody", false, DownloadFailure::TooLarge, 1, "a redirect whose body never ends",
       kBuffers},
      {"/fault/status-500+endlessbody", false, DownloadFailure::HttpStatus, 1, "an error whose body never ends",
       kBuffers},
      {"/fault/bigheader-200", false, DownloadFailure::HeaderTooLarge, 1, "a header line of 200 KB"},
      {"/fault/gzipbomb-1", true, DownloadFailure::None, 1, "compressed: its length counts the bytes as sent"},
      {"/fault/nolength+truncate-5", true, DownloadFailure::None, 1,
       "cut short without a length: whole as far as the transfer knows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QString target = folder_ + "/tile.png";
    test::WriteFileBytes(target, "old");
    test::WriteFileBytes(folder_ + "/other.png", "other");
    const auto before = Others("tile.png");
    DownloadOptions o = Quick();
    o.imageLimitBytes = 8 << 20;
    QElapsedTimer clock;
    clock.start();
    DownloadEngine engine(4);
    // A path of this run's own: the server counts first-N requests per path
    // for its whole life, and other tests run beside this one.
    const QString path = QString::fromLatin1(c.path) + QStringLiteral("/run-%1-%2")
                                                          .arg(QCoreApplication::applicationPid())
                                                          .arg(QDateTime::currentMSecsSinceEpoch());
    const DownloadResult r = engine.Wait(engine.Submit(support_ + path, target, o));
    std::printf("  %-45s %6lld ms  %s\n", c.path, static_cast<long long>(clock.elapsed()), qPrintable(r.error));
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    EXPECT_EQ(r.failure, c.failure) << r.error.toStdString();
    if (c.attempts) {
      EXPECT_EQ(r.attempts, c.attempts);
    }
    if (!c.ok) {
      EXPECT_EQ(test::ReadFileBytes(target), "old");
    }
    if (c.mostSent) {
      const qint64 sent = SentFor(path);
      EXPECT_GT(sent, 0);
      EXPECT_LT(sent, c.mostSent) << "bytes the server wrote";
    }
    EXPECT_EQ(Others("tile.png"), before);
  }
}

TEST_F(DownloadEngineFaults, FailuresSayWhyInTermsUsersKnow) {
  DownloadEngine engine;
  DownloadOptions o = Quick();
  o.retries = 0;
  const DownloadResult notFound = engine.Wait(engine.Submit(support_ + "/fault/status-404", folder_ + "/a", o));
  EXPECT_EQ(notFound.failure, DownloadFailure::HttpStatus);
  EXPECT_EQ(notFound.httpStatus, 404);
  EXPECT_EQ(notFound.statusText, "Not Found");
  EXPECT_EQ(notFound.serverText, "injected HTTP 404");
  EXPECT_EQ(notFound.host, "127.0.0.1");
  // Port 9 (discard) on loopback: nothing listens there.
  const DownloadResult refused = engine.Wait(engine.Submit("http://127.0.0.1:9/x.png", folder_ + "/b", o));
  EXPECT_EQ(refused.failure, DownloadFailure::Refused);
  o.timeoutSeconds = 1;
  const DownloadResult late = engine.Wait(engine.Submit(support_ + "/fault/slow-3000", folder_ + "/c", o));
  EXPECT_EQ(late.failure, DownloadFailure::TimedOut);
  EXPECT_TRUE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The stop test ends four slow transfers in flight and the waits for a
// server's Retry-After at once; nothing is left in the folder.
TEST_F(DownloadEngineFaults, StopEndsTransfersInFlightAndWaitsForRetries) {
  DownloadEngine engine(4);
  DownloadOptions o = Quick();
  o.maxRetryWaitSeconds = 60;
  QList<int> jobs;
  for (int i = 0; i < 4; ++i)
    jobs << engine.Submit(support_ + "/fault/slow-20000", folder_ + QString("/%1.png").arg(i), o);
  jobs << engine.Submit(support_ + "/fault/status-503+retry-after-60", folder_ + "/retry.png", o);
  QElapsedTimer clock;
  clock.start();
  qint64 stoppedAt = -1;
  int idleCalls = 0;
  const DownloadIdleHook previous = SetDownloadIdleHook([&] { ++idleCalls; });
  engine.SetStop([&] {
    if (clock.elapsed() > 1000 && stoppedAt < 0) stoppedAt = clock.elapsed();
    return stoppedAt >= 0;
  });
  for (int job : jobs) EXPECT_EQ(engine.Wait(job).failure, DownloadFailure::Cancelled);
  SetDownloadIdleHook(previous);
  std::printf("  stop to return: %lld ms\n", static_cast<long long>(clock.elapsed() - stoppedAt));
  EXPECT_TRUE(engine.Stopped());
  EXPECT_GT(idleCalls, 0);
  EXPECT_EQ(engine.Busy(), 0);
  EXPECT_TRUE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A file fetched again asks with the validators of its last reply; the
// server's 304 leaves it as it is, without a transfer.
TEST_F(DownloadEngineFaults, ConditionalRequestKeepsAnUnchangedFile) {
  const QString url = support_ + "/static/mapserver_130_ok_2180.png";
  const QString file = folder_ + "/tile.png";
  DownloadOptions o = Quick();
  o.conditionalFor = file;
  DownloadEngine engine;
  const DownloadResult first = engine.Wait(engine.Submit(url, file, o));
  ASSERT_TRUE(first.ok) << first.error.toStdString();
  EXPECT_FALSE(first.etag.isEmpty());
  RememberValidators(file, url, first);
  const QByteArray bytes = test::ReadFileBytes(file);
  const DownloadResult again = engine.Wait(engine.Submit(url, folder_ + "/.tile.png.part-target", o));
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.notModified);
  EXPECT_EQ(test::ReadFileBytes(file), bytes);
  EXPECT_FALSE(QFile::exists(folder_ + "/.tile.png.part-target"));
  const DownloadResult log = DownloadToCacheFile(support_ + "/_requests");
  const QJsonArray requests = QJsonDocument::fromJson(test::ReadFileBytes(log.cacheFile)).array();
  ASSERT_GE(requests.size(), 2);
  // The last request for this file that asked with a validator: tests
  // running beside this one use the same server.
  QJsonObject headers;
  for (const QJsonValue& r : requests) {
    const QJsonObject h = r.toObject().value("headers").toObject();
    if (r.toObject().value("path").toString().endsWith("/mapserver_130_ok_2180.png") && h.contains("If-None-Match"))
      headers = h;
  }
  EXPECT_EQ(headers.value("If-None-Match").toString(), first.etag);
  // A file changed since (or another address) is asked without validators.
  test::WriteFileBytes(file, "changed");
  QString etag, modified;
  EXPECT_FALSE(StoredValidators(file, url, &etag, &modified));
}

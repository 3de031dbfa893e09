// Downloads against the support server of tests/peers, which serves files
// and injects network faults on loopback.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/UrlDownload.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {
// Checks three download calls: DownloadToCacheFile, which names its file after the URL,
// DownloadToFile, which writes where the caller says, and DownloadMany, which reports each job
// through a callback. The tests look at the returned result and at the disk, because a failed
// download must neither leave a file nor damage an existing one. The fixture looks up the server's
// address before each test; the plain TEST cases do without it, one running a small socket server
// of its own and one needing a port where nobody answers. The cache folder and the environment are
// shared by the tests of a process, so a test that changes them puts them back.
class UrlDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    support_ = test::PeerValue("SUPPORT_URL");
    // The servers are a fixture of the test run: their absence is a failure.
    ASSERT_FALSE(support_.isEmpty()) << "map peers are not running (bash tests/peers/start.sh)";
  }
  QString support_;
};

// Nothing but complete cache files may be left in the cache folder.
QStringList CacheFiles() { return QDir(UrlCacheFolder()).entryList(QDir::Files); }
}  // namespace

TEST_F(UrlDownload, CompleteReplyLandsInItsCacheFileAndCanBeRemoved) {
  const QString url = support_ + "/static/mapserver_130_ok_2180.png";
  const DownloadResult r = DownloadToCacheFile(url);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.httpStatus, 200);
  EXPECT_EQ(r.cacheFile, UrlCacheFileName(url));
  EXPECT_TRUE(r.cacheFile.endsWith(".png"));
  EXPECT_EQ(test::ReadFileBytes(r.cacheFile),
            test::ReadFileBytes(test::SourceDir() + "/tests/peers/samples/mapserver_130_ok_2180.png"));
  // Removal takes the URL, not the path: the cache name is worked out from the URL again, so both
  // calls must be given the same string.
  EXPECT_TRUE(DeleteUrlCacheEntry(url));
  EXPECT_FALSE(QFile::exists(r.cacheFile));
}

// What a killed run left in the cache (the partial file of a capabilities
// or list download, an atomic write's temporary) goes at the next
// download; a young one, perhaps of a run still going, stays.
TEST_F(UrlDownload, NoTemporaryOfAKilledRunSurvivesTheNextDownload) {
  ASSERT_TRUE(QDir().mkpath(UrlCacheFolder()));
  const QString old1 = UrlCacheFolder() + "/.3f2a9c.0123abcd.part",
                old2 = UrlCacheFolder() + "/.3f2a9c.xml.89abcdef.tmp";
  const QString young = UrlCacheFolder() + "/.77aa.fedcba98.part";
  for (const QString& f : {old1, old2, young}) test::WriteFileBytes(f, "x");
  // Age is what this test varies: these two get a modification time ten minutes back, while the
  // young file keeps the time of its writing a moment ago. QFile can set a file time only while
  // the file is open, hence the open first.
  for (const QString& f : {old1, old2}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
  }
  const QString url = support_ + "/static/mapserver_130_ok_2180.png";
  ASSERT_TRUE(DownloadToCacheFile(url).ok);
  EXPECT_FALSE(QFileInfo::exists(old1));
  EXPECT_FALSE(QFileInfo::exists(old2));
  EXPECT_TRUE(QFileInfo::exists(young));
  // The download spared this file, so the test has to remove it itself or it would stay in the
  // shared cache folder.
  QFile::remove(young);
  DeleteUrlCacheEntry(url);
}

TEST_F(UrlDownload, FaultsFailAndLeaveNoFile) {
  struct Case { const char* fault; const char* why; };
  const Case cases[] = {
      {"status-404", "HTTP 404"},
      {"status-500", "HTTP 500"},
      {"truncate-100", "reply cut short"},
      {"reset-after-50", "connection reset mid-body"},
      {"reset", "connection reset before anything"},
      {"close", "empty reply"},
  };
  for (const Case& c : cases) {
    // The fault is a segment of the path, so each case has a URL of its own and the cache name
    // checked below belongs to that case alone.
    const QString url = support_ + "/via/ms/" + c.fault +
                        "/cgi-bin/mapserv?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=pattern&STYLES="
                        "&SRS=EPSG:2180&BBOX=639000,489000,641000,491000&WIDTH=256&HEIGHT=256&FORMAT=image/png";
    DownloadOptions quick;
    quick.retryDelayMs = 20;  // resets are tried again before they fail
    const DownloadResult r = DownloadToCacheFile(url, quick);
    EXPECT_FALSE(r.ok) << c.why;
    EXPECT_FALSE(r.error.isEmpty()) << c.why;
    EXPECT_FALSE(QFile::exists(UrlCacheFileName(url))) << c.why;
  }
  for (const QString& f : CacheFiles()) EXPECT_FALSE(f.endsWith(".part")) << f.toStdString();
}

TEST_F(UrlDownload, TimeOutIsASettingAndFailsCleanly) {
  const QString url = support_ + "/fault/slow-3000";
  DownloadOptions quick;
  // One second runs out before the slow reply is complete, and with no retries that single
  // time-out is the final outcome.
  quick.timeoutSeconds = 1;
  quick.retries = 0;
  const DownloadResult r = DownloadToCacheFile(url, quick);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFile::exists(UrlCacheFileName(url)));
}

TEST_F(UrlDownload, RealMapServerAnswersAGetMap) {
  const QString wms = test::PeerValue("WMS_MAPSERVER_FCGI");
  // WMS 1.3.0 takes BBOX in the axis order of the CRS, and EPSG:2180 puts northing first: 489000
  // to 491000 north, 639000 to 641000 east. The 1.1.1 requests in the other tests give the same
  // square as 639000,489000,641000,491000. Swapping the order without changing VERSION would ask
  // for a different place.
  const QString url = wms + "?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=pattern&STYLES=&CRS=EPSG:2180"
                            "&BBOX=489000,639000,491000,641000&WIDTH=256&HEIGHT=256&FORMAT=image/png";
  const DownloadResult r = DownloadToCacheFile(url);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.contentType, "image/png");
  // The content type is only what the header claims; the first bytes of the file show that a PNG
  // was really stored.
  EXPECT_TRUE(test::ReadFileBytes(r.cacheFile).startsWith("\x89PNG"));
}

TEST_F(UrlDownload, NamesTheProgramAndItsVersionAsUserAgent) {
  ASSERT_TRUE(DownloadToCacheFile(support_ + "/_reset").ok);
  ASSERT_TRUE(DownloadToCacheFile(support_ + "/static/INDEX.md").ok);
  // The request log is fetched by a download too, so its JSON is read from the cache file of that
  // reply.
  const DownloadResult log = DownloadToCacheFile(support_ + "/_requests");
  ASSERT_TRUE(log.ok) << log.error.toStdString();
  const QJsonArray requests = QJsonDocument::fromJson(test::ReadFileBytes(log.cacheFile)).array();
  ASSERT_FALSE(requests.isEmpty());
  const QString agent =
      requests.first().toObject().value("headers").toObject().value("User-Agent").toString();
  // The first check compares what went over the wire with the program's own constant; the second
  // pins the name and major version, which the first would miss if DefaultUserAgent itself
  // changed.
  EXPECT_EQ(agent, DefaultUserAgent());
  EXPECT_TRUE(agent.startsWith("Rastrel/1.")) << agent.toStdString();
}

// Only map-server schemes are fetched: a definition or a redirect cannot
// make the program read local files.
TEST_F(UrlDownload, OnlyHttpHttpsAndFtpAddressesAreFetched) {
  const QString folder = test::MakeTempFolder("scheme");
  test::WriteFileBytes(folder + "/secret.txt", "secret");
  for (const QString& url : {"file://" + folder + "/secret.txt", QString("dict://127.0.0.1:9/x"),
                             QString("gopher://127.0.0.1:9/x")}) {
    const DownloadResult r = DownloadToFile(url, folder + "/got");
    EXPECT_FALSE(r.ok) << url.toStdString();
    EXPECT_FALSE(QFile::exists(folder + "/got")) << url.toStdString();
  }
  // A redirect to another http address is followed.
  const DownloadResult r = DownloadToFile(
      support_ + "/via/ms/redirect/cgi-bin/mapserv?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=pattern&STYLES="
                 "&SRS=EPSG:2180&BBOX=639000,489000,641000,491000&WIDTH=64&HEIGHT=64&FORMAT=image/png",
      folder + "/redirected.png");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(test::ReadFileBytes(folder + "/redirected.png").startsWith("\x89PNG"));
}

// A server that answers every request with a redirect to `location`, on a
// loopback port of its own, for `requests` requests.
class RedirectServer {
 public:
  // The port in `a` is zero, so bind picks a free one and getsockname reads it back for Url().
  // Listening starts before the thread does, so a client that connects early waits in the backlog
  // instead of being refused. If a socket call fails, port_ stays 0 and no thread is started.
  RedirectServer(const std::string& location, int requests) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    // `location` and `requests` are captured by value because the thread runs on after the
    // constructor's parameters are gone.
    thread_ = std::thread([this, location, requests] {
      for (int i = 0; i < requests; ++i) {
        const int c = accept(fd_, nullptr, nullptr);
        // Accept also fails when the destructor shuts the socket down, which ends the thread if
        // fewer than `requests` clients came.
        if (c < 0) return;
        // The request's content does not matter, but it is read before the close: closing a socket
        // with unread input can reset the connection and lose the reply.
        char buf[4096];
        (void)!read(c, buf, sizeof buf);
        // The zero length tells the client that no body follows, and the closed connection makes
        // any further request arrive through a new accept.
        const std::string reply = "HTTP/1.1 302 Found\r\nLocation: " + location +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!write(c, reply.data(), reply.size());
        close(c);
      }
    });
  }
  ~RedirectServer() {
    // Shutdown wakes a thread blocked in accept, so the join below can finish. The join is needed
    // because destroying a std::thread that is still joinable terminates the program.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  QString Url() const { return QString("http://127.0.0.1:%1/map.png").arg(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A redirect may lead to another http address, never to a local file.
TEST(UrlDownloadRedirects, ARedirectToAFileIsNotFollowed) {
  const QString folder = test::MakeTempFolder("redirect");
  test::WriteFileBytes(folder + "/secret.txt", "secret");
  RedirectServer server("file://" + (folder + "/secret.txt").toStdString(), 1);
  const DownloadResult r = DownloadToFile(server.Url(), folder + "/got.png");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFile::exists(folder + "/got.png"));
}

// A whole reply replaces the file; a failed one leaves it as it was.
TEST_F(UrlDownload, DownloadToFileReplacesOnlyWithAWholeReply) {
  const QString file = test::MakeTempFolder("replace") + "/tile.png";
  test::WriteFileBytes(file, "old");
  // Two kinds of failure: an error status, and a reply that breaks off after part of the image has
  // arrived. The second would destroy the old content if the body were written straight into the
  // target.
  EXPECT_FALSE(DownloadToFile(support_ + "/fault/status-500", file).ok);
  EXPECT_FALSE(DownloadToFile(support_ + "/via/ms/truncate-100/cgi-bin/mapserv?SERVICE=WMS&VERSION=1.1.1&REQUEST="
                                         "GetMap&LAYERS=pattern&STYLES=&SRS=EPSG:2180&BBOX=639000,489000,641000,"
                                         "491000&WIDTH=256&HEIGHT=256&FORMAT=image/png",
                              file)
                   .ok);
  EXPECT_EQ(test::ReadFileBytes(file), "old");
  EXPECT_FALSE(QFile::exists(file + ".part"));
  const DownloadResult r = DownloadToFile(support_ + "/static/mapserver_130_ok_2180.png", file);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // For DownloadToFile the result's cacheFile is the caller's own path, not a name in the cache
  // folder.
  EXPECT_EQ(r.cacheFile, file);
  EXPECT_TRUE(test::ReadFileBytes(file).startsWith("\x89PNG"));
}

// lighttpd keeps connections alive: the second request to it goes over the
// first one's connection.
TEST_F(UrlDownload, ConsecutiveRequestsToOneServerReuseTheConnection) {
  const QString wms = test::PeerValue("WMS_MAPSERVER_FCGI");
  const QString folder = test::MakeTempFolder("reuse");
  const QString url = wms + "?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetCapabilities";
  // Two separate calls, so the connection has to outlive the call that opened it. They write to
  // different files but go to the same host and port.
  const DownloadResult first = DownloadToFile(url, folder + "/a.xml");
  ASSERT_TRUE(first.ok) << first.error.toStdString();
  const DownloadResult second = DownloadToFile(url, folder + "/b.xml");
  ASSERT_TRUE(second.ok) << second.error.toStdString();
  EXPECT_TRUE(second.reusedConnection);
}

// The proxy comes from the environment, and no_proxy exempts hosts.
TEST_F(UrlDownload, ProxyIsTakenFromTheEnvironment) {
  const QString file = test::MakeTempFolder("proxy") + "/index.md";
  const QString url = support_ + "/static/INDEX.md";
  // Nothing listens at this proxy address, so a failed download shows that the variable was used.
  // The same URL then succeeds once no_proxy names its host, which also shows that the environment
  // is read anew for each download.
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  const DownloadResult viaDeadProxy = DownloadToFile(url, file);
  setenv("no_proxy", "127.0.0.1", 1);
  const DownloadResult exempt = DownloadToFile(url, file);
  // The variables belong to the whole process; left set, they would affect the tests that run
  // after this one.
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  EXPECT_FALSE(viaDeadProxy.ok);
  EXPECT_TRUE(exempt.ok) << exempt.error.toStdString();
}

TEST_F(UrlDownload, ManyJobsEndEachWithItsOwnOutcome) {
  const QString folder = test::MakeTempFolder("many");
  const QString wms = test::PeerValue("WMS_MAPSERVER_FCGI");
  QList<DownloadJob> jobs;
  for (int i = 0; i < 8; ++i) {
    // Job 5 is the one meant to fail. The others ask for neighbouring squares of 1000 m: job 2
    // covers 641000 to 642000 east and 489000 to 490000 north.
    const QString url = i == 5 ? support_ + "/fault/status-404"
                               : QString("%1?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=pattern&STYLES=&SRS=EPSG:2180"
                                         "&BBOX=%2,489000,%3,490000&WIDTH=64&HEIGHT=64&FORMAT=image/png")
                                     .arg(wms).arg(639000 + i * 1000).arg(640000 + i * 1000);
    jobs << DownloadJob{url, folder + QString("/%1.png").arg(i), {}};
  }
  QList<int> seen;
  // The index refers to `jobs`, not to the order of completion. A good job's file must already be
  // in place when its callback runs, and returning true lets the rest go on.
  DownloadMany(jobs, 3, [&](int index, const DownloadResult& r) {
    seen << index;
    EXPECT_EQ(r.ok, index != 5) << index << " " << r.error.toStdString();
    EXPECT_EQ(QFile::exists(jobs[index].file), index != 5) << index;
    return true;
  });
  // Jobs may finish in any order, so the indexes are sorted first; the comparison then catches a
  // job reported twice as well as one never reported.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
  for (const QString& f : QDir(folder).entryList(QDir::Files)) EXPECT_FALSE(f.endsWith(".part")) << f.toStdString();
}

TEST_F(UrlDownload, CancellingManyJobsLeavesNoPartialFile) {
  const QString folder = test::MakeTempFolder("cancel");
  QList<DownloadJob> jobs;
  // This job fails quickly, so its report comes while slow ones are still unfinished.
  jobs << DownloadJob{support_ + "/fault/status-500", folder + "/0.png", {}};
  for (int i = 1; i < 6; ++i) jobs << DownloadJob{support_ + "/fault/slow-2000", folder + QString("/%1.png").arg(i), {}};
  int reported = 0;
  DownloadMany(jobs, 4, [&](int, const DownloadResult&) {
    ++reported;
    // False cancels the remaining jobs. They get no report of their own, so the count stays at
    // one.
    return false;
  });
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << QDir(folder).entryList(QDir::Files).join(' ').toStdString();
}

TEST(UrlDownloadOffline, UnreachableServerFailsWithAReason) {
  DownloadOptions quick;
  quick.timeoutSeconds = 5;
  // Port 9 (discard) on loopback: nothing listens there.
  const DownloadResult r = DownloadToCacheFile("http://127.0.0.1:9/none.png", quick);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
}

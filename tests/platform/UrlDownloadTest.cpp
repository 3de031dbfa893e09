// Downloads against the support server of tests/peers, which serves files
// and injects network faults on loopback.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/UrlDownload.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {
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
  EXPECT_TRUE(DeleteUrlCacheEntry(url));
  EXPECT_FALSE(QFile::exists(r.cacheFile));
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
    const QString url = support_ + "/via/ms/" + c.fault +
                        "/cgi-bin/mapserv?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=pattern&STYLES="
                        "&SRS=EPSG:2180&BBOX=639000,489000,641000,491000&WIDTH=256&HEIGHT=256&FORMAT=image/png";
    const DownloadResult r = DownloadToCacheFile(url);
    EXPECT_FALSE(r.ok) << c.why;
    EXPECT_FALSE(r.error.isEmpty()) << c.why;
    EXPECT_FALSE(QFile::exists(UrlCacheFileName(url))) << c.why;
  }
  for (const QString& f : CacheFiles()) EXPECT_FALSE(f.endsWith(".part")) << f.toStdString();
}

TEST_F(UrlDownload, TimeOutIsASettingAndFailsCleanly) {
  const QString url = support_ + "/fault/slow-3000";
  DownloadOptions quick;
  quick.timeoutSeconds = 1;
  const DownloadResult r = DownloadToCacheFile(url, quick);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFile::exists(UrlCacheFileName(url)));
}

TEST_F(UrlDownload, RealMapServerAnswersAGetMap) {
  const QString wms = test::PeerValue("WMS_MAPSERVER_FCGI");
  const QString url = wms + "?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=pattern&STYLES=&CRS=EPSG:2180"
                            "&BBOX=489000,639000,491000,641000&WIDTH=256&HEIGHT=256&FORMAT=image/png";
  const DownloadResult r = DownloadToCacheFile(url);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.contentType, "image/png");
  EXPECT_TRUE(test::ReadFileBytes(r.cacheFile).startsWith("\x89PNG"));
}

TEST(UrlDownloadOffline, UnreachableServerFailsWithAReason) {
  DownloadOptions quick;
  quick.timeoutSeconds = 5;
  // Port 9 (discard) on loopback: nothing listens there.
  const DownloadResult r = DownloadToCacheFile("http://127.0.0.1:9/none.png", quick);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
}

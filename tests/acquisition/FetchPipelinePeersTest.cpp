// The fetch pipeline in the program's process, without a window: messages
// go to a recording presenter, the CAD side is a recording attacher.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "acquisition/FetchRaster.h"
#include "base/Messages.h"
#include "crs/Catalogue.h"
#include "raster/RasterAttach.h"
#include "services/ServiceDefinition.h"
#include "tests/acquisition/FetchTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

const char kMsg2[] = "Błąd podczas ściągania pliku.";

class FetchPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    support_ = test::PeerValue(QStringLiteral("SUPPORT_URL"));
    ASSERT_FALSE(support_.isEmpty()) << "map peers are not running (bash tests/peers/start.sh)";
    work_ = test::MakeTempFolder(QStringLiteral("pipe"));
    ASSERT_TRUE(UseCatalogueFile(test::Catalogue1992(work_)));
    folder_ = work_ + QStringLiteral("/out");
    QDir().mkpath(folder_);
    previousPresenter_ = SetMessagePresenter([this](const MessageRequest& r) {
      messages_ << r.text;
      return MessageAnswer::Ok;
    });
    previousLong_ = SetLongTextPresenter([this](const QString& message, const QString& text) {
      longTexts_ << message + u'|' + text;
    });
    previousOptions_ = DefaultDownloadOptions();
    DownloadOptions quick = previousOptions_;
    quick.timeoutSeconds = 2;
    // One quick retry: the faults that are retried still fail in the end.
    quick.retries = 1;
    quick.retryDelayMs = 20;
    SetDefaultDownloadOptions(quick);
  }
  void TearDown() override {
    SetMessagePresenter(previousPresenter_);
    SetLongTextPresenter(previousLong_);
    SetDefaultDownloadOptions(previousOptions_);
  }

  TMapService Service(const QString& server) {
    const QString path =
        test::WriteDefinition(work_ + QStringLiteral("/wms.ini"), test::WmsLines(server));
    TMapService s;
    EXPECT_TRUE(ReadServiceDefinition(path, &s));
    return s;
  }

  // The cell at E 639000-639200, N 489000-489200.
  bool Fetch(const TMapService& s, const TFetchOptions& options = {}, TFetchOutcome* outcome = nullptr) {
    TRasterRequest cell;
    cell.Column = 3195;
    cell.Row = 2445;
    return FetchPlannedRequest(s, s.ServiceCrs, folder_, cell, options, attached_, outcome);
  }
  QString Target() const { return folder_ + QStringLiteral("/P_639000_489000.png"); }
  QStringList Files() const {
    return QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  QString support_, work_, folder_;
  QStringList messages_, longTexts_;
  std::vector<TRas> attached_;
  MessagePresenter previousPresenter_;
  LongTextPresenter previousLong_;
  DownloadOptions previousOptions_;
};

TEST_F(FetchPipeline, EveryFaultShowsMsg2LeavesNoFileAndKeepsAGoodOne) {
  const char* faults[] = {"status-404", "status-500", "html",        "ogcexc",   "empty",      "garbage",
                          "reset",      "close",      "truncate-100", "reset-after-50", "hang-3000", "slow-5000"};
  const QByteArray good = test::ReadFileBytes(test::SourceDir() + "/tests/peers/samples/mapserver_130_ok_2180.png");
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    const TMapService s = Service(support_ + QStringLiteral("/via/ms/%1/fcgi/mapserv").arg(QLatin1String(fault)));
    for (const bool goodFileThere : {false, true}) {
      QFile::remove(Target());
      if (goodFileThere) test::WriteFileBytes(Target(), good);
      messages_.clear();
      longTexts_.clear();
      EXPECT_FALSE(Fetch(s));
      ASSERT_EQ(messages_.size() + longTexts_.size(), 1);
      const QString shown = messages_.isEmpty() ? longTexts_.first() : messages_.first();
      EXPECT_TRUE(shown.startsWith(QString::fromUtf8(kMsg2))) << shown.toStdString();
      EXPECT_EQ(Files(), goodFileThere ? QStringList{"P_639000_489000.png"} : QStringList{});
      if (goodFileThere) {
        EXPECT_EQ(test::ReadFileBytes(Target()), good);
      }
    }
  }
}

// The server's document is shown: short texts in a message box, from 70
// characters on in the long-text window.
TEST_F(FetchPipeline, ServerDocumentIsShownInTheBoxOrTheLongTextWindow) {
  EXPECT_FALSE(Fetch(Service(support_ + "/via/ms/ogcexc/fcgi/mapserv")));
  ASSERT_EQ(longTexts_.size(), 1);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(longTexts_[0].startsWith(QString::fromUtf8(kMsg2) + "|\r<?xml")) << longTexts_[0].toStdString();
  EXPECT_TRUE(longTexts_[0].contains("ServiceException"));
  longTexts_.clear();
  EXPECT_FALSE(Fetch(Service(support_ + "/via/ms/status-404/fcgi/mapserv")));
  // A refused request: the message and, on its own line, why.
  EXPECT_EQ(messages_, QStringList{QString::fromUtf8(kMsg2) +
                                   QString::fromUtf8("\rSerwer odpowiedział: HTTP 404 Not Found (injected HTTP 404)")});
  EXPECT_TRUE(longTexts_.isEmpty());
}

// A good file is downloaded again over the old one when reuse is off, and
// reused without any network access when it is on; the world file is
// written in both cases.
TEST_F(FetchPipeline, DownloadsAgainOrReusesAndWritesTheWorldFile) {
  test::WriteFileBytes(Target(), "stale bytes, not an image");
  TFetchOptions options;
  options.WriteWorldFile = true;
  TFetchOutcome outcome;
  ASSERT_TRUE(Fetch(Service(test::PeerValue("WMS_MAPSERVER_FCGI")), options, &outcome)) << messages_.join('\n').toStdString();
  EXPECT_EQ(outcome.Status, FetchStatus::Fetched);
  EXPECT_TRUE(test::ReadFileBytes(Target()).startsWith("\x89PNG"));
  EXPECT_GT(test::ExpectPatternWhereGdalPlacesIt(Target()), 100);

  QFile::remove(folder_ + "/P_639000_489000.pgw");
  options.ReuseExisting = true;
  ASSERT_TRUE(Fetch(Service("http://127.0.0.1:9/wms"), options, &outcome));
  EXPECT_EQ(outcome.Status, FetchStatus::Reused);
  EXPECT_TRUE(QFileInfo::exists(folder_ + "/P_639000_489000.pgw"));
  EXPECT_TRUE(messages_.isEmpty());
}

// Beside the world file the window writes the system GIS programs read
// (with the provider's credit), and the ESRI ".prj" when asked for.
TEST_F(FetchPipeline, WorldFileComesWithTheSystemBesideIt) {
  TMapService s = Service(test::PeerValue("WMS_MAPSERVER_FCGI"));
  s.Attribution = QStringLiteral("Źródło: GUGiK");
  TFetchOptions options;
  options.WriteWorldFile = true;
  ASSERT_TRUE(Fetch(s, options)) << messages_.join('\n').toStdString();
  const QString aux = QString::fromUtf8(test::ReadFileBytes(Target() + ".aux.xml"));
  EXPECT_TRUE(aux.contains("<SRS>PROJCRS[&quot;ETRF2000-PL / CS92&quot;")) << aux.toStdString();
  EXPECT_TRUE(aux.contains("<MDI key=\"Attribution\">Źródło: GUGiK</MDI>")) << aux.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder_ + "/P_639000_489000.prj"));
  options.WritePrj = true;
  ASSERT_TRUE(Fetch(s, options));
  EXPECT_TRUE(test::ReadFileBytes(folder_ + "/P_639000_489000.prj").startsWith("PROJCS[\"ETRS_1989_Poland_CS92\""));
  QDir(folder_).removeRecursively();
  QDir().mkpath(folder_);
  options.WriteWorldFile = false;
  ASSERT_TRUE(Fetch(s, options));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("P_639000_489000.png")});
}

// A raster is listed in AttachedRasters whatever the attachment answered,
// and a record of the same file name (in any letter case) stops the next
// attachment. Without a CAD side the raster is listed too.
TEST_F(FetchPipeline, AttachedRastersAreNotAttachedAgain) {
  const TMapService s = Service(test::PeerValue("WMS_MAPSERVER_FCGI"));
  TFetchOptions options;
  options.SkipAttached = true;
  ASSERT_TRUE(Fetch(s, options));
  EXPECT_EQ(attached_.size(), 1u);
  attached_.clear();

  QStringList handed;
  bool answer = false;  // the CAD side failed, or took the raster with a warning
  options.Attach = [&](TRas& r) {
    handed << r.FileName;
    return answer;
  };
  ASSERT_TRUE(Fetch(s, options));
  ASSERT_EQ(attached_.size(), 1u);
  EXPECT_EQ(attached_[0].FileName, Target());
  EXPECT_EQ(attached_[0].PixelWidth, 256);
  EXPECT_DOUBLE_EQ(double(attached_[0].X), 639000);
  EXPECT_DOUBLE_EQ(double(attached_[0].Width), 200);
  ASSERT_TRUE(Fetch(s, options));
  EXPECT_EQ(handed.size(), 1);

  attached_[0].FileName = "/elsewhere/p_639000_489000.PNG";
  ASSERT_TRUE(Fetch(s, options));
  EXPECT_EQ(handed.size(), 1);

  options.SkipAttached = false;
  answer = true;
  ASSERT_TRUE(Fetch(s, options));
  EXPECT_EQ(handed.size(), 2);
  EXPECT_EQ(attached_.size(), 2u);
}

// The workflows call FetchTile with the window's context: its service,
// drawing system, output folder, options and attached rasters.
TEST_F(FetchPipeline, FetchTileWorksFromTheWorkflowContext) {
  TWorkflowContext context;
  context.ActiveService = Service(test::PeerValue("WMS_MAPSERVER_FCGI"));
  context.DrawingCrs = context.ActiveService.ServiceCrs;
  context.LastOutputFolder = folder_;
  context.NoDownloadIfExist = false;
  context.SaveWorldFile = true;
  context.NoAttachIfPresent = true;
  context.AttachRaster = [](TRas&) { return true; };
  ASSERT_TRUE(FetchTile(context, 3195, 2445)) << messages_.join('\n').toStdString();
  EXPECT_TRUE(QFileInfo::exists(folder_ + "/P_639000_489000.pgw"));
  ASSERT_EQ(context.AttachedRasters.size(), 1u);
  EXPECT_EQ(context.AttachedRasters[0].FileName, Target());
  ASSERT_TRUE(FetchTile(context, 3195, 2445));
  EXPECT_EQ(context.AttachedRasters.size(), 1u);
  context.ActiveService.ServerUrl = support_ + "/via/ms/status-500/fcgi/mapserv";
  EXPECT_FALSE(FetchTile(context, 3195, 2445));
  EXPECT_EQ(
      messages_,
      QStringList{QString::fromUtf8(kMsg2) +
                  QString::fromUtf8("\rSerwer odpowiedział: HTTP 500 Internal Server Error (injected HTTP 500)")});
  EXPECT_TRUE(test::ReadFileBytes(Target()).startsWith("\x89PNG"));
}

TEST_F(FetchPipeline, AFileNameOutsideTheFolderIsRefusedWithAMessage) {
  TMapService s = Service("http://127.0.0.1:9/wms");
  s.FileNameTemplate = "../escape_$wy";
  EXPECT_FALSE(Fetch(s));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_FALSE(QFileInfo::exists(work_ + "/escape_639000.png"));
}

}  // namespace
}  // namespace rastrel

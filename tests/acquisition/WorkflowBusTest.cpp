// The three acquisitions end to end: clicks scripted in the reference host,
// tiles from the map peers, rasters in the host's drawing where
// `rastrel-cli plan` places them, every identity on the test's private bus.
#include <proj.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>

#include "acquisition/NorthUp.h"
#include "acquisition/WalkEstimate.h"
#include "acquisition/ReplyCheck.h"
#include "acquisition/Workflows.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "base/WalkProgress.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"
#include "placement/AttachScripts.h"
#include "placement/RasterAttach.h"
#include "platform/DownloadEngine.h"
#include "platform/ExchangeFolder.h"
#include "platform/OwnerLock.h"
#include "platform/StopSignals.h"
#include "platform/SpecialFolders.h"
#include "platform/UrlDownload.h"
#include "raster/RasterAttach.h"
#include "services/ServiceDefinition.h"
#include "tests/acquisition/FetchTestSupport.h"
#include "tests/cadlink/LinkBusSupport.h"
#include "tests/placement/HostIdentities.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

const char kMsg2[] = "Błąd podczas ściągania pliku.";
const char kMsg4[] = "Nie rozpoznano układu współrzędnych";

// One line of `rastrel-cli plan`.
struct PlannedLine {
  QString cell, file;
  double x = 0, y = 0, width = 0, height = 0, rotation = 0;
  int pixelHeight = 0;
  double minX = 0, minY = 0, w = 0, h = 0;  // the rectangle in the service's system
  QString url;
};

class Workflow : public IdentityBusTest {
 protected:
  void SetUp() override {
    IdentityBusTest::SetUp();
    ASSERT_FALSE(PeerValue(QStringLiteral("SUPPORT_URL")).isEmpty())
        << "map peers are not running (bash tests/peers/start.sh)";
    work_ = MakeTempFolder(QStringLiteral("workflow"));
    catalogue_ = SourceDir() + QStringLiteral("/data/Transf/proj.txt");
    ASSERT_TRUE(UseCatalogueFile(catalogue_));
    folder_ = work_ + QStringLiteral("/out");
    QDir().mkpath(folder_);
    previousPresenter_ = SetMessagePresenter([this](const MessageRequest& r) {
      shown_ << r.text;
      return MessageAnswer::Ok;
    });
    QFile::remove(BreakMarkerFile());
  }
  void TearDown() override {
    SetMessagePresenter(previousPresenter_);
    IdentityBusTest::TearDown();
  }

  bool Open(const Identity& id) {
    ready_ = id.ready;
    return IdentityBusTest::Open(id);
  }

  QString WmsDefinition(const QString& server = {}) {
    return WriteDefinition(work_ + QStringLiteral("/wms.ini"),
                           WmsLines(server.isEmpty() ? PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")) : server));
  }
  // MapProxy's 1992 grid at level 12: 250 m tiles of 256 pixels.
  QString TmsDefinition() {
    return WriteDefinition(
        work_ + QStringLiteral("/tms.ini"),
        {"Service_name=TMS",
         "ServerUrl=" + PeerValue(QStringLiteral("TMS_MAPPROXY")) + "/tiles/1.0.0/pattern/pl1992/$z/$x/$y.png",
         "Projection=EPSG:2180", "Extension=png", "FileNameTemplate=T_$z_$x_$y", "BlockSizeX=256", "BlockSizeY=256",
         "UpperLeftX=0", "UpperLeftY=1024000", "LowerRightX=1024000", "LowerRightY=0", "TileCountX=1",
         "TileCountY=1", "Level=12", "YOrigin=bottom"});
  }

  TWorkflowContext Context(const QString& definition) {
    TWorkflowContext c;
    EXPECT_TRUE(ReadServiceDefinition(definition, &c.ActiveService));
    c.OutputFolder.checkedMode = kOutputFixed;
    c.OutputFolder.fixedFolder = folder_;
    c.OutputFolder.fixedVisible = true;
    c.NoDownloadIfExist = true;
    c.NoAttachIfPresent = true;
    c.SaveWorldFile = true;
    // As the window runs the workflows: attached through the CAD link.
    c.AttachRaster = placement::CadRasterAttacher();
    c.RastersRotate = placement::PlatformRotatesRasters;
    return c;
  }

  // A 1992 ground point as a 2000/7 drawing point (east, north).
  static QPointF Drawing2000(double east1992, double north1992) {
    double n = north1992, e = east1992;
    const TPreparedTransform transform = PrepareTransform(QStringLiteral("1992"), QStringLiteral("2000/7"), true);
    EXPECT_TRUE(transform.Valid());
    EXPECT_TRUE(transform.Carry(n, e));
    return {e, n};
  }

  // The drawing's 2000/7 point as the pattern's 1992 point.
  static void To1992(double& e, double& n) {
    const TPreparedTransform transform = PrepareTransform(QStringLiteral("2000/7"), QStringLiteral("1992"), true);
    EXPECT_TRUE(transform.Valid());
    EXPECT_TRUE(transform.Carry(n, e));
  }

  void Queue(const QString& script) {
    const hostbus::CallResult r = hostbus::Invoke(hostbus::ObjectRef{BusNameOf(ready_), QStringLiteral("/test")},
                                                  QStringLiteral("QueueInput"), {script});
    EXPECT_TRUE(r.Ok());
  }
  static QString Click(const QPointF& p) {
    return QStringLiteral("point %1 %2").arg(p.x(), 0, 'f', 4).arg(p.y(), 0, 'f', 4);
  }

  // What `rastrel-cli plan` lists for the same input.
  QList<PlannedLine> Plan(const QString& definition, const QString& crs, const QStringList& input) {
    QProcess cli;
    cli.start(BinDir() + QStringLiteral("/rastrel-cli"),
              QStringList{"plan", definition, "--drawing-crs", crs} + input +
                  QStringList{"--catalogue", catalogue_, "--folder", folder_});
    EXPECT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty()) lines.removeFirst();
    QList<PlannedLine> out;
    for (const QString& line : lines) {
      const QStringList f = line.split(u'\t');
      if (f.size() < 15) continue;
      out << PlannedLine{f[0] + u';' + f[1],
                         f[14],
                         f[6].toDouble(),
                         f[7].toDouble(),
                         f[8].toDouble(),
                         f[9].toDouble(),
                         f[10].toDouble(),
                         f[12].toInt(),
                         f[2].toDouble(),
                         f[3].toDouble(),
                         f[4].toDouble(),
                         f[5].toDouble(),
                         f[13]};
    }
    return out;
  }

  // Each planned raster is in the drawing once, at its place; its file
  // shows the test pattern where GDAL puts it.
  void ExpectInDrawing(const Identity& id, const QList<PlannedLine>& plan) {
    const QList<HostImage> images = HostImages(ready_);
    for (const PlannedLine& p : plan) {
      int found = 0;
      for (const HostImage& im : images) {
        // A program that cannot turn images gets the raster warped north-up.
        if (im.file != (id.rotates ? p.file : NorthUpFileName(p.file))) continue;
        ++found;
        if (id.rotates) {
          EXPECT_NEAR(im.x, p.x, 1e-3) << p.file.toStdString();
          EXPECT_NEAR(im.y, p.y, 1e-3);
          EXPECT_NEAR(im.width(), p.width, 1e-3);
          EXPECT_NEAR(im.height(), p.height, 1e-3);
          EXPECT_NEAR(im.rotation(), p.rotation, 1e-6);
        } else {
          // Unturned, on the box around the planned raster's corners, to
          // within one of its pixels.
          const double c = std::cos(p.rotation), s = std::sin(p.rotation);
          const double xs[4] = {p.x, p.x + p.width * c, p.x - p.height * s, p.x + p.width * c - p.height * s};
          const double ys[4] = {p.y, p.y + p.width * s, p.y + p.height * c, p.y + p.width * s + p.height * c};
          const double pixel = im.width() / im.pw + 1e-3;
          EXPECT_NEAR(im.uy, 0, 1e-9) << im.file.toStdString();
          EXPECT_NEAR(im.vx, 0, 1e-9);
          EXPECT_NEAR(im.x, *std::min_element(xs, xs + 4), pixel) << im.file.toStdString();
          EXPECT_NEAR(im.y, *std::min_element(ys, ys + 4), pixel);
          EXPECT_NEAR(im.x2(), *std::max_element(xs, xs + 4), pixel);
          EXPECT_NEAR(im.y2(), *std::max_element(ys, ys + 4), pixel);
        }
      }
      EXPECT_EQ(found, 1) << p.file.toStdString() << "\n" << History(ready_).join('\n').toStdString();
      EXPECT_GT(ExpectPatternWhereGdalPlacesIt(p.file, 32, [](double& e, double& n) { To1992(e, n); }), 0);
    }
  }

  QString work_, catalogue_, folder_, ready_;
  QStringList shown_;
  MessagePresenter previousPresenter_;
};

class EachIdentity : public Workflow, public ::testing::WithParamInterface<int> {};

// A rectangle in a 2000/7 drawing over the 1992 WMS: every cell lands where
// the plan says, turned as the plan says; the same rectangle again attaches
// nothing new; a point and a single raster land too, and a point over the
// tile server.
TEST_P(EachIdentity, RectanglePointAndSingleRasterLandWherePlanSays) {
  const Identity& id = Identities()[GetParam()];
  ASSERT_TRUE(Open(id)) << id.name;
  const QString wms = WmsDefinition();
  TWorkflowContext context = Context(wms);

  const QPointF a = Drawing2000(639050, 489050), b = Drawing2000(639330, 489310);
  Queue(Click(a) + u';' + Click(b));
  AcquireByRectangle(context);
  EXPECT_EQ(context.DrawingCrs, QStringLiteral("2000/7"));
  const QList<PlannedLine> plan =
      Plan(wms, QStringLiteral("2000/7"),
           {"--rect", QString::number(std::min(a.y(), b.y()), 'f', 4), QString::number(std::min(a.x(), b.x()), 'f', 4),
            QString::number(std::max(a.y(), b.y()), 'f', 4), QString::number(std::max(a.x(), b.x()), 'f', 4)});
  ASSERT_GE(plan.size(), 4);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  ExpectInDrawing(id, plan);
  EXPECT_EQ(HostImages(ready_).size(), plan.size());
  EXPECT_FALSE(QFileInfo::exists(OperationMarkerFile()));
  EXPECT_FALSE(ztBlockState().batch);
  EXPECT_FALSE(Zt().linkOpen);

  // The same rectangle again: the rasters are there already.
  Queue(Click(b) + u';' + Click(a));
  AcquireByRectangle(context);
  EXPECT_EQ(HostImages(ready_).size(), plan.size()) << History(ready_).join('\n').toStdString();

  // Two points and Esc (or Reset): the cells of the points.
  const QPointF p1 = Drawing2000(640110, 490120), p2 = Drawing2000(640530, 490130);
  QStringList told;  // what the window's status line is told after each pick
  context.DrawingCrsRecognised = [&told](const QString& system) { told << system; };
  Queue(Click(p1) + u';' + Click(p2) + (id.code <= 2 ? QStringLiteral(";reset") : QStringLiteral(";esc")));
  AcquireByPoint(context);
  EXPECT_EQ(told, QStringList({"2000/7", "2000/7"}));
  context.DrawingCrsRecognised = {};
  QList<PlannedLine> points;
  for (const QPointF& p : {p1, p2})
    points += Plan(wms, QStringLiteral("2000/7"),
                   {"--point", QString::number(p.y(), 'f', 4), QString::number(p.x(), 'f', 4)});
  ExpectInDrawing(id, points);

  // One raster over a rectangle, at the service's pixel density.
  const QPointF s1 = Drawing2000(641010, 491010), s2 = Drawing2000(641390, 491240);
  Queue(Click(s1) + u';' + Click(s2));
  AcquireSingleRaster(context);
  const QList<PlannedLine> single =
      Plan(wms, QStringLiteral("2000/7"),
           {"--rect", QString::number(std::min(s1.y(), s2.y()), 'f', 4),
            QString::number(std::min(s1.x(), s2.x()), 'f', 4), QString::number(std::max(s1.y(), s2.y()), 'f', 4),
            QString::number(std::max(s1.x(), s2.x()), 'f', 4), "--single"});
  ASSERT_EQ(single.size(), 1);
  ExpectInDrawing(id, single);
  EXPECT_EQ(HostImages(ready_).size(), plan.size() + 3);

  // A point over MapProxy's 1992 tiles.
  const QString tms = TmsDefinition();
  TWorkflowContext tiles = Context(tms);
  const QPointF t = Drawing2000(642130, 492140);
  Queue(Click(t) + (id.code <= 2 ? QStringLiteral(";reset") : QStringLiteral(";esc")));
  AcquireByPoint(tiles);
  ExpectInDrawing(id, Plan(tms, QStringLiteral("2000/7"),
                           {"--point", QString::number(t.y(), 'f', 4), QString::number(t.x(), 'f', 4)}));
  EXPECT_EQ(HostImages(ready_).size(), plan.size() + 4);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Workflow, EachIdentity, ::testing::Range(0, int(Identities().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return IdentityTestName(info.param); });

// MapProxy's tiles in a 1992 drawing: the walk with downloads ahead and the
// walk one cell at a time put the same tiles in the same order.
TEST_F(Workflow, TileServerRectangleWithAndWithoutDownloadsAhead) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString tms = TmsDefinition();
  QStringList order[2];
  for (int jobs : {0, 4}) {
    // Each walk downloads every tile and attaches it, beside the first walk's.
    QDir(folder_).removeRecursively();
    QDir().mkpath(folder_);
    TWorkflowContext context = Context(tms);
    context.ParallelDownloads = jobs;
    context.NoDownloadIfExist = context.NoAttachIfPresent = false;
    Queue(QStringLiteral("point 639020 489030;point 640180 489720"));
    const int before = int(HostImages(ready_).size());
    AcquireByRectangle(context);
    const QList<HostImage> images = HostImages(ready_);
    for (int i = before; i < images.size(); ++i) order[jobs ? 1 : 0] << QFileInfo(images[i].file).fileName();
    EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  }
  const QList<PlannedLine> plan =
      Plan(tms, QStringLiteral("1992"), {"--rect", "489030", "639020", "489720", "640180"});
  QStringList planned;
  for (const PlannedLine& p : plan) planned << QFileInfo(p.file).fileName();
  EXPECT_EQ(order[0], planned);
  EXPECT_EQ(order[1], planned);
}

}  // namespace
}  // namespace rastrel::test

namespace rastrel::test {
namespace {

// A WMS walk of 3 × 3 cells in a 1992 drawing (MapServer through the
// support server with the given fault), with an attacher that lets the
// test act after each raster the host took.
class WalkStops : public Workflow {
 protected:
  void SetUp() override {
    Workflow::SetUp();
    DownloadToCacheFile(PeerValue(QStringLiteral("SUPPORT_URL")) + QStringLiteral("/_reset"));
  }
  QStringList AttachedNames() {
    QStringList names;
    for (const HostImage& im : HostImages(ready_)) names << QFileInfo(im.file).fileName();
    return names;
  }
  QStringList PlannedNames(const QString& definition) {
    QStringList names;
    for (const PlannedLine& p : Plan(definition, "1992", {"--rect", "489010", "639010", "489590", "639590"}))
      names << QFileInfo(p.file).fileName();
    return names;
  }
  void Walk(const QString& definition, int jobs) {
    TWorkflowContext context = Context(definition);
    context.ParallelDownloads = jobs;
    context.NoAttachIfPresent = false;  // each walk attaches its own cells
    context.AttachRaster = [this, real = context.AttachRaster](TRas& ras) {
      const bool ok = real(ras);
      if (ok && afterAttach_) afterAttach_(++attached_);
      return ok;
    };
    Queue(QStringLiteral("point 639010 489010;point 639590 489590"));
    AcquireByRectangle(context);
    EXPECT_FALSE(ztBlockState().batch);
    EXPECT_FALSE(QFileInfo::exists(OperationMarkerFile()));
    EXPECT_FALSE(QFileInfo::exists(BreakMarkerFile()));
  }

  std::function<void(int)> afterAttach_;
  int attached_ = 0;
};

// The break window's marker, created after the second raster, stops the
// walk with and without downloads ahead; the marker is looked for at most
// every 50 ms, so a cell may still come before the walk sees it. Tiles
// downloaded ahead are whole files, never attached.
TEST_F(WalkStops, BreakMarkerStopsTheWalkBetweenCells) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString wms = WmsDefinition(PeerValue(QStringLiteral("SUPPORT_URL")) + "/via/ms/slow-20/fcgi/mapserv");
  const QStringList planned = PlannedNames(wms);
  ASSERT_EQ(planned.size(), 9);
  afterAttach_ = [](int n) {
    if (n == 2) WriteFileBytes(BreakMarkerFile(), "");
  };
  QStringList told;
  for (int jobs : {0, 4}) {
    SCOPED_TRACE(jobs);
    QDir(folder_).removeRecursively();
    QDir().mkpath(folder_);
    attached_ = 0;
    const qsizetype before = HostImages(ready_).size();
    Walk(wms, jobs);
    const QStringList got = AttachedNames().mid(before);
    told << WalkStoppedText(got.size(), 9, true);
    EXPECT_GE(got.size(), 2);
    EXPECT_LT(got.size(), planned.size());
    EXPECT_EQ(got, planned.mid(0, got.size()));
    for (const QString& name : QDir(folder_).entryList({"*.png"}, QDir::Files))
      EXPECT_FALSE(QImage(folder_ + u'/' + name).isNull()) << name.toStdString();
    EXPECT_TRUE(QDir(folder_).entryList({".*.download", "*.part"}, QDir::Files | QDir::Hidden).isEmpty());
  }
  // Each walk ends saying how far it came and that the same rectangle
  // again goes on from there.
  EXPECT_EQ(shown_, told) << shown_.join('\n').toStdString();
}

// Every third request of the walk fails at the server: the walk stops at
// the failing cell after "msg2", the cells before it attached in order.
TEST_F(WalkStops, ServerFaultStopsTheWalkWithMsg2) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString wms =
      WmsDefinition(PeerValue(QStringLiteral("SUPPORT_URL")) + "/via/ms/flaky-3+status-500/fcgi/mapserv");
  const QStringList planned = PlannedNames(wms);
  for (int jobs : {0, 4}) {
    SCOPED_TRACE(jobs);
    shown_.clear();
    QDir(folder_).removeRecursively();
    QDir().mkpath(folder_);
    const qsizetype before = HostImages(ready_).size();
    Walk(wms, jobs);
    // "msg2", then how far the walk came.
    ASSERT_EQ(shown_.size(), 2) << shown_.join('\n').toStdString();
    EXPECT_TRUE(shown_[0].startsWith(QString::fromUtf8(kMsg2))) << shown_[0].toStdString();
    const QStringList got = AttachedNames().mid(before);
    EXPECT_EQ(shown_[1], WalkStoppedText(got.size(), planned.size(), true));
    ASSERT_LT(got.size(), planned.size());
    EXPECT_EQ(got, planned.mid(0, got.size()));
    // The failed cell and the cells after it, downloaded ahead or not, left
    // no file.
    for (qsizetype i = got.size(); i < planned.size(); ++i)
      EXPECT_FALSE(QFileInfo::exists(folder_ + u'/' + planned[i])) << planned[i].toStdString();
    EXPECT_TRUE(QDir(folder_).entryList({".*.download", "*.part"}, QDir::Files | QDir::Hidden).isEmpty());
  }
}

// While the walk runs its program holds the operation marker (a kill
// leaves it to the break window and the next start to clear); SIGTERM to
// the program ends the walk as "Przerwij" does, markers removed.
TEST_F(WalkStops, StopSignalEndsTheWalkAndTheWalkHoldsItsMarker) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString wms = WmsDefinition(PeerValue(QStringLiteral("SUPPORT_URL")) + "/via/ms/slow-20/fcgi/mapserv");
  ASSERT_EQ(PlannedNames(wms).size(), 9);
  bool notified = false;
  WatchStopSignals(QCoreApplication::instance(), [&] { notified = true; });
  MarkerOwner during = MarkerOwner::NoMarker;
  afterAttach_ = [&](int n) {
    if (n == 1) during = MarkerOwnerOf(OperationMarkerFile());
    if (n == 2) ::raise(SIGTERM);
  };
  Walk(wms, 0);
  EXPECT_EQ(during, MarkerOwner::Running);
  EXPECT_TRUE(StopSignalled());
  EXPECT_GE(attached_, 2);
  EXPECT_LE(attached_, 3);
  QElapsedTimer wait;
  wait.start();
  while (!notified && wait.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(notified);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
}

// The program of a walk killed (kill -9, with its host and bus) while its
// break window is up and a download is in flight: the break window sees
// the marker's lock go, clears the markers and the progress, and ends. The
// walk runs in a child process of this test binary (the same test case,
// told by the environment), so that its death is a real one.
QList<qint64> BreakWindowsOf(const QString& exchange) {
  QList<qint64> pids;
  const QByteArray wanted = "RASTREL_EXCHANGE_DIR=" + QFile::encodeName(exchange);
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid)), environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("CancelActiveCommand")) continue;
    if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(wanted)) pids << pid;
  }
  return pids;
}

// A process that has not ended (a zombie has: nobody may have reaped it yet).
bool Alive(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

// Opens of one file of a folder. Only the break window opens the walk's
// progress file (the walk writes it under another name and renames it), and
// it looks at the marker's owner first: an open means the window has seen
// the walk running.
class FileOpens {
 public:
  FileOpens(const QString& folder, const QString& name)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(QFile::encodeName(name)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileOpens() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;
  bool Watching() const { return fd_ >= 0; }
  // True once the file has been opened since the watch began.
  bool Opened() {
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while (!opened_ && (n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) opened_ = true;
        at += ssize_t(sizeof(inotify_event)) + event->len;
      }
    }
    return opened_;
  }

 private:
  int fd_;
  QByteArray name_;
  bool opened_ = false;
};

TEST_F(WalkStops, WalkKilledMidwayLeavesNeitherBreakWindowNorMarkers) {
  if (qEnvironmentVariableIsSet("RASTREL_KILLED_WALK_CHILD")) {
    // The child: a walk whose first download takes 20 s, its markers in
    // the parent's folder; it is killed long before.
    qputenv("RASTREL_EXCHANGE_DIR", qgetenv("RASTREL_KILLED_WALK_CHILD"));
    ASSERT_TRUE(Open(Identities()[0]));
    Walk(WmsDefinition(PeerValue(QStringLiteral("SUPPORT_URL")) + "/via/ms/slow-20000/fcgi/mapserv"), 0);
    return;
  }
  QString why;
  const QString exchange = MarkerFolder(&why);
  ASSERT_FALSE(exchange.isEmpty()) << why.toStdString();
  ASSERT_TRUE(EnsurePrivateFolder(exchange, &why)) << why.toStdString();
  const QString marker = JoinPath(exchange, QStringLiteral("Zentrio_op.tmp"));
  FileOpens progressRead(exchange, QFileInfo(WalkProgressFileOf(marker)).fileName());
  ASSERT_TRUE(progressRead.Watching());
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("RASTREL_KILLED_WALK_CHILD"), exchange);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Its own process group: the kill takes its host and bus with it (the
  // break window, started detached, is in a session of its own).
  child.setChildProcessModifier([] { ::setpgid(0, 0); });
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WalkStops.WalkKilledMidwayLeavesNeitherBreakWindowNorMarkers")});
  ASSERT_TRUE(child.waitForStarted(10000));
  // The kill comes once the window is up and has seen the walk running.
  QList<qint64> windows;
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 60000 && child.state() != QProcess::NotRunning &&
         (MarkerOwnerOf(marker) != MarkerOwner::Running || windows.isEmpty() || !progressRead.Opened())) {
    child.waitForFinished(50);
    windows = BreakWindowsOf(exchange);
  }
  ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
  ASSERT_EQ(MarkerOwnerOf(marker), MarkerOwner::Running) << child.readAll().toStdString();
  ASSERT_EQ(windows.size(), 1);
  ASSERT_TRUE(progressRead.Opened()) << "the break window never looked at the walk";
  ::kill(-pid_t(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  wait.restart();
  while (wait.elapsed() < 15000 && Alive(windows[0])) QThread::msleep(50);
  const bool ended = !Alive(windows[0]);
  if (!ended) ::kill(pid_t(windows[0]), SIGKILL);
  EXPECT_TRUE(ended) << "the break window stayed after its walk was killed";
  EXPECT_FALSE(QFileInfo::exists(marker));
  EXPECT_FALSE(QFileInfo::exists(JoinPath(exchange, QStringLiteral("Zentrio_br.tmp"))));
  EXPECT_FALSE(QFileInfo::exists(WalkProgressFileOf(marker)));
}

// Replies cut short (every second one, with and without a length) are
// never taken for a raster: the walk stops at the first of them with
// "msg2" and the reason, the host received only whole images, and the cut
// cell left no file.
TEST_F(WalkStops, CutShortRepliesAreNeverAttached) {
  ASSERT_TRUE(Open(Identities()[0]));
  for (const char* fault : {"flaky-2+nolength+truncate-200", "flaky-2+shortlength-200"}) {
    const QString wms = WmsDefinition(PeerValue(QStringLiteral("SUPPORT_URL")) + "/via/ms/" + fault + "/fcgi/mapserv");
    const QStringList planned = PlannedNames(wms);
    for (int jobs : {0, 4}) {
      SCOPED_TRACE(std::string(fault) + " jobs " + std::to_string(jobs));
      shown_.clear();
      QDir(folder_).removeRecursively();
      QDir().mkpath(folder_);
      const qsizetype before = HostImages(ready_).size();
      Walk(wms, jobs);
      // The failure, then how far the walk came.
      ASSERT_EQ(shown_.size(), 2) << shown_.join('\n').toStdString();
      EXPECT_TRUE(shown_[0].startsWith(QString::fromUtf8(kMsg2))) << shown_[0].toStdString();
      EXPECT_TRUE(shown_[0].contains(QStringLiteral("niepełny"))) << shown_[0].toStdString();
      const QStringList got = AttachedNames().mid(before);
      EXPECT_EQ(shown_[1], WalkStoppedText(got.size(), planned.size(), true));
      ASSERT_LT(got.size(), planned.size());
      EXPECT_EQ(got, planned.mid(0, got.size()));
      for (const HostImage& im : HostImages(ready_).mid(before)) {
        const QByteArray bytes = ReadFileBytes(im.file);
        EXPECT_TRUE(ImageIsWhole(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()))
            << im.file.toStdString();
      }
      EXPECT_FALSE(QFileInfo::exists(folder_ + u'/' + planned[got.size()])) << planned[got.size()].toStdString();
      EXPECT_TRUE(QDir(folder_).entryList({".*.download", "*.part"}, QDir::Files | QDir::Hidden).isEmpty());
    }
  }
}

// A server that asks to come back later (503 with Retry-After for the
// first request of each cell): the walk waits as asked, the break window
// says that it waits for the server, and every cell lands in order.
TEST_F(WalkStops, RetryAfterIsWaitedOutAndShownInTheBreakWindow) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString wms = WmsDefinition(PeerValue(QStringLiteral("SUPPORT_URL")) +
                                    "/via/ms/first-1+status-503+retry-after-1/fcgi/mapserv");
  const QStringList planned = PlannedNames(wms);
  QStringList notes;
  const DownloadIdleHook previous = SetDownloadIdleHook([&] {
    const auto progress = ReadWalkProgress(WalkProgressFileOf(OperationMarkerFile()));
    if (progress && !progress->Note.isEmpty() && !notes.contains(progress->Note)) notes << progress->Note;
  });
  const qsizetype before = HostImages(ready_).size();
  Walk(wms, 4);
  SetDownloadIdleHook(previous);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  EXPECT_EQ(AttachedNames().mid(before), planned);
  EXPECT_EQ(notes, QStringList{QStringLiteral("Czekam na serwer...")});
}

// "Przerwij" while four slow transfers are in flight: the walk returns at
// once (the time is printed, not held to a threshold), tells nobody of a
// failure, and no file of a cell it did not reach appears or changes.
TEST_F(WalkStops, BreakWithSlowTransfersInFlightEndsThemAtOnce) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString wms = WmsDefinition(PeerValue(QStringLiteral("SUPPORT_URL")) + "/via/ms/slow-20000/fcgi/mapserv");
  const QStringList planned = PlannedNames(wms);
  ASSERT_EQ(planned.size(), 9);
  // A file of a later cell, there before the walk, must stay as it was.
  WriteFileBytes(folder_ + u'/' + planned[4], "old");
  QElapsedTimer clock;
  qint64 pressed = -1;
  const DownloadIdleHook previous = SetDownloadIdleHook([&] {
    if (pressed < 0 && clock.elapsed() > 500) {
      WriteFileBytes(BreakMarkerFile(), "");
      pressed = clock.elapsed();
    }
  });
  clock.start();
  TWorkflowContext context = Context(wms);
  context.ParallelDownloads = 4;
  context.NoAttachIfPresent = false;
  context.NoDownloadIfExist = false;
  Queue(QStringLiteral("point 639010 489010;point 639590 489590"));
  AcquireByRectangle(context);
  const qint64 returned = clock.elapsed();
  SetDownloadIdleHook(previous);
  ASSERT_GE(pressed, 0) << "the walk never waited for a download";
  std::printf("  from the break to the return: %lld ms\n", static_cast<long long>(returned - pressed));
  EXPECT_FALSE(ztBlockState().batch);
  EXPECT_FALSE(QFileInfo::exists(BreakMarkerFile()));
  EXPECT_EQ(attached_, 0);
  // No failure is told of; only how far the walk came.
  EXPECT_EQ(shown_, QStringList{WalkStoppedText(0, 9, false)}) << shown_.join('\n').toStdString();
  EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{planned[4]});
  EXPECT_EQ(ReadFileBytes(folder_ + u'/' + planned[4]), "old");
}

// A host that dies in the middle of a walk: the walk ends, no hang, the
// tiles stay in the folder.
TEST_F(WalkStops, HostDyingMidWalkEndsTheWalk) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString wms = WmsDefinition();
  afterAttach_ = [this](int n) {
    if (n == 1) hosts_.back()->Kill();
  };
  Walk(wms, 4);
  EXPECT_EQ(attached_, 1);
  EXPECT_FALSE(Zt().linkOpen);
  EXPECT_GE(QDir(folder_).entryList({"*.png"}, QDir::Files).size(), 1);
}

// Another program waits in the bus queue for the host's name and takes it
// when the host dies after the first raster: the walk ends with the link's
// message, and the newcomer receives nothing, neither the next raster nor a
// question.
TEST_F(WalkStops, ProgramTakingTheHostsNameEndsTheWalkAndGetsNothing) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString bus = BusNameOf(ready_);
  const auto queued = [&bus] {
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"));
    m << bus;
    return QDBusConnection::sessionBus().call(m).arguments().value(0).toStringList();
  };
  const QString first = hostbus::NameOwner(bus);
  ASSERT_NE(StartHost({"--platform", "acad"}, ready_), nullptr);
  ASSERT_TRUE(WaitUntilTrue([&] { return queued().size() == 2; }, 10000));
  const QString newcomer = queued().value(1);
  ASSERT_NE(newcomer, first);
  const hostbus::ObjectRef newcomerTest{newcomer, QStringLiteral("/test")};
  ASSERT_TRUE(hostbus::Invoke(newcomerTest, QStringLiteral("ClearCallLog")).Ok());
  const QString wms = WmsDefinition(PeerValue(QStringLiteral("SUPPORT_URL")) + "/via/ms/slow-20/fcgi/mapserv");
  afterAttach_ = [&](int n) {
    if (n != 1) return;
    hosts_.front()->Kill();
    EXPECT_TRUE(WaitUntilTrue([&] { return hostbus::NameOwner(bus) == newcomer; }, 10000));
  };
  errorsShown_.clear();
  Walk(wms, 4);
  EXPECT_EQ(attached_, 1);
  EXPECT_EQ(errorsShown_.size(), 1) << errorsShown_.join('\n').toStdString();
  EXPECT_LT(QDir(folder_).entryList({"*.png"}, QDir::Files).size(), 9) << "the walk went on";
  EXPECT_TRUE(hostbus::Invoke(newcomerTest, QStringLiteral("CallLog")).value.toStringList().isEmpty())
      << hostbus::Invoke(newcomerTest, QStringLiteral("CallLog")).value.toStringList().join('\n').toStdString();
  EXPECT_TRUE(HostImages(ready_).isEmpty());
  EXPECT_FALSE(Zt().linkOpen);
}

// Bad picks: a rectangle picked as one point fetches the one cell; a
// rectangle where no system of the catalogue lies shows "msg4".
TEST_F(Workflow, DegenerateOrUnrecognisedRectangles) {
  ASSERT_TRUE(Open(Identities()[0]));
  TWorkflowContext context = Context(WmsDefinition());
  Queue(QStringLiteral("point 639100 489100;point 639100 489100"));
  AcquireByRectangle(context);
  ASSERT_EQ(HostImages(ready_).size(), 1);
  EXPECT_EQ(QFileInfo(HostImages(ready_)[0].file).fileName(), QStringLiteral("P_639000_489000.png"));

  QStringList told;
  context.DrawingCrsRecognised = [&told](const QString& system) { told << system; };
  Queue(QStringLiteral("point 10 10;point 20 20"));
  AcquireByRectangle(context);
  // The message names the picked corners and the windows that would have
  // recognised them.
  ASSERT_EQ(shown_.size(), 1);
  EXPECT_TRUE(shown_[0].startsWith(QString::fromUtf8(kMsg4) + u'\r')) << shown_[0].toStdString();
  EXPECT_TRUE(shown_[0].contains(QString::fromUtf8("Wskazany punkt: N 10, E 10\rWskazany punkt: N 20, E 20\r")))
      << shown_[0].toStdString();
  EXPECT_TRUE(shown_[0].contains("\r1992: N 100000..850000, E 100000..900000")) << shown_[0].toStdString();
  EXPECT_EQ(told, QStringList{QString()});
  EXPECT_TRUE(context.DrawingCrs.isEmpty() || context.DrawingCrs == QStringLiteral("1992"));
  EXPECT_EQ(HostImages(ready_).size(), 1);
}

// When the private folder of the markers cannot be had (somebody else made
// it, open to all), the walk does not start and says which folder and why;
// no marker goes to the shared temporary folder.
TEST_F(Workflow, WalkDoesNotStartWithoutThePrivateMarkerFolder) {
  ASSERT_TRUE(Open(Identities()[0]));
  TWorkflowContext context = Context(WmsDefinition());
  const QString shared = MakeTempFolder(QStringLiteral("shared")) + QStringLiteral("/rastrel");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                QFileDevice::ExeOther));
  const QByteArray own = qgetenv("RASTREL_EXCHANGE_DIR");
  qputenv("RASTREL_EXCHANGE_DIR", QFile::encodeName(shared));
  Queue(QStringLiteral("point 639100 489100;point 639400 489400"));
  AcquireByRectangle(context);
  qputenv("RASTREL_EXCHANGE_DIR", own);
  ASSERT_EQ(shown_.size(), 1);
  EXPECT_TRUE(shown_[0].contains(shared + QStringLiteral(": is open to other users"))) << shown_[0].toStdString();
  EXPECT_TRUE(HostImages(ready_).isEmpty());
  EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_FALSE(QFileInfo::exists(TempFolder() + QStringLiteral("/Zentrio_op.tmp")));
}

// A template without the box (the demo's "demo_$x_$y"): two single rasters
// picked at two places land as two files, each at its own box.
TEST_F(Workflow, SingleRastersElsewhereLandAsTwoFilesEachAtItsBox) {
  ASSERT_TRUE(Open(Identities()[0]));
  QStringList lines = WmsLines(PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  for (QString& l : lines)
    if (l.startsWith(QStringLiteral("FileNameTemplate="))) l = QStringLiteral("FileNameTemplate=demo_$x_$y");
  TWorkflowContext context = Context(WriteDefinition(work_ + QStringLiteral("/demo.ini"), lines));
  Queue(QStringLiteral("point 638800 489000;point 639300 489400"));
  AcquireSingleRaster(context);
  Queue(QStringLiteral("point 640800 489000;point 641300 489400"));
  AcquireSingleRaster(context);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  const QList<HostImage> images = HostImages(ready_);
  ASSERT_EQ(images.size(), 2) << History(ready_).join('\n').toStdString();
  EXPECT_EQ(QFileInfo(images[0].file).fileName(), QStringLiteral("demo_0_0_638800_489000_639300_489400.png"));
  EXPECT_EQ(QFileInfo(images[1].file).fileName(), QStringLiteral("demo_0_0_640800_489000_641300_489400.png"));
  EXPECT_NE(ReadFileBytes(images[0].file), ReadFileBytes(images[1].file));
  const double west[2] = {638800, 640800};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(images[i].x, west[i], 1e-3) << images[i].file.toStdString();
    EXPECT_NEAR(images[i].y, 489000, 1e-3);
    EXPECT_NEAR(images[i].width(), 500, 1e-3);
    EXPECT_NEAR(images[i].height(), 400, 1e-3);
    EXPECT_GT(ExpectPatternWhereGdalPlacesIt(images[i].file, 32, [](double&, double&) {}), 0);
  }
}

// Above "AskAboveTiles" the walk asks first, with the count and its
// estimate, "Tak"/"Nie": "Nie" fetches nothing, "Tak" the whole walk. Above
// the definition's MaxTiles it is refused with the provider's terms named.
TEST_F(Workflow, BigWalkAsksFirstAndTheProvidersCapRefuses) {
  ASSERT_TRUE(Open(Identities()[0]));
  ASSERT_TRUE(WriteSetting(QStringLiteral("Download"), QStringLiteral("AskAboveTiles"), QStringLiteral("4")));
  QList<MessageRequest> asked;
  MessageAnswer answer = MessageAnswer::No;
  const MessagePresenter recorder = SetMessagePresenter([&](const MessageRequest& r) {
    asked << r;
    return r.kind == MessageKind::Question ? answer : MessageAnswer::Ok;
  });
  TWorkflowContext context = Context(WmsDefinition());
  const QString rect = QStringLiteral("point 639010 489010;point 639590 489590");
  Queue(rect);
  AcquireByRectangle(context);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].kind, MessageKind::Question);
  EXPECT_EQ(asked[0].buttons, MessageButtons::YesNo);
  EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("Pobrać 9 rastrów (ok. "))) << asked[0].text.toStdString();
  EXPECT_TRUE(asked[0].text.endsWith(QStringLiteral(" min)?"))) << asked[0].text.toStdString();
  EXPECT_TRUE(HostImages(ready_).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(OperationMarkerFile()));

  answer = MessageAnswer::Yes;
  Queue(rect);
  AcquireByRectangle(context);
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(HostImages(ready_).size(), 9);

  // Capped at 8 by the provider, whose terms the user accepts.
  QStringList capped = WmsLines(PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  for (QString& l : capped)
    if (l.startsWith(QStringLiteral("FileNameTemplate="))) l = QStringLiteral("FileNameTemplate=C_$wy_$wx");
  capped << QStringLiteral("MaxTiles=8") << QStringLiteral("LicenseUrl=http://terms.example/maps");
  TWorkflowContext limited = Context(WriteDefinition(work_ + QStringLiteral("/capped.ini"), capped));
  limited.AskTerms = [](const QString&) { return true; };
  asked.clear();
  Queue(rect);
  AcquireByRectangle(limited);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].kind, MessageKind::Warning);
  EXPECT_TRUE(asked[0].text.contains(QStringLiteral("http://terms.example/maps"))) << asked[0].text.toStdString();
  EXPECT_EQ(HostImages(ready_).size(), 9);
  SetMessagePresenter(recorder);
  WriteSetting(QStringLiteral("Download"), QStringLiteral("AskAboveTiles"), QStringLiteral("500"));
}

// A 10 km single raster from MapServer in WGS 84 degrees into a 1992
// drawing: as one rectangle it would be pixels off its footprint, so it
// lands north-up in a program that turns images, and PROJ's corners of the
// asked box lie on the raster's edges within half a pixel.
TEST_F(Workflow, TenKilometreSingleRasterInDegreesLandsOnPROJsFootprint) {
  ASSERT_TRUE(Open(Identities()[0]));
  ASSERT_TRUE(Identities()[0].rotates);
  QStringList lines = WmsLines(PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  for (QString& l : lines) {
    if (l.startsWith(QStringLiteral("ServerUrlParams=")))
      l.replace(QStringLiteral("EPSG:2180"), QStringLiteral("EPSG:4326"));
    if (l.startsWith(QStringLiteral("Projection="))) l = QStringLiteral("Projection=EPSG:4326");
    if (l.startsWith(QStringLiteral("FileNameTemplate="))) l = QStringLiteral("FileNameTemplate=G_$wy_$wx_$wy2_$wx2");
    if (l.startsWith(QStringLiteral("SizeX="))) l = QStringLiteral("SizeX=0,02");
    if (l.startsWith(QStringLiteral("SizeY="))) l = QStringLiteral("SizeY=0,02");
  }
  TWorkflowContext context = Context(WriteDefinition(work_ + QStringLiteral("/degrees.ini"), lines));
  // As the program after its start: values within ±180 are degrees.
  const bool angles = AutoAngles();
  SetAutoAngles(true);
  Queue(QStringLiteral("point 637000 486000;point 647000 496000"));
  AcquireSingleRaster(context);
  SetAutoAngles(angles);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  const QList<HostImage> images = HostImages(ready_);
  ASSERT_EQ(images.size(), 1) << History(ready_).join('\n').toStdString();
  const HostImage& im = images[0];
  EXPECT_TRUE(im.file.endsWith(QStringLiteral("_north.png"))) << im.file.toStdString();
  EXPECT_NEAR(im.uy, 0, 1e-9);
  EXPECT_NEAR(im.vx, 0, 1e-9);
  // The box the service was asked for, carried by PROJ alone.
  const QList<PlannedLine> plan = Plan(work_ + QStringLiteral("/degrees.ini"), QStringLiteral("1992"),
                                       {"--rect", "486000", "637000", "496000", "647000", "--single"});
  ASSERT_EQ(plan.size(), 1);
  const PlannedLine& p = plan[0];
  PJ* op = proj_create_crs_to_crs(nullptr, "EPSG:4326", "EPSG:2180", nullptr);
  ASSERT_NE(op, nullptr);
  PJ* norm = proj_normalize_for_visualization(nullptr, op);
  proj_destroy(op);
  const double lon[4] = {p.minX, p.minX, p.minX + p.w, p.minX + p.w};
  const double lat[4] = {p.minY, p.minY + p.h, p.minY + p.h, p.minY};
  const double pixel = im.width() / im.pw;
  const double left = std::min(im.x, im.x2()), right = std::max(im.x, im.x2());
  const double bottom = std::min(im.y, im.y2()), top = std::max(im.y, im.y2());
  double minE = 1e300, maxE = -1e300, minN = 1e300, maxN = -1e300;
  for (int i = 0; i < 4; ++i) {
    const PJ_COORD c = proj_trans(norm, PJ_FWD, proj_coord(lon[i], lat[i], 0, 0));
    const double e = c.xy.x, n = c.xy.y;
    EXPECT_GE(e, left - pixel / 2) << i;
    EXPECT_LE(e, right + pixel / 2) << i;
    EXPECT_GE(n, bottom - pixel / 2) << i;
    EXPECT_LE(n, top + pixel / 2) << i;
    minE = std::min(minE, e), maxE = std::max(maxE, e), minN = std::min(minN, n), maxN = std::max(maxN, n);
  }
  proj_destroy(norm);
  // The raster's edges are the footprint's: its corners reach them.
  EXPECT_NEAR(left, minE, pixel);
  EXPECT_NEAR(right, maxE, pixel);
  EXPECT_NEAR(bottom, minN, pixel);
  EXPECT_NEAR(top, maxN, pixel);
}

// MicroStation attaches a file it cannot read with a warning (result -2):
// the raster is in the drawing and listed as attached, so the same cell
// clicked again is not attached a second time.
TEST_F(Workflow, RasterAttachedWithAWarningIsNotAttachedTwice) {
  const Identity* ustn = nullptr;
  for (const Identity& id : Identities())
    if (QLatin1String(id.name) == QLatin1String("ustn-v8 automation")) ustn = &id;
  ASSERT_NE(ustn, nullptr);
  ASSERT_TRUE(Open(*ustn));
  TWorkflowContext context = Context(WmsDefinition());
  // Reused as it is: MicroStation cannot read it.
  WriteFileBytes(folder_ + QStringLiteral("/P_639000_489000.png"), "not an image MicroStation reads");
  Queue(QStringLiteral("point 639100 489100;point 639150 489150;reset"));
  AcquireByPoint(context);
  EXPECT_EQ(HostImages(ready_).size(), 1) << History(ready_).join('\n').toStdString();
  EXPECT_EQ(context.AttachedRasters.size(), 1u);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
}

// AutoCAD R14 has no way to attach a raster: the tiles are fetched into the
// folder, the drawing stays as it was; the rasters are listed all the same,
// so a walk does not try them again.
TEST_F(Workflow, AutoCadR14FetchesWithoutAttaching) {
  ASSERT_TRUE(StartHost({"--platform", "acad-r14"}, "dde:AutoCAD.R14.DDE"));
  Zt().platform = 11;
  if (ztInitLink()) ztDisconnect();
  ready_ = QStringLiteral("dde:AutoCAD.R14.DDE");
  TWorkflowContext context = Context(WmsDefinition());
  Queue(QStringLiteral("point 639100 489100;esc"));
  AcquireByPoint(context);
  EXPECT_TRUE(QFileInfo::exists(folder_ + QStringLiteral("/P_639000_489000.png")));
  EXPECT_TRUE(HostImages(ready_).isEmpty());
  EXPECT_EQ(context.AttachedRasters.size(), 1u);
}

// "Scal rastry w jeden plik": a walk of 40 × 40 tiles of 256 pixels puts
// every tile into the folder but attaches only the mosaic, cut into 2 × 2
// chunks of at most 10,000 pixels that lie side by side over the tiles and
// show what GDAL shows of the tiles there. The same walk again replaces the
// mosaic in place and attaches nothing new.
TEST_F(Workflow, JoinedWalkAttachesOnlyTheMosaicsChunks) {
  ASSERT_TRUE(Open(Identities()[0]));
  ASSERT_TRUE(WriteSetting(QStringLiteral("Download"), QStringLiteral("AskAboveTiles"), QStringLiteral("0")));
  TWorkflowContext context = Context(WmsDefinition());
  context.JoinRasters = true;
  context.ParallelDownloads = 4;
  // 200 m cells: 639000..647000 by 489000..497000.
  const QString rect = QStringLiteral("point 639010 489010;point 646990 496990");
  Queue(rect);
  AcquireByRectangle(context);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  EXPECT_EQ(QDir(folder_).entryList({"P_*.png"}, QDir::Files).size(), 1600);
  const QList<HostImage> images = HostImages(ready_);
  ASSERT_EQ(images.size(), 4) << History(ready_).join('\n').toStdString();
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300, area = 0;
  QStringList files;
  for (const HostImage& im : images) {
    files << QFileInfo(im.file).fileName();
    EXPECT_EQ(QFileInfo(im.file).absolutePath(), QFileInfo(folder_).absoluteFilePath());
    EXPECT_LE(std::max(im.pw, im.ph), 10000);
    EXPECT_NEAR(im.rotation(), 0, 1e-12);
    minX = std::min(minX, im.x);
    minY = std::min(minY, im.y);
    maxX = std::max(maxX, im.x2());
    maxY = std::max(maxY, im.y2());
    area += im.width() * im.height();
    // GDAL places the chunk where the host has it.
    const QList<double> gt = GdalGeoTransform(im.file);
    ASSERT_EQ(gt.size(), 6) << im.file.toStdString();
    EXPECT_NEAR(gt[0], im.x, 1e-6);
    EXPECT_NEAR(gt[3], im.y2(), 1e-6);
  }
  files.sort();
  EXPECT_EQ(files.first(), "Mozaika_639000_489000_647000_497000_1_1.tif");
  EXPECT_NEAR(minX, 639000, 1e-6);
  EXPECT_NEAR(minY, 489000, 1e-6);
  EXPECT_NEAR(maxX, 647000, 1e-6);
  EXPECT_NEAR(maxY, 497000, 1e-6);
  EXPECT_NEAR(area, 8000.0 * 8000.0, 1e-3);  // side by side, no overlap

  const QDateTime before = QFileInfo(images[0].file).lastModified();
  QThread::msleep(20);
  Queue(rect);
  AcquireByRectangle(context);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  EXPECT_EQ(HostImages(ready_).size(), 4);
  EXPECT_GT(QFileInfo(images[0].file).lastModified(), before);
  EXPECT_EQ(QDir(folder_).entryList({"Mozaika*"}, QDir::Files | QDir::Hidden).size(), 4);
}

// Where the drawing's system would turn the tiles (a 2000/7 drawing over
// the 1992 WMS): the mosaic is made in the service's system and its
// north-up copy in the drawing's is attached, covering every planned tile
// and showing the pattern where GDAL places it.
TEST_F(Workflow, JoinedWalkInAnotherSystemAttachesTheMosaicNorthUp) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString wms = WmsDefinition();
  TWorkflowContext context = Context(wms);
  context.JoinRasters = true;
  const QPointF a = Drawing2000(639050, 489050), b = Drawing2000(639330, 489310);
  Queue(Click(a) + u';' + Click(b));
  AcquireByRectangle(context);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  const QList<PlannedLine> plan =
      Plan(wms, QStringLiteral("2000/7"),
           {"--rect", QString::number(std::min(a.y(), b.y()), 'f', 4), QString::number(std::min(a.x(), b.x()), 'f', 4),
            QString::number(std::max(a.y(), b.y()), 'f', 4), QString::number(std::max(a.x(), b.x()), 'f', 4)});
  ASSERT_GE(plan.size(), 4);
  const QList<HostImage> images = HostImages(ready_);
  ASSERT_EQ(images.size(), 1) << History(ready_).join('\n').toStdString();
  const HostImage& im = images[0];
  EXPECT_TRUE(im.file.endsWith(QStringLiteral("_north.png"))) << im.file.toStdString();
  EXPECT_NEAR(im.rotation(), 0, 1e-12);
  const double pixel = im.width() / im.pw + 1e-3;
  for (const PlannedLine& p : plan) {
    EXPECT_TRUE(QFileInfo::exists(p.file)) << p.file.toStdString();
    const double c = std::cos(p.rotation), s = std::sin(p.rotation);
    const double xs[4] = {p.x, p.x + p.width * c, p.x - p.height * s, p.x + p.width * c - p.height * s};
    const double ys[4] = {p.y, p.y + p.width * s, p.y + p.height * c, p.y + p.width * s + p.height * c};
    for (int k = 0; k < 4; ++k) {
      EXPECT_GE(xs[k], im.x - pixel) << p.file.toStdString();
      EXPECT_LE(xs[k], im.x2() + pixel);
      EXPECT_GE(ys[k], im.y - pixel);
      EXPECT_LE(ys[k], im.y2() + pixel);
    }
  }
  EXPECT_GT(ExpectPatternWhereGdalPlacesIt(im.file, 32, [](double& e, double& n) { To1992(e, n); }), 0);
}

}  // namespace
}  // namespace rastrel::test

namespace rastrel::test {
namespace {

// The drawing the host saves after a rectangle run: ezdxf audits it clean
// and finds every image where the plan puts it; LibreCAD opens and prints it.
TEST_F(Workflow, SavedDrawingPassesTheAuditAndOpensInLibreCad) {
  ASSERT_TRUE(Open(Identities()[0]));
  const QString wms = WmsDefinition();
  TWorkflowContext context = Context(wms);
  Queue(QStringLiteral("point 639010 489010;point 639390 489390"));
  AcquireByRectangle(context);
  const QList<PlannedLine> plan = Plan(wms, QStringLiteral("1992"), {"--rect", "489010", "639010", "489390", "639390"});
  ASSERT_EQ(plan.size(), 4);
  const QString dxf = work_ + QStringLiteral("/saved.dxf");
  ASSERT_TRUE(hostbus::Invoke(hostbus::ObjectRef{BusNameOf(ready_), QStringLiteral("/test")},
                              QStringLiteral("SaveDxf"), {dxf})
                  .Ok());

  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {SourceDir() + QStringLiteral("/tests/tools/cadhost/check_dxf.py"), dxf});
  ASSERT_TRUE(python.waitForFinished(60000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QJsonObject report = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  EXPECT_TRUE(report.value(QStringLiteral("errors")).toArray().isEmpty()) << QJsonDocument(report).toJson().toStdString();
  EXPECT_TRUE(report.value(QStringLiteral("fixes")).toArray().isEmpty()) << QJsonDocument(report).toJson().toStdString();
  const QJsonArray images = report.value(QStringLiteral("images")).toArray();
  ASSERT_EQ(images.size(), plan.size());
  for (const PlannedLine& p : plan) {
    int found = 0;
    for (const QJsonValue& v : images) {
      const QJsonObject im = v.toObject();
      if (im.value(QStringLiteral("file")).toString() != p.file) continue;
      ++found;
      EXPECT_NEAR(im.value(QStringLiteral("insert")).toArray()[0].toDouble(), p.x, 1e-3);
      EXPECT_NEAR(im.value(QStringLiteral("insert")).toArray()[1].toDouble(), p.y, 1e-3);
    }
    EXPECT_EQ(found, 1) << p.file.toStdString();
  }

  const QString librecad = QStandardPaths::findExecutable(QStringLiteral("librecad"));
  if (librecad.isEmpty()) GTEST_SKIP() << "librecad is not installed";
  QProcess printer;
  printer.setWorkingDirectory(work_);
  printer.setProcessChannelMode(QProcess::MergedChannels);
  printer.start(librecad, {QStringLiteral("dxf2pdf"), QStringLiteral("-o"), work_ + QStringLiteral("/saved.pdf"), dxf});
  const bool finished = printer.waitForFinished(60000);
  if (!finished) printer.kill();
  const QByteArray log = printer.readAll();
  ASSERT_TRUE(finished) << "LibreCAD did not finish reading the drawing\n" << log.toStdString();
  EXPECT_TRUE(log.contains("DONE")) << log.toStdString();
  EXPECT_GT(QFileInfo(work_ + QStringLiteral("/saved.pdf")).size(), 0);
}

}  // namespace
}  // namespace rastrel::test

namespace rastrel::test {
namespace {

// Carries points of a service's system into the drawing's (2000 zone 7,
// EPSG:2178) with PROJ itself, easting (or longitude) first.
class ProjToDrawing {
 public:
  explicit ProjToDrawing(const char* serviceCrs) : ctx_(proj_context_create()) {
    PJ* raw = proj_create_crs_to_crs(ctx_, serviceCrs, "EPSG:2178", nullptr);
    pj_ = raw ? proj_normalize_for_visualization(ctx_, raw) : nullptr;
    if (raw) proj_destroy(raw);
  }
  ~ProjToDrawing() {
    if (pj_) proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  bool Ok() const { return pj_ != nullptr; }
  QPointF operator()(double x, double y) const {
    const PJ_COORD c = proj_trans(pj_, PJ_FWD, proj_coord(x, y, 0, 0));
    return {c.xy.x, c.xy.y};
  }

 private:
  PJ_CONTEXT* ctx_;
  PJ* pj_ = nullptr;
};

enum class Pick { Point, Rectangle, Single };

// One map service of the table: its definition and how its box is read.
struct TableService {
  QString name, definition;
  const char* crs;     // for PROJ
  bool boxNorthFirst;  // WMS box order in the address
  bool wms;
  double groundEast;  // where its picks lie (1992 ground, on the test pattern)
  // A degree service's walk samples at half a cell in drawing units (a
  // millimetre): its rectangle is 2 m around this cell corner (lon, lat).
  QPointF degreeCorner;
};

class Footprints : public Workflow {
 protected:
  void SetUp() override {
    Workflow::SetUp();
    // As the program after start-up: values within ±180 count as degrees.
    angles_ = AutoAngles();
    SetAutoAngles(true);
  }
  void TearDown() override {
    SetAutoAngles(angles_);
    Workflow::TearDown();
  }

  QList<TableService> Services() {
    QStringList wgs = WmsLines(PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")), QStringLiteral("1.3.0"));
    for (QString& line : wgs) {
      line.replace(QStringLiteral("EPSG:2180"), QStringLiteral("EPSG:4326"));
      if (line.startsWith(QStringLiteral("Size"))) line = line.left(6) + QStringLiteral("0.002");
      if (line.startsWith(QStringLiteral("FileNameTemplate"))) line = QStringLiteral("FileNameTemplate=G_$wy_$wx");
    }
    const QString mercator = WriteDefinition(
        work_ + QStringLiteral("/mercator.ini"),
        {"Service_name=TMS",
         "ServerUrl=" + PeerValue(QStringLiteral("TMS_MAPPROXY")) +
             "/tiles/1.0.0/pattern/GLOBAL_WEBMERCATOR/$z/$x/$y.png",
         "Projection=EPSG:3857", "Extension=png", "FileNameTemplate=M_$z_$x_$y", "BlockSizeX=256", "BlockSizeY=256",
         "UpperLeftX=-20037508.342789244", "UpperLeftY=20037508.342789244", "LowerRightX=20037508.342789244",
         "LowerRightY=-20037508.342789244", "TileCountX=1", "TileCountY=1", "Level=17", "YOrigin=top"});
    return {{"1992 WMS", WmsDefinition(), "EPSG:2180", false, true, 631000, {}},
            {"4326 WMS",
             WriteDefinition(work_ + QStringLiteral("/wgs.ini"), wgs),
             "EPSG:4326",
             true,
             true,
             635000,
             {21.010, 52.220}},
            {"1992 tiles", TmsDefinition(), "EPSG:2180", false, false, 639000, {}},
            {"Web Mercator tiles", mercator, "EPSG:3857", false, false, 643000, {}}};
  }

  // Picks at a place of its own for each service and way of picking; the
  // rasters it planned.
  QList<PlannedLine> Acquire(const Identity& id, const TableService& service, Pick pick) {
    TWorkflowContext context = Context(service.definition);
    const double e = service.groundEast + 1000 * int(pick), n = 482000 + 1000 * int(pick);
    QPointF a = Drawing2000(e + 40, n + 30), b = Drawing2000(e + 250, n + 190);
    if (pick == Pick::Rectangle && !service.degreeCorner.isNull()) {
      double north = service.degreeCorner.y(), east = service.degreeCorner.x();
      const TPreparedTransform transform = PrepareTransform(QStringLiteral("WGS84"), QStringLiteral("2000/7"), true);
      EXPECT_TRUE(transform.Valid());
      EXPECT_TRUE(transform.Carry(north, east));
      a = {east - 1, north - 1};
      b = {east + 1, north + 1};
    }
    const auto number = [](double v) { return QString::number(v, 'f', 4); };
    QStringList input;
    if (pick == Pick::Point) {
      Queue(Click(a) + (id.code <= 2 ? QStringLiteral(";reset") : QStringLiteral(";esc")));
      AcquireByPoint(context);
      input = QStringList{"--point", number(a.y()), number(a.x())};
    } else {
      Queue(Click(a) + u';' + Click(b));
      if (pick == Pick::Rectangle) AcquireByRectangle(context);
      else AcquireSingleRaster(context);
      input = QStringList{"--rect", number(a.y()), number(a.x()), number(b.y()), number(b.x())};
      if (pick == Pick::Single) input << QStringLiteral("--single");
    }
    return Plan(service.definition, QStringLiteral("2000/7"), input);
  }

  // The rectangle a planned raster asks for: the WMS box as its address
  // writes it, the tile's rectangle of the plan otherwise.
  static QRectF Asked(const TableService& service, const PlannedLine& p) {
    if (!service.wms) return {p.minX, p.minY, p.w, p.h};
    const QStringList v = p.url.section(QStringLiteral("&bbox="), 1).section(u'&', 0, 0).split(u',');
    EXPECT_EQ(v.size(), 4) << p.url.toStdString();
    if (v.size() != 4) return {};
    const int x = service.boxNorthFirst ? 1 : 0, y = 1 - x;
    return {v[x].toDouble(), v[y].toDouble(), v[x + 2].toDouble() - v[x].toDouble(),
            v[y + 2].toDouble() - v[y].toDouble()};
  }

  void ExpectOnTrueFootprint(const Identity& id, const TableService& service, const PlannedLine& p,
                             const ProjToDrawing& proj) {
    SCOPED_TRACE(p.file.toStdString());
    const QRectF r = Asked(service, p);
    const QPointF ll = proj(r.left(), r.top()), lr = proj(r.right(), r.top()), ul = proj(r.left(), r.bottom()),
                  ur = proj(r.right(), r.bottom());
    const QString file = id.rotates ? p.file : NorthUpFileName(p.file);
    const QImage pixels(file);
    ASSERT_FALSE(pixels.isNull());
    EXPECT_TRUE(QFileInfo::exists(p.file)) << "the original stays beside the warped raster";
    int found = 0;
    for (const HostImage& im : HostImages(ready_)) {
      if (im.file != file) continue;
      ++found;
      // What the CAD program was told about the pixels is the file's own.
      EXPECT_EQ(im.pw, pixels.width());
      EXPECT_EQ(im.ph, pixels.height());
      if (id.rotates) {
        const QPointF got[4] = {{im.x, im.y},
                                {im.x + im.ux * im.pw, im.y + im.uy * im.pw},
                                {im.x + im.vx * im.ph, im.y + im.vy * im.ph},
                                {im.x2(), im.y2()}};
        const QPointF want[4] = {ll, lr, ul, ur};
        for (int k = 0; k < 4; ++k) {
          EXPECT_NEAR(got[k].x(), want[k].x(), 0.01) << "corner " << k;
          EXPECT_NEAR(got[k].y(), want[k].y(), 0.01) << "corner " << k;
        }
      } else {
        // North-up: the box of the footprint, its edges followed closely.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (int k = 0; k <= 64; ++k) {
          const double t = k / 64.0;
          for (const QPointF& q :
               {proj(r.left() + t * r.width(), r.top()), proj(r.left() + t * r.width(), r.bottom()),
                proj(r.left(), r.top() + t * r.height()), proj(r.right(), r.top() + t * r.height())}) {
            minX = std::min(minX, q.x());
            maxX = std::max(maxX, q.x());
            minY = std::min(minY, q.y());
            maxY = std::max(maxY, q.y());
          }
        }
        const double pixel = std::max(im.width() / im.pw, im.height() / im.ph);
        EXPECT_NEAR(im.uy, 0, 1e-9);
        EXPECT_NEAR(im.vx, 0, 1e-9);
        EXPECT_NEAR(im.x, minX, pixel);
        EXPECT_NEAR(im.y, minY, pixel);
        EXPECT_NEAR(im.x2(), maxX, pixel);
        EXPECT_NEAR(im.y2(), maxY, pixel);
      }
    }
    EXPECT_EQ(found, 1) << History(ready_).join('\n').toStdString();
    // The world file beside the attached image puts it on the same ground.
    const QList<double> gt = GdalGeoTransform(file);
    ASSERT_EQ(gt.size(), 6);
    const double h = pixels.height();
    if (id.rotates) {
      EXPECT_NEAR(gt[0] + h * gt[2], ll.x(), 0.01);
      EXPECT_NEAR(gt[3] + h * gt[5], ll.y(), 0.01);
      EXPECT_NEAR(gt[0] + pixels.width() * gt[1], ur.x(), 0.01);
      EXPECT_NEAR(gt[3] + pixels.width() * gt[4], ur.y(), 0.01);
    }
    EXPECT_GT(ExpectPatternWhereGdalPlacesIt(file, 32, [](double& e, double& n) { To1992(e, n); }), 0);
  }

  bool angles_ = false;
};

class TrueFootprint : public Footprints, public ::testing::WithParamInterface<int> {};

// Every way of attaching × every kind of service × every way of picking:
// each raster lies on the ground its request asked for, as PROJ carries
// that rectangle into the drawing: its corners within 1 cm where the
// program turns images, its north-up box within one pixel where it cannot;
// the test pattern shows under its pixels where its world file puts them.
TEST_P(TrueFootprint, EveryRasterOnTheGroundItAskedFor) {
  const Identity& id = Identities()[GetParam()];
  ASSERT_TRUE(Open(id)) << id.name;
  for (const TableService& service : Services()) {
    const ProjToDrawing proj(service.crs);
    ASSERT_TRUE(proj.Ok());
    for (Pick pick : {Pick::Point, Pick::Rectangle, Pick::Single}) {
      if (pick == Pick::Single && !service.wms) continue;  // one raster over a rectangle is a WMS request
      SCOPED_TRACE(service.name.toStdString() + (pick == Pick::Point       ? " point"
                                                 : pick == Pick::Rectangle ? " rectangle"
                                                                           : " single"));
      const QList<PlannedLine> plan = Acquire(id, service, pick);
      ASSERT_GE(plan.size(), 1);
      EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
      for (const PlannedLine& p : plan) ExpectOnTrueFootprint(id, service, p, proj);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Workflow, TrueFootprint, ::testing::Range(0, int(Identities().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return IdentityTestName(info.param); });

// A program that turns images gets them north-up too when the user asks.
TEST_F(Footprints, NorthUpOnRequestForAProgramThatTurnsImages) {
  ASSERT_TRUE(Open(Identities()[0]));
  const TableService service = Services()[1];
  TWorkflowContext context = Context(service.definition);
  context.NorthUpRasters = true;
  const QPointF a = Drawing2000(646040, 497030);
  Queue(Click(a) + QStringLiteral(";esc"));
  AcquireByPoint(context);
  const QList<PlannedLine> plan = Plan(service.definition, QStringLiteral("2000/7"),
                                       {"--point", QString::number(a.y(), 'f', 4), QString::number(a.x(), 'f', 4)});
  ASSERT_EQ(plan.size(), 1);
  const QList<HostImage> images = HostImages(ready_);
  ASSERT_EQ(images.size(), 1);
  EXPECT_EQ(images[0].file, NorthUpFileName(plan[0].file));
  EXPECT_NEAR(images[0].rotation(), 0, 1e-12);
  EXPECT_GT(ExpectPatternWhereGdalPlacesIt(images[0].file, 32, [](double& e, double& n) { To1992(e, n); }), 0);
}

}  // namespace
}  // namespace rastrel::test

// rastrel-cli fetch, run as the real program against the map peers on
// loopback: MapServer's WMS, MapProxy's tiles and the support server's
// faults.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <csignal>

#include <sys/resource.h>
#include <QUrl>
#include <cstdlib>
#include <vector>

#include <gdal.h>
#include <ogr_srs_api.h>

#include "acquisition/TileFileName.h"
#include "base/FileHelpers.h"
#include "platform/UrlDownload.h"
#include "tests/acquisition/FetchTestSupport.h"
#include "tests/support/NoSpaceLeft.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

struct FetchRun {
  int exitCode = -1;
  QStringList lines;  // standard output
  QString errors;
};

class FetchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    support_ = test::PeerValue(QStringLiteral("SUPPORT_URL"));
    // The servers are a fixture of the test run: their absence is a failure.
    ASSERT_FALSE(support_.isEmpty()) << "map peers are not running (bash tests/peers/start.sh)";
    work_ = test::MakeTempFolder(QStringLiteral("fetch"));
    catalogue_ = test::Catalogue1992(work_);
    out_ = work_ + QStringLiteral("/out");
  }

  // `disk`: run as on that full disk.
  FetchRun Fetch(const QString& definition, QStringList args, const test::NoSpaceLeft* disk = nullptr) {
    const QString program = test::BinDir() + QStringLiteral("/rastrel-cli");
    EXPECT_TRUE(QFileInfo::exists(program));
    args.prepend(definition);
    args.prepend(QStringLiteral("fetch"));
    args << QStringLiteral("--catalogue") << catalogue_ << QStringLiteral("--drawing-crs") << QStringLiteral("1992");
    if (!args.contains(QStringLiteral("--folder"))) args << QStringLiteral("--folder") << out_;
    QProcess process;
    if (disk) disk->LimitChild(process);
    // The program's messages as a Polish user gets them.
    QProcessEnvironment polish = QProcessEnvironment::systemEnvironment();
    polish.remove(QStringLiteral("LC_ALL"));
    polish.remove(QStringLiteral("LC_MESSAGES"));
    polish.insert(QStringLiteral("LANG"), QStringLiteral("pl_PL.UTF-8"));
    process.setProcessEnvironment(polish);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(180000));
    FetchRun run;
    run.exitCode = process.exitCode();
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
  }

  QString Wms(const QString& server, const QString& version = QStringLiteral("1.1.1")) {
    return test::WriteDefinition(work_ + QStringLiteral("/wms.ini"), test::WmsLines(server, version));
  }

  // MapProxy's 1992 grid at level 12: 250 m tiles of 256 pixels.
  static QStringList Pl1992Lines(const QString& serverUrl, const QString& origin) {
    return {"Service_name=TMS", serverUrl, "Projection=EPSG:2180", "Extension=png", "FileNameTemplate=T_$z_$x_$y",
            "BlockSizeX=256", "BlockSizeY=256", "UpperLeftX=0", "UpperLeftY=1024000", "LowerRightX=1024000",
            "LowerRightY=0", "TileCountX=1", "TileCountY=1", "Level=12", "YOrigin=" + origin};
  }

  // Files of the output folder, hidden ones (temporary downloads) included.
  QStringList OutFiles() const {
    return QDir(out_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  // Body bytes the support server wrote for the last request whose path
  // starts with `prefix`.
  qint64 SentFor(const QString& prefix) {
    const DownloadResult log = DownloadToCacheFile(support_ + QStringLiteral("/_requests"));
    EXPECT_TRUE(log.ok) << log.error.toStdString();
    qint64 sent = -1;
    for (const QJsonValue& v : QJsonDocument::fromJson(test::ReadFileBytes(log.cacheFile)).array())
      if (QUrl::fromPercentEncoding(v.toObject().value(QStringLiteral("path")).toString().toUtf8()).startsWith(prefix))
        sent = v.toObject().value(QStringLiteral("sent")).toInteger();
    return sent;
  }

  QString support_, work_, catalogue_, out_;
};

TEST_F(FetchCommand, WmsRectangleFromMapServerLandsWhereTheWorldFilesSay) {
  for (const QString& version : {QStringLiteral("1.1.1"), QStringLiteral("1.3.0")}) {
    SCOPED_TRACE(version.toStdString());
    QDir(out_).removeRecursively();
    const FetchRun run = Fetch(Wms(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")), version),
                               {"--rect", "489050", "639050", "489350", "639350", "--world-files", "--dxf"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // 2 × 2 cells, each reported once in the walk's order: row by row.
    ASSERT_EQ(run.lines.size(), 4) << run.lines.join('\n').toStdString();
    const QStringList cells{"3195\t2445", "3196\t2445", "3195\t2446", "3196\t2446"};
    for (int i = 0; i < 4; ++i) {
      const QStringList f = run.lines[i].split('\t');
      ASSERT_EQ(f.size(), 4) << run.lines[i].toStdString();
      EXPECT_EQ(f[0] + '\t' + f[1], cells[i]);
      EXPECT_EQ(f[3], "fetched");
      EXPECT_TRUE(QFileInfo::exists(f[2]));
      EXPECT_TRUE(QFileInfo::exists(QString(f[2]).replace(".png", ".pgw")));
      EXPECT_TRUE(QFileInfo::exists(QString(f[2]).replace(".png", ".dxf")));
      EXPECT_GT(test::ExpectPatternWhereGdalPlacesIt(f[2]), 100) << f[2].toStdString();
    }
    // Image, world file, system (".aux.xml") and DXF of each raster.
    EXPECT_EQ(OutFiles().size(), 16) << OutFiles().join(' ').toStdString();
  }
}

// MapProxy's tiles of the 1992 grid (256 pixels, 4000 / 2^z m per pixel,
// rows from the bottom or from the top).
TEST_F(FetchCommand, TmsTilesFromMapProxyLandWhereTheWorldFilesSay) {
  const QString base = test::PeerValue(QStringLiteral("TMS_MAPPROXY"));
  for (const auto& [grid, origin] : {std::pair{"pl1992", "bottom"}, std::pair{"pl1992_nw", "top"}}) {
    SCOPED_TRACE(grid);
    QDir(out_).removeRecursively();
    const QString def = test::WriteDefinition(
        work_ + QStringLiteral("/tms.ini"),
        Pl1992Lines(QStringLiteral("ServerUrl=") + base +
                    QStringLiteral("/tiles/1.0.0/pattern/%1/$z/$x/$y.png").arg(QLatin1String(grid)),
                    QLatin1String(origin)));
    const FetchRun run = Fetch(def, {"--rect", "489100", "640100", "489400", "640400", "--world-files", "--jobs", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_GE(run.lines.size(), 4) << run.lines.join('\n').toStdString();
    for (const QString& line : run.lines) {
      const QStringList f = line.split('\t');
      ASSERT_EQ(f.size(), 4) << line.toStdString();
      EXPECT_EQ(f[3], "fetched");
      EXPECT_GT(test::ExpectPatternWhereGdalPlacesIt(f[2]), 100) << f[2].toStdString();
    }
  }
}

// MapProxy's WMTS, RESTful and KVP, through the wizard: the definition it
// prints fetches tiles of the 1992 grids (rows from the top in WMTS whatever
// the grid's own origin) that land where their world files say.
TEST_F(FetchCommand, WmtsFromMapProxyWizardToFetchLandsWhereTheWorldFilesSay) {
  const QString mp = test::PeerValue(QStringLiteral("TMS_MAPPROXY"));
  const struct {
    const char* name;
    QString address;
    const char* set;
    const char* encoding;
  } cases[] = {
      {"REST nw grid", mp + "/wmts/1.0.0/WMTSCapabilities.xml", "pl1992_nw", "REST"},
      {"REST sw grid", mp + "/wmts/1.0.0/WMTSCapabilities.xml", "pl1992", "REST"},
      {"KVP", mp + "/service?SERVICE=WMTS&REQUEST=GetCapabilities", "pl1992", "KVP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(out_).removeRecursively();
    QProcess wizard;
    wizard.start(test::BinDir() + QStringLiteral("/rastrel-cli"),
                 {"wizard", c.address, "--layers", "pattern", "--matrix-set", c.set, "--level", "12"});
    ASSERT_TRUE(wizard.waitForFinished(120000));
    const QByteArray definition = wizard.readAllStandardOutput();
    ASSERT_EQ(wizard.exitCode(), 0) << wizard.readAllStandardError().toStdString();
    EXPECT_TRUE(definition.contains("\r\nService_name=WMTS\r\n")) << definition.toStdString();
    EXPECT_TRUE(definition.contains(QByteArray("\r\nRequestEncoding=") + c.encoding + "\r\n"))
        << definition.toStdString();
    EXPECT_TRUE(definition.contains("\r\nTopLeftCorner=1024000 0\r\n")) << definition.toStdString();
    const QString path = work_ + QStringLiteral("/wmts.ini");
    test::WriteFileBytes(path, definition);
    const FetchRun run =
        Fetch(path, {"--rect", "489100", "640100", "489400", "640400", "--world-files", "--jobs", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 4) << run.lines.join('\n').toStdString();
    for (const QString& line : run.lines) {
      const QStringList f = line.split('\t');
      ASSERT_EQ(f.size(), 4) << line.toStdString();
      EXPECT_EQ(f[3], "fetched");
      EXPECT_GT(test::ExpectPatternWhereGdalPlacesIt(f[2]), 100) << f[2].toStdString();
    }
  }
}

// Every fault of the support server ends the run with "msg2" and leaves no
// partial or error file; a good file already there survives.
TEST_F(FetchCommand, EveryServerFaultFailsWithMsg2AndKeepsTheGoodFile) {
  const struct {
    const char* fault;
    const char* why;
    const char* shown = "";  // a part of the reason on standard error
    bool endless = false;    // the server would write without end: bytes taken are checked
  } faults[] = {
      {"status-404", "not found"},
      {"status-500", "server error"},
      {"html", "HTML page with status 200"},
      {"ogcexc", "OGC exception with status 200"},
      {"empty", "empty body"},
      {"garbage", "bytes that are no image"},
      {"reset", "connection reset before the reply"},
      {"reset-after-50", "connection reset in the body"},
      {"truncate-100", "reply cut short"},
      {"close", "no reply"},
      {"hang-3000", "no answer, then a reset"},
      {"slow-5000", "answer later than the time-out"},
      {"trickle-200", "body slower than the time-out"},
      {"nolength+truncate-200", "cut short without a length", "niepełny"},
      {"shortlength-200", "a Content-Length shorter than the image", "niepełny"},
      {"status-302+endlessbody", "a redirect whose body never ends", "przekracza dozwoloną wielkość", true},
      {"status-500+endlessbody", "an error whose body never ends", "HTTP 500", true},
      {"escapes", "escape sequences in the server's text", "Server error \\x1B]0;owned\\x07"},
  };
  // The whole-transfer time-out is a setting of the program; retries (a
  // setting too) would only repeat each fault.
  const QString settings = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Vorn/rastrel.ini";
  test::WriteFileBytes(settings, "[Download]\r\nTimeout=2\r\nRetries=0\r\n");
  const QString good = test::SourceDir() + "/tests/peers/samples/mapserver_130_ok_2180.png";
  for (const auto& f : faults) {
    SCOPED_TRACE(f.why);
    QDir(out_).removeRecursively();
    const QString def =
        Wms(support_ + QStringLiteral("/via/ms/%1/fcgi/mapserv").arg(QLatin1String(f.fault)));
    // First into an empty folder: nothing may be left.
    FetchRun run = Fetch(def, {"--point", "489100", "639100"});
    EXPECT_EQ(run.exitCode, 1) << f.fault;
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Błąd podczas ściągania pliku."))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(f.shown))) << run.errors.toStdString();
    // Nothing the server sent acts on the terminal.
    EXPECT_FALSE(run.errors.contains(u'\x1b') || run.lines.join(u'\n').contains(u'\x1b')) << f.fault;
    if (f.endless) {
      const qint64 sent = SentFor(QStringLiteral("/via/ms/%1/").arg(QLatin1String(f.fault)));
      EXPECT_GT(sent, 0);
      // What loopback's socket buffers hold beyond what was read.
      EXPECT_LT(sent, 16 << 20) << "bytes the server wrote for " << f.fault;
    }
    ASSERT_EQ(run.lines.size(), 1) << f.fault;
    EXPECT_FALSE(run.lines[0].endsWith("fetched")) << run.lines[0].toStdString();
    EXPECT_EQ(OutFiles(), QStringList()) << f.fault << ": " << OutFiles().join(' ').toStdString();
    // Then over a good file of the same name: it stays as it was.
    const QString target = out_ + "/P_639000_489000.png";
    ASSERT_TRUE(QFile::copy(good, target));
    run = Fetch(def, {"--point", "489100", "639100", "--world-files"});
    EXPECT_EQ(run.exitCode, 1) << f.fault;
    EXPECT_EQ(test::ReadFileBytes(target), test::ReadFileBytes(good)) << f.fault;
    EXPECT_EQ(OutFiles(), QStringList{"P_639000_489000.png"}) << f.fault << ": " << OutFiles().join(' ').toStdString();
  }
  QFile::remove(settings);
}

TEST_F(FetchCommand, ReuseTakesPresentFilesWithoutAskingTheServer) {
  QDir().mkpath(out_);
  const QString target = out_ + "/P_639000_489000.png";
  test::WriteFileBytes(target, test::ReadFileBytes(test::SourceDir() + "/tests/peers/samples/mapserver_130_ok_2180.png"));
  // Nothing listens on port 9: any request would fail.
  const FetchRun run = Fetch(Wms(QStringLiteral("http://127.0.0.1:9/wms")), {"--point", "489100", "639100", "--reuse",
                                                                              "--world-files"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  ASSERT_EQ(run.lines.size(), 1);
  EXPECT_EQ(run.lines[0], "3195\t2445\t" + target + "\treused");
  EXPECT_TRUE(QFileInfo::exists(out_ + "/P_639000_489000.pgw"));
}

// A folder whose name holds a line break: the image is there, but no DXF
// file is written for it (the path would break the file's lines and its
// rest would be read as group codes); the refusal names the path.
TEST_F(FetchCommand, DxfRefusesAnImagePathWithALineBreak) {
  const QString folder = work_ + "/mapy\n  0\nEOF";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString target = folder + "/P_639000_489000.png";
  test::WriteFileBytes(target,
                       test::ReadFileBytes(test::SourceDir() + "/tests/peers/samples/mapserver_130_ok_2180.png"));
  const FetchRun run = Fetch(Wms(QStringLiteral("http://127.0.0.1:9/wms")),
                             {"--point", "489100", "639100", "--reuse", "--dxf", "--folder", folder});
  // A DXF that cannot be written fails the run, as any file it cannot write.
  EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder + "/P_639000_489000.dxf"));
  EXPECT_TRUE(run.errors.contains("DXF")) << run.errors.toStdString();
  EXPECT_TRUE(run.errors.contains(QString::fromUtf8("mapy\u240A  0\u240AEOF/P_639000_489000.png")))
      << run.errors.toStdString();
}

// With parallel downloads the report keeps the plan's order and ends at
// the first failed raster: nothing after it is reported or written.
TEST_F(FetchCommand, ParallelRunReportsInPlanOrderAndStopsAtTheFirstFailure) {
  const QString server = test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"));
  const FetchRun all = Fetch(Wms(server), {"--rect", "489050", "639050", "489950", "639950", "--jobs", "1"});
  ASSERT_EQ(all.exitCode, 0) << all.errors.toStdString();
  QStringList order;
  for (const QString& l : all.lines) order << l.section('\t', 0, 2);
  ASSERT_EQ(order.size(), 25);
  QDir(out_).removeRecursively();
  const FetchRun parallel = Fetch(Wms(server), {"--rect", "489050", "639050", "489950", "639950", "--jobs", "6"});
  ASSERT_EQ(parallel.exitCode, 0) << parallel.errors.toStdString();
  QStringList parallelOrder;
  for (const QString& l : parallel.lines) parallelOrder << l.section('\t', 0, 2);
  EXPECT_EQ(parallelOrder, order);

  // MapProxy refuses the tiles left of its grid (404): walking the first
  // row from east to west, the fourth cell fails. The rows after it are
  // downloaded in parallel but neither reported nor written.
  QDir(out_).removeRecursively();
  const QString tms = test::WriteDefinition(
      work_ + "/tms.ini",
      Pl1992Lines("ServerUrl=" + test::PeerValue("TMS_MAPPROXY") + "/tiles/1.0.0/pattern/pl1992/$z/$x/$y.png",
                  "bottom"));
  const FetchRun broken = Fetch(tms, {"--rect", "489100", "700", "489600", "-300", "--jobs", "4"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_TRUE(broken.errors.contains(QStringLiteral("Błąd podczas ściągania pliku."))) << broken.errors.toStdString();
  ASSERT_EQ(broken.lines.size(), 4) << broken.lines.join('\n').toStdString();
  const QStringList expected{"2\t1956\t" + out_ + "/T_12_2_1956.png\tfetched",
                             "1\t1956\t" + out_ + "/T_12_1_1956.png\tfetched",
                             "0\t1956\t" + out_ + "/T_12_0_1956.png\tfetched"};
  EXPECT_EQ(broken.lines.mid(0, 3), expected);
  EXPECT_TRUE(broken.lines[3].startsWith("-1\t1956\t" + out_ + "/T_12_-1_1956.png\tHTTP 404"))
      << broken.lines[3].toStdString();
  EXPECT_EQ(OutFiles(), QStringList({"T_12_0_1956.png", "T_12_1_1956.png", "T_12_2_1956.png"}));
  // The last line says how far it came and how to go on.
  const QStringList said = broken.errors.trimmed().split(u'\n');
  EXPECT_TRUE(said.last().startsWith(QString::fromUtf8("rastrel-cli fetch: gotowe rastry: 3 z "))) << said.last().toStdString();
  EXPECT_TRUE(said.last().contains(QString::fromUtf8("ponownie z --reuse kontynuuje"))) << said.last().toStdString();
}

// Stopped while downloads are under way: nothing half-done stays behind.
TEST_F(FetchCommand, InterruptedRunLeavesNoTemporaryFiles) {
  const QString def = Wms(support_ + "/via/ms/slow-4000/fcgi/mapserv");
  QProcess process;
  process.start(test::BinDir() + QStringLiteral("/rastrel-cli"),
                {"fetch", def, "--catalogue", catalogue_, "--drawing-crs", "1992", "--rect", "489050", "639050",
                 "489950", "639950", "--folder", out_, "--jobs", "4"});
  ASSERT_TRUE(process.waitForStarted());
  // The four first downloads have begun once their temporary files exist.
  for (int i = 0; i < 100 && OutFiles().size() < 4; ++i) QThread::msleep(50);
  EXPECT_EQ(OutFiles().size(), 4) << OutFiles().join(' ').toStdString();
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_EQ(OutFiles(), QStringList());
}

TEST_F(FetchCommand, BadArgumentsAreRefusedWithTheUsage) {
  const QString def = Wms(QStringLiteral("http://127.0.0.1:9/wms"));
  for (const QStringList& args : {QStringList{"--point", "1", "2", "--jobs", "0"}, QStringList{"--point", "1"},
                                  QStringList{"--jobs", "x", "--point", "1", "2"}}) {
    const FetchRun run = Fetch(def, args);
    EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
    // Fetch() runs the tool in Polish.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("użycie: rastrel-cli fetch "))) << run.errors.toStdString();
  }
  const QString program = test::BinDir() + QStringLiteral("/rastrel-cli");
  QProcess noFolder;
  QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
  english.remove(QStringLiteral("LC_ALL"));
  english.remove(QStringLiteral("LC_MESSAGES"));
  english.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  noFolder.setProcessEnvironment(english);
  noFolder.start(program, {"fetch", def, "--drawing-crs", "1992", "--point", "1", "2"});
  ASSERT_TRUE(noFolder.waitForFinished(60000));
  EXPECT_EQ(noFolder.exitCode(), 2);
  EXPECT_TRUE(QString::fromUtf8(noFolder.readAllStandardError()).contains("--folder is required"));
}

// A full disk: the run fails and says why, and the world file that stood
// there keeps every byte.
TEST_F(FetchCommand, FullDiskFailsTheRunAndKeepsTheWorldFileWhole) {
  test::NoSpaceLeft disk;
  out_ = disk.Folder() + "/out";
  const QString def = Wms(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  FetchRun run = Fetch(def, {"--point", "489100", "639100", "--world-files"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  // A world file a millimetre off, so the next run must write it anew (and
  // still reuses the image: its box is the same within half a pixel).
  const QString world = out_ + "/P_639000_489000.pgw";
  QList<QByteArray> values = test::ReadFileBytes(world).split('\n');
  ASSERT_GE(values.size(), 6);
  values[4] = QByteArray::number(values[4].trimmed().toDouble() + 0.001, 'f', 6) + '\r';
  const QByteArray before = values.join('\n');
  test::WriteFileBytes(world, before);
  const QString system = out_ + "/P_639000_489000.png.aux.xml";
  const QByteArray systemBefore = test::ReadFileBytes(system);
  disk.Fill();
  run = Fetch(def, {"--point", "489100", "639100", "--reuse", "--world-files"}, &disk);
  EXPECT_EQ(run.exitCode, 1) << run.lines.join('\n').toStdString();
  EXPECT_TRUE(run.errors.contains("cannot write the world file " + world)) << run.errors.toStdString();
  EXPECT_EQ(test::ReadFileBytes(world), before);
  EXPECT_EQ(test::ReadFileBytes(system), systemBefore);
  EXPECT_EQ(OutFiles(), QStringList({"P_639000_489000.pgw", "P_639000_489000.png", "P_639000_489000.png.aux.xml"}));
}

// Under a file-size limit the program itself, not the test, keeps the
// signal from ending it: the run fails with the file and the system's
// reason, and a good file already there stays.
TEST_F(FetchCommand, FileSizeLimitFailsTheWriteWithItsReason) {
  const QString def = Wms(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  FetchRun good = Fetch(def, {"--point", "489100", "639100"});
  ASSERT_EQ(good.exitCode, 0) << good.errors.toStdString();
  const QString target = out_ + "/P_639000_489000.png";
  const QByteArray before = test::ReadFileBytes(target);
  ASSERT_GT(before.size(), 256);
  QProcess process;
  process.setChildProcessModifier([] {
    // The test run may ignore the signal (children inherit that): the
    // default comes back here, so only the program can ignore it.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 256;
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  // The tool's messages in Polish, as the expectation.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LANG"), QStringLiteral("pl_PL.UTF-8"));
  env.remove(QStringLiteral("LC_ALL"));
  env.remove(QStringLiteral("LC_MESSAGES"));
  process.setProcessEnvironment(env);
  process.start(test::BinDir() + QStringLiteral("/rastrel-cli"),
                {"fetch", def, "--catalogue", catalogue_, "--drawing-crs", "1992", "--point", "489100", "639100",
                 "--folder", out_});
  ASSERT_TRUE(process.waitForFinished(180000));
  const QString errors = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by a signal";
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(errors.contains(QStringLiteral("nie można zapisać pliku: ") + target)) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("File too large"))) << errors.toStdString();
  EXPECT_EQ(test::ReadFileBytes(target), before);
  EXPECT_EQ(OutFiles(), QStringList{"P_639000_489000.png"});
}

// Links planted at the names of the files a run writes are never written
// through: the run stops with a message naming the link, the file it
// points to is unchanged and a dangling link creates nothing.
TEST_F(FetchCommand, LinksPlantedInTheFolderAreNotFollowed) {
  const QString def = Wms(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  const QString victim = work_ + "/victim.txt";
  const QString nowhere = work_ + "/created-through-the-link";
  for (const char* name :
       {"P_639000_489000.png", "P_639000_489000.pgw", "P_639000_489000.png.aux.xml", "P_639000_489000.dxf"}) {
    for (const QString& target : {victim, nowhere}) {
      SCOPED_TRACE(std::string(name) + " -> " + target.toStdString());
      QDir(out_).removeRecursively();
      QDir().mkpath(out_);
      test::WriteFileBytes(victim, "the victim's own file\n");
      const QString link = out_ + "/" + name;
      ASSERT_TRUE(QFile::link(target, link));
      const FetchRun run = Fetch(def, {"--point", "489100", "639100", "--world-files", "--dxf"});
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(run.errors.contains(link + ": is a symbolic link; not written")) << run.errors.toStdString();
      EXPECT_EQ(test::ReadFileBytes(victim), "the victim's own file\n");
      EXPECT_FALSE(QFileInfo::exists(nowhere));
      EXPECT_TRUE(QFileInfo(link).isSymLink());
      for (const QString& f : OutFiles()) EXPECT_FALSE(f.startsWith('.')) << f.toStdString();
    }
  }
}

// Every name the file-name check accepts can be downloaded: its
// temporaries shorten it to fit; one byte more is refused up front.
TEST_F(FetchCommand, LongestAcceptedFileNameDownloads) {
  int longest = 255;
  while (longest > 0 && !TileFileNameProblem(QString(longest, u'n')).isEmpty()) --longest;
  ASSERT_GT(longest, 200);
  const QString server = test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"));
  for (const int bytes : {longest, longest + 1}) {
    SCOPED_TRACE(bytes);
    QStringList lines = test::WmsLines(server);
    // The template and ".png" make a name of `bytes` bytes: "_3195_2445"
    // tells the cell.
    lines.replaceInStrings(QRegularExpression("^FileNameTemplate=.*"),
                           "FileNameTemplate=" + QString(bytes - 14, u'n') + "_$x_$y");
    const FetchRun run = Fetch(test::WriteDefinition(work_ + "/long.ini", lines), {"--point", "489100", "639100"});
    if (bytes == longest) {
      EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
      EXPECT_TRUE(QFileInfo::exists(out_ + "/" + QString(bytes - 14, u'n') + "_3195_2445.png"));
    } else {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(run.errors.contains(QStringLiteral("Szablon nazwy pliku usługi"))) << run.errors.toStdString();
    }
  }
}

// What a killed run left (its exact temporary names, some minutes old)
// goes at the next run into the folder; anything else stays.
TEST_F(FetchCommand, LeftoversOfAKilledRunAreRemoved) {
  QDir().mkpath(out_);
  const QStringList ours{".P_1.png.0123abcd.download.89abcdef.part", ".P_2.png.0123abcd.download",
                         ".P_1.pgw.fedcba98.tmp"};
  const QStringList kept{".P_3.png.0123abcd.download.89abcdef.part" /* young */, ".notes.txt", ".P_1.png.download.part",
                         "P_4.png.0123abcd.download"};
  const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
  for (const QString& name : ours + kept) {
    test::WriteFileBytes(out_ + "/" + name, "x");
    if (name != kept[0]) {
      QFile f(out_ + "/" + name);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
  }
  const FetchRun run =
      Fetch(Wms(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"))), {"--point", "489100", "639100"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  QStringList expected = kept;
  expected << "P_639000_489000.png";
  expected.sort();
  QStringList files = OutFiles();
  files.sort();
  EXPECT_EQ(files, expected);
}

// A template without the box (the demo's "demo_$x_$y"): two single rasters
// at two places are two files, each with its own box in its world file;
// the first one again is reused, its world file as it was.
TEST_F(FetchCommand, SingleRastersElsewhereAreTwoFilesEachWithItsBox) {
  QStringList lines = test::WmsLines(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  for (QString& l : lines)
    if (l.startsWith(QStringLiteral("FileNameTemplate="))) l = QStringLiteral("FileNameTemplate=demo_$x_$y");
  const QString def = test::WriteDefinition(work_ + QStringLiteral("/demo.ini"), lines);
  const FetchRun first = Fetch(def, {"--rect", "489000", "638800", "489400", "639300", "--single", "--world-files"});
  ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
  const FetchRun second =
      Fetch(def, {"--rect", "489000", "640800", "489400", "641300", "--single", "--reuse", "--world-files"});
  ASSERT_EQ(second.exitCode, 0) << second.errors.toStdString();
  ASSERT_EQ(first.lines.size(), 1);
  ASSERT_EQ(second.lines.size(), 1);
  EXPECT_TRUE(second.lines[0].endsWith(QStringLiteral("\tfetched"))) << second.lines[0].toStdString();
  const QString a = first.lines[0].section(u'\t', 2, 2), b = second.lines[0].section(u'\t', 2, 2);
  EXPECT_EQ(QFileInfo(a).fileName(), QStringLiteral("demo_0_0_638800_489000_639300_489400.png"));
  EXPECT_EQ(QFileInfo(b).fileName(), QStringLiteral("demo_0_0_640800_489000_641300_489400.png"));
  EXPECT_NE(test::ReadFileBytes(a), test::ReadFileBytes(b));
  // Each world file puts its image's upper-left pixel at its own box.
  const struct {
    QString image;
    double west, north;
  } boxes[] = {{a, 638800, 489400}, {b, 640800, 489400}};
  for (const auto& box : boxes) {
    const QStringList world =
        QString::fromLatin1(test::ReadFileBytes(PathWithoutExt(box.image) + ".pgw")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(world.size(), 6) << box.image.toStdString();
    const double pixel = world[0].trimmed().toDouble();
    EXPECT_NEAR(world[4].trimmed().toDouble(), box.west + pixel / 2, 1e-3) << box.image.toStdString();
    EXPECT_NEAR(world[5].trimmed().toDouble(), box.north + pixel / 2 * world[3].trimmed().toDouble() / pixel, 1e-3);
  }
  const QByteArray firstWorld = test::ReadFileBytes(PathWithoutExt(a) + ".pgw");
  const FetchRun again =
      Fetch(def, {"--rect", "489000", "638800", "489400", "639300", "--single", "--reuse", "--world-files"});
  ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
  EXPECT_EQ(again.lines, QStringList{"0\t0\t" + a + "\treused"});
  EXPECT_EQ(test::ReadFileBytes(PathWithoutExt(a) + ".pgw"), firstWorld);
}

// A 10 km single raster from MapServer in degrees into a 1992 drawing: no
// rectangle places it within half a pixel, so beside it comes its north-up
// copy whose world file puts PROJ's corners of the asked box (cs2cs) on its
// edges within half a pixel.
TEST_F(FetchCommand, LargeSingleRasterInDegreesGetsItsNorthUpCopy) {
  catalogue_ = test::SourceDir() + QStringLiteral("/data/Transf/proj.txt");
  QStringList lines = test::WmsLines(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  for (QString& l : lines) {
    if (l.startsWith(QStringLiteral("ServerUrlParams="))) l.replace(QStringLiteral("EPSG:2180"), QStringLiteral("EPSG:4326"));
    if (l.startsWith(QStringLiteral("Projection="))) l = QStringLiteral("Projection=EPSG:4326");
    if (l.startsWith(QStringLiteral("SizeX="))) l = QStringLiteral("SizeX=0,02");
    if (l.startsWith(QStringLiteral("SizeY="))) l = QStringLiteral("SizeY=0,02");
  }
  const QString def = test::WriteDefinition(work_ + QStringLiteral("/degrees.ini"), lines);
  const FetchRun run = Fetch(def, {"--rect", "486000", "637000", "496000", "647000", "--single", "--world-files"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  ASSERT_EQ(run.lines.size(), 1);
  EXPECT_TRUE(run.errors.contains(QString::fromUtf8("ułożono północą do góry"))) << run.errors.toStdString();
  const QString image = run.lines[0].section(u'\t', 2, 2);
  const QString north = PathWithoutExt(image) + QStringLiteral("_north");
  ASSERT_TRUE(QFileInfo::exists(north + ".png"));
  const QStringList world =
      QString::fromLatin1(test::ReadFileBytes(north + ".pgw")).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(world.size(), 6);
  const double a = world[0].toDouble(), e = world[3].toDouble();
  EXPECT_EQ(world[1].trimmed().toDouble(), 0);
  EXPECT_EQ(world[2].trimmed().toDouble(), 0);
  const QImage warped(north + ".png");
  ASSERT_FALSE(warped.isNull());
  const double left = world[4].toDouble() - a / 2, top = world[5].toDouble() - e / 2;
  const double right = left + a * warped.width(), bottom = top + e * warped.height();
  // The box the service was asked for, as `plan` lists it.
  const FetchRun plan = [&] {
    QProcess cli;
    cli.start(test::BinDir() + QStringLiteral("/rastrel-cli"),
              {"plan", def, "--catalogue", catalogue_, "--drawing-crs", "1992", "--rect", "486000", "637000", "496000",
               "647000", "--single", "--folder", out_});
    EXPECT_TRUE(cli.waitForFinished(60000));
    FetchRun r;
    r.lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return r;
  }();
  ASSERT_EQ(plan.lines.size(), 2);
  const QStringList f = plan.lines[1].split(u'\t');
  const double minX = f[2].toDouble(), minY = f[3].toDouble(), w = f[4].toDouble(), h = f[5].toDouble();
  QProcess cs2cs;
  cs2cs.start(QStringLiteral("cs2cs"), {"-f", "%.6f", "EPSG:4326", "EPSG:2180"});
  ASSERT_TRUE(cs2cs.waitForStarted());
  // Latitude first, as EPSG:4326 orders its axes; the answer is north, east.
  for (const auto& [lon, lat] : {std::pair{minX, minY}, {minX, minY + h}, {minX + w, minY + h}, {minX + w, minY}})
    cs2cs.write(QByteArray::number(lat, 'f', 9) + ' ' + QByteArray::number(lon, 'f', 9) + '\n');
  cs2cs.closeWriteChannel();
  ASSERT_TRUE(cs2cs.waitForFinished(20000));
  const QStringList corners = QString::fromLatin1(cs2cs.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(corners.size(), 4);
  double minE = 1e300, maxE = -1e300, minN = 1e300, maxN = -1e300;
  for (const QString& c : corners) {
    const QStringList v = c.simplified().split(u' ');
    const double n = v[0].toDouble(), east = v[1].toDouble();
    EXPECT_GE(east, left - a / 2) << c.toStdString();
    EXPECT_LE(east, right + a / 2) << c.toStdString();
    EXPECT_GE(n, bottom - a / 2) << c.toStdString();
    EXPECT_LE(n, top + a / 2) << c.toStdString();
    minE = std::min(minE, east), maxE = std::max(maxE, east), minN = std::min(minN, n), maxN = std::max(maxN, n);
  }
  EXPECT_NEAR(left, minE, a);
  EXPECT_NEAR(right, maxE, a);
  EXPECT_NEAR(bottom, minN, a);
  EXPECT_NEAR(top, maxN, a);
}

// A file of the rectangle's name whose world file places it elsewhere is
// fetched again, not reused.
TEST_F(FetchCommand, ReuseRefusesAFileWhoseWorldFileShowsAnotherBox) {
  const QString def = Wms(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  ASSERT_EQ(Fetch(def, {"--point", "489100", "639100", "--world-files"}).exitCode, 0);
  const QString world = out_ + "/P_639000_489000.pgw";
  QByteArray text = test::ReadFileBytes(world);
  text.replace("639000", "641000");
  test::WriteFileBytes(world, text);
  const FetchRun run = Fetch(def, {"--point", "489100", "639100", "--reuse", "--world-files"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  ASSERT_EQ(run.lines.size(), 1);
  EXPECT_TRUE(run.lines[0].endsWith("\tfetched")) << run.lines[0].toStdString();
  EXPECT_FALSE(test::ReadFileBytes(world).contains("641000"));
}

// Above "AskAboveTiles" a rectangle is refused unless "--yes" is given; the
// provider's cap (MaxTiles) refuses whatever is given and names its terms.
TEST_F(FetchCommand, BigRectanglesWantYesAndTheProvidersCapRefuses) {
  const QString settings = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Vorn/rastrel.ini";
  test::WriteFileBytes(settings, "[Download]\r\nAskAboveTiles=4\r\n");
  const QString server = test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"));
  const QStringList nine{"--rect", "489010", "639010", "489590", "639590"};
  const FetchRun asked = Fetch(Wms(server), nine);
  EXPECT_EQ(asked.exitCode, 1);
  EXPECT_TRUE(asked.lines.isEmpty());
  EXPECT_TRUE(asked.errors.contains(QString::fromUtf8("9 rastrów (ok. "))) << asked.errors.toStdString();
  EXPECT_TRUE(asked.errors.contains(QStringLiteral("--yes"))) << asked.errors.toStdString();
  EXPECT_EQ(OutFiles(), QStringList());
  const FetchRun yes = Fetch(Wms(server), nine + QStringList{"--yes"});
  ASSERT_EQ(yes.exitCode, 0) << yes.errors.toStdString();
  EXPECT_EQ(yes.lines.size(), 9);
  // A point or a single raster is one raster: never asked.
  EXPECT_EQ(Fetch(Wms(server), {"--point", "489100", "639100", "--reuse"}).exitCode, 0);

  QDir(out_).removeRecursively();
  QStringList capped = test::WmsLines(server);
  capped << QStringLiteral("MaxTiles=8") << QStringLiteral("LicenseUrl=http://terms.example/maps");
  const QString def = test::WriteDefinition(work_ + QStringLiteral("/capped.ini"), capped);
  const FetchRun refused = Fetch(def, nine + QStringList{"--yes"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.errors.contains(QStringLiteral("MaxTiles"))) << refused.errors.toStdString();
  EXPECT_TRUE(refused.errors.contains(QStringLiteral("http://terms.example/maps"))) << refused.errors.toStdString();
  EXPECT_EQ(OutFiles(), QStringList());
  QFile::remove(settings);
}

}  // namespace
}  // namespace rastrel

namespace rastrel {
namespace {

// What GDAL itself reads of an image: size, geotransform, compression,
// overviews, and the pixels as RGBA (palettes expanded, a missing alpha
// opaque).
struct GdalPixels {
  int width = 0, height = 0, overviews = 0;
  double gt[6] = {};
  QString compression;
  std::vector<unsigned char> rgba;
};

GdalPixels ReadWithGdal(const QString& path) {
  static const bool registered = (GDALAllRegister(), true);
  (void)registered;
  GdalPixels p;
  GDALDatasetH ds = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
  EXPECT_NE(ds, nullptr) << path.toStdString();
  if (!ds) return p;
  p.width = GDALGetRasterXSize(ds);
  p.height = GDALGetRasterYSize(ds);
  GDALGetGeoTransform(ds, p.gt);
  p.compression = QString::fromUtf8(GDALGetMetadataItem(ds, "COMPRESSION", "IMAGE_STRUCTURE"));
  const int bands = GDALGetRasterCount(ds);
  GDALRasterBandH first = GDALGetRasterBand(ds, 1);
  p.overviews = GDALGetOverviewCount(first);
  const size_t n = size_t(p.width) * p.height;
  p.rgba.assign(n * 4, 255);
  std::vector<unsigned char> band(n);
  GDALColorTableH palette = bands == 1 ? GDALGetRasterColorTable(first) : nullptr;
  for (int b = 1; b <= bands && b <= 4; ++b) {
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b), GF_Read, 0, 0, p.width, p.height, band.data(), p.width, p.height,
                           GDT_Byte, 0, 0),
              CE_None);
    for (size_t i = 0; i < n; ++i) {
      if (palette) {
        const GDALColorEntry* e = GDALGetColorEntry(palette, band[i]);
        const short c[4] = {e->c1, e->c2, e->c3, e->c4};
        for (int k = 0; k < 4; ++k) p.rgba[i * 4 + k] = static_cast<unsigned char>(c[k]);
      } else if (bands <= 2) {
        if (b == 1) p.rgba[i * 4] = p.rgba[i * 4 + 1] = p.rgba[i * 4 + 2] = band[i];
        else p.rgba[i * 4 + 3] = band[i];
      } else {
        p.rgba[i * 4 + b - 1] = band[i];
      }
    }
  }
  GDALClose(ds);
  return p;
}

bool RunTool(const QString& tool, const QStringList& args, QString* output) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(tool), args);
  const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  return ok;
}

// The mosaic of a run against GDAL's own tools over the same tiles (their
// world files place them): gdalbuildvrt and gdal_translate to a COG. PNG
// tiles give the same pixels exactly, JPEG tiles within JPEG's loss; both
// are tiled, compressed and have overviews, and the VRT beside the mosaic
// shows the same pixels.
TEST_F(FetchCommand, MosaicEqualsGdalsOwnMosaicOfTheSameTiles) {
  const QString server = test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"));
  struct Case {
    const char* format;
    const char* extension;
    const char* compression;
    double tolerance;  // largest mean difference of a channel value
  };
  for (const Case& c : {Case{"png", "png", "DEFLATE", 0}, Case{"jpeg", "jpg", "JPEG", 3}}) {
    SCOPED_TRACE(c.format);
    QDir(out_).removeRecursively();
    QStringList lines = test::WmsLines(server);
    lines.replaceInStrings("FORMAT=image/png", QStringLiteral("FORMAT=image/") + c.format);
    lines.replaceInStrings(QRegularExpression("^Extension=.*"), QStringLiteral("Extension=") + c.extension);
    lines << QString::fromUtf8("Attribution=Źródło: test & <próba>");
    const QString def = test::WriteDefinition(work_ + QStringLiteral("/mosaic.ini"), lines);
    const QString mosaic = work_ + QStringLiteral("/mosaic.tif"), vrt = work_ + QStringLiteral("/tiles.vrt");
    const FetchRun run = Fetch(def, {"--rect", "489010", "639010", "489590", "639590", "--yes", "--world-files",
                                     "--mosaic", mosaic, "--vrt", vrt});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 9);
    QStringList tiles;
    for (const QString& line : run.lines) tiles << line.split('\t').value(2);

    QString said;
    const QString oracleVrt = work_ + QStringLiteral("/oracle.vrt"), oracle = work_ + QStringLiteral("/oracle.tif");
    ASSERT_TRUE(RunTool("gdalbuildvrt", QStringList{oracleVrt} + tiles, &said)) << said.toStdString();
    ASSERT_TRUE(RunTool("gdal_translate",
                        {"-of", "COG", "-co", QStringLiteral("COMPRESS=") + c.compression, oracleVrt, oracle}, &said))
        << said.toStdString();

    const GdalPixels ours = ReadWithGdal(mosaic), theirs = ReadWithGdal(oracle), tilesVrt = ReadWithGdal(vrt),
                     theirTiles = ReadWithGdal(oracleVrt);
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    EXPECT_EQ(ours.width, 3 * 256);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(ours.gt[i], theirs.gt[i], 1e-6) << i;
    {
      // The mosaic carries its system and the service's credit itself.
      GDALDatasetH ds = GDALOpen(mosaic.toUtf8().constData(), GA_ReadOnly);
      ASSERT_NE(ds, nullptr);
      OGRSpatialReferenceH srs = OSRNewSpatialReference(GDALGetProjectionRef(ds));
      EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "2180");
      OSRDestroySpatialReference(srs);
      const char* credit = GDALGetMetadataItem(ds, "Attribution", nullptr);
      EXPECT_EQ(QString::fromUtf8(credit ? credit : ""), QString::fromUtf8("Źródło: test & <próba>"));
      GDALClose(ds);
    }
    EXPECT_TRUE(ours.compression.contains(c.compression)) << ours.compression.toStdString();
    EXPECT_GE(ours.overviews, 1);
    EXPECT_EQ(tilesVrt.rgba, theirTiles.rgba);  // the VRT is lossless whatever the tiles
    if (c.tolerance == 0) {
      EXPECT_TRUE(ours.rgba == theirs.rgba);
    } else {
      // JPEG's loss: on average within a few levels of GDAL's own COG and
      // of the tiles.
      for (const GdalPixels* other : {&theirs, &theirTiles}) {
        double sum = 0;
        for (size_t i = 0; i < ours.rgba.size(); ++i) sum += std::abs(int(ours.rgba[i]) - int(other->rgba[i]));
        EXPECT_LT(sum / ours.rgba.size(), c.tolerance);
      }
    }
  }
}

}  // namespace
}  // namespace rastrel

namespace rastrel {
namespace {

// The mosaic and its VRT are written like every other file: a link at
// their name is refused before anything is fetched, and a full disk fails
// the run with GDAL's reason and keeps the mosaic that stood there whole.
TEST_F(FetchCommand, MosaicRefusesLinksAndSurvivesAFullDisk) {
  const QString def = Wms(test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI")));
  const QString victim = work_ + "/victim.txt";
  for (const char* option : {"--mosaic", "--vrt"}) {
    SCOPED_TRACE(option);
    QDir(out_).removeRecursively();
    test::WriteFileBytes(victim, "the victim's own file\n");
    const QString link = work_ + "/planted";
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(victim, link));
    const FetchRun run = Fetch(def, {"--point", "489100", "639100", option, link});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(link + " is a symbolic link")) << run.errors.toStdString();
    EXPECT_TRUE(run.lines.isEmpty());
    EXPECT_EQ(test::ReadFileBytes(victim), "the victim's own file\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }

  test::NoSpaceLeft disk;
  const QString mosaic = disk.Folder() + "/mosaic.tif";
  test::WriteFileBytes(mosaic, "the mosaic of yesterday\n");
  disk.Fill();
  QDir(out_).removeRecursively();
  const FetchRun run =
      Fetch(def, {"--rect", "489010", "639010", "489590", "639590", "--yes", "--mosaic", mosaic}, &disk);
  EXPECT_EQ(run.exitCode, 1) << run.lines.join('\n').toStdString();
  EXPECT_TRUE(run.errors.contains("cannot write the mosaic " + mosaic)) << run.errors.toStdString();
  EXPECT_EQ(test::ReadFileBytes(mosaic), "the mosaic of yesterday\n");
  for (const QString& f : QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
    EXPECT_FALSE(f.startsWith(".mosaic")) << "temporary left: " << f.toStdString();
}

}  // namespace
}  // namespace rastrel

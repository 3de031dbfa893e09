// rastrel-cli fetch: the rasters `plan` lists, downloaded into a folder
// through the program's own pipeline (reuse, download into a temporary
// file, error-document check, replacement in one rename), with world files
// and one-image DXF files on request, and the mosaic of the run. Downloads run in parallel; the
// results are reported in plan order and the run stops at the first failed
// raster, as the rectangle acquisition stops.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <cmath>
#include <memory>
#include <optional>
#include <unistd.h>

#include "acquisition/FetchRaster.h"
#include "acquisition/NorthUp.h"
#include "acquisition/RasterPlan.h"
#include "acquisition/RectangleWalk.h"
#include "acquisition/SystemFiles.h"
#include "acquisition/TileGrid.h"
#include "acquisition/WalkEstimate.h"
#include "base/DownloadSettings.h"
#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "base/PrintableText.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"
#include "imaging/MosaicOutput.h"
#include "platform/UrlDownload.h"
#include "raster/RasterDxf.h"
#include "raster/RasterFileOutputs.h"
#include "raster/WorldFile.h"
#include "services/ServiceDefinition.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliHelp.h"
#include "tools/cli/ServiceSetup.h"

namespace rastrel::cli {
namespace {

const char kUsage[] =
    "fetch DEFINITION --drawing-crs NAME (--point NORTH EAST | --xy EAST NORTH | --rect NORTH1 EAST1 NORTH2 EAST2 | "
    "--rect-xy EAST1 NORTH1 EAST2 NORTH2) [--single] "
    "--folder DIR [--reuse] [--world-files] [--prj] [--dxf] [--mosaic FILE] [--vrt FILE] [--jobs N] [--yes] "
    "[--catalogue FILE]";

constexpr int kMaxJobs = 32;

// Set by Ctrl+C or a termination request: the downloads stop and their
// temporary files are removed before the program ends.
volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

struct FetchArgs : AreaArgs {
  bool reuse = false;
  bool worldFiles = false;
  bool prj = false;  // "--prj": an ESRI ".prj" beside every ".aux.xml"
  bool dxf = false;
  QString mosaic;    // "--mosaic": the run's rasters in one GeoTIFF
  QString vrt;       // "--vrt": a VRT of the run's rasters
  bool yes = false;  // "--yes": fetch a rectangle above "AskAboveTiles" without asking
  // "--jobs": downloads at a time; 0 until given, then the settings file's
  // "Download" / "Parallel" (ReadParallelDownloads), at least 1.
  int parallelDownloads = 0;
};

// Empty on success, else the complaint.
QString ParseArgs(const QStringList& args, FetchArgs* a) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    QString error;
    if (arg == u"--jobs") {
      if (i + 1 >= args.size()) return Msg(QStringLiteral("CliNeedsValue"), QStringLiteral("%1 wymaga wartości")).arg(arg);
      bool ok = false;
      a->parallelDownloads = args.at(++i).toInt(&ok);
      if (!ok || a->parallelDownloads < 1 || a->parallelDownloads > kMaxJobs)
        return Msg(QStringLiteral("CliJobsRange"), QStringLiteral("--jobs przyjmuje liczbę całkowitą od 1 do %1")).arg(kMaxJobs);
    } else if (arg == u"--reuse") {
      a->reuse = true;
    } else if (arg == u"--world-files") {
      a->worldFiles = true;
    } else if (arg == u"--prj") {
      a->prj = true;
    } else if (arg == u"--dxf") {
      a->dxf = true;
    } else if (arg == u"--mosaic" || arg == u"--vrt") {
      if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) return Msg(QStringLiteral("CliNeedsValue"), QStringLiteral("%1 wymaga wartości")).arg(arg);
      (arg == u"--mosaic" ? a->mosaic : a->vrt) = QFileInfo(args.at(++i)).absoluteFilePath();
    } else if (arg == u"--yes") {
      a->yes = true;
    } else if (!TakeAreaArg(args, &i, a, &error)) {
      return UnknownOption(arg);
    } else if (!error.isEmpty()) {
      return error;
    }
  }
  return CheckAreaArgs(*a, true);
}

// Every raster of the request in the order the window's workflow meets
// them; false with `error` set when one cannot be planned.
bool PlanAll(const TMapService& service, const FetchArgs& a, const QString& folder, QList<TPlannedRaster>* plans,
             QString* error) {
  const auto plan = [&](const TRasterRequest& request) {
    TPlannedRaster p;
    if (!PlanRaster(service, a.drawingCrs, folder, request, &p, error)) return false;
    plans->append(p);
    return true;
  };
  if (!a.point.isEmpty()) {
    TTileIndex cell;
    if (!PointToTile(service, a.drawingCrs, a.point[1], a.point[0], &cell)) {
      *error = Msg(QStringLiteral("CliPointNotCarried"), QStringLiteral("punktu nie da się przeliczyć do układu serwisu"));
      return false;
    }
    if (!CellServed(service, cell)) {
      *error = Msg(QStringLiteral("CliPointOutsideTiles"), QStringLiteral("punkt leży poza kafelkami, które ma serwis"));
      return false;
    }
    TRasterRequest request;
    request.Column = cell.Column;
    request.Row = cell.Row;
    return plan(request);
  }
  // Corners as the CAD link returns them: (north1, east1), (north2, east2).
  const double x1 = a.rect[1], y1 = a.rect[0], x2 = a.rect[3], y2 = a.rect[2];
  if (a.single) {
    TRasterRequest request;
    if (!SingleRasterRequest(service, a.drawingCrs, x1, y1, x2, y2, &request)) {
      *error = Msg(QStringLiteral("CliRectNotCarried"), QStringLiteral("prostokąta nie da się przeliczyć do układu serwisu"));
      return false;
    }
    return plan(request);
  }
  TWalkCallbacks callbacks;
  callbacks.FetchCell = [&](const TTileIndex& cell) {
    TRasterRequest request;
    request.Column = cell.Column;
    request.Row = cell.Row;
    return plan(request);
  };
  switch (WalkRectangle(service, a.drawingCrs, SamplingGrid(service, x1, y1, x2, y2), callbacks)) {
    case WalkEnd::Completed:
    case WalkEnd::Broken:
      return true;
    case WalkEnd::FetchFailed:
      return false;
    case WalkEnd::TransformFailed:
      *error = Msg(QStringLiteral("CliRectNotCarried"), QStringLiteral("prostokąta nie da się przeliczyć do układu serwisu"));
      return false;
    case WalkEnd::TooManyCells:
      *error = Msg(QStringLiteral("CliTooManyCells"), QStringLiteral("prostokąt obejmuje więcej komórek, niż siatka może ponumerować lub wypisać"));
      return false;
  }
  return false;
}

// One line of text for the report: line breaks of a server document become
// " | ".
QString OneLine(QString text) {
  while (text.startsWith(u'\r') || text.startsWith(u'\n')) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
  text.replace(u'\r', QStringLiteral(" | "));
  text.replace(u'\n', QStringLiteral(" | "));
  // The server's text goes to a terminal: none of its escapes act there.
  return PrintableServerText(text);
}

// A bar on standard error, redrawn in place; only on a terminal.
class ProgressBar {
 public:
  ProgressBar(QTextStream& err, qsizetype total) : err_(err), total_(total), on_(isatty(STDERR_FILENO) == 1) {}
  void Show(qsizetype done) {
    if (!on_ || total_ <= 0) return;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(kWidth * done / total_);
    err_ << "\r[" << QString(filled, u'#') << QString(kWidth - filled, u' ') << "] " << done << "/" << total_;
    err_.flush();
  }
  void End() {
    if (!on_ || total_ <= 0) return;
    err_ << "\r" << QString(50, u' ') << "\r";
    err_.flush();
  }

 private:
  QTextStream& err_;
  qsizetype total_;
  bool on_;
};

int RunFetch(const QStringList& args, CliIo& io) {
  FetchArgs a;
  const QString complaint = ParseArgs(args, &a);
  if (!complaint.isEmpty()) {
    io.err << "rastrel-cli fetch: " << complaint << "\n" << UsageLine(QString::fromLatin1(kUsage)) << "\n";
    return 2;
  }
  TMapService service;
  if (const int code = SetUpService({QStringLiteral("fetch"), a.definition, a.catalogue, a.single}, &service, io))
    return code;
  if (!ResolveDrawingSystem(QStringLiteral("fetch"), &a, io)) return 2;
  if (!QDir().mkpath(a.folder) || !QFileInfo(a.folder).isDir()) {
    io.err << "rastrel-cli fetch: " << Msg(QStringLiteral("CliNoFolder"), QStringLiteral("nie można utworzyć folderu %1")).arg(a.folder) << "\n";
    return 1;
  }
  ApplyDownloadSettings();
  // As the program after start-up: values within ±180 count as degrees.
  SetAutoAngles(true);
  if (!PrepareTransform(a.drawingCrs, service.ServiceCrs, true).Valid()) {
    io.err << "rastrel-cli fetch: "
           << Msg(QStringLiteral("CliNoTransformation"), QStringLiteral("brak przekształcenia z \"%1\" do \"%2\"")).arg(a.drawingCrs, service.ServiceCrs) << "\n";
    return 1;
  }
  // The system of every world file of the run: the placement's, which is
  // the drawing's (also for rasters the service draws in another one).
  QString srsError;
  const TRasterSrs drawingSrs = RasterSrsOf(a.drawingCrs, service.Attribution, &srsError);
  if ((a.worldFiles || a.dxf) && drawingSrs.Wkt.isEmpty()) {
    io.err << "rastrel-cli fetch: " << srsError << "\n";
    return 1;
  }

  const QString folder = QDir(a.folder).absolutePath();
  RemoveDownloadLeftovers(folder);
  QList<TPlannedRaster> plans;
  QString error;
  if (!PlanAll(service, a, folder, &plans, &error)) {
    io.err << "rastrel-cli fetch: " << error << "\n";
    return 1;
  }

  const int jobCount = a.parallelDownloads > 0 ? a.parallelDownloads : std::max(1, ReadParallelDownloads());
  // A rectangle's walk keeps the provider's cap and, above the threshold of
  // the settings file, wants to be asked for.
  if (!a.single && a.point.isEmpty()) {
    const long long count = plans.size();
    if (service.MaxTiles > 0 && count > service.MaxTiles) {
      io.err << "rastrel-cli fetch: "
             << Msg(QStringLiteral("CliMaxTiles"), QStringLiteral("prostokąt wymaga %1 rastrów, więcej niż %2, na które dostawca pozwala naraz (MaxTiles)")).arg(count).arg(service.MaxTiles);
      if (!service.LicenseUrl.isEmpty())
        io.err << "; " << Msg(QStringLiteral("CliProviderTerms"), QStringLiteral("warunki dostawcy: %1")).arg(service.LicenseUrl);
      io.err << "\n";
      return 1;
    }
    const int askAbove = ReadAskAboveTiles();
    if (!a.yes && WalkNeedsConfirmation(count, askAbove)) {
      double bytes = 0;
      for (const TPlannedRaster& p : plans) bytes += GuessBytesOf(service, p.Pixels.Width, p.Pixels.Height);
      const TWalkEstimate e = EstimateRasters(count, bytes, WalkConnections(service, jobCount));
      io.err << "rastrel-cli fetch: "
             << Msg(QStringLiteral("CliAskAbove"), QStringLiteral("%1 rastrów (ok. %2 MB, ok. %3 min) to więcej niż [Download] AskAboveTiles=%4; podaj --yes, aby je pobrać"))
                    .arg(count)
                    .arg(EstimateMegabytes(e.Bytes))
                    .arg(EstimateMinutes(e.Seconds))
                    .arg(askAbove)
             << "\n";
      return 1;
    }
  }

  // Rasters to reuse are done at once; the others are downloaded, at most
  // `parallelDownloads` at a time, into temporary files beside their targets.
  const qsizetype n = plans.size();
  std::vector<std::optional<DownloadResult>> downloaded(n);
  std::vector<QString> temps(n);
  std::vector<bool> reused(n, false);
  QList<DownloadJob> jobs;
  QList<qsizetype> jobRaster;
  for (qsizetype i = 0; i < n; ++i) {
    if (a.reuse && ReusableFile(plans[i])) {
      reused[i] = true;
      continue;
    }
    temps[i] = DownloadTempName(plans[i].FileName);
    // A file there is asked for conditionally: a 304 keeps it.
    jobs << DownloadJob{plans[i].EncodedUrl, temps[i], plans[i].FileName};
    jobRaster << i;
  }

  // What every raster is handed to, in this order; the north-up copy of a
  // raster that needs one comes after its world file and DXF.
  std::vector<std::unique_ptr<IRasterOutput>> outputs;
  if (a.worldFiles) {
    outputs.push_back(std::make_unique<WorldFileOutput>());
    // Beside every world file, the system it is in.
    outputs.push_back(std::make_unique<SystemFilesOutput>(drawingSrs, a.prj));
  }
  if (a.dxf) outputs.push_back(std::make_unique<RasterDxfOutput>());
  std::vector<std::unique_ptr<IRasterOutput>> joined;  // outputs of the whole run
  if (!a.mosaic.isEmpty() || !a.vrt.isEmpty()) {
    TMosaicOptions mosaic;
    mosaic.MosaicFile = a.mosaic;
    mosaic.VrtFile = a.vrt;
    // The mosaic is in the service's system: GIS programs read it from the
    // GeoTIFF itself.
    mosaic.Wkt = RasterSrsOf(service.ServiceCrs, service.Attribution).Wkt;
    mosaic.Attribution = service.Attribution;
    joined.push_back(std::make_unique<MosaicOutput>(mosaic));
  }
  for (const auto* list : {&outputs, &joined})
    for (const auto& output : *list)
      if (QString why; !output->Begin(&why)) {
        io.err << "rastrel-cli fetch: " << OneLine(why) << "\n";
        return 1;
      }

  ProgressBar bar(io.err, n);
  qsizetype reported = 0;
  std::optional<TFetchOutcome> failure;
  QString writeFailure;  // the failure was writing a file beside the raster
  // Reports every raster whose turn has come, in plan order; false at the
  // first failure.
  const auto reportReady = [&]() {
    while (reported < n && !failure) {
      const qsizetype i = reported;
      const TPlannedRaster& p = plans[i];
      TFetchOutcome outcome;
      if (reused[i]) {
        outcome.Status = FetchStatus::Reused;
      } else if (downloaded[i]) {
        outcome = CompletePlannedDownload(*downloaded[i], temps[i], p);
        temps[i].clear();
      } else {
        break;
      }
      const QString cell = QString::number(p.Request.Column) + u'\t' + QString::number(p.Request.Row);
      if (!outcome.ok()) {
        const QString why = OneLine(outcome.ErrorText.isEmpty() ? outcome.Reason : outcome.ErrorText);
        bar.End();
        io.out << cell << '\t' << p.FileName << '\t' << why << "\n";
        failure = outcome;
        break;
      }
      // A world file or DXF that cannot be written fails the raster as a
      // failed download does: the run stops and says why.
      const TRas record = FetchedRasterRecord(p);
      const TOutputRaster handed = OutputRasterOf(p, record);
      QString writeError;
      for (const auto& output : outputs)
        if (!output->Accept(handed, &writeError)) break;
      // A raster no rectangle places within half a pixel gets its north-up
      // copy beside it, georeferenced as the window attaches it.
      if (writeError.isEmpty() && p.NeedsNorthUp && (a.worldFiles || a.dxf)) {
        TRas north;
        QString why;
        if (!WarpNorthUp(p, record.PixelWidth, record.PixelHeight, &north, &why))
          writeError = Msg(QStringLiteral("CliNorthUpFailed"), QStringLiteral("nie można ułożyć rastra północą do góry: %1")).arg(why);
        else if (!WorldFileOutput().Accept(OutputRasterOf(p, north), &why) ||
                 !SystemFilesOutput(drawingSrs, a.prj).Accept(OutputRasterOf(p, north), &why) ||
                 (a.dxf && !RasterDxfOutput().Accept(OutputRasterOf(p, north), &why)))
          writeError = why;
        else
          io.err << "rastrel-cli fetch: "
                 << Msg(QStringLiteral("CliLaidNorthUp"), QStringLiteral("%1 jako jeden prostokąt leży %2 pikseli obok swojego terenu; %3 ułożono północą do góry"))
                        .arg(p.FileName, QString::number(p.PlacementErrorPx, 'f', 1), north.FileName)
                 << "\n";
      }
      for (const auto& output : joined)
        if (writeError.isEmpty() && !output->Accept(handed, &writeError)) break;
      if (!writeError.isEmpty()) {
        bar.End();
        io.out << cell << '\t' << p.FileName << '\t' << OneLine(writeError) << "\n";
        failure = TFetchOutcome{};
        writeFailure = writeError;
        break;
      }
      bar.End();
      io.out << cell << '\t' << p.FileName << '\t'
             << (outcome.Status == FetchStatus::Reused ? "reused" : "fetched") << "\n";
      io.out.flush();
      ++reported;
      bar.Show(reported);
    }
    return !failure;
  };

  reportReady();
  if (!failure && !jobs.isEmpty()) {
    DownloadOptions options = DefaultDownloadOptions();
    options.hostConnections = service.HostConnections;
    const auto previousInt = std::signal(SIGINT, OnInterrupt);
    const auto previousTerm = std::signal(SIGTERM, OnInterrupt);
    DownloadMany(
        jobs, jobCount,
        [&](int job, const DownloadResult& r) {
          downloaded[jobRaster[job]] = r;
          return reportReady() && !g_interrupted;
        },
        options, [] { return g_interrupted != 0; });
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
  }
  bar.End();
  // Downloads that ended after the failure are not used.
  for (const QString& t : temps)
    if (!t.isEmpty()) QFile::remove(t);
  // The last line of a run that stopped early: how far it came and how to
  // go on.
  const auto stoppedAt = [&] {
    io.err << "rastrel-cli fetch: "
           << Msg(QStringLiteral("CliRastersDone"), QStringLiteral("gotowe rastry: %1 z %2; to samo polecenie ponownie z --reuse kontynuuje (gotowe pliki zostaną użyte)")).arg(reported).arg(n)
           << "\n";
  };
  if (g_interrupted && !failure) {
    io.out.flush();
    io.err << "rastrel-cli fetch: "
           << Msg(QStringLiteral("CliInterrupted"), QStringLiteral("przerwano; rastrów niewypisanych powyżej nie pobrano")) << "\n";
    stoppedAt();
    return 130;
  }
  if (failure && !writeFailure.isEmpty()) {
    io.out.flush();
    io.err << "rastrel-cli fetch: " << writeFailure << "\n";
    stoppedAt();
    return 1;
  }
  if (!failure) {
    for (const auto* list : {&outputs, &joined})
      for (const auto& output : *list)
        if (QString why; !output->End(&why)) {
          io.out.flush();
          io.err << "rastrel-cli fetch: " << OneLine(why) << "\n";
          return 1;
        }
  }
  if (failure) {
    io.out.flush();
    QString text = FetchFailureText(*failure);
    text = PrintableServerText(text.replace(u'\r', u'\n'));  // none of the server's escapes act on the terminal
    io.err << "rastrel-cli fetch: " << text << "\n";
    if (failure->ErrorText.isEmpty() && !failure->Reason.isEmpty()) io.err << "(" << failure->Reason << ")\n";
    stoppedAt();
    return 1;
  }
  return 0;
}

const CliCommandRegistrar kRegistrar({QStringLiteral("fetch"), QString::fromLatin1(kUsage), RunFetch});

}  // namespace
}  // namespace rastrel::cli

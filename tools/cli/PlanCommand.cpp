// rastrel-cli plan: the rasters the program would fetch for a picked point
// or rectangle, one line each, computed by the very functions the
// acquisition workflows call (cell of a point, the rectangle's sampling
// walk, the single-raster request, placement, address and file name).
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "acquisition/RasterPlan.h"
#include "acquisition/RectangleWalk.h"
#include "acquisition/TileGrid.h"
#include "acquisition/WalkEstimate.h"
#include "base/DownloadSettings.h"
#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"
#include "services/ServiceDefinition.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliHelp.h"
#include "tools/cli/ServiceSetup.h"

namespace rastrel::cli {
namespace {

const char kUsage[] =
    "plan DEFINITION --drawing-crs NAME (--point NORTH EAST | --xy EAST NORTH | --rect NORTH1 EAST1 NORTH2 EAST2 | "
    "--rect-xy EAST1 NORTH1 EAST2 NORTH2) "
    "[--single] [--folder DIR] [--catalogue FILE] [--max-points N] [--summary]";

// The names must stay in the order in which PlanLine joins its fields, or the columns no longer
// match their headings.
const char kHeader[] =
    "column\trow\tminX\tminY\tW\tH\tX\tY\tWidth\tHeight\tRotation\tPixelWidth\tPixelHeight\turl\tfile";


// Builds one row under kHeader. Extents and placement get 9 decimals, but the rotation gets 12,
// because a small change of angle moves the far side of a wide raster noticeably.
QString PlanLine(const TPlannedRaster& p) {
  const TRasterRequest& r = p.Request;
  const TPlacement& q = p.Placement;
  const auto n = [](double v) { return FormatFixed(v, 9); };
  return QStringList{QString::number(r.Column), QString::number(r.Row), n(r.MinX), n(r.MinY), n(r.W), n(r.H),
                     n(q.X), n(q.Y), n(q.Width), n(q.Height), FormatFixed(q.Rotation, 12),
                     QString::number(p.Pixels.Width), QString::number(p.Pixels.Height), p.EncodedUrl, p.FileName}
      .join(u'\t');
}

QString RectangleNotCarried() {
  return Msg(QStringLiteral("CliRectNotCarried"), QStringLiteral("prostokąta nie da się przeliczyć do układu serwisu"));
}

// "--max-points N" limited the sampling walk's points; the cells now come
// from the grid, and the option is still taken (and checked) so that
// scripts which pass it keep working.
struct PlanArgs : AreaArgs {
  long long maxPoints = 0;
  // "--summary": only the count of rasters, their bytes and the time, as
  // the question before a walk estimates them, without the rows.
  bool summary = false;
};

// Empty on success, else the complaint.
QString ParseArgs(const QStringList& args, PlanArgs* a) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    QString error;
    if (arg == u"--max-points") {
      if (i + 1 >= args.size())
        return Msg(QStringLiteral("CliNeedsValue"), QStringLiteral("%1 wymaga wartości")).arg(arg);
      bool ok = false;
      a->maxPoints = args.at(++i).toLongLong(&ok);
      if (!ok || a->maxPoints < 1)
        return Msg(QStringLiteral("CliMaxPoints"),
                   QStringLiteral("--max-points wymaga liczby całkowitej nie mniejszej niż 1"));
    } else if (arg == u"--summary") {
      a->summary = true;
    } else if (!TakeAreaArg(args, &i, a, &error)) {
      return UnknownOption(arg);
    } else if (!error.isEmpty()) {
      return error;
    }
  }
  return CheckAreaArgs(*a, false);
}

int RunPlan(const QStringList& args, CliIo& io) {
  PlanArgs a;
  const QString complaint = ParseArgs(args, &a);
  if (!complaint.isEmpty()) {
    io.err << "rastrel-cli plan: " << complaint << "\n" << UsageLine(QString::fromLatin1(kUsage)) << "\n";
    return 2;
  }
  TMapService service;
  if (const int code = SetUpService({QStringLiteral("plan"), a.definition, a.catalogue, a.single}, &service, io))
    return code;
  if (!ResolveDrawingSystem(QStringLiteral("plan"), &a, io)) return 2;
  // As the program after start-up: values within ±180 count as degrees.
  SetAutoAngles(true);
  if (!PrepareTransform(a.drawingCrs, service.ServiceCrs, true).Valid()) {
    io.err << "rastrel-cli plan: "
           << Msg(QStringLiteral("CliNoTransformation"), QStringLiteral("brak przekształcenia z \"%1\" do \"%2\""))
                  .arg(a.drawingCrs, service.ServiceCrs)
           << "\n";
    return 1;
  }
  const QString folder = QDir(a.folder.isEmpty() ? QDir::currentPath() : a.folder).absolutePath();

  // Corners as the CAD link returns them: (north1, east1), (north2, east2).
  const double x1 = a.rect.value(1), y1 = a.rect.value(0), x2 = a.rect.value(3), y2 = a.rect.value(2);
  const TSamplingGrid grid = SamplingGrid(service, x1, y1, x2, y2);

  if (!a.summary) io.out << kHeader << "\n";
  QString error;
  long long rasters = 0;
  double bytes = 0;
  const auto plan = [&](const TRasterRequest& request) {
    TPlannedRaster p;
    if (!PlanRaster(service, a.drawingCrs, folder, request, &p, &error)) return false;
    ++rasters;
    bytes += GuessBytesOf(service, p.Pixels.Width, p.Pixels.Height);
    if (!a.summary) io.out << PlanLine(p) << "\n";
    return true;
  };
  // "rasters", "bytes" and "seconds" at the connections of a walk, one a line.
  const auto done = [&] {
    if (!a.summary) return 0;
    const TWalkEstimate e =
        EstimateRasters(rasters, bytes, WalkConnections(service, std::max(1, ReadParallelDownloads())));
    io.out << "rasters\t" << rasters << "\nbytes\t" << static_cast<long long>(std::llround(e.Bytes)) << "\nseconds\t"
           << static_cast<long long>(std::ceil(e.Seconds)) << "\n";
    return 0;
  };
  const auto fail = [&](const QString& what) {
    io.out.flush();
    io.err << "rastrel-cli plan: " << what << "\n";
    return 1;
  };

  if (!a.point.isEmpty()) {
    TTileIndex cell;
    if (!PointToTile(service, a.drawingCrs, a.point[1], a.point[0], &cell))
      return fail(
          Msg(QStringLiteral("CliPointNotCarried"), QStringLiteral("punktu nie da się przeliczyć do układu serwisu")));
    if (!CellServed(service, cell))
      return fail(
          Msg(QStringLiteral("CliPointOutsideTiles"), QStringLiteral("punkt leży poza kafelkami, które ma serwis")));
    TRasterRequest request;
    request.Column = cell.Column;
    request.Row = cell.Row;
    return plan(request) ? done() : fail(error);
  }
  if (a.single) {
    TRasterRequest request;
    if (!SingleRasterRequest(service, a.drawingCrs, x1, y1, x2, y2, &request)) return fail(RectangleNotCarried());
    return plan(request) ? done() : fail(error);
  }
  TWalkCallbacks callbacks;
  callbacks.FetchCell = [&](const TTileIndex& cell) {
    TRasterRequest request;
    request.Column = cell.Column;
    request.Row = cell.Row;
    return plan(request);
  };
  switch (WalkRectangle(service, a.drawingCrs, grid, callbacks)) {
    case WalkEnd::Completed:
    case WalkEnd::Broken:
      return done();
    case WalkEnd::FetchFailed:
      return fail(error);
    case WalkEnd::TransformFailed: return fail(RectangleNotCarried());
    case WalkEnd::TooManyCells:
      return fail(Msg(QStringLiteral("CliTooManyCells"),
                      QStringLiteral("prostokąt obejmuje więcej komórek, niż siatka może ponumerować lub wypisać")));
  }
  return 1;
}

// Constructing this object registers the subcommand; RunPlan is local to this namespace and is
// reached through that entry.
const CliCommandRegistrar kRegistrar({QStringLiteral("plan"), QString::fromLatin1(kUsage), RunPlan});

}  // namespace
}  // namespace rastrel::cli

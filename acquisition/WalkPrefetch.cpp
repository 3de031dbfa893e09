#include "acquisition/WalkPrefetch.h"

#include <QFile>
#include <QFileInfo>

#include "acquisition/FetchRaster.h"

namespace rastrel {

TWalkPrefetch::TWalkPrefetch(TWorkflowContext& context, const TSamplingGrid& grid, int parallelDownloads, int ahead,
                             std::function<bool()> stop)
    : context_(context),
      cursor_(context.ActiveService, context.DrawingCrs, grid),
      engine_(parallelDownloads, context.ActiveService.HostConnections),
      depth_(static_cast<size_t>(ahead > 0 ? ahead : 2 * std::max(1, parallelDownloads))) {
  engine_.SetStop(std::move(stop));
}

TWalkPrefetch::~TWalkPrefetch() {
  // The walk has ended: transfers in flight end now, and whole replies for
  // cells it did not reach are thrown away, so no file changes beyond the
  // walk's last cell.
  engine_.CancelAll();
  for (const Ahead& a : ahead_)
    if (a.Job >= 0) QFile::remove(a.Temp);
}

void TWalkPrefetch::TopUp() {
  const TMapService& service = context_.ActiveService;
  while (!cursorDone_ && ahead_.size() < depth_) {
    TTileIndex cell;
    const TCellCursor::Step step = cursor_.Next(&cell);
    if (step == TCellCursor::OutOfBudget) return;  // more at the next cell
    if (step != TCellCursor::Found) {
      cursorDone_ = true;
      return;
    }
    if (fetchedByWalk_.contains(CellKey(cell))) continue;
    Ahead a;
    a.Cell = cell;
    TRasterRequest request = TileBounds(service, cell.Column, cell.Row);
    request.Column = cell.Column;
    request.Row = cell.Row;
    request.TileMode = true;
    // A cell that cannot be planned is left to the walk, which reports it.
    a.Planned = PlanRaster(service, context_.DrawingCrs, context_.LastOutputFolder, request, &a.Plan);
    if (a.Planned && !(context_.NoDownloadIfExist && ReusableFile(a.Plan))) {
      a.Temp = DownloadTempName(a.Plan.FileName);
      a.Job = engine_.Submit(a.Plan.EncodedUrl, a.Temp, PlannedDownloadOptions(a.Plan));
    }
    ahead_.push_back(std::move(a));
  }
}

bool TWalkPrefetch::FetchCell(const TTileIndex& cell) {
  lastBytes_ = 0;
  TopUp();
  if (ahead_.empty() || !(ahead_.front().Cell == cell)) {
    // The cursor is behind (a walk of very many points): this cell is
    // fetched as the plain walk does, and skipped when the cursor meets it.
    fetchedByWalk_.insert(CellKey(cell));
    return FetchTile(context_, cell.Column, cell.Row, &lastBytes_);
  }
  Ahead a = std::move(ahead_.front());
  ahead_.pop_front();
  TopUp();  // the next downloads start before this one is waited for
  if (!a.Planned) return FetchTile(context_, cell.Column, cell.Row, &lastBytes_);

  const TFetchOutcome outcome = a.Job < 0 ? DownloadPlannedRaster(a.Plan, context_.NoDownloadIfExist)
                                          : CompletePlannedDownload(engine_.Wait(a.Job), a.Temp, a.Plan);
  lastBytes_ = outcome.ok() ? outcome.Bytes : 0;
  return FinishFetch(a.Plan, outcome, FetchOptionsOf(context_), context_.AttachedRasters, &context_.AttachedIndex);
}

}  // namespace rastrel

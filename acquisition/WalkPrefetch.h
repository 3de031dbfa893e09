#pragma once
// The rectangle walk with its next cells downloading while it attaches the
// present one. Cells are attached in the walk's order and the walk stops
// where it would stop without the downloads ahead: a cell downloaded ahead
// of a stop lands in the folder as a whole file and is not attached.
#include <QSet>
#include <deque>

#include "acquisition/DownloadPool.h"
#include "acquisition/RasterPlan.h"
#include "acquisition/RectangleWalk.h"
#include "acquisition/WorkflowContext.h"

namespace rastrel {

class TWalkPrefetch {
 public:
  // `jobs` downloads at a time, up to `ahead` cells ahead (0: twice `jobs`).
  TWalkPrefetch(TWorkflowContext& context, const TSamplingGrid& grid, int jobs, int ahead = 0);
  // Lets the downloads under way end and puts their files in place.
  ~TWalkPrefetch();
  TWalkPrefetch(const TWalkPrefetch&) = delete;
  TWalkPrefetch& operator=(const TWalkPrefetch&) = delete;

  // The walk's fetch of a cell met for the first time: as FetchTile, with
  // its download possibly done already. False stops the walk.
  bool FetchCell(const TTileIndex& cell);

 private:
  struct Ahead {
    TTileIndex Cell;
    bool Planned = false;
    TPlannedRaster Plan;
    int Job = -1;  // -1: nothing to download (the file is there and may be reused)
    QString Temp;
  };
  void TopUp();

  TWorkflowContext& context_;
  TCellCursor cursor_;
  TDownloadPool pool_;
  std::deque<Ahead> ahead_;
  QSet<quint64> fetchedByWalk_;  // cells the walk met before the cursor
  size_t depth_;
  bool cursorDone_ = false;
};

}  // namespace rastrel

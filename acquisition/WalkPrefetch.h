#pragma once
// The rectangle walk with its next cells downloading while it attaches the
// present one, all on the walk's own thread through one download engine.
// Cells land and are attached in the walk's order and the walk stops where
// it would stop without the downloads ahead: what was downloaded for cells
// the walk did not reach is discarded and never replaces a file.
#include <QSet>
#include <deque>
#include <functional>

#include "acquisition/RasterPlan.h"
#include "acquisition/RectangleWalk.h"
#include "acquisition/WorkflowContext.h"
#include "platform/DownloadEngine.h"

namespace rastrel {

class TWalkPrefetch {
 public:
  // `parallelDownloads` at a time, up to `ahead` cells ahead (0: twice that).
  // `stop` is asked while downloads are waited for: true ends them all at
  // once and the cell waited for fails without a message.
  TWalkPrefetch(TWorkflowContext& context, const TSamplingGrid& grid, int parallelDownloads, int ahead = 0,
                std::function<bool()> stop = {});
  // Ends the downloads under way and removes what came for cells the walk
  // did not reach.
  ~TWalkPrefetch();
  TWalkPrefetch(const TWalkPrefetch&) = delete;
  TWalkPrefetch& operator=(const TWalkPrefetch&) = delete;

  // The walk's fetch of a cell met for the first time: as FetchTile, with
  // its download possibly done already. False stops the walk.
  bool FetchCell(const TTileIndex& cell);
  // True when the stop test ended the downloads.
  bool Stopped() const { return engine_.Stopped(); }
  // True while a download waits before asking its server again.
  bool WaitingForServer() const { return engine_.WaitingForServer(); }
  // The size of the file the last FetchCell downloaded (0 when reused).
  qint64 LastBytes() const { return lastBytes_; }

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
  DownloadEngine engine_;
  std::deque<Ahead> ahead_;
  QSet<quint64> fetchedByWalk_;  // cells the walk met before the cursor
  size_t depth_;
  bool cursorDone_ = false;
  qint64 lastBytes_ = 0;
};

}  // namespace rastrel

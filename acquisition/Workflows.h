#pragma once
// The three acquisitions of the main window, each run on the caller's
// thread from start to end: tiles by clicked points, every tile of a picked
// rectangle, one raster over a picked rectangle. They ask for input in the
// CAD program through the link, recognise the drawing's system from the
// picked coordinates and fetch through the pipeline; the window is reached
// only through the workflow context.
#include <QString>

#include "acquisition/WorkflowContext.h"

namespace rastrel {

void AcquireByPoint(TWorkflowContext& context);
void AcquireByRectangle(TWorkflowContext& context);
void AcquireSingleRaster(TWorkflowContext& context);

// Before a rectangle walk of `cells` cells: refused (the user told why)
// above the definition's MaxTiles; above "Download" / "AskAboveTiles" the
// user is asked "Pobrać N rastrów (ok. X MB, ok. Y min)?" with Tak/Nie.
// False: the walk does not start.
bool ConfirmRectangleWalk(const TWorkflowContext& context, long long cells);

// The marker files of a rectangle walk in the private exchange folder
// (MarkerFolder, platform/ExchangeFolder.h); empty when there is none. The
// operation marker exists while the walk runs; the break window creates the
// break marker when the user asks to stop.
QString OperationMarkerFile();
QString BreakMarkerFile();
// Removes the walk's markers (and its progress) when the program that wrote
// them is gone, as after a kill: a later walk starts clean and no break
// window waits for a run that ended.
void RemoveOrphanedWalkMarkers();

}  // namespace rastrel

#pragma once
// Which rasters the drawing holds already: the CAD program lists them and
// each becomes a record, merged into the caller's list so that a raster in
// the drawing is not attached twice.
#include <QList>
#include <vector>

#include "raster/RasterRecord.h"
#include "raster/WorldFile.h"

namespace rastrel::placement {

enum InventoryResult : int { kInventoryFailed = 0, kInventoryDone = 1, kNoInventory = -100 };

// Asks the connected CAD program for its rasters (its family's inventory:
// MicroStation V8 and the AutoCAD family) and merges them into `list`. 1 listed, 0 it could not
// run, -100 the platform keeps no inventory (the list is then untouched).
int ListDrawingRasters(std::vector<TRas>& list);

// The merge: every record of `list` loses InDrawing; each found record
// (last to first) that matches one of `list` by file name and placement
// marks that one InDrawing and hands it its handle; the rest are appended
// in their order. `counts`: the family's comparison of pixel counts.
void MergeInventory(std::vector<TRas>& list, QList<TRas> found, PixelCounts counts = PixelCounts::Compare);

}  // namespace rastrel::placement

#pragma once
// The one call of the acquisition into the CAD side: hand a raster to the
// drawing. The CAD link plugs in the real attachment; until one is plugged
// in nothing is attached.
#include <functional>

#include "raster/RasterRecord.h"

namespace rastrel {

// True when the CAD program attached the raster; false when attaching
// failed (the attachment has told the user where there is something to
// tell) or there is no CAD side to take it. The download pipeline lists
// the raster as attached whatever the answer, so that a raster the CAD
// program took with a warning is not attached twice.
using RasterAttacher = std::function<bool(TRas& ras)>;

// Installs the attachment; returns the previous one. An empty function
// restores "nothing attached".
RasterAttacher SetRasterAttacher(RasterAttacher attacher);

// Hands the raster to the installed attachment: true when the CAD side
// took it.
bool HandRasterToCad(TRas& ras);

// Whether the CAD side turns an attached image by the record's rotation;
// the CAD link plugs in its answer. Without one: true.
using RotationSupport = std::function<bool()>;
RotationSupport SetRotationSupport(RotationSupport support);
bool AttachedRastersRotate();

}  // namespace rastrel

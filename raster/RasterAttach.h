#pragma once
// The one call of the acquisition into the CAD side: hand a raster to the
// drawing. The CAD link plugs in the real attachment; until one is plugged
// in nothing is attached.
#include <functional>

#include "raster/RasterRecord.h"

namespace rastrel {

// True when the raster was handed to the CAD program (which reports its own
// failures); false when there is no CAD side to take it.
using RasterAttacher = std::function<bool(TRas& ras)>;

// Installs the attachment; returns the previous one. An empty function
// restores "nothing attached".
RasterAttacher SetRasterAttacher(RasterAttacher attacher);

bool AttachRasterToDrawing(TRas& ras);

// Whether the CAD side turns an attached image by the record's rotation;
// the CAD link plugs in its answer. Without one: true.
using RotationSupport = std::function<bool()>;
RotationSupport SetRotationSupport(RotationSupport support);
bool AttachedRastersRotate();

}  // namespace rastrel

#pragma once
// The one call of the acquisition into the CAD side: hand a raster to the
// drawing. Whoever runs a workflow gives the fetch pipeline the CAD link's
// attachment (placement/RasterAttach.h); without one nothing is attached.
#include <functional>

#include "raster/RasterRecord.h"

namespace rastrel {

// True when the CAD program attached the raster; false when attaching
// failed (the attachment has told the user where there is something to
// tell) or there is no CAD side to take it. The download pipeline lists
// the raster as attached whatever the answer, so that a raster the CAD
// program took with a warning is not attached twice.
using RasterAttacher = std::function<bool(TRas& ras)>;

// Whether the CAD side turns an attached image by the record's rotation.
// Without one: true.
using RotationSupport = std::function<bool()>;

}  // namespace rastrel

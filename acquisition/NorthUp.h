#pragma once
// North-up rasters for CAD programs that cannot turn an image (and for every
// program when the user asks): the fetched image is warped into the
// drawing's system on a grid of square pixels at the image's own ground
// resolution, written beside the original with its world file, and
// attached unturned. Its corners then lie on the true footprint's
// bounding box, within one pixel.
#include <QString>

#include "acquisition/RasterPlan.h"
#include "imaging/RasterWarp.h"
#include "raster/RasterRecord.h"

namespace rastrel {

// "C:/maps/T_1_2.jpg" -> "C:/maps/T_1_2_north.png": PNG for every source,
// transparent outside the raster's ground.
QString NorthUpFileName(const QString& original);

// The grid of the warped raster: the bounding box of the rectangle's
// footprint in the drawing's system (its edges followed point by point),
// with square pixels of the placed ground size of one source pixel. False
// when the footprint cannot be carried.
bool NorthUpGridOf(const TPlannedRaster& plan, int pixelWidth, int pixelHeight, TNorthUpGrid* grid);

// Warps the plan's image (`pixelWidth` × `pixelHeight` pixels as read from
// the file) into `warped`: its record placed unturned with the warped file
// as FileName. False with `error` when the footprint cannot be carried or
// the image cannot be warped.
bool WarpNorthUp(const TPlannedRaster& plan, int pixelWidth, int pixelHeight, TRas* warped, QString* error = nullptr);

}  // namespace rastrel

#pragma once
// World files: six numbers mapping pixel column and row to map
// coordinates, in a file named after the image with its own extension.
#include <QString>

#include "raster/RasterRecord.h"

namespace rastrel {

// "C:/maps/T_12.PNG" -> "C:/maps/T_12.pgw"; empty for an extension that has
// no world-file counterpart.
QString WorldFileName(const QString& imagePath);

enum WorldFileWriteResult : int { kWorldFileFailed = 0, kWorldFileWritten = 1, kWorldFileUnchanged = 2 };

// Writes the world file of `ras` beside its image; an existing file that
// already describes the same placement is left untouched (2). A file that
// cannot be written (0) leaves the old one whole; `error` tells why.
int WriteWorldFile(const TRas& ras, QString* error = nullptr);

// The six lines WriteWorldFile writes for `ras`, CR LF after each.
QByteArray WorldFileText(const TRas& ras);

// Sets X, Y, Width, Height, Rotation (and SkewAngle = 0) of `ras` from the
// world file of its image: 1. Fills PixelWidth/PixelHeight first when they
// are missing (bitmap, header, or decoding the image). 0 when there is no
// world file, it cannot be read, or the pixel size cannot be found; the
// placement is then unchanged.
int ReadWorldFile(TRas& ras);

// The six values of a world file's text (A, D, B, E, C, F); false when the
// text does not hold them.
bool ParseWorldFileText(const QByteArray& text, long double values[6]);

// Whether a placement comparison requires equal pixel counts. A CAD program
// that reports its rasters' pixel counts only roughly (IntelliCAD with
// point objects) is compared without them.
enum class PixelCounts { Compare, Ignore };

// Tolerance comparison of two placements, scaled by a's pixel size (so not
// symmetric).
bool SamePlacement(const TRas& a, const TRas& b, PixelCounts counts = PixelCounts::Compare);

}  // namespace rastrel

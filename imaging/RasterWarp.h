#pragma once
// Resampling an image onto a north-up grid of another coordinate system,
// for CAD programs that cannot turn an image: the pixels are laid out again
// so that the unturned image covers its true ground. The resampling is
// GDAL's warper; where a point of one grid lies in the other is the
// caller's (the coordinate engine's) business.
#include <QString>
#include <functional>

namespace rastrel {

// A grid of square pixels with rows counted from its top edge.
struct TNorthUpGrid {
  double MinX = 0;   // left edge
  double MaxY = 0;   // top edge
  double Pixel = 0;  // side of a pixel
  int Width = 0;
  int Height = 0;
};

// Carries `count` points in place, between the grid's coordinates (x, y)
// and the source image's pixel coordinates (column, row from its top-left
// corner, 0.5 at a pixel's centre); clears ok[i] for a point that cannot be
// carried.
using PointCarrier = std::function<void(int count, double* x, double* y, int* ok)>;

struct TWarpMapping {
  PointCarrier ToSource;    // grid coordinates -> source pixels
  PointCarrier FromSource;  // source pixels -> grid coordinates
};

// Writes `target` (PNG, JPEG or TIFF by its extension) with the source
// image resampled onto `grid`, nearest neighbour; what lies outside the
// source is transparent where the format has an alpha channel, black
// otherwise. The file appears in one rename, whole. False with `error`.
bool WarpToNorthUp(const QString& source, const QString& target, const TNorthUpGrid& grid, const TWarpMapping& mapping,
                   QString* error = nullptr);

}  // namespace rastrel

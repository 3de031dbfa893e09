/*
 * Converts between map coordinates and grid cells by plain arithmetic on the service's origin and
 * cell size, and derives the tile key and pixel size a request needs. A drawing point is first
 * carried into the service's system, then divided into cell indexes; TileBounds runs the same
 * formulas backwards. Both directions branch on RowsFromTop, so a change to one must be mirrored
 * in the other. No state is kept between calls.
 */
#include "acquisition/TileGrid.h"

#include <cfenv>
#include <climits>
#include <cmath>

#include "acquisition/ServiceKindRequest.h"
#include "base/Rounding.h"
#include "crs/TransformEngine.h"

namespace rastrel {
namespace {

// The range test comes before the cast because converting a double that does not fit an int is
// undefined.
bool FloorToInt(double value, int* out) {
  const double f = std::floor(value);
  if (!(f >= INT_MIN && f <= INT_MAX)) return false;  // NaN fails too
  *out = static_cast<int>(f);
  return true;
}

}  // namespace

bool TileOfMapPoint(const TMapService& service, double x, double y, TTileIndex* cell) {
  TTileIndex c;
  if (!FloorToInt((x - service.UpperLeftX) / service.TileSizeX, &c.Column)) return false;
  const double rows = service.RowsFromTop() ? (service.UpperLeftY - y) / service.TileSizeY
                                            : (y - service.LowerRightY) / service.TileSizeY;
  // With rows from the top, UpperLeftY 1000 and TileSizeY 100, y = 950 gives row 0 and y = 900
  // gives row 1: a shared edge belongs to the lower cell.
  if (!FloorToInt(rows, &c.Row)) return false;
  *cell = c;
  return true;
}

bool PointToTile(const TMapService& service, const TPreparedTransform& drawingToService, double x, double y,
                 TTileIndex* cell) {
  // Carry overwrites both values in place, northing first, while TileOfMapPoint takes the easting
  // first.
  double north = y, east = x;
  if (!drawingToService.Carry(north, east)) return false;
  return TileOfMapPoint(service, east, north, cell);
}

bool PointToTile(const TMapService& service, const QString& drawingCrs, double x, double y, TTileIndex* cell) {
  return PointToTile(service, PrepareTransform(drawingCrs, service.ServiceCrs, true), x, y, cell);
}

TRasterRequest TileBounds(const TMapService& service, int column, int row) {
  TRasterRequest r;
  r.Column = column;
  r.Row = row;
  r.TileMode = true;
  r.W = service.TileSizeX;
  r.H = service.TileSizeY;
  r.MinX = column * r.W + service.UpperLeftX;
  // The cast precedes the + 1 so that the largest int row cannot overflow.
  r.MinY = service.RowsFromTop() ? service.UpperLeftY - (static_cast<double>(row) + 1) * r.H
                                 : row * r.H + service.LowerRightY;
  return r;
}

// Column 5 (101) and row 2 (010) at level 3 give "121": the column bit adds 1 and the row bit adds
// 2 to each digit.
QString QuadKey(int column, int row, int level) {
  QString key;
  for (int i = level; i >= 1; --i) {
    const int bit = i - 1;
    // Bits beyond the width of the index read as those of its sign.
    const auto bitOf = [bit](int v) { return bit < 31 ? (v >> bit) & 1 : (v < 0 ? 1 : 0); };
    key += QChar(u'0' + bitOf(column) + 2 * bitOf(row));
  }
  return key;
}

TPixelSize RasterPixelSize(const TMapService& service, const TRasterRequest& request, double placedWidth,
                           double placedHeight) {
  TPixelSize size;
  if (request.TileMode && ServiceKindRequestOf(service).CellsAtServerSize) {
    // A tile server sends its tiles at their own size whatever the placed
    // aspect: a 256-row tile has 256 rows.
    size.Width = service.BlockSizeX;
    size.Height = service.BlockSizeY;
    return size;
  }
  const double width = request.TileMode ? service.BlockSizeX
                                        : RoundHalfEven(service.BlockSizeX * request.W / service.TileSizeX);
  // Uses the already rounded width: 384 pixels placed 1500 by 750 give a height of 192.
  const double height = RoundHalfEven(width * placedHeight / placedWidth);
  // A result that is not finite, as after a zero placedWidth, or too large for an int becomes 0.
  size.Width = std::isfinite(width) && std::fabs(width) < INT_MAX ? static_cast<int>(width) : 0;
  size.Height = std::isfinite(height) && std::fabs(height) < INT_MAX ? static_cast<int>(height) : 0;
  if (request.TileMode && size.Height - service.BlockSizeY > 3) size.Height = service.BlockSizeY;
  return size;
}

}  // namespace rastrel

#pragma once
// The fixed grid a service definition lays over its coordinate system: from
// a point to a cell, from a cell to its rectangle, the tile key of tiled
// services and the image size of a request. Coordinates are (x, y) =
// (easting, northing); the coordinate engine takes them northing first.
#include <QString>

#include "crs/TransformEngine.h"
#include "services/ServiceDefinition.h"

namespace rastrel {

// One raster to fetch: a grid cell (tile mode) or a free rectangle (column
// and row 0). The rectangle is in map units of the service's system.
struct TRasterRequest {
  int Column = 0;
  int Row = 0;
  bool TileMode = true;
  double MinX = 0;
  double MinY = 0;
  double W = 0;
  double H = 0;
};

struct TTileIndex {
  int Column = 0;
  int Row = 0;
  bool operator==(const TTileIndex&) const = default;
};

struct TPixelSize {
  int Width = 0;
  int Height = 0;
};

// The cell holding a point given in the service's own system. Rows count
// from the top edge when YOrigin is exactly "top", else from LowerRightY
// upwards; points left of or below the origin get negative indexes. False
// for a point so far away that its index does not fit (or is no number).
bool TileOfMapPoint(const TMapService& service, double x, double y, TTileIndex* cell);

// The cell of a drawing point, carried into the service's system with
// `drawingToService` (a walk over many points prepares it once). False when
// the transformation fails.
bool PointToTile(const TMapService& service, const TPreparedTransform& drawingToService, double x, double y,
                 TTileIndex* cell);
// The same for one point: prepares drawing -> service when the two system
// names differ.
bool PointToTile(const TMapService& service, const QString& drawingCrs, double x, double y, TTileIndex* cell);

// The rectangle of a cell (tile mode, W = TileSizeX, H = TileSizeY).
TRasterRequest TileBounds(const TMapService& service, int column, int row);

// Tile key of a level: one digit per level, from the highest bit down;
// level 0 gives an empty key.
QString QuadKey(int column, int row, int level);

// Image size in pixels. A tile server's cell (a kind with CellsAtServerSize)
// is BlockSizeX × BlockSizeY, the size it sends. A WMS request is BlockSizeX wide for a cell, the service's
// pixel density for a free rectangle; its height follows the placed aspect,
// and for a cell is cut back to BlockSizeY when it exceeds it by more than 3.
TPixelSize RasterPixelSize(const TMapService& service, const TRasterRequest& request, double placedWidth,
                           double placedHeight);

}  // namespace rastrel

#pragma once
// What fetching does differently for each kind of map service
// (services/ServiceKind.h), one row per kind, keyed by its Name: the image
// size of a grid cell and the address of a raster request. Every kind lays
// the same regular grid (TileGrid.h) with the cell size its DeriveGrid gave.
#include <QString>
#include <vector>

#include "acquisition/TileGrid.h"

namespace rastrel {

struct TServiceKindRequest {
  QString kindName;
  // A cell comes at the server's own tile size (BlockSizeX × BlockSizeY)
  // whatever its placed aspect; false: its size is asked for (a map server).
  bool CellsAtServerSize = true;
  // The address of a raster, before encoding.
  QString (*Address)(const TMapService& service, const TRasterRequest& request, int widthPx, int heightPx) = nullptr;
};

// One row for every kind of ServiceKinds().
const std::vector<TServiceKindRequest>& ServiceKindRequests();
// The row of the service's kind; for a kind the program does not know, cells
// at the server's size and the address with its placeholders filled in.
const TServiceKindRequest& ServiceKindRequestOf(const TMapService& service);

}  // namespace rastrel

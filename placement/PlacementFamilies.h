#pragma once
// The attachment and the inventory of each CAD family, one row for each
// platform code, made by the file of the code's family (the link's
// TCadFamily of the platform table). A new family: its file
// (placement/XxxRasters.cpp, with `TPlacementFamily XxxRasters(TCadPlatform
// code)`), its registration line in PlacementFamilies.cpp and its line in
// CMakeLists.txt. An empty member keeps the default.
#include <vector>

#include "cadlink/Platforms.h"
#include "raster/RasterRecord.h"
#include "raster/WorldFile.h"

namespace rastrel::placement {

struct TPlacementFamily {
  // Attaches the raster (an AttachResult); empty: nothing is sent, the
  // result is kAttachFailed.
  int (*attach)(TRas& ras) = nullptr;
  // Lists the drawing's rasters and merges them into the list with the
  // given comparison (an InventoryResult); empty: kNoInventory.
  int (*inventory)(std::vector<TRas>& list, PixelCounts counts) = nullptr;
  // False where the image is placed unturned; empty: turned.
  bool (*rotatesRasters)() = nullptr;
  // How the inventory compares pixel counts; empty: compared.
  PixelCounts (*pixelCounts)() = nullptr;
};

// The row of a code; an empty row for codes without one.
const TPlacementFamily& PlacementFamilyOf(TCadPlatform code);

}  // namespace rastrel::placement

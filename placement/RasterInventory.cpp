/*
 * Runs the inventory of the connected platform's row and merges the rasters it finds into the
 * caller's list, where known records keep their place and new ones follow.
 */
#include "placement/RasterInventory.h"

#include "cadlink/LinkState.h"
#include "placement/PlacementFamilies.h"
#include "raster/WorldFile.h"

namespace rastrel::placement {

void MergeInventory(std::vector<TRas>& list, QList<TRas> found, PixelCounts counts) {
  for (TRas& c : list) c.InDrawing = false;
  QList<TRas> rest;
  // Going backwards, the first of several found duplicates sets CadHandle last and wins.
  // Prepending restores the order: unmatched A, B, C are visited C, B, A and kept as A, B, C.
  for (int i = found.size() - 1; i >= 0; --i) {
    const TRas& r = found[i];
    bool matched = false;
    for (TRas& c : list) {
      if (c.FileName != r.FileName) continue;
      // A listing without pixel counts (the MicroStation VBA list) is
      // compared at the known raster's counts: at 0 it could never match.
      TRas scaled;
      const TRas* probe = &r;
      if (r.PixelWidth < 1 || r.PixelHeight < 1) {
        scaled.X = r.X;
        scaled.Y = r.Y;
        scaled.Width = r.Width;
        scaled.Height = r.Height;
        scaled.Rotation = r.Rotation;
        scaled.SkewAngle = r.SkewAngle;
        scaled.PixelWidth = c.PixelWidth;
        scaled.PixelHeight = c.PixelHeight;
        probe = &scaled;
      }
      if (SamePlacement(*probe, c, counts)) {
        c.InDrawing = true;
        c.CadHandle = r.CadHandle;
        matched = true;
        break;
      }
    }
    if (!matched) rest.prepend(r);
  }
  // Appended after the loop, so found rasters are compared with the caller's records and not with
  // each other.
  for (TRas& r : rest) list.push_back(std::move(r));
}

int ListDrawingRasters(std::vector<TRas>& list) {
  const TPlacementFamily& family = PlacementFamilyOf(Zt().platform);
  if (!family.inventory) return kNoInventory;
  return family.inventory(list, family.pixelCounts ? family.pixelCounts() : PixelCounts::Compare);
}

}  // namespace rastrel::placement

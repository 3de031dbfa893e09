#include "placement/RasterInventory.h"

#include "cadlink/LinkState.h"
#include "placement/Families.h"
#include "raster/WorldFile.h"

namespace rastrel::placement {

void ApplyPlacementComparison() {
  const ZtState& z = Zt();
  SetSamePlacementComparesPixelCounts(!(z.platform == cad::kIcad && z.pointObjects));
}

void MergeInventory(std::vector<TRas>& list, QList<TRas> found) {
  for (TRas& c : list) c.InDrawing = false;
  QList<TRas> rest;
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
      if (SamePlacement(*probe, c)) {
        c.InDrawing = true;
        c.CadHandle = r.CadHandle;
        matched = true;
        break;
      }
    }
    if (!matched) rest.prepend(r);
  }
  for (TRas& r : rest) list.push_back(std::move(r));
}

int ListDrawingRasters(std::vector<TRas>& list) {
  ApplyPlacementComparison();
  QList<TRas> found;
  int result = kNoInventory;
  switch (Zt().platform) {
    case cad::kUstn8:
      result = ustn::ListRasters(&found);
      // The project wrote no list: nothing is known, the list stays as it is.
      if (result < 0) return kInventoryFailed;
      break;
    case cad::kAcad:
    case cad::kIcad:
      result = acad::ListRasters(&found);
      // The early exits leave the caller's list as it is.
      if (result != kInventoryDone) return result;
      break;
    default: return kNoInventory;
  }
  MergeInventory(list, std::move(found));
  return result;
}

}  // namespace rastrel::placement

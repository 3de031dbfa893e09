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
      if (c.FileName == r.FileName && SamePlacement(r, c)) {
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

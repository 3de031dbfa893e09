#include "placement/PlacementFamilies.h"

#include <QHash>

namespace rastrel::placement {

// The rows, one file each.
TPlacementFamily UstnRasters(TCadPlatform code);
TPlacementFamily AcadRasters(TCadPlatform code);
TPlacementFamily TcadRasters(TCadPlatform code);
TPlacementFamily DcadRasters(TCadPlatform code);
TPlacementFamily CorelRasters(TCadPlatform code);

namespace {

QHash<TCadPlatform, TPlacementFamily> MakeTable() {
  QHash<TCadPlatform, TPlacementFamily> table;
  for (TCadPlatform code : {cad::kUstn7, cad::kUstn8}) table.insert(code, UstnRasters(code));
  // AutoCAD R14 has no row: nothing is sent to it.
  for (TCadPlatform code : {cad::kAcad, cad::kIcad}) table.insert(code, AcadRasters(code));
  table.insert(cad::kTcad, TcadRasters(cad::kTcad));
  table.insert(cad::kDcad, DcadRasters(cad::kDcad));
  table.insert(cad::kCorel, CorelRasters(cad::kCorel));
  return table;
}

}  // namespace

const TPlacementFamily& PlacementFamilyOf(TCadPlatform code) {
  static const QHash<TCadPlatform, TPlacementFamily> table = MakeTable();
  static const TPlacementFamily none;
  const auto it = table.constFind(code);
  return it == table.cend() ? none : *it;
}

}  // namespace rastrel::placement

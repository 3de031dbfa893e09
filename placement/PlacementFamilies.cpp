#include "placement/PlacementFamilies.h"

#include <QHash>

namespace rastrel {
// The link's families (cadlink/family/), which the rows follow.
const TCadFamily& UstnFamily();
const TCadFamily& AcadFamily();
const TCadFamily& IcadFamily();
const TCadFamily& TcadFamily();
const TCadFamily& DcadFamily();
const TCadFamily& CorelFamily();
const TCadFamily& FreecadFamily();
}  // namespace rastrel

namespace rastrel::placement {

// The rows, one file each.
TPlacementFamily UstnRasters(TCadPlatform code);
TPlacementFamily AcadRasters(TCadPlatform code);
TPlacementFamily TcadRasters(TCadPlatform code);
TPlacementFamily DcadRasters(TCadPlatform code);
TPlacementFamily CorelRasters(TCadPlatform code);
TPlacementFamily FreecadRasters(TCadPlatform code);

namespace {

struct Registration {
  const TCadFamily* family;
  TPlacementFamily (*row)(TCadPlatform code);
};

// Every code of the platform table whose family is registered here gets the
// row its file makes for it.
QHash<TCadPlatform, TPlacementFamily> MakeTable() {
  const Registration registrations[] = {
      {&UstnFamily(), UstnRasters}, {&AcadFamily(), AcadRasters}, {&IcadFamily(), AcadRasters},
      {&TcadFamily(), TcadRasters}, {&DcadFamily(), DcadRasters}, {&CorelFamily(), CorelRasters},
      {&FreecadFamily(), FreecadRasters},
  };
  QHash<TCadPlatform, TPlacementFamily> table;
  for (const PlatformInfo& p : PlatformTable())
    for (const Registration& r : registrations)
      if (p.family == r.family) table.insert(p.code, r.row(p.code));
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

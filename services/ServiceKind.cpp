#include "services/ServiceKind.h"

#include <cmath>

#include "services/ServiceDefinition.h"

namespace rastrel {
namespace {

// Cells of "SizeX" × "SizeY" map units: a map server renders any box.
bool FreeBoxGrid(TMapService* s) {
  s->TileSizeX = s->SizeX;
  s->TileSizeY = s->SizeY;
  return true;
}

// Columns or rows at the level: the level-0 count doubled once per level.
double TilesAtLevel(int levelZeroCount, int level) {
  return level > 0 ? std::ldexp(double(levelZeroCount), level) : double(levelZeroCount);
}

// The pyramid between the corners, "TileCount" cells at level 0, doubled
// per level down to "Level".
bool LevelPyramidGrid(TMapService* s) {
  // Levels count from 0; past kMaxTileLevel the cell index of a tile no
  // longer fits in 32 bits.
  if (s->Level < 0 || s->Level > kMaxTileLevel) return false;
  s->LevelTilesX = TilesAtLevel(s->TileCountX, s->Level);
  s->LevelTilesY = TilesAtLevel(s->TileCountY, s->Level);
  s->TileSizeX = std::fabs(s->LowerRightX - s->UpperLeftX) / s->LevelTilesX;
  s->TileSizeY = std::fabs(s->UpperLeftY - s->LowerRightY) / s->LevelTilesY;
  return true;
}

TPropsField Text(const char* key) { return {QString::fromLatin1(key)}; }
TPropsField Number(const char* key, int decimals) { return {QString::fromLatin1(key), decimals}; }

}  // namespace

const std::vector<TServiceKind>& ServiceKinds() {
  static const std::vector<TServiceKind> kinds = {
      {QStringLiteral("WMS"),
       FreeBoxGrid,
       /*SingleRaster=*/true,
       {Text("ServerUrl"), Text("ServerUrlParams"), Text("LicenseUrl"), Text("Projection"), Number("SizeX", 3),
        Number("SizeY", 3), Number("BlockSizeX", 0), Number("BlockSizeY", 0), Text("Extension"),
        Text("FileNameTemplate")}},
      {QStringLiteral("TMS"),
       LevelPyramidGrid,
       /*SingleRaster=*/false,
       {Text("ServerUrl"),
        Text("LicenseUrl"),
        Number("UpperLeftX", 3),
        Number("UpperLeftY", 3),
        Number("LowerRightX", 3),
        Number("LowerRightY", 3),
        {QStringLiteral("YOrigin"), -1, QStringLiteral("top"), {QStringLiteral("top"), QStringLiteral("bottom")}},
        Number("TileCountX", 0),
        Number("TileCountY", 0),
        Text("Projection"),
        Number("Level", 0),
        Number("BlockSizeX", 0),
        Number("BlockSizeY", 0),
        Text("Extension"),
        Text("FileNameTemplate")}},
  };
  return kinds;
}

const TServiceKind* FindServiceKind(const QString& serviceName) {
  for (const TServiceKind& kind : ServiceKinds())
    if (kind.Name == serviceName) return &kind;
  return nullptr;
}

const TServiceKind& UnknownServiceKind() {
  static const TServiceKind unknown{QString(), FreeBoxGrid, /*SingleRaster=*/true, {}};
  return unknown;
}

const TServiceKind& ServiceKindOf(const QString& serviceName) {
  const TServiceKind* kind = FindServiceKind(serviceName);
  return kind ? *kind : UnknownServiceKind();
}

}  // namespace rastrel

#include "services/ServiceKind.h"

#include <cmath>

#include "crs/AxisOrder.h"
#include "services/ServiceDefinition.h"
#include "services/WmtsDefinition.h"
#include "services/WmtsMatrix.h"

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

// One matrix of a WMTS matrix set, counted from its top-left corner: the
// cell size from the scale (a pixel of 0.28 mm, or the resolution when no
// scale is given), the corner in easting and northing from the axis order
// of the system (as a WMS 1.3.0 box), rows from the top, and only the
// matrix's cells (narrowed by its limits) served.
bool WmtsMatrixGrid(TMapService* s) {
  if (s->MatrixWidth < 1 || s->MatrixHeight < 1 || s->MatrixWidth > kMaxTileIndexRange ||
      s->MatrixHeight > kMaxTileIndexRange)
    return false;
  // A maximum not given reaches the matrix's edge; given limits lie inside it.
  if (s->MaxTileRow == -1) s->MaxTileRow = s->MatrixHeight - 1;
  if (s->MaxTileCol == -1) s->MaxTileCol = s->MatrixWidth - 1;
  if (!(s->MinTileRow >= 0 && s->MinTileRow <= s->MaxTileRow && s->MaxTileRow < s->MatrixHeight && s->MinTileCol >= 0 &&
        s->MinTileCol <= s->MaxTileCol && s->MaxTileCol < s->MatrixWidth))
    return false;
  const QString code = s->Projection.mid(5);
  const std::optional<double> metresPerUnit = EpsgMetresPerUnit(code);
  if (!metresPerUnit) return false;
  const double pixel = s->ScaleDenominator > 0 ? WmtsPixelSize(s->ScaleDenominator, *metresPerUnit) : s->Resolution;
  const auto corner = ParseCornerText(s->TopLeftCorner);
  if (!(pixel > 0) || !corner) return false;
  const TEastNorth topLeft = WmtsCornerEastNorth(corner->first, corner->second, code);
  s->YOrigin = QStringLiteral("top");
  s->UpperLeftX = topLeft.East;
  s->UpperLeftY = topLeft.North;
  s->TileSizeX = pixel * s->BlockSizeX;
  s->TileSizeY = pixel * s->BlockSizeY;
  s->LevelTilesX = s->MatrixWidth;
  s->LevelTilesY = s->MatrixHeight;
  s->LowerRightX = s->UpperLeftX + s->TileSizeX * s->MatrixWidth;
  s->LowerRightY = s->UpperLeftY - s->TileSizeY * s->MatrixHeight;
  s->BoundedCells = true;
  return true;
}

// The WMTS property dialog's fields: every key of the definition
// (WmtsDefinitionKeys), the capabilities' numbers as plain text so that they
// keep every digit, pixel and tile counts as whole numbers.
std::vector<TPropsField> WmtsFields() {
  std::vector<TPropsField> f;
  for (const QString& key : WmtsDefinitionKeys()) {
    if (key == u"Service_name") continue;
    const bool whole = key == u"BlockSizeX" || key == u"BlockSizeY" || key == u"MatrixWidth" ||
                       key == u"MatrixHeight" || key == u"Level";
    f.push_back({key, whole ? 0 : -1});
  }
  return f;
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
      {QStringLiteral("WMTS"), WmtsMatrixGrid, /*SingleRaster=*/false, WmtsFields()},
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

#pragma once
// Service records of the worked examples, built in memory.
#include "services/ServiceDefinition.h"

namespace rastrel::test {

// WMS: tiles of 500 × 500 map units rendered as 1000 × 1000 pixels, grid
// anchored at (0, 0) with rows counted upwards.
inline TMapService WmsService(const QString& params = QStringLiteral("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap"),
                              const QString& projection = QStringLiteral("EPSG:2180"),
                              const QString& crsName = QStringLiteral("1992")) {
  TMapService s;
  s.ServiceName = QStringLiteral("WMS");
  s.ServerUrl = QStringLiteral("http://maps.example/wms");
  s.ServerUrlParams = params;
  s.Projection = projection;
  s.Extension = QStringLiteral("png");
  s.FileNameTemplate = QStringLiteral("OP_$wy_$wx_$wy2_$wx2");
  s.SizeX = s.SizeY = 500;
  s.BlockSizeX = s.BlockSizeY = 1000;
  s.ServiceCrs = crsName;
  s.TileSizeX = s.TileSizeY = 500;
  return s;
}

// TMS: the Web Mercator pyramid of one tile at level 0, used at level 17,
// rows counted from the top.
inline TMapService TmsService() {
  TMapService s;
  s.ServiceName = QStringLiteral("TMS");
  s.ServerUrl = QStringLiteral("http://tiles.example/$z/$x/$y.png?key=$q");
  s.Projection = QStringLiteral("EPSG:3857");
  s.Extension = QStringLiteral("png");
  s.FileNameTemplate = QStringLiteral("T_$z_$x_$y");
  s.BlockSizeX = s.BlockSizeY = 256;
  s.UpperLeftX = -20037508.342;
  s.UpperLeftY = 20037508.342;
  s.LowerRightX = 20037508.342;
  s.LowerRightY = -20037508.342;
  s.TileCountX = s.TileCountY = 1;
  s.Level = 17;
  s.YOrigin = QStringLiteral("top");
  s.ServiceCrs = QStringLiteral("Google Projection");
  s.LevelTilesX = s.LevelTilesY = 131072;
  s.TileSizeX = s.TileSizeY = 40075016.684 / 131072;
  return s;
}

}  // namespace rastrel::test

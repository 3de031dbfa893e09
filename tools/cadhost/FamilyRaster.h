#pragma once
// A raster as the MicroStation, TurboCAD, DesignCAD and Corel stand-ins
// place it: lower-left corner, size along the raster's own axes and the
// counter-clockwise rotation of its x axis; the identities hand it to the
// shared drawing.
#include <QString>

namespace rastrel::cadhost {

struct PlacedRaster {
  QString file;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double rotation = 0;  // radians, counter-clockwise
  double skew = 0;      // MicroStation's second angle, kept as given
  int pixelWidth = 0;
  int pixelHeight = 0;
};

}  // namespace rastrel::cadhost

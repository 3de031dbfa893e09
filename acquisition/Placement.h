#pragma once
// Where a rectangle of the service's system lands in the drawing: the
// lower-left corner, the placed width and height, and the rotation.
#include <QString>

#include "acquisition/TileGrid.h"

namespace rastrel {

struct TPlacement {
  double X = 0;  // drawing easting of the lower-left corner
  double Y = 0;
  double Width = 0;
  double Height = 0;
  double Rotation = 0;  // radians, counter-clockwise
};

// From the four corners P (map units, in the order lower-left, upper-left,
// upper-right, lower-right) and their images Q in the drawing: Q1 is the
// corner, the sides are means of opposite edges, the rotation is the angle
// of the least-squares similarity mapping P onto Q.
TPlacement FitPlacement(const double px[4], const double py[4], const double qx[4], const double qy[4]);

// Places a request: its corners carried with `serviceToDrawing` and fitted;
// unchanged with the identity. False when the transformation fails.
// `angular`, when given, tells whether the last corner was carried in
// degrees (TPreparedTransform::Carry).
bool PlaceRectangle(const TPreparedTransform& serviceToDrawing, const TRasterRequest& request, TPlacement* placement,
                    bool* angular = nullptr);
// The same, preparing service -> drawing when the system names differ.
bool PlaceRectangle(const TMapService& service, const QString& drawingCrs, const TRasterRequest& request,
                    TPlacement* placement, bool* angular = nullptr);

}  // namespace rastrel

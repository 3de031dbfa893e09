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

// The rectangle's corners (lower-left, upper-left, upper-right,
// lower-right) and mid-edges (left, top, right, bottom): P in map units, Q
// carried into the drawing.
struct TCarriedOutline {
  static constexpr int kPoints = 8;
  double px[kPoints] = {}, py[kPoints] = {}, qx[kPoints] = {}, qy[kPoints] = {};
};

// Carries the outline; false when a point cannot be carried.
bool CarryOutline(const TPreparedTransform& serviceToDrawing, const TRasterRequest& request, TCarriedOutline* outline,
                  bool* angular = nullptr);

// How far the placement puts the outline's points from where they were
// carried: the largest distance, in drawing units.
double PlacementResidual(const TPlacement& placement, const TRasterRequest& request, const TCarriedOutline& outline);

// The rectangle that fits all the outline's points best (least squares):
// the rotation of the similarity over them, then corner, width and height
// along that rotation. For footprints too curved for the corner-kept
// placement of FitPlacement.
TPlacement FitPlacementLeastSquares(const TRasterRequest& request, const TCarriedOutline& outline);

// Places a request: its corners carried with `serviceToDrawing` and fitted;
// unchanged with the identity. False when the transformation fails.
// `angular`, when given, tells whether the last corner was carried in
// degrees (TPreparedTransform::Carry).
// `outline`, when given, receives the carried outline (the identity leaves
// it with Q equal to P).
bool PlaceRectangle(const TPreparedTransform& serviceToDrawing, const TRasterRequest& request, TPlacement* placement,
                    bool* angular = nullptr, TCarriedOutline* outline = nullptr);
// The same, preparing service -> drawing when the system names differ.
bool PlaceRectangle(const TMapService& service, const QString& drawingCrs, const TRasterRequest& request,
                    TPlacement* placement, bool* angular = nullptr, TCarriedOutline* outline = nullptr);

}  // namespace rastrel

/*
 * Works out where a raster lands in the drawing by carrying the four corners of its rectangle and
 * fitting a placement to their images. The overload taking a service prepares the transformation
 * and hands over to the one taking a prepared transformation, which lists the corners in the order
 * FitPlacement expects. An identity transformation skips the fit and keeps the rectangle as it
 * stands.
 */
#include "acquisition/Placement.h"

#include <cmath>

#include "crs/TransformEngine.h"

namespace rastrel {

TPlacement FitPlacement(const double px[4], const double py[4], const double qx[4], const double qy[4]) {
  TPlacement out;
  out.X = qx[0];
  out.Y = qy[0];
  const auto length = [&](int i, int j) { return std::hypot(qx[j] - qx[i], qy[j] - qy[i]); };
  out.Height = (length(0, 1) + length(2, 3)) / 2;
  out.Width = (length(0, 3) + length(1, 2)) / 2;
  // The sums run in extended precision: the corners are large numbers whose
  // differences are small.
  long double mpx = 0, mpy = 0, mqx = 0, mqy = 0;
  for (int i = 0; i < 4; ++i) {
    mpx += px[i];
    mpy += py[i];
    mqx += qx[i];
    mqy += qy[i];
  }
  mpx /= 4;
  mpy /= 4;
  mqx /= 4;
  mqy /= 4;
  // The sums a and b are proportional to the cosine and sine of the turn. A quarter turn takes (1,
  // 0) to (0, 1), which adds 0 to a and 1 to b, so the angle is pi/2.
  long double s = 0, a = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    const long double dx = px[i] - mpx, dy = py[i] - mpy, du = qx[i] - mqx, dv = qy[i] - mqy;
    s += dx * dx + dy * dy;
    a += dx * du + dy * dv;
    b += dx * dv - dy * du;
  }
  out.Rotation = static_cast<double>(std::atan2(b / s, a / s));
  return out;
}

bool PlaceRectangle(const TPreparedTransform& serviceToDrawing, const TRasterRequest& r, TPlacement* placement,
                    bool* angular) {
  if (angular) *angular = false;
  if (serviceToDrawing.IsIdentity()) {
    *placement = {r.MinX, r.MinY, r.W, r.H, 0.0};
    return true;
  }
  const double px[4] = {r.MinX, r.MinX, r.MinX + r.W, r.MinX + r.W};
  const double py[4] = {r.MinY, r.MinY + r.H, r.MinY + r.H, r.MinY};
  double qx[4], qy[4];
  // The placement is written only after all four corners are through, so a failure leaves it
  // untouched.
  for (int i = 0; i < 4; ++i) {
    double north = py[i], east = px[i];
    if (!serviceToDrawing.Carry(north, east, angular) || !std::isfinite(north) || !std::isfinite(east)) return false;
    qx[i] = east;
    qy[i] = north;
  }
  *placement = FitPlacement(px, py, qx, qy);
  return true;
}

bool PlaceRectangle(const TMapService& service, const QString& drawingCrs, const TRasterRequest& request,
                    TPlacement* placement, bool* angular) {
  return PlaceRectangle(PrepareTransform(service.ServiceCrs, drawingCrs, true), request, placement, angular);
}

}  // namespace rastrel

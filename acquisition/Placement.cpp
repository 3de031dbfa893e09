/*
 * Turns a rectangle of the service's system into a placement in the drawing's: a corner, two side
 * lengths and a rotation. The outline's eight points are carried through the transform, and a fit
 * over the pairs gives the placement. PlaceRectangle fits the four corners and pins the first,
 * while FitPlacementLeastSquares spreads the error over all eight points. PlacementResidual
 * measures how far a placement strays from the carried outline.
 */
#include "acquisition/Placement.h"

#include <algorithm>
#include <cmath>

#include "crs/TransformEngine.h"

namespace rastrel {

// Corners run lower-left, upper-left, upper-right, lower-right; another order would swap the
// sides. The first carried corner is kept exactly, and each side length is the mean of two
// opposite sides.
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
  long double s = 0, a = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    const long double dx = px[i] - mpx, dy = py[i] - mpy, du = qx[i] - mqx, dv = qy[i] - mqy;
    s += dx * dx + dy * dy;
    a += dx * du + dy * dv;
    b += dx * dv - dy * du;
  }
  // Dividing both by the positive s leaves the angle unchanged. For a quarter turn
  // counter-clockwise a is 0 and b equals s, so atan2(1, 0) gives π/2.
  out.Rotation = static_cast<double>(std::atan2(b / s, a / s));
  return out;
}

namespace {

// Points 0 to 3 are the corners in FitPlacement's order, 4 to 7 the middles of the left, top,
// right and bottom sides. The carried points start as copies, which is already the answer for an
// identity transform.
void OutlineOf(const TRasterRequest& r, TCarriedOutline* o) {
  const double x0 = r.MinX, x1 = r.MinX + r.W / 2, x2 = r.MinX + r.W;
  const double y0 = r.MinY, y1 = r.MinY + r.H / 2, y2 = r.MinY + r.H;
  const double px[TCarriedOutline::kPoints] = {x0, x0, x2, x2, x0, x1, x2, x1};
  const double py[TCarriedOutline::kPoints] = {y0, y2, y2, y0, y1, y2, y1, y0};
  for (int i = 0; i < TCarriedOutline::kPoints; ++i) {
    o->px[i] = o->qx[i] = px[i];
    o->py[i] = o->qy[i] = py[i];
  }
}

// The similarity's rotation over n points, as FitPlacement takes it.
long double SimilarityRotation(int n, const double* px, const double* py, const double* qx, const double* qy) {
  long double mpx = 0, mpy = 0, mqx = 0, mqy = 0;
  for (int i = 0; i < n; ++i) {
    mpx += px[i];
    mpy += py[i];
    mqx += qx[i];
    mqy += qy[i];
  }
  mpx /= n;
  mpy /= n;
  mqx /= n;
  mqy /= n;
  long double a = 0, b = 0;
  for (int i = 0; i < n; ++i) {
    const long double dx = px[i] - mpx, dy = py[i] - mpy, du = qx[i] - mqx, dv = qy[i] - mqy;
    a += dx * du + dy * dv;
    b += dx * dv - dy * du;
  }
  return std::atan2(b, a);
}

}  // namespace

bool CarryOutline(const TPreparedTransform& serviceToDrawing, const TRasterRequest& r, TCarriedOutline* outline,
                  bool* angular) {
  if (angular) *angular = false;
  TCarriedOutline o;
  OutlineOf(r, &o);
  if (!serviceToDrawing.IsIdentity()) {
    for (int i = 0; i < TCarriedOutline::kPoints; ++i) {
      // Carry takes north before east and changes both in place. A point that fails or is not
      // finite ends the call before *outline is written.
      double north = o.py[i], east = o.px[i];
      if (!serviceToDrawing.Carry(north, east, angular) || !std::isfinite(north) || !std::isfinite(east)) return false;
      o.qx[i] = east;
      o.qy[i] = north;
    }
  }
  *outline = o;
  return true;
}

double PlacementResidual(const TPlacement& p, const TRasterRequest& r, const TCarriedOutline& o) {
  // Written as negations so that a NaN side also returns here, before the divisions below.
  if (!(r.W > 0) || !(r.H > 0)) return 0;
  const long double c = std::cos(static_cast<long double>(p.Rotation)),
                    s = std::sin(static_cast<long double>(p.Rotation));
  double worst = 0;
  for (int i = 0; i < TCarriedOutline::kPoints; ++i) {
    // The point's share of the rectangle, scaled to the placed size: 50 along a W of 100 with
    // Width 200 gives u = 100.
    const long double u = (o.px[i] - r.MinX) / r.W * p.Width, v = (o.py[i] - r.MinY) / r.H * p.Height;
    const long double x = p.X + c * u - s * v, y = p.Y + s * u + c * v;
    worst = std::max(worst, static_cast<double>(std::hypot(x - o.qx[i], y - o.qy[i])));
  }
  return worst;
}

// The rotation is settled first; then each axis gets its own straight-line fit, so width and
// height may scale differently.
TPlacement FitPlacementLeastSquares(const TRasterRequest& r, const TCarriedOutline& o) {
  constexpr int n = TCarriedOutline::kPoints;
  const long double theta = SimilarityRotation(n, o.px, o.py, o.qx, o.qy);
  const long double c = std::cos(theta), s = std::sin(theta);
  // Along the rotation, relative to the carried lower-left corner (the
  // numbers are large, their differences small): a = ax + sx·u, b = ay + sy·v.
  long double mu = 0, mv = 0, ma = 0, mb = 0;
  long double u[n], v[n], a[n], b[n];
  for (int i = 0; i < n; ++i) {
    const long double dx = o.qx[i] - o.qx[0], dy = o.qy[i] - o.qy[0];
    u[i] = o.px[i] - r.MinX;
    v[i] = o.py[i] - r.MinY;
    a[i] = c * dx + s * dy;
    b[i] = -s * dx + c * dy;
    mu += u[i];
    mv += v[i];
    ma += a[i];
    mb += b[i];
  }
  mu /= n;
  mv /= n;
  ma /= n;
  mb /= n;
  long double suu = 0, sua = 0, svv = 0, svb = 0;
  for (int i = 0; i < n; ++i) {
    suu += (u[i] - mu) * (u[i] - mu);
    sua += (u[i] - mu) * (a[i] - ma);
    svv += (v[i] - mv) * (v[i] - mv);
    svb += (v[i] - mv) * (b[i] - mb);
  }
  // The slope is the scale: u of 0, 50, 100 against a of 0, 100, 200 gives 2. Without any spread
  // the scale stays 1.
  const long double sx = suu > 0 ? sua / suu : 1, sy = svv > 0 ? svb / svv : 1;
  const long double ax = ma - sx * mu, ay = mb - sy * mv;
  TPlacement out;
  // The offsets are measured along the turned axes, so they are turned back before the carried
  // corner is added.
  out.X = static_cast<double>(o.qx[0] + (c * ax - s * ay));
  out.Y = static_cast<double>(o.qy[0] + (s * ax + c * ay));
  out.Width = static_cast<double>(sx * r.W);
  out.Height = static_cast<double>(sy * r.H);
  out.Rotation = static_cast<double>(theta);
  return out;
}

bool PlaceRectangle(const TPreparedTransform& serviceToDrawing, const TRasterRequest& r, TPlacement* placement,
                    bool* angular, TCarriedOutline* outline) {
  if (angular) *angular = false;
  // The rectangle is taken over as it is, without the rounding a fit would bring.
  if (serviceToDrawing.IsIdentity()) {
    *placement = {r.MinX, r.MinY, r.W, r.H, 0.0};
    if (outline) OutlineOf(r, outline);
    return true;
  }
  TCarriedOutline o;
  if (!CarryOutline(serviceToDrawing, r, &o, angular)) return false;
  // The corners alone, as they always were placed.
  *placement = FitPlacement(o.px, o.py, o.qx, o.qy);
  if (outline) *outline = o;
  return true;
}

bool PlaceRectangle(const TMapService& service, const QString& drawingCrs, const TRasterRequest& request,
                    TPlacement* placement, bool* angular, TCarriedOutline* outline) {
  return PlaceRectangle(PrepareTransform(service.ServiceCrs, drawingCrs, true), request, placement, angular, outline);
}

}  // namespace rastrel

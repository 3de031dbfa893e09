#pragma once
// Polish national coordinate systems computed without PROJ: Gauss–Krüger
// by Krüger's series to the fourth order in the third flattening, the
// double projection (a complex tangent onto a stereographic plane) of the
// 1965 zones 1–4 and "GUGiK-80", and datum changes through geocentric
// coordinates. Points are (north, east); angles in degrees. The arithmetic
// is double precision (series sums by Clenshaw's recurrence, the
// conformal latitude through the isometric latitude): every point of
// every workflow passes here, and double keeps it far below 0.01 mm.
#include <QString>
#include <memory>

#include "crs/Correction1965.h"

namespace rastrel {

enum TDatum { dtEtrf89 = 0, dtWgs84 = 1, dt1942 = 2 };

struct TEllipsoid {
  double a = 0, e = 0, A = 0;
  double alpha[4]{}, beta[4]{}, delta[4]{};
};
const TEllipsoid& Grs80Ellipsoid();
const TEllipsoid& KrasovskyEllipsoid();
// The constants of an ellipsoid from its semi-major axis and flattening.
TEllipsoid MakeEllipsoid(long double a, long double inverseFlattening);

struct TNationalProjection {
  double lambda0 = 0;  // central meridian, degrees
  double m0 = 1;       // scale on the central meridian
  double FN = 0, FE = 0;
  TDatum datum = dtWgs84;
  bool doubleProjection = false;
  double R = 0, C = 0;  // double projection: radius, northing offset
};

// One side of a national transformation.
struct TNationalSide {
  TNationalProjection projection;
  bool apply1965 = false;  // correct with the zone's 1965 polynomial
  int zone = 0;            // 1..5 when apply1965
  std::shared_ptr<const T1965CorrectionSet> corrections;  // held while in use
};

// The registry of the national systems (crs/NationalSystems.cpp, one table
// of names and projections): the system of that exact name, without any
// suffix, or null. IsBuiltInSystem and SetUpNationalSide both read it.
const TNationalProjection* FindNationalSystem(const QString& name);

// Looks a system up by name. "1992" and "2000/5".."2000/8" may carry the
// suffix " ETRF89" (datum ETRF89 instead of WGS 84); other names must match
// exactly. A side applies the 1965 correction when the flag is set and the
// name contains "1965"; the zone's tables must then be available (a message
// tells when they are not). False for an unknown name.
bool SetUpNationalSide(const QString& name, bool apply1965Correction, TNationalSide* side);

const TEllipsoid& EllipsoidOf(TDatum datum);

// Geodetic (degrees) to plane and back, on the projection's ellipsoid.
void NationalForward(const TNationalProjection& p, double latitude, double longitude, double& north, double& east);
void NationalInverse(const TNationalProjection& p, double north, double east, double& latitude, double& longitude);
// Changes the datum of a point (heights taken as 0 and dropped).
void ChangeDatum(TDatum from, TDatum to, double& latitude, double& longitude);

// One side's plane coordinates to geodetic ones on `datum` (the side's 1965
// correction, direction 2, first) and back (direction 1 last).
void NationalToGeographic(const TNationalSide& side, double north, double east, TDatum datum, double& latitude,
                          double& longitude);
void GeographicToNational(const TNationalSide& side, TDatum datum, double latitude, double longitude, double& north,
                          double& east);

// From the set-up source to the set-up target: 1965 correction (direction
// 2) of the source, inverse projection, datum change, forward projection,
// 1965 correction (direction 1) of the target.
void NationalToNational(const TNationalSide& source, const TNationalSide& target, double& north, double& east);

}  // namespace rastrel

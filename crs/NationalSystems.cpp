/*
 * Converts points between Polish national grids and latitude and longitude in three datums.
 * SetUpNationalSide turns a system name into a TNationalSide holding the projection and, if
 * wanted, the 1965 tables; the conversions rely on that preparation and do not check it again.
 * Towards geographic coordinates the order is correction table, inverse projection, datum change,
 * and the other way runs the opposite steps in reverse. Projections work in double, datum changes
 * in long double. Angles are degrees at the public functions and radians inside.
 */
#include "crs/NationalSystems.h"

#include <cmath>
#include <complex>

#include "crs/Correction1965.h"

namespace rastrel {
namespace {

using LD = long double;
constexpr LD kPi = 3.141592653589793238462643383279502884L;
constexpr LD kDeg = kPi / 180.0L;
constexpr double kDegD = static_cast<double>(kDeg);

// Degrees, minutes and seconds to decimal degrees: Dms(21, 30, 10) is 21 + 0.5 + 0.002778 =
// 21.502778.
constexpr LD Dms(int d, int m, int s) { return d + m / 60.0L + s / 3600.0L; }

// One row of the name table. R and C are read only when doubleProjection is true, so the zeros in
// the other rows never become divisors.
struct NamedProjection {
  const char* name;
  TNationalProjection p;
};

// Datum dtWgs84 stands for "by suffix" in the rows of "1992" and "2000".
const NamedProjection kSystems[] = {
    {"1992", {19, 0.9993L, -5300000, 500000, dtWgs84, false, 0, 0}},
    {"2000/5", {15, 0.999923L, 0, 5500000, dtWgs84, false, 0, 0}},
    {"2000/6", {18, 0.999923L, 0, 6500000, dtWgs84, false, 0, 0}},
    {"2000/7", {21, 0.999923L, 0, 7500000, dtWgs84, false, 0, 0}},
    {"2000/8", {24, 0.999923L, 0, 8500000, dtWgs84, false, 0, 0}},
    {"1965/1", {Dms(21, 5, 0), 0.9998L, 5467000, 4637000, dt1942, true, 6382390.1649837L, 5610467.5770417L}},
    {"1965/2", {Dms(21, 30, 10), 0.9998L, 5806000, 4603000, dt1942, true, 6384119.4273046L, 5874939.874115L}},
    {"1965/3", {Dms(17, 0, 30), 0.9998L, 5999000, 3501000, dt1942, true, 6384536.7935655L, 5939644.7701117L}},
    {"1965/4", {Dms(16, 40, 20), 0.9998L, 5627000, 3703000, dt1942, true, 6383155.1651299L, 5726819.6678288L}},
    // The decimal value as the system has always used it, not 18°57'30".
    {"1965/5", {18.95833333L, 0.999983L, -4700000, 237000, dt1942, false, 0, 0}},
    {"GUGiK-80", {Dms(19, 10, 0), 0.9997142857L, 500000, 500000, dt1942, true, 6383515.6754446L, 5781989.9020447L}},
    {"1942/15", {15, 1, 0, 5500000, dt1942, false, 0, 0}},
    {"1942/18", {18, 1, 0, 6500000, dt1942, false, 0, 0}},
    {"1942/21", {21, 1, 0, 7500000, dt1942, false, 0, 0}},
    {"1942/24", {24, 1, 0, 8500000, dt1942, false, 0, 0}},
    {"1942/15(6)", {15, 1, 0, 3500000, dt1942, false, 0, 0}},
    {"1942/21(6)", {21, 1, 0, 4500000, dt1942, false, 0, 0}},
};

struct Xyz {
  LD x, y, z;
};

// Places the point on the ellipsoid itself, at height 0, since the grids carry no height.
Xyz ToGeocentric(const TEllipsoid& el, LD phi, LD lambda) {
  const LD e2 = el.e * el.e;
  const LD s = std::sin(phi);
  const LD nu = el.a / std::sqrt(1 - e2 * s * s);
  return {nu * std::cos(phi) * std::cos(lambda), nu * std::cos(phi) * std::sin(lambda), nu * (1 - e2) * s};
}

// Finds the latitude by iteration, starting from the plain angle atan2(z, p) and feeding each
// estimate into the e2 term of the next. The height serves only to decide when to stop and is then
// dropped.
void FromGeocentric(const TEllipsoid& el, const Xyz& g, LD& phi, LD& lambda) {
  const LD e2 = el.e * el.e;
  const auto nu = [&](LD f) {
    const LD s = std::sin(f);
    return el.a / std::sqrt(1 - e2 * s * s);
  };
  lambda = std::atan2(g.y, g.x);
  const LD p = std::sqrt(g.x * g.x + g.y * g.y);
  phi = std::atan2(g.z, p);
  LD h = p / std::cos(phi) - nu(phi);
  for (int guard = 0; guard < 100; ++guard) {
    const LD n = nu(phi);
    const LD phiNew = std::atan2(g.z + e2 * n * std::sin(phi), p);
    const LD hNew = p / std::cos(phiNew) - n;
    // The height limit is the stricter one: near latitude 52 degrees a step of 1e-8 radians moves
    // h by about 8 cm, far above 0.1 mm. The loop bound stops the iteration where the height never
    // settles.
    const bool done = std::fabs(phiNew - phi) < 1e-8L && std::fabs(hNew - h) < 1e-4L;
    phi = phiNew;
    h = hNew;
    if (done) break;
  }
}

// ETRF89 -> WGS 84 (S1) and back (S2): small similarities about a centre.
Xyz ShiftS1(const Xyz& g) {
  const LD dX = g.x - 3696570.6591L, dY = g.y - 1297521.5905L, dZ = g.z - 5011111.1273L;
  return {g.x - 0.0322L - 5.102e-8L * dX - 7.46e-9L * dY + 4.804e-8L * dZ,
          g.y - 0.0347L + 7.46e-9L * dX - 5.102e-8L * dY + 6.152e-8L * dZ,
          g.z - 0.0507L - 4.804e-8L * dX - 6.152e-8L * dY - 5.102e-8L * dZ};
}

Xyz ShiftS2(const Xyz& g) {
  // This centre is the S1 centre after its shift, to within 0.1 mm: 3696570.6591 - 0.0322 against
  // 3696570.6268. Around it the same coefficients with opposite signs undo S1, because their
  // products are negligible.
  const LD dX = g.x - 3696570.6268L, dY = g.y - 1297521.5559L, dZ = g.z - 5011111.0767L;
  return {g.x + 0.0322L + 5.102e-8L * dX + 7.46e-9L * dY - 4.804e-8L * dZ,
          g.y + 0.0347L - 7.46e-9L * dX + 5.102e-8L * dY - 6.152e-8L * dZ,
          g.z + 0.0507L + 4.804e-8L * dX + 6.152e-8L * dY + 5.102e-8L * dZ};
}

// 1942 -> WGS 84 (H1) and back (H2), each with its own published coefficients.
Xyz ShiftH1(const Xyz& g) {
  // The translation is applied first and the small rotation and scale act on the moved point;
  // ShiftH2 goes the other way, using the unmoved coordinates and translating last. The
  // coefficients of the two are therefore not interchangeable.
  const LD u = g.x + 33.4297L, v = g.y - 146.5746L, w = g.z - 76.2865L;
  return {u - 8.4078048e-7L * u - 4.08959962e-6L * v - 2.5614575e-7L * w,
          v + 4.08960007e-6L * u - 8.4078196e-7L * v + 1.73888389e-6L * w,
          w + 2.5613864e-7L * u - 1.73888494e-6L * v - 8.4077363e-7L * w};
}

Xyz ShiftH2(const Xyz& g) {
  return {g.x + 8.407644e-7L * g.x + 4.08960694e-6L * g.y + 2.5613907e-7L * g.z - 33.4297L,
          g.y - 4.0896065e-6L * g.x + 8.4076292e-7L * g.y - 1.73888787e-6L * g.z + 146.5746L,
          g.z - 2.5614618e-7L * g.x + 1.73888682e-6L * g.y + 8.4077125e-7L * g.z + 76.2865L};
}

}  // namespace

// Prepares the constants of the transverse Mercator series, expanded in n = f / (2 - f). Element k
// of each array belongs to the sine of 2(k + 1) times the angle: alpha serves the forward
// projection, beta the inverse, and delta leads from conformal to geodetic latitude.
TEllipsoid MakeEllipsoid(long double a, long double inverseFlattening) {
  const LD f = 1 / inverseFlattening;
  const LD n = f / (2 - f);
  // Stopping at the fourth power is enough: n is about 0.00168, so n to the fifth times the
  // earth's radius is below 0.1 micrometre.
  const LD n2 = n * n, n3 = n2 * n, n4 = n3 * n;
  TEllipsoid el;
  el.a = a;
  el.e = std::sqrt(2 * f - f * f);
  // Radius of the sphere whose meridians are as long as those of the ellipsoid; it scales the
  // unitless series results to metres.
  el.A = a / (1 + n) * (1 + n2 / 4 + n4 / 64);
  el.alpha[0] = n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180;
  el.alpha[1] = 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440;
  el.alpha[2] = 61 * n3 / 240 - 103 * n4 / 140;
  el.alpha[3] = 49561 * n4 / 161280;
  el.beta[0] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360;
  el.beta[1] = n2 / 48 + n3 / 15 - 437 * n4 / 1440;
  el.beta[2] = 17 * n3 / 480 - 37 * n4 / 840;
  el.beta[3] = 4397 * n4 / 161280;
  el.delta[0] = 2 * n - 2 * n2 / 3 - 2 * n3 + 116 * n4 / 45;
  el.delta[1] = 7 * n2 / 3 - 8 * n3 / 5 - 227 * n4 / 45;
  el.delta[2] = 56 * n3 / 15 - 136 * n4 / 35;
  el.delta[3] = 4279 * n4 / 630;
  return el;
}

const TEllipsoid& Grs80Ellipsoid() {
  // Built on the first call and kept, so the references handed out stay valid for the rest of the
  // run.
  static const TEllipsoid el = MakeEllipsoid(6378137.0L, 298.257222101L);
  return el;
}

const TEllipsoid& KrasovskyEllipsoid() {
  static const TEllipsoid el = MakeEllipsoid(6378245.0L, 298.3L);
  return el;
}

// WGS 84 and ETRF89 share one ellipsoid here; they differ only through ShiftS1 and ShiftS2.
const TEllipsoid& EllipsoidOf(TDatum datum) { return datum == dt1942 ? KrasovskyEllipsoid() : Grs80Ellipsoid(); }

const TNationalProjection* FindNationalSystem(const QString& name) {
  for (const auto& s : kSystems)
    if (name == QLatin1String(s.name)) return &s.p;
  return nullptr;
}

// Resolves a name such as "2000/7 ETRF89" into key "2000/7" and datum ETRF89; without the suffix
// the datum of "1992" and "2000" is WGS 84. *side is written only on success.
bool SetUpNationalSide(const QString& name, bool apply1965Correction, TNationalSide* side) {
  QString key = name;
  TDatum datum = dtWgs84;
  const QString suffix = QStringLiteral(" ETRF89");
  if (key.endsWith(suffix)) {
    key.chop(suffix.size());
    datum = dtEtrf89;
  }
  if (const TNationalProjection* found = FindNationalSystem(key)) {
    const bool national2000 = key == QLatin1String("1992") || key.startsWith(QLatin1String("2000/"));
    if (datum == dtEtrf89 && !national2000) return false;  // the suffix belongs to 1992 and 2000 only
    TNationalSide result;
    result.projection = *found;
    // Other systems keep the datum of their row.
    if (national2000) result.projection.datum = datum;
    result.apply1965 = apply1965Correction && name.contains(QLatin1String("1965"));
    // The zone is the character after "1965/": "1965/3" gives 3. digitValue returns -1 for
    // anything but a digit, which the range check below refuses.
    result.zone = result.apply1965 && name.size() > 5 ? name.at(5).digitValue() : 0;
    if (result.apply1965) {
      if (result.zone < 1 || result.zone > 5) return false;
      // The side shares ownership of the set, so a later reload of the file does not affect
      // conversions already set up.
      result.corrections = Corrections1965ForZone(result.zone);
      if (!result.corrections) return false;
    }
    *side = result;
    return true;
  }
  return false;
}

// Σ a[k]·sin(2k·ζ), k = 1..4, for complex ζ = (x, y), by Clenshaw's
// recurrence on the sine and cosine of 2ζ.
static std::complex<double> SineSeries(const double a[4], double x, double y) {
  const double s = std::sin(2 * x), c = std::cos(2 * x);
  const double ey = std::exp(2 * y), eyi = 1 / ey;
  const double ch = (ey + eyi) / 2, sh = (ey - eyi) / 2;
  // Sine and cosine of the complex angle 2x + 2iy, split into real and imaginary parts.
  const std::complex<double> sin2(s * ch, c * sh), cos2(c * ch, -s * sh);
  std::complex<double> b1 = 0, b2 = 0;
  // Runs from the highest term down, so only sin2 and cos2 are needed for all four multiples. With
  // a[0] alone, b1 ends as a[0] and the result is a[0] times the sine of 2ζ.
  for (int k = 3; k >= 0; --k) {
    const std::complex<double> b0 = a[k] + 2.0 * cos2 * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  return sin2 * b1;
}

// Takes the latitude to the conformal sphere, projects that sphere transversely, corrects the
// result with the alpha series and finally scales and offsets it. The latitude must lie strictly
// between -90 and 90, because atanh is infinite at both ends.
void NationalForward(const TNationalProjection& p, double latitude, double longitude, double& north, double& east) {
  const TEllipsoid& el = EllipsoidOf(p.datum);
  const double phi = latitude * kDegD;
  const double sphi = std::sin(phi);
  // Conformal latitude χ through the isometric latitude ψ: tan χ = sinh ψ,
  // cos χ = 1 / cosh ψ; the same χ as 2·atan(tan(φ/2 + π/4)·(...)^(e/2)) − π/2.
  const double psi = std::atanh(sphi) - el.e * std::atanh(el.e * sphi);
  const double ep = std::exp(psi), epi = 1 / ep;
  const double tanChi = (ep - epi) / 2, secChi = (ep + epi) / 2;
  const double dl = (longitude - p.lambda0) * kDegD;
  const double sdl = std::sin(dl), cdl = std::cos(dl);
  const double xi1 = std::atan2(tanChi, cdl);  // atan(sin χ / (cos χ·cos Δλ)), cos Δλ > 0 in a zone
  const double eta1 = std::atanh(sdl / secChi);
  const std::complex<double> d = SineSeries(el.alpha, xi1, eta1);
  double N = el.A * (xi1 + d.real()), E = el.A * (eta1 + d.imag());
  if (p.doubleProjection) {
    // Second projection: the plane point, measured from C, becomes 2R·tan(z/2R) for complex z = (N
    // - C) + iE. On the central meridian E is 0 and this shrinks to 2R·tan((N - C)/2R).
    const double q = (N - p.C) / p.R, r = E / p.R;
    const double er = std::exp(r), eri = 1 / er;
    const double den = std::cos(q) + (er + eri) / 2;
    const double n2 = 2 * p.R * std::sin(q) / den;
    E = 2 * p.R * ((er - eri) / 2) / den;
    N = n2;
  }
  // In "1992" an N of 5800000 m becomes 5795940 - 5300000 = 495940, and a point on the central
  // meridian gets east 500000.
  north = N * p.m0 + p.FN;
  east = E * p.m0 + p.FE;
}

// Undoes NationalForward step by step from the last to the first: offsets and scale, the second
// projection if there is one, the series, then the sphere.
void NationalInverse(const TNationalProjection& p, double north, double east, double& latitude, double& longitude) {
  const TEllipsoid& el = EllipsoidOf(p.datum);
  double N = (north - p.FN) / p.m0, E = (east - p.FE) / p.m0;
  if (p.doubleProjection) {
    // Real and imaginary part of C + 2R·atan(z/2R) = C + z − z³/12R² +
    // z⁵/80R⁴ − z⁷/448R⁶. Both parts carry every term to the seventh order:
    // cut at the third order in the real part, forward and inverse parted by
    // millimetres over a zone and decimetres over the area of "GUGiK-80";
    // cut at the fifth, still by 0.3 mm at the corners of Poland.
    const double R2 = p.R * p.R, R4 = R2 * R2, R6 = R4 * R2;
    const double N2 = N * N, E2 = E * E, N4 = N2 * N2, E4 = E2 * E2;
    const double n = p.C + N - N2 * N / (12 * R2) + N * E2 / (4 * R2) + N4 * N / (80 * R4) -
                     N2 * N * E2 / (8 * R4) + N * E4 / (16 * R4) -
                     (N4 * N2 * N - 21 * N4 * N * E2 + 35 * N2 * N * E4 - 7 * N * E4 * E2) / (448 * R6);
    const double e = E - N2 * E / (4 * R2) + E2 * E / (12 * R2) + N4 * E / (16 * R4) - N2 * E2 * E / (8 * R4) +
                     E4 * E / (80 * R4) - N4 * N2 * E / (64 * R6) +
                     (35 * N4 * E2 * E - 21 * N2 * E4 * E + E4 * E2 * E) / (448 * R6);
    // N is replaced only after both n and e are computed, as each needs the old pair.
    N = n;
    E = e;
  }
  const double xi = N / el.A, eta = E / el.A;
  const std::complex<double> d = SineSeries(el.beta, xi, eta);
  // The beta series is subtracted, whereas the forward projection adds its alpha series.
  const double xi1 = xi - d.real(), eta1 = eta - d.imag();
  // g = 2·atan(exp η′) − π/2: cos g = 1 / cosh η′, tan g = sinh η′.
  const double ee = std::exp(eta1), eei = 1 / ee;
  const double sinhEta = (ee - eei) / 2, coshEta = (ee + eei) / 2;
  const double sxi = std::sin(xi1), cxi = std::cos(xi1);
  const double sinChi = sxi / coshEta;
  // The positive root is right because the conformal latitude stays within ±90 degrees.
  const double cosChi = std::sqrt(1 - sinChi * sinChi);
  const double chi = std::asin(sinChi);
  const double lambda = std::atan2(sinhEta, cxi);
  // φ = χ + Σ δk·sin(2kχ), by Clenshaw on sin 2χ and cos 2χ.
  const double s2 = 2 * sinChi * cosChi, c2 = 1 - 2 * sinChi * sinChi;
  double b1 = 0, b2 = 0;
  // The same recurrence as in SineSeries, in real numbers because the latitude is real.
  for (int k = 3; k >= 0; --k) {
    const double b0 = el.delta[k] + 2 * c2 * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  const double phi = chi + s2 * b1;
  latitude = phi / kDegD;
  longitude = lambda / kDegD + p.lambda0;
}

// Goes through geocentric coordinates, leaving the source ellipsoid and landing on the target's.
// WGS 84 is the hub: between 1942 and ETRF89 two shifts are chained. Equal datums return at once,
// so the values stay bit for bit the same.
void ChangeDatum(TDatum from, TDatum to, double& latitude, double& longitude) {
  if (from == to) return;
  Xyz g = ToGeocentric(EllipsoidOf(from), latitude * kDeg, longitude * kDeg);
  if (from == dtEtrf89 && to == dtWgs84) g = ShiftS1(g);
  else if (from == dtWgs84 && to == dtEtrf89) g = ShiftS2(g);
  else if (from == dt1942 && to == dtWgs84) g = ShiftH1(g);
  else if (from == dtWgs84 && to == dt1942) g = ShiftH2(g);
  else if (from == dtEtrf89 && to == dt1942) g = ShiftH2(ShiftS1(g));
  else if (from == dt1942 && to == dtEtrf89) g = ShiftS2(ShiftH1(g));
  LD phi = 0, lambda = 0;
  FromGeocentric(EllipsoidOf(to), g, phi, lambda);
  latitude = static_cast<double>(phi / kDeg);
  longitude = static_cast<double>(lambda / kDeg);
}

void NationalToGeographic(const TNationalSide& side, double north, double east, TDatum datum, double& latitude,
                          double& longitude) {
  // The table comes first because the projection formulas fit only the computed coordinates;
  // direction 2 leads back to them from corrected ones. apply1965 promises that corrections holds
  // both directions, as SetUpNationalSide ensures.
  if (side.apply1965) Apply1965Table(*side.corrections->Find(side.zone, 2), north, east);
  NationalInverse(side.projection, north, east, latitude, longitude);
  ChangeDatum(side.projection.datum, datum, latitude, longitude);
}

void GeographicToNational(const TNationalSide& side, TDatum datum, double latitude, double longitude, double& north,
                          double& east) {
  // latitude and longitude are copies here, so the caller's values survive the datum change.
  ChangeDatum(datum, side.projection.datum, latitude, longitude);
  NationalForward(side.projection, latitude, longitude, north, east);
  // Direction 1 comes last, turning computed coordinates into corrected ones.
  if (side.apply1965) Apply1965Table(*side.corrections->Find(side.zone, 1), north, east);
}

void NationalToNational(const TNationalSide& source, const TNationalSide& target, double& north, double& east) {
  double lat = 0, lon = 0;
  // The target's datum is the meeting point, so the datum changes at most once and the call below
  // skips its own change.
  NationalToGeographic(source, north, east, target.projection.datum, lat, lon);
  GeographicToNational(target, target.projection.datum, lat, lon, north, east);
}

}  // namespace rastrel

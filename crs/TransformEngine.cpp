/*
 * Carries points between two named coordinate systems by the built-in national formulas, by PROJ,
 * or by both joined on the datum of "1992". PrepareTransformation finds or builds a Preparation
 * with everything the route needs, and CarryPoint then only reads it, for the engine or for a
 * TPreparedTransform that shares it. The engine keeps successful preparations in a cache, most
 * recently used first; current_ points into that cache or at uncached_. Points are (north, east)
 * here, but PROJ gets them east first.
 */
#include "crs/TransformEngine.h"

#include <proj.h>

#include <QLocale>
#include <cmath>

#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "crs/Catalogue.h"
#include "crs/Correction1965.h"
#include "crs/NationalSystems.h"
#include "platform/Codepage.h"

namespace rastrel {
namespace {

constexpr size_t kCacheSize = 16;
// Bounds the count read from the catalogue before it is multiplied: the longest accepted list has
// 4 * 100 + 12 = 412 items.
constexpr int kMaxLocalCoefficients = 100;

// PROJ may have no text for the error, in which case its number is shown.
void ShowProjError() {
  const int err = proj_context_errno(nullptr);
  const char* text = proj_context_errno_string(nullptr, err);
  ShowError(text ? QString::fromUtf8(text) : QStringLiteral("PROJ error %1").arg(err));
}

// A definition with "+towgs84" gives a bound system that wraps the real one, so the type is taken
// from the wrapped system. That is a new object which must be destroyed here. A null system counts
// as not geographic.
bool IsGeographic(PJ* crs) {
  if (!crs) return false;
  PJ* base = nullptr;
  PJ_TYPE type = proj_get_type(crs);
  if (type == PJ_TYPE_BOUND_CRS) {
    base = proj_get_source_crs(nullptr, crs);
    type = base ? proj_get_type(base) : PJ_TYPE_UNKNOWN;
  }
  if (base) proj_destroy(base);
  return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS || type == PJ_TYPE_GEOGRAPHIC_CRS;
}

// A parameter string names a coordinate system only with "+type=crs".
QByteArray CrsDefinitionText(const QString& definition) {
  QByteArray text = ToAnsi(definition);
  if (!text.contains("+type=crs")) text += " +type=crs";
  return text;
}

// Latitude and longitude on the datum of the pivot "1992".
const char kPivotGeographic[] = "+proj=longlat +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +no_defs +type=crs";

// How often, at most, a file change made outside the program is looked for
// while the same pair is prepared again and again.
constexpr int kCatalogueLookMs = 250;

}  // namespace

// All that is needed to carry points for one pair; index 0 is the source and 1 the target
// throughout. It owns its PROJ objects through raw pointers and frees them in the destructor, so
// it is held by shared_ptr and must not be copied. Whoever shares it keeps it alive after the
// engine has dropped it.
struct TTransformEngine::Preparation {
  QString source, target;
  bool apply1965 = false;
  TTransformRoute route = trNone;
  PJ* pj[2] = {nullptr, nullptr};  // source, target CRS
  PJ* op = nullptr;                // source -> target, east/north order
  // The pivot's geographic system: a national side meets PROJ in latitude
  // and longitude on the datum of "1992", which carries the point exactly as
  // the pivot's plane coordinates would, without projecting there and back.
  PJ* pivotGeographic = nullptr;
  // True when at least one side is not built in; such a preparation goes stale when the catalogue
  // changes.
  bool needsCatalogue = false;
  // Whether each side's own system is in latitude and longitude, which tells CarryPoint where to
  // change between radians and degrees.
  bool geographic[2] = {false, false};
  QString definition[2], options[2];
  TLocalTransform local[2];
  int kor65[2] = {0, 0};
  std::shared_ptr<const T1965CorrectionSet> kor65Tables;  // for the kor65 options
  TNationalSide national[2];  // built-in source and target (the pivot on a PROJ side)

  ~Preparation() {
    FreeOperation();
    for (PJ*& p : pj)
      if (p) proj_destroy(p), p = nullptr;
    if (pivotGeographic) proj_destroy(pivotGeographic);
  }
  void FreeOperation() {
    if (op) proj_destroy(op), op = nullptr;
  }
  // Such a preparation is good only while its set is still the current one, which
  // PrepareTransformation checks.
  bool UsesCorrectionTables() const {
    return kor65Tables || national[0].corrections || national[1].corrections;
  }
};

// ---------------------------------------------------------------------------
// Options

bool ParseLocalTransform(const QString& list, int direction, TLocalTransform* out) {
  *out = TLocalTransform{};
  // Item 1 is the coefficient count n, followed by two blocks of five parameters and n number
  // pairs each. For n = 3 the list has 24 items: direction 1 has its parameters at 2-6 and its
  // pairs at 7-12, direction 2 at 13-17 and 18-23. The output is emptied first, so a rejected list
  // leaves a transform that does nothing.
  const QStringList items = list.split(u',');
  bool ok = false;
  const int n = items.size() > 1 ? items.at(1).trimmed().toInt(&ok) : 0;
  const int count = ok ? n : 0;
  if (items.size() < 12 || count < 0 || count > kMaxLocalCoefficients || items.size() != 4 * count + 12)
    return false;
  // The C locale reads a decimal point whatever the user's settings are. An item that is not a
  // number becomes 0.
  const auto num = [&items](int k) { return QLocale::c().toDouble(items.at(k).trimmed()); };
  const int base = direction == 1 ? 2 : 2 * count + 7;
  TLocalTransform t;
  t.n = count;
  t.s = num(base);
  t.x0 = num(base + 1);
  t.y0 = num(base + 2);
  t.X0 = num(base + 3);
  t.Y0 = num(base + 4);
  for (int i = 0; i < count; ++i) t.c.emplace_back(num(base + 5 + 2 * i), num(base + 6 + 2 * i));
  *out = std::move(t);
  return true;
}

// Treats the point as the complex number z = north + i·east, moved to the origin (x0, y0) and
// scaled by s, and evaluates c[0] + c[1]·z + c[2]·z² and so on. With s = 1 and coefficients 0 and
// 1, a point 5 north of x0 lands 5 north of X0. A transform without coefficients leaves the point
// alone instead of moving it to (X0, Y0).
void ApplyLocalTransform(const TLocalTransform& t, double& north, double& east) {
  if (t.n <= 0) return;
  const std::complex<double> z((north - t.x0) * t.s, (east - t.y0) * t.s);
  std::complex<double> w = 0, power = 1;
  for (int k = 0; k < t.n; ++k) {
    w += t.c[k] * power;
    power *= z;
  }
  north = w.real() + t.X0;
  east = w.imag() + t.Y0;
}

// Zone 0 stands for no correction, and text that is not a number from 0 to 5, such as "6" or an
// empty option, gives it too.
int ParseKor65Zone(const QString& value) {
  bool ok = false;
  const int zone = value.trimmed().toInt(&ok);
  return ok && zone >= 0 && zone <= 5 ? zone : 0;
}

// The datum suffix is taken off first because the registry holds bare names: "1992 ETRF89" is
// looked up as "1992".
bool IsBuiltInSystem(const QString& name) {
  QString bare = name;
  bare.remove(QStringLiteral(" ETRF89"));
  return FindNationalSystem(bare) != nullptr;
}

bool SystemInDegrees(const QString& name) {
  // These are plane systems, so they are answered without touching the catalogue.
  if (IsBuiltInSystem(name) || name == QLatin1String("Google Projection")) return false;
  // Asked for every raster: the answer is kept until the name or the
  // catalogue changes.
  static QString lastName;
  static quint64 lastRevision = 0;
  static bool lastAnswer = false;
  // Without a catalogue found earlier in the run there is nothing to look at
  // (and no reason to show its error box here).
  if (CatalogueFolder().isEmpty()) return false;
  const quint64 revision = CatalogueRevision(kCatalogueLookMs);
  // The test for an empty name keeps the initial statics from passing for a remembered answer.
  if (!lastName.isEmpty() && name == lastName && revision == lastRevision) return lastAnswer;
  QString definition;
  // A name that is not in the catalogue, or whose definition PROJ rejects, counts as not in
  // degrees, and that answer is remembered as well.
  bool degrees = false;
  if (FindSystemDefinition(name, &definition)) {
    PJ* crs = proj_create(nullptr, CrsDefinitionText(definition).constData());
    degrees = IsGeographic(crs);
    if (crs) proj_destroy(crs);
  }
  lastName = name;
  lastRevision = revision;
  lastAnswer = degrees;
  return degrees;
}

// Mercator on a sphere with the WGS 84 semi-major axis. The "@null" grid makes PROJ take latitude
// and longitude over unchanged, without a shift between ellipsoid and sphere.
QString GoogleProjectionDefinition() {
  return QStringLiteral(
      "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0.0 +k=1.0 +units=m "
      "+nadgrids=@null +wktext +no_defs");
}

QString Pivot1992Definition() {
  return QStringLiteral(
      "+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 +y_0=-5300000 +ellps=GRS80 "
      "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs");
}

// ---------------------------------------------------------------------------
// Engine

TTransformEngine::TTransformEngine() : uncached_(std::make_shared<Preparation>()) {
  // From here on current_ is not left null. The empty preparation has the route trNone, so
  // carrying a point before anything is prepared just returns false.
  current_ = uncached_.get();
  // Touch PROJ's default context now, so that for the program-wide engine
  // it is set up first and torn down last, after the engine frees its objects.
  proj_context_errno(nullptr);
}

TTransformEngine::~TTransformEngine() = default;

// A current preparation that lives in the cache would dangle after clear(), so an empty one takes
// its place; one held by uncached_ stays current. Transforms already handed out share ownership
// and keep working.
void TTransformEngine::DropCache() {
  if (current_ != uncached_.get()) current_ = nullptr;
  cache_.clear();
  if (!current_) {
    uncached_ = std::make_shared<Preparation>();
    current_ = uncached_.get();
  }
}

// Unlike DropCache this also gives up an uncached current preparation, so that the engine itself
// holds no PROJ objects afterwards.
void TTransformEngine::Release() {
  cache_.clear();
  uncached_ = std::make_shared<Preparation>();
  current_ = uncached_.get();
}

// Makes the pair current, from the cache if possible. A failed pair becomes current too, with its
// names but no route, and is not cached, so the next request tries again.
bool TTransformEngine::PrepareTransformation(const QString& source, const QString& target, bool apply1965Correction) {
  // A preparation made before is good until the catalogue or the 1965
  // tables change; the workflows prepare before every point.
  for (size_t i = 0; i < cache_.size(); ++i) {
    Preparation& p = *cache_[i];
    if (p.source != source || p.target != target || p.apply1965 != apply1965Correction) continue;
    // A new revision may concern any cached pair, so the whole cache goes, not just this entry.
    if (p.needsCatalogue && CatalogueRevision(kCatalogueLookMs) != catalogueRevision_) {
      DropCache();
      break;
    }
    if (p.UsesCorrectionTables()) {
      const auto now = Current1965Corrections();
      // The preparation's own set may sit in any of three places, so the first one present is
      // compared.
      const auto used = p.kor65Tables ? p.kor65Tables
                                      : (p.national[0].corrections ? p.national[0].corrections : p.national[1].corrections);
      // The comparison is by set, not by content: tables loaded anew count as changed. current_
      // has to leave the entry before erase() destroys it.
      if (now != used) {
        if (current_ == &p) current_ = uncached_.get();
        cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    // Moves entry i to the front and the ones before it back by one: with i = 2, A B C D becomes C
    // A B D. This keeps the least recently used pair last.
    if (i > 0)
      std::rotate(cache_.begin(), cache_.begin() + static_cast<std::ptrdiff_t>(i),
                  cache_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    current_ = cache_.front().get();
    return true;
  }

  auto fresh = std::make_shared<Preparation>();
  fresh->source = source;
  fresh->target = target;
  fresh->apply1965 = apply1965Correction;
  fresh->needsCatalogue = !(IsBuiltInSystem(source) && IsBuiltInSystem(target));
  if (!source.isEmpty() && !target.isEmpty() && fresh->needsCatalogue) {
    if (!FindCatalogueFolder()) {
      uncached_ = std::move(fresh);
      current_ = uncached_.get();
      return false;
    }
    const quint64 revision = CatalogueRevision();
    // One revision number stands for all cached pairs, so pairs made under an older one must go
    // before it is replaced.
    if (revision != catalogueRevision_) {
      DropCache();
      catalogueRevision_ = revision;
    }
  }
  // InitProjObject works on current_, so the fresh preparation must be current before PrepareFresh
  // runs. The preparing_ flag keeps it from searching the cache and from building the operation
  // before the route is settled.
  current_ = fresh.get();
  preparing_ = true;
  const bool ok = PrepareFresh(*fresh);
  preparing_ = false;
  if (ok) {
    cache_.insert(cache_.begin(), std::move(fresh));
    // The last entry is the one unused for longest.
    if (cache_.size() > kCacheSize) cache_.pop_back();
    current_ = cache_.front().get();
  } else {
    uncached_ = std::move(fresh);
    current_ = uncached_.get();
  }
  return ok;
}

// Fills p in a fixed order: definitions, PROJ objects and options, route, operation, correction
// tables. The route stays or goes back to trNone on every failure, and that is what marks p as
// unusable.
bool TTransformEngine::PrepareFresh(Preparation& p) {
  if (p.source.isEmpty() || p.target.isEmpty()) return false;
  // Two built-in systems need neither the catalogue nor PROJ.
  if (IsBuiltInSystem(p.source) && IsBuiltInSystem(p.target)) {
    if (SetUpNationalSide(p.source, p.apply1965, &p.national[0]) &&
        SetUpNationalSide(p.target, p.apply1965, &p.national[1]))
      p.route = trBuiltIn;
    return p.route != trNone;
  }
  if (!FindCatalogueFolder()) return false;

  if (p.source == QLatin1String("Google Projection")) p.definition[0] = GoogleProjectionDefinition();
  if (p.target == QLatin1String("Google Projection")) p.definition[1] = GoogleProjectionDefinition();
  QStringList lines;
  ReadCatalogueLines(&lines);
  for (const QString& line : lines) {
    TCatalogueDefinition d;
    if (!ParseCatalogueDefinition(line, &d)) continue;
    for (int side = 0; side < 2; ++side) {
      // One line can serve both sides. Until both sides have a definition, a later line of the
      // same name replaces an earlier one.
      if (d.Name != (side == 0 ? p.source : p.target)) continue;
      p.definition[side] = d.Definition;
      if (!d.Options.isEmpty()) p.options[side] = d.Options;
    }
    if (!p.definition[0].isEmpty() && !p.definition[1].isEmpty()) break;
  }

  // A side without a definition is not a failure yet, since it may be built in; the choice of
  // route below decides that.
  bool succeeded[2] = {true, true};
  for (int side = 0; side < 2; ++side) {
    if (p.definition[side].isEmpty()) continue;
    succeeded[side] = InitProjObject(side == 0 ? TransformSide::Source : TransformSide::Target, p.definition[side]);
    if (!succeeded[side] || p.options[side].isEmpty()) continue;
    // kor65 first: a malformed localtrans clears the options but must not
    // take a valid kor65 with it.
    p.kor65[side] = ParseKor65Zone(CatalogueOption(p.options[side], QStringLiteral("kor65")));
    const QString local = CatalogueOption(p.options[side], QStringLiteral("localtrans"));
    // Direction 1 is used on the source side and 2 on the target side, hence side + 1.
    if (!local.isEmpty() && !ParseLocalTransform(local, side + 1, &p.local[side])) p.options[side].clear();
  }
  if (!succeeded[0] || !succeeded[1]) return false;

  const QString pivot = QStringLiteral("1992");
  // The national side keeps its own formulas, and "1992" fills the opposite national slot, from
  // which CarryPoint takes the datum where the two halves meet.
  if (IsBuiltInSystem(p.source)) {
    if (p.definition[1].isEmpty()) return false;  // target neither national nor in the catalogue
    if (SetUpNationalSide(p.source, p.apply1965, &p.national[0]) &&
        SetUpNationalSide(pivot, p.apply1965, &p.national[1]) &&
        InitProjObject(TransformSide::Source, Pivot1992Definition()))
      p.route = trBuiltInToProj;
  } else if (IsBuiltInSystem(p.target)) {
    if (p.definition[0].isEmpty()) return false;
    if (SetUpNationalSide(pivot, p.apply1965, &p.national[0]) &&
        SetUpNationalSide(p.target, p.apply1965, &p.national[1]) &&
        InitProjObject(TransformSide::Target, Pivot1992Definition()))
      p.route = trProjToBuiltIn;
  } else if (!p.definition[0].isEmpty() && !p.definition[1].isEmpty()) {
    p.route = trProj;
  }
  if (p.route == trNone) return false;
  // Must follow the choice of route, which tells BuildOperation which side the pivot replaces.
  if (!BuildOperation(p)) {
    p.route = trNone;
    return false;
  }

  // Only the PROJ sides' options act: a national side's are read but unused.
  const bool sourceSteps = p.route == trProj || p.route == trProjToBuiltIn;
  const bool targetSteps = p.route == trProj || p.route == trBuiltInToProj;
  if (!sourceSteps) p.kor65[0] = 0, p.local[0] = TLocalTransform{};
  if (!targetSteps) p.kor65[1] = 0, p.local[1] = TLocalTransform{};
  for (int side = 0; side < 2; ++side) {
    if (p.kor65[side] == 0) continue;
    p.kor65Tables = Corrections1965ForZone(p.kor65[side]);
    // Failing here lets CarryPoint use kor65Tables without a test whenever a zone is set.
    if (!p.kor65Tables) {
      p.route = trNone;
      return false;
    }
  }
  return true;
}

bool TTransformEngine::BuildOperation(Preparation& p) {
  p.FreeOperation();
  PJ* from = p.pj[0];
  PJ* to = p.pj[1];
  // On a mixed route the national side's own PROJ object is passed over in favour of the pivot's
  // latitude and longitude, created once and reused when the operation is rebuilt.
  if (p.route == trBuiltInToProj || p.route == trProjToBuiltIn) {
    if (!p.pivotGeographic) p.pivotGeographic = proj_create(nullptr, kPivotGeographic);
    (p.route == trBuiltInToProj ? from : to) = p.pivotGeographic;
  }
  if (!from || !to) return false;
  PJ* raw = proj_create_crs_to_crs_from_pj(nullptr, from, to, nullptr, nullptr);
  if (raw) {
    // Normalising gives east or longitude first, whatever axis order the systems declare. It
    // returns a new object, so the raw operation is freed either way.
    p.op = proj_normalize_for_visualization(nullptr, raw);
    proj_destroy(raw);
  }
  if (!p.op) ShowProjError();
  return p.op != nullptr;
}

// Moving the shared_ptr does not move the preparation, so current_ stays valid. If the current one
// is already uncached, nothing happens.
void TTransformEngine::TakeCurrentOutOfCache() {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->get() != current_) continue;
    uncached_ = std::move(*it);
    cache_.erase(it);
    return;
  }
}

bool TTransformEngine::InitProjObject(TransformSide side, const QString& definition) {
  // A side replaced from outside no longer holds what the catalogue says, so
  // the pair is prepared afresh the next time it is asked for.
  if (!preparing_) TakeCurrentOutOfCache();
  Preparation& p = *current_;
  const int i = side == TransformSide::Source ? 0 : 1;
  // The operation was built from the object about to be replaced, so it goes too. If the new
  // definition is rejected, the side stays empty and CarryPoint refuses points.
  p.FreeOperation();
  if (p.pj[i]) proj_destroy(p.pj[i]), p.pj[i] = nullptr;
  p.geographic[i] = false;
  proj_context_errno(nullptr);
  PJ* crs = proj_create(nullptr, CrsDefinitionText(definition).constData());
  if (crs && !proj_is_crs(crs)) {
    // PROJ read it, so it has no error to tell: say what is wrong.
    proj_destroy(crs);
    ShowError(Msg(QStringLiteral("ProjNotCrs"), QStringLiteral("Definicja PROJ nie opisuje układu współrzędnych:")) +
              QStringLiteral(" \"") + definition + u'"');
    return false;
  }
  if (!crs) {
    ShowProjError();
    return false;
  }
  p.pj[i] = crs;
  p.geographic[i] = IsGeographic(crs);
  // While a preparation runs, the operation is built once its route is known.
  if (!preparing_ && p.route != trNone) BuildOperation(p);
  return true;
}

namespace {

// One point through a preparation; `angular` as TPreparedTransform::Carry.
bool CarryPoint(const TTransformEngine::Preparation& p, bool autoAngles, double& north, double& east,
                bool* angularOut) {
  // Works on copies and writes north and east only at the end, so a refused point comes back
  // unchanged.
  bool angular = false;
  if (p.route == trNone) return false;
  const bool viaProj = p.route != trBuiltIn;
  if (viaProj && !p.op) return false;  // a side's object was replaced by one PROJ rejected
  double n = north, e = east;
  // With automatic angles, a point whose two values both lie within ±180 is taken as degrees: (52,
  // 21) becomes about (0.9076, 0.3665) radians. Small plane coordinates fall under the same rule.
  // The purely built-in route skips it and works in plane coordinates throughout.
  if (autoAngles && viaProj && std::fabs(n) <= 180 && std::fabs(e) <= 180) {
    n *= M_PI / 180;
    e *= M_PI / 180;
    angular = true;
  }
  const double k = 180 / M_PI;
  // PROJ takes degrees for geographic systems; here they are radians.
  const auto projIn = [k](bool geographic, double pn, double pe) {
    // East goes in as x and north as y, to match the normalised operation. HUGE_VAL as the time
    // means that none is given.
    return proj_coord(geographic ? pe * k : pe, geographic ? pn * k : pn, 0, HUGE_VAL);
  };
  const auto projOut = [k](bool geographic, const PJ_COORD& c, double& pn, double& pe) {
    pe = geographic ? c.xyz.x / k : c.xyz.x;
    pn = geographic ? c.xyz.y / k : c.xyz.y;
  };
  const auto sourceSteps = [&] {
    ApplyLocalTransform(p.local[0], n, e);
    if (p.kor65[0] > 0) Apply1965Table(*p.kor65Tables->Find(p.kor65[0], 2), n, e);
  };
  // Mirrors the source steps: the source goes through its local polynomial and then the 1965 table
  // in direction 2, the target through the table in direction 1 and then its polynomial.
  const auto targetSteps = [&] {
    if (p.kor65[1] > 0) Apply1965Table(*p.kor65Tables->Find(p.kor65[1], 1), n, e);
    ApplyLocalTransform(p.local[1], n, e);
  };
  switch (p.route) {
    case trBuiltIn:
      NationalToNational(p.national[0], p.national[1], n, e);
      break;
    case trProj:
      sourceSteps();
      projOut(p.geographic[1], proj_trans(p.op, PJ_FWD, projIn(p.geographic[0], n, e)), n, e);
      targetSteps();
      break;
    case trBuiltInToProj: {
      // National source -> "1992" -> PROJ, met in the pivot's geodetic coordinates.
      double lat = 0, lon = 0;
      // The national side's own 1965 correction happens inside this call. Its result is already in
      // degrees, as the pivot system expects, so projIn is not needed.
      NationalToGeographic(p.national[0], n, e, p.national[1].projection.datum, lat, lon);
      const PJ_COORD c = proj_trans(p.op, PJ_FWD, proj_coord(lon, lat, 0, HUGE_VAL));
      projOut(p.geographic[1], c, n, e);
      targetSteps();
      break;
    }
    case trProjToBuiltIn: {
      sourceSteps();
      const PJ_COORD c = proj_trans(p.op, PJ_FWD, projIn(p.geographic[0], n, e));
      // The first PROJ coordinate is longitude (lam) and the second latitude (phi), both in
      // degrees, so they go on without projOut.
      GeographicToNational(p.national[1], p.national[0].projection.datum, c.lp.phi, c.lp.lam, n, e);
      break;
    }
    case trNone:
      break;
  }
  // Geographic results leave projOut in radians, so values within ±π are turned into degrees:
  // 0.3665 gives about 21. With automatic angles off, the caller gets the radians.
  if (autoAngles && viaProj && std::fabs(n) <= M_PI && std::fabs(e) <= M_PI) {
    n *= 180 / M_PI;
    e *= 180 / M_PI;
    angular = true;
  }
  north = n;
  east = e;
  if (angularOut) *angularOut = angular;
  return true;
}

}  // namespace

bool TTransformEngine::TransformPoint(double& north, double& east) {
  // Reset first, because CarryPoint does not write the flag when it refuses the point.
  lastPointAngular_ = false;
  return CarryPoint(*current_, autoAngles_, north, east, &lastPointAngular_);
}

// The result shares ownership of the preparation and copies the angle setting, so later requests,
// releases or changes of that setting do not affect it. If preparing fails, it is not Valid().
TPreparedTransform TTransformEngine::Prepare(const QString& source, const QString& target, bool apply1965Correction) {
  TPreparedTransform t;
  if (!PrepareTransformation(source, target, apply1965Correction)) return t;
  // current_ is a plain pointer, so the shared_ptr that owns the same object has to be found.
  for (const auto& p : cache_)
    if (p.get() == current_) t.p_ = p;
  if (!t.p_) t.p_ = uncached_;
  t.autoAngles_ = autoAngles_;
  return t;
}

// ---------------------------------------------------------------------------
// Prepared transformations

TPreparedTransform TPreparedTransform::Identity() {
  TPreparedTransform t;
  t.identity_ = true;
  return t;
}

// An identity is valid although its Route() is trNone, so Valid() is the test to use, not the
// route.
bool TPreparedTransform::Valid() const { return identity_ || (p_ && p_->route != trNone); }

TTransformRoute TPreparedTransform::Route() const { return p_ ? p_->route : trNone; }

QString TPreparedTransform::SourceDefinition() const { return p_ ? p_->definition[0] : QString(); }

// An identity returns the point untouched, with no angle conversion and the flag false.
bool TPreparedTransform::Carry(double& north, double& east, bool* angular) const {
  if (angular) *angular = false;
  if (identity_) return true;
  return p_ && CarryPoint(*p_, autoAngles_, north, east, angular);
}

// These describe the pair asked for last, even if preparing it failed. The references returned for
// the local transforms last only as long as that preparation.
TTransformRoute TTransformEngine::Route() const { return current_->route; }
bool TTransformEngine::Apply1965Correction() const { return current_->apply1965; }
QString TTransformEngine::SourceName() const { return current_->source; }
QString TTransformEngine::TargetName() const { return current_->target; }
QString TTransformEngine::SourceDefinition() const { return current_->definition[0]; }
QString TTransformEngine::TargetDefinition() const { return current_->definition[1]; }
QString TTransformEngine::SourceOptions() const { return current_->options[0]; }
QString TTransformEngine::TargetOptions() const { return current_->options[1]; }
const TLocalTransform& TTransformEngine::SourceLocalTransform() const { return current_->local[0]; }
const TLocalTransform& TTransformEngine::TargetLocalTransform() const { return current_->local[1]; }
int TTransformEngine::SourceKor65Zone() const { return current_->kor65[0]; }
int TTransformEngine::TargetKor65Zone() const { return current_->kor65[1]; }

// ---------------------------------------------------------------------------
// The program-wide engine

TTransformEngine& TransformEngine() {
  static TTransformEngine engine;
  return engine;
}

// Equal names give the identity without being looked up, so this succeeds even for a name that no
// catalogue holds. The engine's current pair stays as it was.
TPreparedTransform PrepareTransform(const QString& source, const QString& target, bool apply1965Correction) {
  if (source == target) return TPreparedTransform::Identity();
  return TransformEngine().Prepare(source, target, apply1965Correction);
}
bool AutoAngles() { return TransformEngine().AutoAngles(); }
// Applies to points the engine carries itself and to transforms prepared afterwards; those already
// handed out keep their setting.
void SetAutoAngles(bool on) { TransformEngine().SetAutoAngles(on); }
void ReleaseTransformation() { TransformEngine().Release(); }

}  // namespace rastrel

/*
 * Answers questions about an EPSG system's axes from PROJ's own database. Both Epsg functions go
 * through one shared lookup, which opens the system, finds its horizontal axes and hands the first
 * one to a small reader that turns it into the answer. Each function owns its cache and mutex, so
 * a code costs one database visit per question, and a failed lookup is remembered like a
 * successful one.
 */
#include "crs/AxisOrder.h"

#include <proj.h>

#include <QHash>
#include <mutex>

namespace rastrel {

namespace {

// What `read` finds in the first axis of an EPSG system's horizontal part,
// looked up once per code. Compound systems carry their horizontal axes in
// their first part.
template <typename T, typename Read>
std::optional<T> FromFirstAxis(const QString& code, QHash<QString, std::optional<T>>& cache, std::mutex& mutex,
                               Read read) {
  // Held through the PROJ calls too, so two threads asking for the same new code don't both look
  // it up.
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = cache.constFind(code);
  if (it != cache.constEnd()) return *it;

  std::optional<T> result;
  PJ_CONTEXT* ctx = proj_context_create();
  proj_log_level(ctx, PJ_LOG_NONE);
  const QByteArray codeText = code.trimmed().toLatin1();
  PJ* crs = codeText.isEmpty()
                ? nullptr
                : proj_create_from_database(ctx, "EPSG", codeText.constData(), PJ_CATEGORY_CRS, false, nullptr);
  PJ* horizontal = crs;
  if (crs && proj_get_type(crs) == PJ_TYPE_COMPOUND_CRS) horizontal = proj_crs_get_sub_crs(ctx, crs, 0);
  PJ* cs = horizontal ? proj_crs_get_coordinate_system(ctx, horizontal) : nullptr;
  const char* direction = nullptr;
  double factor = 0;
  // The direction text belongs to cs, so the reader has to run before the destroy calls below and
  // return a value of its own.
  if (cs && proj_cs_get_axis_count(ctx, cs) >= 1 &&
      proj_cs_get_axis_info(ctx, cs, 0, nullptr, nullptr, &direction, &factor, nullptr, nullptr, nullptr))
    result = read(ctx, horizontal, cs, direction, factor);
  if (cs) proj_destroy(cs);
  // A sub-system is a separate object with its own destroy; for a plain system horizontal is crs
  // itself and would be freed twice.
  if (horizontal && horizontal != crs) proj_destroy(horizontal);
  if (crs) proj_destroy(crs);
  proj_context_destroy(ctx);
  cache.insert(code, result);
  return result;
}

}  // namespace

std::optional<bool> EpsgNorthingFirst(const QString& code) {
  if (code == u"900913") return false;
  static std::mutex mutex;
  static QHash<QString, std::optional<bool>> cache;
  return FromFirstAxis<bool>(code, cache, mutex,
                             [](PJ_CONTEXT* ctx, PJ*, PJ* cs, const char* direction, double) -> std::optional<bool> {
                               // A system with a single axis, such as a height system, has no
                               // order to report.
                               if (!direction || proj_cs_get_axis_count(ctx, cs) < 2) return std::nullopt;
                               const QString d = QString::fromLatin1(direction).toLower();
                               if (d.startsWith(u"north") || d.startsWith(u"south")) return true;
                               if (d.startsWith(u"east") || d.startsWith(u"west")) return false;
                               return std::nullopt;
                             });
}

std::optional<double> EpsgMetresPerUnit(const QString& code) {
  constexpr double kSphereRadius = 6378137.0;
  if (code == u"900913") return 1.0;
  static std::mutex mutex;
  static QHash<QString, std::optional<double>> cache;
  return FromFirstAxis<double>(
      code, cache, mutex, [](PJ_CONTEXT*, PJ* horizontal, PJ*, const char*, double factor) -> std::optional<double> {
        if (factor <= 0) return std::nullopt;
        const PJ_TYPE type = proj_get_type(horizontal);
        // A foot keeps its factor of 0.3048; a degree's factor, about 0.0174533, is multiplied by
        // the radius.
        const bool angular =
            type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS || type == PJ_TYPE_GEOGRAPHIC_CRS;
        // An angular unit's factor is radians per unit.
        return angular ? factor * kSphereRadius : factor;
      });
}

QString ProjRelease() { return QString::fromUtf8(proj_info().release); }

}  // namespace rastrel

/*
 * Asks PROJ's database for the names of EPSG codes, using one context per call, and joins a name
 * to its code for display.
 */
#include "crs/EpsgNames.h"

#include <proj.h>

namespace rastrel {

QStringList EpsgSystemNames(const QStringList& codes) {
  // Gets one entry per code, empty when unknown, so callers can pair both lists by index.
  QStringList names;
  PJ_CONTEXT* ctx = proj_context_create();
  proj_log_level(ctx, PJ_LOG_NONE);
  for (const QString& code : codes) {
    const QString c = code.trimmed() == u"900913" ? QStringLiteral("3857") : code.trimmed();
    bool digits = !c.isEmpty() && c.size() <= 10;
    for (const QChar ch : c) digits = digits && ch.isDigit();
    QString name;
    if (digits) {
      const QByteArray text = c.toLatin1();
      if (PJ* crs = proj_create_from_database(ctx, "EPSG", text.constData(), PJ_CATEGORY_CRS, false, nullptr)) {
        // The text belongs to the PROJ object, so it is copied before proj_destroy.
        name = QString::fromUtf8(proj_get_name(crs));
        proj_destroy(crs);
      }
    }
    names << name;
  }
  proj_context_destroy(ctx);
  return names;
}

QString EpsgSystemName(const QString& code) { return EpsgSystemNames({code}).value(0); }

QString CrsWithName(const QString& crs, const QString& name) {
  return name.isEmpty() ? crs : crs + QStringLiteral(" — ") + name;
}

}  // namespace rastrel

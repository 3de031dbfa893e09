/*
 * Turns a catalogue name into WKT in two steps: the catalogue is searched for the system's line,
 * then PROJ builds a CRS from its EPSG code or, failing that, from its definition. Each call reads
 * the catalogue afresh and uses its own PROJ context, so no state is kept between calls.
 */
#include "crs/SystemWkt.h"

#include <proj.h>

#include <QStringList>

#include "crs/Catalogue.h"
#include "platform/Codepage.h"

namespace rastrel {
namespace {

// WKT2 keeps the system's own axis order (northing first in "1992"),
// which GDAL reads with the data in easting, northing order as world files
// have it; WKT1 would drop it.
QString WktOf(PJ_CONTEXT* ctx, PJ* crs, bool esri) {
  const char* const options[] = {"MULTILINE=NO", nullptr};
  const char* text = proj_as_wkt(ctx, crs, esri ? PJ_WKT1_ESRI : PJ_WKT2_2019, options);
  // PROJ owns the text and it lives no longer than crs, so it is copied here before the caller
  // destroys the object.
  return text ? QString::fromUtf8(text) : QString();
}

bool FindSystem(const QString& catalogueName, TCoordSystem* found) {
  QString name = catalogueName;
  if (name.startsWith(u'#')) name.remove(0, 1);
  QStringList lines;
  if (!ReadCatalogueLines(&lines)) return false;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty() || line.startsWith(u';')) continue;
    TCoordSystem system = ParseCoordSystemLine(line);
    // A line with the right name but no definition is passed over, even if it has an EPSG code;
    // the first complete match wins.
    if (system.Name == name && !system.ProjDefinition.isEmpty()) {
      *found = system;
      return true;
    }
  }
  return false;
}

}  // namespace

QString SystemWkt(const QString& catalogueName, bool esri, QString* error) {
  TCoordSystem system;
  if (!FindSystem(catalogueName, &system)) {
    if (error) *error = QStringLiteral("no system \"%1\" in the catalogue").arg(catalogueName);
    return {};
  }
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* crs = nullptr;
  bool numeric = false;
  // Only the success flag matters: "2180" is looked up, while an empty or non-numeric code goes
  // straight to the definition.
  system.EpsgCode.trimmed().toInt(&numeric);
  if (numeric) {
    // A code absent from the database is no failure, since the definition is tried next.
    proj_log_level(ctx, PJ_LOG_NONE);
    crs = proj_create_from_database(ctx, "EPSG", system.EpsgCode.trimmed().toLatin1().constData(), PJ_CATEGORY_CRS,
                                    false, nullptr);
  }
  if (!crs) {
    QByteArray definition = ToAnsi(system.ProjDefinition);
    // Without this flag PROJ reads a "+proj=" string as a coordinate operation, not a CRS.
    if (!definition.contains("+type=crs")) definition += " +type=crs";
    crs = proj_create(ctx, definition.constData());
  }
  QString wkt;
  if (crs) wkt = WktOf(ctx, crs, esri);
  if (wkt.isEmpty() && error) *error = QStringLiteral("PROJ cannot describe the system \"%1\"").arg(catalogueName);
  if (crs) proj_destroy(crs);
  proj_context_destroy(ctx);
  return wkt;
}

}  // namespace rastrel

/*
 * Fetches a system's WKT texts and writes them beside a raster. The overload taking a system name
 * gets them through TSystemTexts, adds the attribution to its own copy and hands over to the one
 * taking ready texts.
 */
#include "acquisition/SystemFiles.h"

#include "crs/SystemWkt.h"

namespace rastrel {

TRasterSrs RasterSrsOf(const QString& crs, const QString& attribution, QString* error) {
  TRasterSrs srs;
  srs.Wkt = SystemWkt(crs, false, error);
  if (!srs.Wkt.isEmpty()) srs.EsriWkt = SystemWkt(crs, true, error);
  srs.Attribution = attribution;
  return srs;
}

bool WriteSystemFiles(const QString& rasterFile, const TRasterSrs& srs, bool prj, QString* error) {
  if (!WriteAuxXml(rasterFile, srs, error)) return false;
  return !prj || WritePrj(rasterFile, srs, error);
}

const TRasterSrs* TSystemTexts::Of(const QString& crs, bool esri, QString* error) {
  // Two keys keep an entry stored without ESRI text from answering a call that needs it.
  const QString key = esri ? crs + QStringLiteral("|esri") : crs;
  if (const auto it = known_.constFind(key); it != known_.constEnd()) return &it.value();
  // The ESRI text only when a ".prj" is asked for: each text is a look-up in
  // PROJ's database.
  QString why;
  TRasterSrs srs;
  srs.Wkt = SystemWkt(crs, false, &why);
  if (!srs.Wkt.isEmpty() && esri) srs.EsriWkt = SystemWkt(crs, true, &why);
  // Failures are not stored, so the next call looks the system up again.
  if (srs.Wkt.isEmpty() || (esri && srs.EsriWkt.isEmpty())) {
    if (error) *error = why;
    return nullptr;
  }
  // The pointer holds until the next insert, which may move the entries.
  return &known_.insert(key, srs).value();
}

bool WriteSystemFiles(const QString& rasterFile, const QString& crs, const QString& attribution, bool prj,
                      QString* error, TSystemTexts* texts) {
  TSystemTexts once;
  const TRasterSrs* found = (texts ? texts : &once)->Of(crs, prj, error);
  if (!found) return false;
  TRasterSrs srs = *found;
  srs.Attribution = attribution;
  return WriteSystemFiles(rasterFile, srs, prj, error);
}

}  // namespace rastrel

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

bool WriteSystemFiles(const QString& rasterFile, const QString& crs, const QString& attribution, bool prj,
                      QString* error) {
  // The ESRI text only when a ".prj" is asked for: each text is a look-up in
  // PROJ's database.
  QString why;
  TRasterSrs srs;
  srs.Wkt = SystemWkt(crs, false, &why);
  if (!srs.Wkt.isEmpty() && prj) srs.EsriWkt = SystemWkt(crs, true, &why);
  srs.Attribution = attribution;
  if (srs.Wkt.isEmpty() || (prj && srs.EsriWkt.isEmpty())) {
    if (error) *error = why;
    return false;
  }
  return WriteSystemFiles(rasterFile, srs, prj, error);
}

}  // namespace rastrel

#pragma once
// The coordinate system beside a raster, for GIS programs: GDAL reads it
// from "RASTER.aux.xml" (it ignores a ".prj" beside a world file), ESRI-style
// readers from "RASTER.prj". The georeference itself stays in the world file.
#include <QString>

namespace rastrel {

struct TRasterSrs {
  QString Wkt;          // for ".aux.xml"
  QString EsriWkt;      // for ".prj"
  QString Attribution;  // the provider's credit line; empty for none
};

// "C:/maps/T_12.png" -> "C:/maps/T_12.png.aux.xml".
QString AuxXmlFileName(const QString& rasterFile);
// "C:/maps/T_12.png" -> "C:/maps/T_12.prj".
QString PrjFileName(const QString& rasterFile);

// The text of RASTER.aux.xml: GDAL's PAM document with <SRS> and the
// attribution as metadata item "Attribution".
QByteArray AuxXmlText(const TRasterSrs& srs);

// RASTER.aux.xml beside the raster (GDAL's PAM: <PAMDataset><SRS>…</SRS> and
// the attribution as metadata), atomically.
bool WriteAuxXml(const QString& rasterFile, const TRasterSrs& srs, QString* error = nullptr);
// RASTER (extension replaced).prj beside the raster, ESRI WKT, atomically.
bool WritePrj(const QString& rasterFile, const TRasterSrs& srs, QString* error = nullptr);

}  // namespace rastrel

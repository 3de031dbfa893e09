#pragma once
// The coordinate system beside a raster that has a world file: GIS
// programs take the georeference from the world file and the system from
// these files.
#include <QHash>
#include <QString>

#include "raster/RasterSrs.h"

namespace rastrel {

// The texts for a raster in the catalogue system `crs`; empty Wkt (and
// `error` set) when the system cannot be described.
TRasterSrs RasterSrsOf(const QString& crs, const QString& attribution, QString* error = nullptr);

// RASTER.aux.xml always and RASTER.prj when `prj`, both atomically. False
// with the reason when a file cannot be written or the system described.
bool WriteSystemFiles(const QString& rasterFile, const TRasterSrs& srs, bool prj, QString* error = nullptr);
// The texts of the systems one run writes beside its rasters, each looked
// up once: a look-up in PROJ's database costs milliseconds, a raster's
// files far less. A run keeps its own, so a catalogue edited between runs
// is read again.
class TSystemTexts {
 public:
  // The system's WKT and, when `esri`, its ESRI text; nothing (and `error`)
  // when the system cannot be described.
  const TRasterSrs* Of(const QString& crs, bool esri, QString* error = nullptr);

 private:
  QHash<QString, TRasterSrs> known_;  // by name, "|esri" for those with the ESRI text
};

// As above for the catalogue system `crs`; `texts`, when given, keeps what
// was looked up for the next raster of the run.
bool WriteSystemFiles(const QString& rasterFile, const QString& crs, const QString& attribution, bool prj,
                      QString* error = nullptr, TSystemTexts* texts = nullptr);

}  // namespace rastrel

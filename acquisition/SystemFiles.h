#pragma once
// The coordinate system beside a raster that has a world file: GIS
// programs take the georeference from the world file and the system from
// these files.
#include <QString>

#include "raster/RasterSrs.h"

namespace rastrel {

// The texts for a raster in the catalogue system `crs`; empty Wkt (and
// `error` set) when the system cannot be described.
TRasterSrs RasterSrsOf(const QString& crs, const QString& attribution, QString* error = nullptr);

// RASTER.aux.xml always and RASTER.prj when `prj`, both atomically. False
// with the reason when a file cannot be written or the system described.
bool WriteSystemFiles(const QString& rasterFile, const TRasterSrs& srs, bool prj, QString* error = nullptr);
bool WriteSystemFiles(const QString& rasterFile, const QString& crs, const QString& attribution, bool prj,
                      QString* error = nullptr);

}  // namespace rastrel

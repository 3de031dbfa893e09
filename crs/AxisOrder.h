#pragma once
// Axis order of EPSG systems, as the WMS request builder and the
// capabilities wizard need it (a WMS 1.3.0 box follows the system's axes).
#include <QString>
#include <optional>

namespace rastrel {

// Axis order of an EPSG code from PROJ's database: true when the first
// axis points north or south, false for east or west, nothing when PROJ
// does not know the code. "900913" is Web Mercator, easting first. Cached.
std::optional<bool> EpsgNorthingFirst(const QString& code);

// Metres in one unit of an EPSG system's first axis, from PROJ's database:
// 1 for metres, 0.3048 for feet; for a system in degrees the metres of a
// degree on the equator of a sphere of 6378137 m (111319.49...), as WMTS
// and GDAL measure scales in degree systems. Nothing when PROJ does not
// know the code. Cached.
std::optional<double> EpsgMetresPerUnit(const QString& code);

// The release of the PROJ library in use ("9.1.1"), for the about box.
QString ProjRelease();

}  // namespace rastrel

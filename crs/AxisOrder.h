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

// The release of the PROJ library in use ("9.1.1"), for the about box.
QString ProjRelease();

}  // namespace rastrel

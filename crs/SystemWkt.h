#pragma once
// The well-known text of a catalogue system, for the files GIS programs
// read beside our rasters.
#include <QString>

namespace rastrel {

// WKT of the catalogue system `catalogueName` (field 1, "#" mark or not):
// the EPSG definition when its code is in PROJ's database, else the WKT of
// its PROJ definition. esri = true gives the ESRI dialect (".prj").
// Empty, with `error` set, when the system is unknown or PROJ cannot
// describe it.
QString SystemWkt(const QString& catalogueName, bool esri = false, QString* error = nullptr);

}  // namespace rastrel

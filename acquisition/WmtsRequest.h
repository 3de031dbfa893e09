#pragma once
// The address of one WMTS tile: a KVP GetTile request on the service's
// endpoint, or the service's REST ResourceURL template filled in.
#include <QString>
#include <utility>
#include <vector>

#include "services/ServiceDefinition.h"

namespace rastrel {

// "Time=2024&Elevation=0" -> {{"Time", "2024"}, {"Elevation", "0"}};
// pieces without "=" or a name are left out.
std::vector<std::pair<QString, QString>> WmtsDimensionValues(const QString& dimensions);

// ServerUrl + "?" (or "&" when it has a query; nothing when it ends in "?"
// or "&") + SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER&STYLE&FORMAT
// &TILEMATRIXSET&TILEMATRIX&TILEROW&TILECOL, then the dimensions. Values
// stay unencoded, as every stored address (EncodeRequestUrl encodes).
QString WmtsKvpUrl(const TMapService& service, int column, int row);

// ServerUrl with {TileMatrixSet}, {TileMatrix}, {TileRow}, {TileCol},
// {Style} and every dimension's {Name} replaced, names compared without
// regard to case. A placeholder the definition cannot fill stays as written.
QString WmtsRestUrl(const TMapService& service, int column, int row);

// The one the definition's RequestEncoding names.
QString WmtsTileUrl(const TMapService& service, int column, int row);

}  // namespace rastrel

#pragma once
// The address of a raster request: the service's address with its
// placeholders filled in, for WMS services the GetMap query with box and
// size, and the percent-encoding used on the wire.
#include <QString>
#include <optional>

#include "acquisition/TileGrid.h"
#include "crs/AxisOrder.h"

namespace rastrel {

// "$z" -> Level, "$x" -> column, "$y" -> row, then "$q" -> QuadKey.
QString ReplaceUrlPlaceholders(const TMapService& service, int column, int row);

// A WMS GetMap request: appends ServerUrlParams, the box and the size.
QString AppendWmsQuery(const TMapService& service, const QString& url, const TRasterRequest& request, int widthPx,
                       int heightPx);

// A number of the WMS box: 3 decimals when they carry it exactly, else as
// many digits as it takes to read back the same double, so that the
// rectangle asked for is the rectangle the raster is placed on (a degree
// box rounded to 3 decimals lands up to 50 m off).
QString BoxNumber(double value);

// The address before encoding, as the service's kind builds it
// (ServiceKindRequestOf, acquisition/ServiceKindRequest.h).
QString BuildRequestUrl(const TMapService& service, const TRasterRequest& request, int widthPx, int heightPx);

// Percent-encoding for transport (UTF-8, upper-case hex). Stored
// parameters are unencoded: a "%" already present is encoded again.
QString EncodeRequestUrl(const QString& url);

// True when the WMS box is written easting first: the version 1.1.1 / SRS
// / CRS:84 markers, else the axis order of the service's EPSG code
// (EpsgNorthingFirst, crs/AxisOrder.h).
bool WmsBoxEastingFirst(const TMapService& service);

}  // namespace rastrel

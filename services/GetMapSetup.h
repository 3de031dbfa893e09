#pragma once
// What the WMS wizard computes from the user's choices, as plain functions:
// the capabilities address, the GetMap parameter string, the tile size in
// pixels, the tile extent from the layers' scale limits, and the values the
// WMS property dialog is prefilled with.
#include <QString>
#include <QStringList>

namespace rastrel {

// The address typed by the user -> the capabilities request: one trailing
// "?" removed; "Request=GetCapabilities&Service=WMS" appended unless the
// address already names the request or the service (any case); and
// "&Version=1.1.1" appended when asked, even if a version is already named.
QString CapabilitiesRequestUrl(const QString& typed, bool version111);

struct TGetMapChoice {
  QString ServerVersion;     // empty means "1.1.1"
  QString Crs;               // "EPSG:2180"
  QStringList LayerNames;    // ticked layers in list order
  QStringList StyleNames;    // one per layer, empty when the layer has no style
  QString Format;            // "image/png"
  bool Transparent = false;
  quint32 BackgroundRgb = 0xFFFFFF;  // 0xRRGGBB
};

// "service=WMS&request=GetMap&version=V&SRS|CRS=...&layers=...&format=...&styles=..."
// (layer and style names percent-encoded)
// plus "&TRANSPARENT=TRUE" and "&BGCOLOR=0xRRGGBB" (not for white).
QString ComposeGetMapQuery(const TGetMapChoice& choice);

// The square tile size in pixels a server's MaxWidth/MaxHeight allow:
// 256 without limits, else the largest of 2048, 1024, 512, 256 both allow,
// else the smaller limit.
int TilePixelsForLimits(int maxWidth, int maxHeight);

// The ground width of one tile at a scale: a pixel of 0.28 mm; for a
// system in degrees converted at the equator of the web Mercator sphere.
double ScaleToTileWidth(double scaleDenominator, int tilePixels, bool metric);

// The tile extent (width = height) for the ticked layers' scale limits:
// sMin = the largest MinScaleDenominator > 0, sMax = the smallest
// MaxScaleDenominator > 0 (0 when none). Picks a round extent inside the
// range of scales where the layers are drawn; in metres, with a finest
// scale given, the smallest round width (1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8
// times a power of ten) above 1.26 times the width at that scale (a server
// measuring at 72 dpi still draws the layer).
double TileExtentForScales(double sMin, double sMax, int tilePixels, bool metric);

// True when the catalogue's definition of the code is in metres (or the
// code is 2180): the program's own systems, or a PROJ definition with
// "+units=m". A code the catalogue does not know counts as metric.
bool IsMetricCrs(const QString& crs);

// The server address stored in a definition: the address with every query
// parameter named "request", "service" or "version" (in any case) removed,
// since the GetMap parameters bring their own.
QString WmsServerAddress(const QString& typed);

// The raster file extension of a GetMap format: "image/jpeg" -> "jpg",
// "image/png8" -> "png", "image/tiff" -> "tif"; others without "image/".
QString ExtensionForFormat(const QString& format);

}  // namespace rastrel

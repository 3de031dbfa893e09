#pragma once
// Map service definitions: one INI file per service, all keys in section
// "Setup". The record holds one field per key, named after the key, plus the
// fields derived when the definition is loaded.
#include <QString>

#include "services/ServiceKind.h"

namespace rastrel {

// The deepest zoom level of a tile server: 2^30 columns of level 0's one.
inline constexpr int kMaxTileLevel = 30;
// The most columns or rows of a WMTS matrix: cell numbers stay in 32 bits.
inline constexpr int kMaxTileIndexRange = 1 << 30;

struct TMapService {
  // Keys of the definition file, with their defaults.
  QString ServiceName = QStringLiteral("TMS");  // "Service_name": a kind of ServiceKinds() or other, compared exactly
  QString ServerUrl;        // WMS: base address; TMS: tile address with $x, $y, $z, $q
  QString ServerUrlParams;  // WMS GetMap parameters other than box and size, unencoded
  QString LicenseUrl;       // provider's terms; empty means none to accept
  QString Attribution;      // the provider's credit line for maps made from the data; empty for none
  QString Projection;       // "EPSG:" + code
  QString Extension;        // image extension without the dot
  QString FileNameTemplate; // raster name without extension, with placeholders
  double SizeX = 0;         // WMS tile size in map units
  double SizeY = 0;
  int BlockSizeX = 0;       // tile size in pixels
  int BlockSizeY = 0;
  double UpperLeftX = 0;    // TMS pyramid corners (easting, northing)
  double UpperLeftY = 0;
  double LowerRightX = 0;
  double LowerRightY = 0;
  int TileCountX = 0;       // TMS tile columns and rows at level 0
  int TileCountY = 0;
  int Level = 0;            // TMS zoom level in use
  QString YOrigin;          // "top" counts rows from the top edge; anything else from the bottom
  int TileLevel = 0;        // kept, no effect
  int BandsCount = 0;       // kept, no effect
  // "MaxConnections": downloads at a time to this service's server, as its
  // provider asks; 0 (missing) leaves it to the "Download" / "Parallel" setting.
  int HostConnections = 0;
  // "MaxTiles": the most rasters one rectangle walk may fetch, as the
  // provider's terms allow; 0 (missing) sets no cap.
  int MaxTiles = 0;
  // WMTS: one matrix of a layer's matrix set, self-contained (the
  // capabilities are not read again). The pixel keys BlockSizeX/Y are the
  // matrix's TileWidth/TileHeight and Level its place in the set ($z).
  QString RequestEncoding;  // "KVP": ServerUrl is the GetTile endpoint; "REST": a ResourceURL template
  QString Layer;
  QString Style;
  QString Format;  // "image/jpeg"
  QString TileMatrixSet;
  QString TileMatrix;  // the matrix identifier, "EPSG:2180:16"
  double ScaleDenominator = 0;
  double Resolution = 0;  // map units per pixel; used when ScaleDenominator is 0
  QString TopLeftCorner;  // as the capabilities write it: in the axis order of Projection
  int MatrixWidth = 0;
  int MatrixHeight = 0;
  // TileMatrixSetLimits; missing keys leave the whole matrix.
  int MinTileRow = 0;
  int MaxTileRow = -1;
  int MinTileCol = 0;
  int MaxTileCol = -1;
  QString Dimensions;  // "Time=2024&Elevation=0", unencoded

  // Derived on load.
  QString Title;            // the definition's file name without ".ini": the service's name for users
  QString ServiceCrs;       // catalogue name of the system of Projection
  double LevelTilesX = 0;   // TMS: columns and rows at Level
  double LevelTilesY = 0;
  double TileSizeX = 0;     // one tile in map units of ServiceCrs
  double TileSizeY = 0;
  // Only the cells MinTileCol..MaxTileCol × MinTileRow..MaxTileRow are
  // served (a WMTS matrix and its limits); every cell when false.
  bool BoundedCells = false;

  // The kind of ServiceName (the unknown kind for a name not in the table).
  const TServiceKind& Kind() const { return ServiceKindOf(ServiceName); }
  bool RestEncoding() const { return RequestEncoding.compare(QLatin1String("REST"), Qt::CaseInsensitive) == 0; }
  bool RowsFromTop() const { return YOrigin == QLatin1String("top"); }
};

// Reads the definition at `path` with the defaults of missing keys and
// derives ServiceCrs and, through its kind's DeriveGrid, the tile size. All
// or nothing: on failure (no "EPSG:" prefix, a code not in the catalogue, a
// tile size that is not positive, a block size below 1 pixel, a grid the
// kind refuses such as a TMS level outside 0..kMaxTileLevel or a WMTS
// matrix without corner, scale or 1..2^30 tiles, an unreadable file) `service` is left
// untouched and false is returned. Shows no message.
bool ReadServiceDefinition(const QString& path, TMapService* service);

// The services folder, ending with a separator: "SvrCfg" beside the program
// when that folder exists, else application data + "Vorn/Rastrel/Services/"
// (which may not exist yet: then this is the first run).
QString FindServicesFolder();
// Services folder + name + ".ini"; when only a file whose extension differs
// in letter case exists ("X.INI", as the list search finds it), that file.
QString ServiceDefinitionPath(const QString& servicesFolder, const QString& serviceName);
// A service name is a plain file name: not empty, no folder separators, not
// "." or "..", no control characters, and "<name>.ini" no longer than the
// file system allows. Names typed by the user and names from outside (the
// support server) are checked with it.
inline constexpr int kMaxServiceFileNameBytes = 255;
bool IsValidServiceName(const QString& serviceName);
// The first character a service name cannot hold ("/", "\\", a control
// character), or a null character when there is none.
QChar FirstBadServiceNameChar(const QString& serviceName);
// A name made from a title (a server's layer titles, "1 m/px") that is a
// valid service name: characters a file name cannot hold become "-", the
// name is cut to the file system's limit; an empty or dot name becomes "WMS".
QString ServiceNameFromTitle(const QString& title);

}  // namespace rastrel

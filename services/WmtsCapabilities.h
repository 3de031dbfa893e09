#pragma once
// Reading a WMTS GetCapabilities document (version 1.0.0) into plain
// records: the service's title and abstract, the KVP GetTile address, the
// layers with their styles, formats, matrix-set links with limits, REST
// templates and dimensions, and the tile matrix sets with their matrices.
//
// Element names are compared by their local part after lower-casing
// ("ows:Identifier", "Identifier" and "IDENTIFIER" are one name). The
// reader keeps what the document says; whether a layer, set or matrix can
// be used is asked separately (the Problem functions below), so that the
// wizard can list what is there and say plainly why a choice cannot work.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace rastrel {

struct TWmtsStyle {
  QString Identifier;
  QString Title;
  QString Abstract;
  bool IsDefault = false;
};

// TileMatrixLimits of one matrix: rows and columns outside are not served.
struct TWmtsMatrixLimits {
  QString TileMatrix;
  qint64 MinTileRow = 0, MaxTileRow = -1;
  qint64 MinTileCol = 0, MaxTileCol = -1;
};

struct TWmtsSetLink {
  QString TileMatrixSet;
  std::vector<TWmtsMatrixLimits> Limits;  // empty: the whole matrices
};

struct TWmtsResourceUrl {
  QString Format;
  QString ResourceType;  // "tile" for tiles
  QString Template;
};

struct TWmtsDimension {
  QString Identifier;
  QString Default;
  QStringList Values;
};

struct TWmtsLayer {
  QString Identifier;
  QString Title;
  QString Abstract;
  std::vector<TWmtsStyle> Styles;
  QStringList Formats;
  std::vector<TWmtsSetLink> SetLinks;
  std::vector<TWmtsResourceUrl> ResourceUrls;
  std::vector<TWmtsDimension> Dimensions;
};

struct TWmtsTileMatrix {
  QString Identifier;
  double ScaleDenominator = 0;
  // TopLeftCorner as written: in the axis order of the set's system.
  double TopLeftFirst = 0;
  double TopLeftSecond = 0;
  bool HasTopLeft = false;
  qint64 TileWidth = 0, TileHeight = 0;
  qint64 MatrixWidth = 0, MatrixHeight = 0;
};

struct TWmtsMatrixSet {
  QString Identifier;
  QString SupportedCrs;  // as written: "EPSG:2180", "urn:ogc:def:crs:EPSG::2180"
  std::vector<TWmtsTileMatrix> Matrices;
};

struct TWmtsCapabilities {
  QString Version;
  QString Title;
  QString Abstract;
  QString GetTileKvpUrl;  // OperationsMetadata GetTile, KVP encoding; empty when not offered
  bool GetTileDeclared = false;  // OperationsMetadata names GetTile (KVP or not)
  std::vector<TWmtsLayer> Layers;
  std::vector<TWmtsMatrixSet> MatrixSets;
  QString Error;  // why reading stopped; empty when the whole document was read
  // Set when layers or matrices beyond kMaxWmtsItems were left out; what
  // was read stays usable.
  QString CutNotice;
};

// Larger documents are not read. Tile counts above kMaxWmtsMatrixTiles per
// axis do not fit the grid's cell numbers; tiles above kMaxWmtsTilePixels a
// side are no tiles the program can decode and place.
inline constexpr qsizetype kMaxWmtsCapabilitiesBytes = 64 * 1024 * 1024;
inline constexpr qint64 kMaxWmtsMatrixTiles = qint64(1) << 30;
inline constexpr qint64 kMaxWmtsTilePixels = 8192;
// Layers and matrices (all sets together) kept of one document.
inline constexpr int kMaxWmtsItems = 100000;
// Scales a matrix may have: a pixel from 0.28 µm to 2,800 km.
inline constexpr double kMinWmtsScale = 1e-3;
inline constexpr double kMaxWmtsScale = 1e10;

TWmtsCapabilities ReadWmtsCapabilities(const QByteArray& document);

// True when the document's root is a WMTS Capabilities element (the
// wizard's test whether an address is a WMTS service).
bool LooksLikeWmtsCapabilities(const QByteArray& document);

// The EPSG code of a SupportedCRS ("EPSG:2180", "urn:ogc:def:crs:EPSG:6.18:3:3857",
// "http://www.opengis.net/def/crs/EPSG/0/2180"); "OGC:CRS84" and its URN
// give 4326 with `eastingFirst` set, since CRS84 is longitude first. Empty
// when the system has no EPSG code.
QString WmtsCrsCode(const QString& supportedCrs, bool* eastingFirst = nullptr);

// Lookups; nullptr when absent.
const TWmtsMatrixSet* FindMatrixSet(const TWmtsCapabilities& caps, const QString& identifier);
const TWmtsTileMatrix* FindMatrix(const TWmtsMatrixSet& set, const QString& identifier);
const TWmtsSetLink* FindSetLink(const TWmtsLayer& layer, const QString& set);
const TWmtsMatrixLimits* FindLimits(const TWmtsSetLink& link, const QString& matrix);

// Limits whose minimum exceeds their maximum, or that lie wholly outside
// the matrix: the user's message, empty when they can be used.
QString WmtsLimitsProblem(const TWmtsTileMatrix& matrix, const TWmtsMatrixLimits& limits);

// The tile template of a layer for a format (the first "tile" template of
// that format, else the first "tile" template); empty when it has none.
QString TileTemplateOf(const TWmtsLayer& layer, const QString& format);

// The placeholders a REST template may hold besides the layer's
// dimensions: {TileMatrixSet}, {TileMatrix}, {TileRow}, {TileCol}, {Style}
// (compared without regard to case, as servers write {tilematrix} too).
const QStringList& WmtsTemplatePlaceholders();

// --- Why a document, a choice or a template cannot be used: the
// user's message (Polish, translated), empty when it can.

// Not read, no layer, no matrix set.
QString WmtsDocumentProblem(const TWmtsCapabilities& caps);
// A matrix of no tiles or pixels, a size beyond the limits, no scale or no
// corner, a scale outside kMinWmtsScale..kMaxWmtsScale or a corner beyond
// any map.
QString WmtsMatrixProblem(const TWmtsTileMatrix& matrix);
// The layer does not link the set, the set is not in the document, its
// system has no EPSG code, or none of its matrices can be used.
QString WmtsLayerSetProblem(const TWmtsCapabilities& caps, const TWmtsLayer& layer, const QString& set);
// A REST template without {TileMatrix}, {TileRow} or {TileCol}, or with a
// placeholder that is neither known nor one of `dimensions`.
QString WmtsTemplateProblem(const QString& restTemplate, const QStringList& dimensions);
// The placeholders of a template ("{Time}" -> "Time"), in order.
QStringList TemplatePlaceholders(const QString& restTemplate);

}  // namespace rastrel

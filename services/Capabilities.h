#pragma once
// Reading a WMS GetCapabilities document into plain records: the service's
// title, abstract and size limits, the GetMap image formats, and the tree of
// layers with their names, titles, styles, scale limits and the coordinate
// systems the program can use (codes of the catalogue only).
//
// Element names are compared after lower-casing (a server may write "Layer"
// or "LAYER"); attribute names are taken as written. The text of an element
// is the value of its first leaf: follow first children down to a node
// without children. A document that is not XML, is too large or nests
// layers too deeply ends reading; what was read until then stays and Error
// says why.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace rastrel {

struct TWmsStyle {
  QString Title;
  QString Abstract;
};

// One per accepted CRS of a layer; nothing reads the box yet.
struct TWmsCRSBoundingBox {
  QString CRS;
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0, ResX = 0, ResY = 0;
};

struct TWmsLayer {
  int Parent = -1;  // index in AllLayers; -1 for a top-level layer
  int Depth = 0;    // 0 for a top-level layer
  bool Checked = false;
  int StyleIndex = 0;
  QString Name;
  QString Title;  // trimmed; "null" becomes Name
  QString Abstract;
  QStringList CrsList;  // "EPSG:" + code, own codes only (parents' are added when listing)
  std::vector<TWmsCRSBoundingBox> CrsBoxes;
  QStringList StyleNames;  // parallel to Styles
  std::vector<TWmsStyle> Styles;
  double MinScaleDenominator = 0;  // inherited from the parent unless given
  double MaxScaleDenominator = 0;
  std::vector<int> Children;  // indexes in AllLayers, document order
  bool Queryable = false;
  int Cascaded = 0;
  bool Opaque = false;
  bool NoSubsets = false;
  int FixedWidth = 0;
  int FixedHeight = 0;
};

struct TWmsCapabilities {
  QString ServerVersion;  // the root's "version"
  QString Title;          // Service/Title
  QString Abstract;       // Service/Abstract
  int LayerLimit = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
  QStringList Formats;         // GetMap image formats the program can store
  // Capability/Request/GetMap/DCPType/HTTP/Get/OnlineResource: where the
  // server wants GetMap sent; empty when it names none.
  QString GetMapUrl;
  std::vector<int> TopLayers;  // indexes in AllLayers
  // Every layer in pre-order: entry k of the wizard's layer list is layer k.
  std::vector<TWmsLayer> AllLayers;
  QString Error;  // why reading stopped early; empty when the whole document was read
  // Set when layers beyond kMaxWmsLayers were left out (the user's message).
  QString CutNotice;
};

// Larger documents are not read (no layer); deeper layers are left out.
inline constexpr qsizetype kMaxCapabilitiesBytes = 64 * 1024 * 1024;
inline constexpr int kMaxLayerDepth = 64;
// Layers kept of one document; the rest is left out with a notice.
inline constexpr int kMaxWmsLayers = 100000;

// `supportedCodes`: the catalogue's EPSG codes (ListCatalogueCodes).
TWmsCapabilities ReadCapabilities(const QByteArray& document, const QStringList& supportedCodes);

// True for a GetMap format the program offers: an image type that is not
// SVG or XML and names jpg, jpeg, tif, png, bmp or gif.
bool IsOfferedImageFormat(const QString& format);

// The texts of a server's exception report (WMS "ServiceException", OWS
// "ExceptionText"), one a line, with their "code" when given; empty when
// the document is no exception report.
QString ServerExceptionText(const QByteArray& document);

// The text of an integer element or attribute; 0 when it is not a number.
int CapabilitiesInteger(const QString& text);

}  // namespace rastrel

/*
 * Turns a WMS capabilities document into TWmsCapabilities records, and a server's exception report
 * into lines of text. ReadCapabilities puts a pull parser over the bytes and hands it to a Reader,
 * which walks down through the service and capability elements and appends each layer to one flat
 * vector linked by indexes. The whole walk shares one cursor: code that is given a child element
 * has to leave the cursor at that child's end, or the siblings would be misread. The limits on
 * layer count and depth raise a stop flag that unwinds the nested loops and keeps what was
 * collected, while an XML error before that discards it.
 */
#include "services/Capabilities.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <cmath>
#include <utility>

#include "base/ControlCharacters.h"
#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "services/XmlStreamElements.h"

namespace rastrel {

namespace {

// Reads the document as a stream of tokens, so that memory follows the
// records kept, not the size of the document (a tree of a 64 MB document
// of small layers takes gigabytes). Element names keep their prefix, as
// the tree reader kept them; only namespaceless names match.
class Reader {
 public:
  // Only references are kept, so the parser, the result and the code list have to outlive the
  // Reader.
  Reader(QXmlStreamReader& xml, TWmsCapabilities& caps, const QStringList& supported)
      : xml_(xml), caps_(caps), supported_(supported) {}

  void Read() {
    if (!ReadToRoot(xml_)) return;
    caps_.ServerVersion = xml_.attributes().value(QLatin1String("version")).toString();
    ForChildren([&](const QString& n) {
      if (n == u"service") ReadService();
      else if (n == u"capability") ReadCapability();
      else Skip();
      return Going();
    });
  }

  bool Stopped() const { return stopped_; }

 private:
  // Each ForChildren callback ends by returning this, so one stop or one XML error closes the
  // loops at all levels without reading further.
  bool Going() const { return !stopped_ && !xml_.hasError(); }

  // Calls f for each child element of the current one (f must consume the
  // child: read it or Skip it); false from f stops. Ends at the element's end.
  template <typename F>
  void ForChildren(F f) {
    ForChildElements(xml_, [&] { return f(xml_.qualifiedName().toString().toLower()); });
  }

  void Skip() { SkipElement(xml_); }

  // The value of the first leaf below the current element: follow first
  // children down to a node without children (an empty element gives "").
  // Blank text between elements is no node; comments are none either.
  QString LeafText() {
    // Reads on to the element's own end even after the leaf is found, because ForChildren expects
    // the child consumed. For "<Title> <b>Map</b> x</Title>" the blank is passed over, "Map" is
    // taken inside b, " x" is ignored because a leaf was found, and the end tag at depth 0 returns
    // "Map".
    QString text;
    bool found = false;
    int depth = 0;
    while (!xml_.atEnd()) {
      const QXmlStreamReader::TokenType t = xml_.readNext();
      if (t == QXmlStreamReader::StartElement) {
        ++depth;
      } else if (t == QXmlStreamReader::EndElement) {
        if (depth == 0) return text;
        // A child that closes without text is itself the first leaf, so text after it no longer
        // counts: "<Title><b/>x</Title>" gives an empty text.
        found = true;
        --depth;
      } else if (t == QXmlStreamReader::Characters && !found && (xml_.isCDATA() || !xml_.isWhitespace())) {
        text = xml_.text().toString();
        found = true;
      }
    }
    return text;
  }

  QString TitleText() { return ControlCharactersToBlanks(LeafText()); }

  void ReadService() {
    ForChildren([&](const QString& n) {
      if (n == u"title") caps_.Title = TitleText();
      else if (n == u"abstract") caps_.Abstract = LeafText();
      else if (n == u"layerlimit") caps_.LayerLimit = CapabilitiesInteger(LeafText());
      else if (n == u"maxwidth") caps_.MaxWidth = CapabilitiesInteger(LeafText());
      else if (n == u"maxheight") caps_.MaxHeight = CapabilitiesInteger(LeafText());
      else Skip();
      return Going();
    });
  }

  void ReadCapability() {
    ForChildren([&](const QString& n) {
      if (n == u"request") {
        ForChildren([&](const QString& r) {
          if (r != u"getmap") {
            Skip();
            return Going();
          }
          ForChildren([&](const QString& g) {
            if (g == u"format") {
              const QString format = LeafText();
              if (IsOfferedImageFormat(format)) caps_.Formats << format;
            } else if (g == u"dcptype" && caps_.GetMapUrl.isEmpty()) {
              // A DCPType without a Get address leaves GetMapUrl empty, so the next DCPType is
              // still tried; once an address is found, later ones are skipped.
              caps_.GetMapUrl = GetAddress();
            } else {
              Skip();
            }
            return Going();
          });
          return Going();
        });
      } else if (n == u"layer") {
        ReadLayer(-1, 0);
      } else {
        Skip();
      }
      return Going();
    });
  }

  // DCPType/HTTP/Get/OnlineResource's xlink:href (any prefix).
  QString GetAddress() {
    QString found;
    // Builds the callback for one level of the path: it runs `inner` on a child of the wanted name
    // while no address is found, and skips other children. `name` and `inner` are captured by
    // value because they are parameters of `into`, which has returned by the time the callback
    // runs.
    const auto into = [&](const char* name, auto inner) {
      return [&, name, inner](const QString& n) {
        if (n == QLatin1String(name) && found.isEmpty()) inner();
        else Skip();
        return Going();
      };
    };
    const auto online = [&]() {
      // The attributes belong to the current start tag, so they are read before Skip moves the
      // cursor on. An empty href leaves `found` empty and lets a later element supply the address.
      for (const QXmlStreamAttribute& a : xml_.attributes()) {
        const QString name = a.qualifiedName().toString();
        if (found.isEmpty() && (name == u"href" || name.endsWith(u":href"))) found = a.value().toString().trimmed();
      }
      Skip();
    };
    const auto get = [&]() { ForChildren(into("onlineresource", online)); };
    const auto http = [&]() { ForChildren(into("get", get)); };
    ForChildren(into("http", http));
    return found;
  }

  void ReadLayer(int parent, int depth) {
    // Tested before the layer is added, so exactly kMaxWmsLayers are kept and the next one sets
    // the notice. The element is left unread here, which is harmless because Going() is false from
    // now on.
    if (caps_.AllLayers.size() >= size_t(kMaxWmsLayers)) {
      caps_.CutNotice = Msg(QStringLiteral("CapabilitiesMsg1"),
                            QStringLiteral("Dokument capabilities został obcięty: wczytano pierwsze %1 warstw, "
                                           "pozostałe pominięto."))
                            .arg(kMaxWmsLayers);
      stopped_ = true;
      return;
    }
    // Depths 0 to 63 are accepted and 64 stops the reading. Unlike the count limit this sets
    // Error, but the layers already collected stay in the result.
    if (depth >= kMaxLayerDepth) {
      caps_.Error = QStringLiteral("layers nested deeper than %1 levels").arg(kMaxLayerDepth);
      stopped_ = true;
      return;
    }
    const int index = int(caps_.AllLayers.size());
    {
      const QXmlStreamAttributes a = xml_.attributes();
      const auto attribute = [&](const char* name) { return a.value(QLatin1String(name)).toString(); };
      TWmsLayer layer;
      layer.Parent = parent;
      layer.Depth = depth;
      // The limits are copied when the child starts, so it inherits what its parent has declared
      // up to that point in the document.
      if (parent >= 0) {
        layer.MinScaleDenominator = caps_.AllLayers[parent].MinScaleDenominator;
        layer.MaxScaleDenominator = caps_.AllLayers[parent].MaxScaleDenominator;
      }
      layer.Queryable = attribute("queryable") == u"1";
      layer.Opaque = attribute("opaque") == u"1";
      layer.NoSubsets = attribute("noSubsets") == u"1";
      layer.Cascaded = CapabilitiesInteger(attribute("cascaded"));
      layer.FixedWidth = CapabilitiesInteger(attribute("fixedWidth"));
      layer.FixedHeight = CapabilitiesInteger(attribute("fixedHeight"));
      // Appended before its children are read: this gives the pre-order that the wizard's list
      // relies on, and it fixes `index` before any child needs it as its parent.
      caps_.AllLayers.push_back(std::move(layer));
      if (parent >= 0) caps_.AllLayers[parent].Children.push_back(index);
      else caps_.TopLayers.push_back(index);
    }
    // The vector grows while children are read: the layer is reached by
    // its index, never kept as a reference across ReadLayer.
    const auto self = [&]() -> TWmsLayer& { return caps_.AllLayers[index]; };
    ForChildren([&](const QString& n) {
      if (n == u"name") {
        self().Name = LeafText();
      } else if (n == u"title") {
        self().Title = TitleText().trimmed();
      } else if (n == u"abstract") {
        self().Abstract = LeafText();
      } else if (n == u"crs" || n == u"srs") {
        // One element may list several codes. With 2180 and 4326 supported, "EPSG:2180 EPSG:9999
        // EPSG:2180 EPSG:4326" adds 2180 and 4326 once each. A box is added with every accepted
        // code, so CrsBoxes stays parallel to CrsList.
        for (const QString& field : SplitFields(LeafText())) {
          if (!field.startsWith(QLatin1String("EPSG:"))) continue;
          const QString code = field.mid(5);
          const QString crs = QStringLiteral("EPSG:") + code;
          if (self().CrsList.contains(crs) || !supported_.contains(code)) continue;
          self().CrsList << crs;
          TWmsCRSBoundingBox box;
          box.CRS = crs;
          self().CrsBoxes.push_back(box);
        }
      } else if (n == u"style") {
        TWmsStyle style;
        QString name;
        ForChildren([&](const QString& sn) {
          if (sn == u"name") name = LeafText();
          else if (sn == u"title") style.Title = TitleText();
          else if (sn == u"abstract") style.Abstract = LeafText();
          else Skip();
          return Going();
        });
        // A style without a name still adds an empty entry; otherwise StyleNames and Styles would
        // no longer match by index.
        self().StyleNames << name;
        self().Styles.push_back(style);
      } else if (n == u"scalehint") {
        // WMS 1.1.1: the ground diagonal of a pixel in metres, turned into
        // scales of 0.28 mm pixels; MinScaleDenominator (1.3.0) is exact.
        const QXmlStreamAttributes a = xml_.attributes();
        // A diagonal of 0.39598 m is a pixel side of 0.28 m, and divided by 0.00028 that is a
        // scale of 1000. A value that is zero, negative or not finite leaves the inherited limit
        // in place.
        for (const auto& [attribute, scale] : {std::pair{"min", &TWmsLayer::MinScaleDenominator},
                                               std::pair{"max", &TWmsLayer::MaxScaleDenominator}}) {
          const double diagonal = ParseLenientNumber(a.value(QLatin1String(attribute)).toString());
          if (std::isfinite(diagonal) && diagonal > 0) self().*scale = diagonal / std::sqrt(2.0) / 0.00028;
        }
        Skip();
      } else if (n == u"minscaledenominator") {
        self().MinScaleDenominator = ParseLenientNumber(LeafText());
      } else if (n == u"maxscaledenominator") {
        self().MaxScaleDenominator = ParseLenientNumber(LeafText());
      } else if (n == u"layer") {
        ReadLayer(index, depth + 1);
      } else {
        Skip();
      }
      return Going();
    });
    // Done after all children are read, since the name may follow the title in the document.
    if (self().Title == u"null") self().Title = self().Name;
  }

  QXmlStreamReader& xml_;
  TWmsCapabilities& caps_;
  const QStringList& supported_;
  bool stopped_ = false;
};

}  // namespace

// An empty result means "no exception report", so a report that yields no lines returns its root
// element's name instead. Documents above the size limit are not examined and also give an empty
// text.
QString ServerExceptionText(const QByteArray& document) {
  if (document.size() > kMaxCapabilitiesBytes) return {};
  QByteArray bytes = document;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QXmlStreamReader xml(&buffer);
  xml.setNamespaceProcessing(false);
  const auto local = [&]() { return LocalName(xml); };
  // The text directly inside the current element, up to its end.
  const auto ownText = [&]() {
    // Text of nested elements is left out, since only characters at depth 0 are added. The
    // element's end tag is consumed, and the callers have to allow for that in their own depth
    // count.
    QString text;
    int depth = 0;
    while (!xml.atEnd()) {
      const QXmlStreamReader::TokenType t = xml.readNext();
      if (t == QXmlStreamReader::StartElement) ++depth;
      else if (t == QXmlStreamReader::EndElement && depth-- == 0) break;
      else if (t == QXmlStreamReader::Characters && depth == 0) text += xml.text();
    }
    return text.trimmed();
  };
  if (!ReadToRoot(xml)) return {};
  const QString rootName = xml.qualifiedName().toString();
  const QString root = local();
  if (root != u"serviceexceptionreport" && root != u"exceptionreport") return {};
  QStringList lines;
  // WMS: <ServiceException code="...">text</ServiceException>; OWS:
  // <Exception exceptionCode="..."><ExceptionText>text</ExceptionText></Exception>.
  int depth = 0;
  // `depth` counts the open elements below the root, so only direct children of the root are taken
  // as exceptions. At most 100 lines are collected, which bounds the message for a very long
  // report.
  while (!xml.atEnd() && lines.size() < 100) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::EndElement && depth-- == 0) break;
    if (t != QXmlStreamReader::StartElement) continue;
    if (depth++ != 0) continue;
    const QString n = local();
    QString code, text;
    if (n == u"serviceexception") {
      code = xml.attributes().value(QLatin1String("code")).toString();
      text = ownText();
      // ownText has already consumed the end tag, so the loop will not see it and the level is
      // taken back here.
      --depth;
    } else if (n == u"exception") {
      code = xml.attributes().value(QLatin1String("exceptionCode")).toString();
      // No depth is needed: ownText consumes each child whole, so the next end tag seen here is
      // that of the exception itself. Several ExceptionText parts are joined by line breaks.
      while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType e = xml.readNext();
        if (e == QXmlStreamReader::EndElement) break;
        if (e != QXmlStreamReader::StartElement) continue;
        const bool isText = local() == u"exceptiontext";
        const QString part = ownText();
        if (isText && !part.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + part;
      }
      --depth;
    } else {
      continue;
    }
    if (text.isEmpty() && code.isEmpty()) continue;
    // Code "LayerNotDefined" with text "no such layer" gives "LayerNotDefined: no such layer";
    // when one of the two is missing, the other stands alone.
    lines << (code.isEmpty() ? text : text.isEmpty() ? code : code + QStringLiteral(": ") + text);
  }
  if (lines.isEmpty()) return rootName;
  return lines.join(u'\n');
}

// Blanks around the number are allowed, but nothing else: " 2048 " gives 2048, while "2048px",
// "1.5" and a value beyond the int range give 0. Negative numbers pass through unchanged.
int CapabilitiesInteger(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

// Works on substrings, so "image/png; mode=8bit" and "image/geotiff" pass. The SVG and XML test
// comes first and refuses a type even if it also names an accepted kind.
bool IsOfferedImageFormat(const QString& format) {
  const QString f = format.toLower();
  if (!f.contains(u"image/") || f.contains(u"svg") || f.contains(u"xml")) return false;
  for (const char* kind : {"jpg", "jpeg", "tif", "png", "bmp", "gif"})
    if (f.contains(QLatin1String(kind))) return true;
  return false;
}

TWmsCapabilities ReadCapabilities(const QByteArray& document, const QStringList& supportedCodes) {
  TWmsCapabilities caps;
  if (document.size() > kMaxCapabilitiesBytes) {
    caps.Error = QStringLiteral("the document is larger than %1 MB").arg(kMaxCapabilitiesBytes / (1024 * 1024));
    return caps;
  }
  // The reader decodes the encoding the declaration names (ISO-8859-2 is
  // common on Polish servers); it is fed in pieces, never decoded whole.
  QByteArray bytes = document;
  // QBuffer takes a pointer to a non-const array, hence the local `bytes`. It shares its data with
  // `document`, and reading alone makes no copy.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QXmlStreamReader xml(&buffer);
  xml.setNamespaceProcessing(false);
  Reader reader(xml, caps, supportedCodes);
  reader.Read();
  // A document that is not XML, or that breaks off before the reader
  // stopped, gives no layer: half a document is no list of layers.
  if (xml.hasError() && !reader.Stopped()) {
    // Clears the partial result before the error is set, so callers see either layers or this
    // message, not both.
    caps = {};
    caps.Error = QStringLiteral("not an XML document: %1 at byte %2")
                     .arg(xml.errorString())
                     .arg(qlonglong(xml.characterOffset()));
  }
  return caps;
}

}  // namespace rastrel

#include "services/Capabilities.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <pugixml.hpp>

#include "base/ControlCharacters.h"
#include "base/Messages.h"
#include "base/TextHelpers.h"

namespace rastrel {
namespace {

QString Lower(const pugi::xml_node& node) { return QString::fromUtf8(node.name()).toLower(); }

// The value of the first leaf below the node.
QString LeafText(pugi::xml_node node) {
  while (node.first_child()) node = node.first_child();
  return QString::fromUtf8(node.value());
}

// A title becomes a service name and a line of a definition file: line
// breaks and other control characters a server puts in it become spaces.
QString TitleText(pugi::xml_node node) { return ControlCharactersToBlanks(LeafText(node)); }

QString Attribute(const pugi::xml_node& node, const char* name) {
  return QString::fromUtf8(node.attribute(name).value());
}

}  // namespace

QByteArray CapabilitiesAsUtf8(const QByteArray& document) {
  if (document.startsWith("\xEF\xBB\xBF") || document.startsWith("\xFF\xFE") || document.startsWith("\xFE\xFF"))
    return document;
  static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
  const auto m = declaration.match(QString::fromLatin1(document.left(200)));
  if (!m.hasMatch()) return document;
  const QString name = m.captured(1).trimmed();
  if (name.compare(u"utf-8", Qt::CaseInsensitive) == 0 || name.startsWith(u"utf-16", Qt::CaseInsensitive))
    return document;
  QStringDecoder decoder(name.toLatin1().constData());
  if (!decoder.isValid()) return document;
  const QString text = decoder.decode(document);
  return text.toUtf8();
}

namespace {

class Reader {
 public:
  Reader(TWmsCapabilities& caps, const QStringList& supported) : caps_(caps), supported_(supported) {}

  void ReadService(const pugi::xml_node& service) {
    for (pugi::xml_node c = service.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      const QString n = Lower(c);
      if (n == u"title") caps_.Title = TitleText(c);
      else if (n == u"abstract") caps_.Abstract = LeafText(c);
      else if (n == u"layerlimit") caps_.LayerLimit = CapabilitiesInteger(LeafText(c));
      else if (n == u"maxwidth") caps_.MaxWidth = CapabilitiesInteger(LeafText(c));
      else if (n == u"maxheight") caps_.MaxHeight = CapabilitiesInteger(LeafText(c));
    }
  }

  void ReadCapability(const pugi::xml_node& capability) {
    for (pugi::xml_node c = capability.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      const QString n = Lower(c);
      if (n == u"request") {
        for (pugi::xml_node g = c.first_child(); g; g = g.next_sibling())
          if (g.type() == pugi::node_element && Lower(g) == u"getmap")
            for (pugi::xml_node f = g.first_child(); f; f = f.next_sibling()) {
              if (f.type() != pugi::node_element) continue;
              const QString fn = Lower(f);
              if (fn == u"format") {
                const QString format = LeafText(f);
                if (IsOfferedImageFormat(format)) caps_.Formats << format;
              } else if (fn == u"dcptype" && caps_.GetMapUrl.isEmpty()) {
                caps_.GetMapUrl = GetAddress(f);
              }
            }
      } else if (n == u"layer") {
        if (!ReadLayer(c, -1, 0)) return;
      }
    }
  }

 private:
  // DCPType/HTTP/Get/OnlineResource's xlink:href (any prefix).
  static QString GetAddress(const pugi::xml_node& dcp) {
    for (pugi::xml_node h = dcp.first_child(); h; h = h.next_sibling()) {
      if (h.type() != pugi::node_element || Lower(h) != u"http") continue;
      for (pugi::xml_node g = h.first_child(); g; g = g.next_sibling()) {
        if (g.type() != pugi::node_element || Lower(g) != u"get") continue;
        for (pugi::xml_node o = g.first_child(); o; o = o.next_sibling()) {
          if (o.type() != pugi::node_element || Lower(o) != u"onlineresource") continue;
          for (pugi::xml_attribute a = o.first_attribute(); a; a = a.next_attribute()) {
            const QString name = QString::fromUtf8(a.name());
            if (name == u"href" || name.endsWith(u":href")) return QString::fromUtf8(a.value()).trimmed();
          }
        }
      }
    }
    return {};
  }

  // False when reading must stop (too deep, too many layers).
  bool ReadLayer(const pugi::xml_node& element, int parent, int depth) {
    if (caps_.AllLayers.size() >= size_t(kMaxWmsLayers)) {
      caps_.CutNotice = Msg(QStringLiteral("CapabilitiesMsg1"),
                            QStringLiteral("Dokument capabilities został obcięty: wczytano pierwsze %1 warstw, "
                                           "pozostałe pominięto."))
                            .arg(kMaxWmsLayers);
      return false;
    }
    if (depth >= kMaxLayerDepth) {
      caps_.Error = QStringLiteral("layers nested deeper than %1 levels").arg(kMaxLayerDepth);
      return false;
    }
    const int index = int(caps_.AllLayers.size());
    {
      TWmsLayer layer;
      layer.Parent = parent;
      layer.Depth = depth;
      if (parent >= 0) {
        layer.MinScaleDenominator = caps_.AllLayers[parent].MinScaleDenominator;
        layer.MaxScaleDenominator = caps_.AllLayers[parent].MaxScaleDenominator;
      }
      layer.Queryable = Attribute(element, "queryable") == u"1";
      layer.Opaque = Attribute(element, "opaque") == u"1";
      layer.NoSubsets = Attribute(element, "noSubsets") == u"1";
      layer.Cascaded = CapabilitiesInteger(Attribute(element, "cascaded"));
      layer.FixedWidth = CapabilitiesInteger(Attribute(element, "fixedWidth"));
      layer.FixedHeight = CapabilitiesInteger(Attribute(element, "fixedHeight"));
      caps_.AllLayers.push_back(std::move(layer));
      if (parent >= 0) caps_.AllLayers[parent].Children.push_back(index);
      else caps_.TopLayers.push_back(index);
    }
    // The vector grows while children are read: the layer is reached by
    // its index, never kept as a reference across ReadLayer.
    const auto self = [&]() -> TWmsLayer& { return caps_.AllLayers[index]; };
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      const QString n = Lower(c);
      if (n == u"name") {
        self().Name = LeafText(c);
      } else if (n == u"title") {
        self().Title = TitleText(c).trimmed();
      } else if (n == u"abstract") {
        self().Abstract = LeafText(c);
      } else if (n == u"crs" || n == u"srs") {
        for (const QString& field : SplitFields(LeafText(c))) {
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
        for (pugi::xml_node s = c.first_child(); s; s = s.next_sibling()) {
          if (s.type() != pugi::node_element) continue;
          const QString sn = Lower(s);
          if (sn == u"name") name = LeafText(s);
          else if (sn == u"title") style.Title = TitleText(s);
          else if (sn == u"abstract") style.Abstract = LeafText(s);
        }
        self().StyleNames << name;
        self().Styles.push_back(style);
      } else if (n == u"minscaledenominator") {
        self().MinScaleDenominator = ParseLenientNumber(LeafText(c));
      } else if (n == u"maxscaledenominator") {
        self().MaxScaleDenominator = ParseLenientNumber(LeafText(c));
      } else if (n == u"layer") {
        if (!ReadLayer(c, index, depth + 1)) return false;
      }
    }
    if (self().Title == u"null") self().Title = self().Name;
    return true;
  }

  TWmsCapabilities& caps_;
  const QStringList& supported_;
};

}  // namespace

QString ServerExceptionText(const QByteArray& document) {
  if (document.size() > kMaxCapabilitiesBytes) return {};
  const QByteArray utf8 = CapabilitiesAsUtf8(document);
  pugi::xml_document xml;
  if (!xml.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default)) return {};
  const pugi::xml_node root = xml.document_element();
  const auto local = [](const pugi::xml_node& n) {
    const QString name = Lower(n);
    return name.mid(name.lastIndexOf(u':') + 1);
  };
  const QString rootName = local(root);
  if (rootName != u"serviceexceptionreport" && rootName != u"exceptionreport") return {};
  QStringList lines;
  // WMS: <ServiceException code="...">text</ServiceException>; OWS:
  // <Exception exceptionCode="..."><ExceptionText>text</ExceptionText></Exception>.
  for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
    if (e.type() != pugi::node_element) continue;
    const QString n = local(e);
    QString code, text;
    if (n == u"serviceexception") {
      code = Attribute(e, "code");
      text = QString::fromUtf8(e.child_value());
    } else if (n == u"exception") {
      code = Attribute(e, "exceptionCode");
      for (pugi::xml_node t = e.first_child(); t; t = t.next_sibling())
        if (t.type() == pugi::node_element && local(t) == u"exceptiontext")
          text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromUtf8(t.child_value()).trimmed();
    } else {
      continue;
    }
    text = text.trimmed();
    if (text.isEmpty() && code.isEmpty()) continue;
    lines << (code.isEmpty() ? text : text.isEmpty() ? code : code + QStringLiteral(": ") + text);
  }
  if (lines.isEmpty()) return QString::fromUtf8(root.name());
  return lines.join(u'\n');
}

int CapabilitiesInteger(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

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
  const QByteArray utf8 = CapabilitiesAsUtf8(document);
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed = xml.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default);
  if (!parsed) {
    caps.Error = QStringLiteral("not an XML document: %1 at byte %2")
                     .arg(QString::fromUtf8(parsed.description()))
                     .arg(qlonglong(parsed.offset));
    return caps;
  }
  const pugi::xml_node root = xml.document_element();
  caps.ServerVersion = Attribute(root, "version");
  Reader reader(caps, supportedCodes);
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const QString n = Lower(c);
    if (n == u"service") reader.ReadService(c);
    else if (n == u"capability") reader.ReadCapability(c);
    if (!caps.Error.isEmpty() || !caps.CutNotice.isEmpty()) break;
  }
  return caps;
}

}  // namespace rastrel

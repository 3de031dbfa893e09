/*
 * Reads a WMTS capabilities document into plain records and tells whether what they describe can
 * be used. Reader walks the XML as a stream, each of its Read methods consuming one element and
 * returning its record; ReadWmtsCapabilities keeps the result only when the whole document parsed.
 * Reading does not judge: an unreadable number becomes 0 and is left for the Problem functions,
 * which return a message for the user, or an empty text when nothing is wrong. The lookups and
 * checks work on the finished records and keep no state between calls.
 */
#include "services/WmtsCapabilities.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <QBuffer>
#include <QXmlStreamReader>

#include "base/ControlCharacters.h"
#include "base/Messages.h"
#include "services/Capabilities.h"
#include "services/WmtsDefinition.h"
#include "services/XmlStreamElements.h"

namespace rastrel {
namespace {

double Number(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

// A whole number; one too large for 64 bits reads as a huge one rather
// than as 0, so that it is refused as too large, not as empty.
qint64 Whole(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  if (ok) return n;
  const double v = Number(text);
  // Below the 64-bit maximum of about 9.2e18, so the conversion cannot overflow. A text of twenty
  // nines reads as about 1e20 and becomes 4e18; "256.7" is no whole number and is cut to 256.
  constexpr double kHuge = 4.0e18;
  return qint64(std::clamp(v, -kHuge, kHuge));
}

// The document as a stream of tokens: memory follows the records kept,
// not the size of the document.
class Reader {
 public:
  // Every Read method and Text start with the stream on an element's start tag and leave it at
  // that element's end. Attributes can be read only while the stream is still on the start tag, so
  // they are fetched before any child or text.
  explicit Reader(QXmlStreamReader& xml) : xml_(xml) {}

  // The names compared below are all lower case, so LocalName has to deliver them that way.
  QString Local() const { return LocalName(xml_); }

  // An attribute by the local part of its name, in any case.
  QString Attribute(const char* local) const {
    // Names arrive with their prefix because namespace processing is off: "xlink:href" is cut to
    // "href". Without a colon lastIndexOf gives -1 and the cut starts at 0, which keeps the whole
    // name.
    for (const QXmlStreamAttribute& a : xml_.attributes()) {
      const QString name = a.qualifiedName().toString();
      if (name.mid(name.lastIndexOf(u':') + 1).compare(QLatin1String(local), Qt::CaseInsensitive) == 0)
        return a.value().toString();
    }
    return {};
  }

  // The first text directly inside the current element, trimmed; reads to
  // the element's end.
  QString Text() {
    QString text;
    bool found = false;
    int depth = 0;
    while (!xml_.atEnd()) {
      const QXmlStreamReader::TokenType t = xml_.readNext();
      // `depth` counts the child elements that are open. In "A<b>x</b>B" it goes 0, 1, 0: x is
      // passed over at depth 1, A is taken, B comes too late, and the end tag met at depth 0 ends
      // the loop. Blanks between tags do not count as the first text unless they are CDATA.
      if (t == QXmlStreamReader::StartElement) ++depth;
      else if (t == QXmlStreamReader::EndElement && depth-- == 0) break;
      else if (t == QXmlStreamReader::Characters && depth == 0 && !found && (xml_.isCDATA() || !xml_.isWhitespace()))
        text = xml_.text().toString(), found = true;
    }
    return text.trimmed();
  }

  void Skip() { SkipElement(xml_); }

  // f(localName) for each child element of the current one; f consumes
  // the child (reads it to its end or Skips it).
  template <typename F>
  void ForElements(F f) {
    ForChildElements(xml_, [&] {
      f(Local());
      return true;
    });
  }

  TWmtsStyle ReadStyle() {
    TWmtsStyle s;
    // Read before the children move the stream off the start tag. A missing attribute gives an
    // empty text and so false.
    s.IsDefault = Attribute("isDefault").compare(u"true", Qt::CaseInsensitive) == 0;
    ForElements([&](const QString& n) {
      if (n == u"identifier") s.Identifier = Text();
      else if (n == u"title") s.Title = ControlCharactersToBlanks(Text());
      else if (n == u"abstract") s.Abstract = Text();
      else Skip();
    });
    return s;
  }

  // One link per set it names: a link is meant to name one, but real
  // servers list several in one link, and each of them is offered.
  std::vector<TWmtsSetLink> ReadSetLinks() {
    // Links are built only after all children are read, so the order of sets and limits in the
    // document does not matter. Two sets with three limits give two links, each with a copy of all
    // three.
    QStringList sets;
    std::vector<TWmtsMatrixLimits> limits;
    ForElements([&](const QString& n) {
      if (n == u"tilematrixset") {
        sets << Text();
      } else if (n == u"tilematrixsetlimits") {
        ForElements([&](const QString& mn) {
          if (mn != u"tilematrixlimits") return Skip();
          TWmtsMatrixLimits l;
          ForElements([&](const QString& vn) {
            if (vn == u"tilematrix") l.TileMatrix = Text();
            else if (vn == u"mintilerow") l.MinTileRow = Whole(Text());
            else if (vn == u"maxtilerow") l.MaxTileRow = Whole(Text());
            else if (vn == u"mintilecol") l.MinTileCol = Whole(Text());
            else if (vn == u"maxtilecol") l.MaxTileCol = Whole(Text());
            else Skip();
          });
          limits.push_back(l);
        });
      } else {
        Skip();
      }
    });
    // Limits without a named set are kept under an empty name, which FindSetLink matches only when
    // asked for an empty name.
    if (sets.isEmpty()) sets << QString();
    std::vector<TWmtsSetLink> links;
    for (const QString& set : sets) links.push_back({set, limits});
    return links;
  }

  TWmtsLayer ReadLayer() {
    TWmtsLayer l;
    ForElements([&](const QString& n) {
      if (n == u"identifier") {
        l.Identifier = Text();
      } else if (n == u"title") {
        l.Title = ControlCharactersToBlanks(Text());
      } else if (n == u"abstract") {
        l.Abstract = Text();
      } else if (n == u"style") {
        l.Styles.push_back(ReadStyle());
      } else if (n == u"format") {
        const QString f = Text();
        // A repeated format is listed once, and the order of the document is kept.
        if (!f.isEmpty() && !l.Formats.contains(f)) l.Formats << f;
      } else if (n == u"tilematrixsetlink") {
        for (TWmtsSetLink& link : ReadSetLinks()) l.SetLinks.push_back(std::move(link));
      } else if (n == u"resourceurl") {
        // Everything needed is in the attributes; Skip then only moves the stream past the
        // element.
        l.ResourceUrls.push_back({Attribute("format"), Attribute("resourceType"), Attribute("template")});
        Skip();
      } else if (n == u"dimension") {
        TWmtsDimension d;
        ForElements([&](const QString& vn) {
          if (vn == u"identifier") d.Identifier = Text();
          else if (vn == u"default") d.Default = Text();
          else if (vn == u"value") d.Values << Text();
          else Skip();
        });
        l.Dimensions.push_back(d);
      } else {
        Skip();
      }
    });
    // Done after the loop, since the identifier may follow the title. A title that is present but
    // blank is replaced too.
    if (l.Title.isEmpty()) l.Title = l.Identifier;
    return l;
  }

  TWmtsTileMatrix ReadMatrix() {
    TWmtsTileMatrix m;
    ForElements([&](const QString& n) {
      if (n == u"identifier") {
        m.Identifier = Text();
      } else if (n == u"scaledenominator") {
        m.ScaleDenominator = Number(Text());
      } else if (n == u"topleftcorner") {
        // The two numbers may be separated by any blanks, line breaks included. They are kept in
        // the order of the document; which of them is the easting is not decided here.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList parts = Text().split(blanks, Qt::SkipEmptyParts);
        bool ok1 = false, ok2 = false;
        if (parts.size() == 2) {
          m.TopLeftFirst = parts[0].toDouble(&ok1);
          m.TopLeftSecond = parts[1].toDouble(&ok2);
        }
        // A flag of its own is needed because 0 0 is a valid corner. One number, three numbers or
        // "100,5 200" leave it false, and WmtsMatrixProblem then refuses the matrix.
        m.HasTopLeft = ok1 && ok2 && std::isfinite(m.TopLeftFirst) && std::isfinite(m.TopLeftSecond);
      } else if (n == u"tilewidth") {
        m.TileWidth = Whole(Text());
      } else if (n == u"tileheight") {
        m.TileHeight = Whole(Text());
      } else if (n == u"matrixwidth") {
        m.MatrixWidth = Whole(Text());
      } else if (n == u"matrixheight") {
        m.MatrixHeight = Whole(Text());
      } else {
        Skip();
      }
    });
    return m;
  }

  // `budget`: matrices still to be kept of the document; those beyond are
  // counted in `left`.
  TWmtsMatrixSet ReadMatrixSet(int& budget, qint64& left) {
    // The budget is shared by all sets of the document. With 2 left, a set of 3 matrices keeps 2
    // and adds 1 to `left`; the sets after it are still listed, but without matrices.
    TWmtsMatrixSet s;
    ForElements([&](const QString& n) {
      if (n == u"identifier") {
        s.Identifier = Text();
      } else if (n == u"supportedcrs") {
        s.SupportedCrs = Text();
      } else if (n == u"tilematrix" && budget > 0) {
        s.Matrices.push_back(ReadMatrix());
        --budget;
      } else {
        if (n == u"tilematrix") ++left;
        Skip();
      }
    });
    return s;
  }

  // OperationsMetadata / Operation name="GetTile" / DCP / HTTP / Get: the
  // first address whose GetEncoding allows KVP (or says nothing).
  QString ReadGetTileKvp(bool& declared) {
    QString found;
    ForElements([&](const QString& n) {
      if (n != u"operation" || Attribute("name") != u"GetTile") return Skip();
      // Set even when no address is found below, so the caller can tell a GetTile without KVP from
      // a document that does not declare GetTile.
      declared = true;
      ForElements([&](const QString& dn) {
        if (dn != u"dcp") return Skip();
        ForElements([&](const QString& hn) {
          if (hn != u"http") return Skip();
          ForElements([&](const QString& gn) {
            if (gn != u"get") return Skip();
            const QString href = Attribute("href");
            // Fresh for each Get: the encodings of one address say nothing about the next.
            bool constrained = false, kvp = false;
            ForElements([&](const QString& cn) {
              if (cn != u"constraint" || Attribute("name") != u"GetEncoding") return Skip();
              constrained = true;
              // AllowedValues / Value
              ForElements([&](const QString&) {
                ForElements([&](const QString& vn) {
                  // A Value was already consumed by Text, whatever it said. The second test keeps
                  // it from being skipped as well, which would start from the wrong place in the
                  // stream.
                  if (vn == u"value" && Text().compare(u"KVP", Qt::CaseInsensitive) == 0) kvp = true;
                  else if (vn != u"value") Skip();
                });
              });
            });
            // With a RESTful Get first and a KVP one second, the second is taken. An empty address
            // leaves `found` empty, so a later one can still fill it.
            if (found.isEmpty() && (!constrained || kvp)) found = href;
          });
        });
      });
    });
    return found;
  }

  void ReadDocument(TWmtsCapabilities& caps) {
    // Without a root element the records stay empty; the parse error, if there is one, stays in
    // the stream for ReadWmtsCapabilities to report.
    if (!ReadToRoot(xml_)) return;
    caps.Version = Attribute("version");
    // Layers are limited by the size of their list, matrices by this budget, because matrices are
    // spread over many sets.
    int matrixBudget = kMaxWmtsItems;
    qint64 layersLeft = 0, matricesLeft = 0;
    ForElements([&](const QString& n) {
      if (n == u"serviceidentification") {
        ForElements([&](const QString& sn) {
          // The first text that is not empty wins; later ones are skipped.
          if (sn == u"title" && caps.Title.isEmpty()) caps.Title = ControlCharactersToBlanks(Text());
          else if (sn == u"abstract" && caps.Abstract.isEmpty()) caps.Abstract = Text();
          else Skip();
        });
      } else if (n == u"operationsmetadata") {
        caps.GetTileKvpUrl = ReadGetTileKvp(caps.GetTileDeclared);
      } else if (n == u"contents") {
        ForElements([&](const QString& en) {
          if (en == u"layer" && int(caps.Layers.size()) < kMaxWmtsItems) {
            caps.Layers.push_back(ReadLayer());
          } else if (en == u"tilematrixset") {
            caps.MatrixSets.push_back(ReadMatrixSet(matrixBudget, matricesLeft));
          } else {
            // A layer gets here only once the list is full. It is counted but not read, so it
            // costs no memory.
            if (en == u"layer") ++layersLeft;
            Skip();
          }
        });
      } else {
        Skip();
      }
    });
    // The number of matrices kept is the limit less what is left of the budget: were the limit 10,
    // a document with 13 would report 10 read and 3 left out.
    if (layersLeft > 0 || matricesLeft > 0)
      caps.CutNotice =
          Msg(QStringLiteral("WmtsMsg19"), QStringLiteral("Dokument capabilities WMTS został obcięty: wczytano %1 "
                                                          "warstw i %2 poziomów, pominięto %3 warstw i %4 poziomów."))
              .arg(caps.Layers.size())
              .arg(kMaxWmtsItems - matrixBudget)
              .arg(layersLeft)
              .arg(matricesLeft);
  }

 private:
  QXmlStreamReader& xml_;
};

// For messages only, so that a level without an identifier still leaves a visible mark in the
// sentence.
QString MatrixName(const TWmtsTileMatrix& m) { return m.Identifier.isEmpty() ? QStringLiteral("?") : m.Identifier; }

}  // namespace

TWmtsCapabilities ReadWmtsCapabilities(const QByteArray& document) {
  TWmtsCapabilities caps;
  // Checked before any parsing, so an oversized document costs no more than its bytes.
  if (document.size() > kMaxWmtsCapabilitiesBytes) {
    caps.Error = Msg(QStringLiteral("WmtsMsg2"), QStringLiteral("Dokument capabilities WMTS jest większy niż %s MB."))
                     .replace(QLatin1String("%s"), QString::number(kMaxWmtsCapabilitiesBytes / (1024 * 1024)));
    return caps;
  }
  // The reader decodes the encoding the declaration names; it is fed in
  // pieces, never decoded whole.
  QByteArray bytes = document;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QXmlStreamReader xml(&buffer);
  // With namespace processing on, a prefix nobody declared would be a parse error. With it off
  // such documents still load, and names are compared by their local part.
  xml.setNamespaceProcessing(false);
  Reader(xml).ReadDocument(caps);
  // A document that breaks off is no list of layers: nothing of it is used.
  if (xml.hasError()) {
    const QString why = QStringLiteral("%1 (bajt %2)").arg(xml.errorString()).arg(qlonglong(xml.characterOffset()));
    // Layers read before the break are dropped together with the cut notice, leaving Error as the
    // only content.
    caps = {};
    caps.Error = Msg(QStringLiteral("WmtsMsg1"), QStringLiteral("Odpowiedź serwera nie jest dokumentem XML: %s"))
                     .replace(QLatin1String("%s"), why);
  }
  return caps;
}

// Tells a WMTS document from a WMS one by its root, without building records. An oversized
// document answers false, with no message.
bool LooksLikeWmtsCapabilities(const QByteArray& document) {
  if (document.size() > kMaxWmtsCapabilitiesBytes) return false;
  QByteArray bytes = document;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QXmlStreamReader xml(&buffer);
  xml.setNamespaceProcessing(false);
  Reader reader(xml);
  if (!ReadToRoot(xml) || reader.Local() != u"capabilities") return false;
  // WMS 1.3.0 names its root WMS_Capabilities; a WMTS root is in the WMTS
  // namespace or holds Contents.
  bool wmts = false;
  // The root's attributes and declarations have to be read before ForElements leaves its start
  // tag. A namespace declaration counts in whichever of the two lists the reader puts it, and
  // whatever version ends the address.
  for (const QXmlStreamAttribute& a : xml.attributes())
    if (a.value().startsWith(u"http://www.opengis.net/wmts/")) wmts = true;
  for (const QXmlStreamNamespaceDeclaration& d : xml.namespaceDeclarations())
    if (d.namespaceUri().startsWith(u"http://www.opengis.net/wmts/")) wmts = true;
  // Contents directly under the root is enough for a server that leaves the namespace out.
  reader.ForElements([&](const QString& n) {
    if (n == u"contents") wmts = true;
    reader.Skip();
  });
  // Only a whole document counts.
  while (!xml.atEnd()) xml.readNext();
  return wmts && !xml.hasError();
}

QString WmtsCrsCode(const QString& supportedCrs, bool* eastingFirst) {
  // Cleared first, so the flag is defined on every return. For an EPSG code false means only that
  // the name is not CRS84, not that the northing comes first.
  if (eastingFirst) *eastingFirst = false;
  const QString crs = supportedCrs.trimmed();
  const QString upper = crs.toUpper();
  // CRS84 has the longitude and latitude of EPSG:4326 with the longitude first. The code alone
  // would lose that order, hence the flag.
  if (upper.endsWith(u"CRS84")) {
    if (eastingFirst) *eastingFirst = true;
    return QStringLiteral("4326");
  }
  if (!upper.contains(u"EPSG")) return {};
  // The code is the last run of digits: "EPSG:2180", "...:EPSG::2180",
  // "...:EPSG:6.18:3:3857", ".../EPSG/0/2180".
  static const QRegularExpression code(QStringLiteral("(\\d+)\\s*$"));
  // The digits have to end the text: "EPSG:2180" gives 2180, while "EPSG:2180 (PL)" gives no code
  // and is refused like a system without EPSG.
  const auto m = code.match(crs);
  if (!m.hasMatch()) return {};
  // The version field of a URN ("6.18:3") is not the code; the last field is.
  return m.captured(1);
}

// This and the three lookups below compare names exactly, case included, and the first of several
// equal names wins. The pointer leads into the record passed in and is valid only while that
// record's list is unchanged.
const TWmtsMatrixSet* FindMatrixSet(const TWmtsCapabilities& caps, const QString& identifier) {
  for (const TWmtsMatrixSet& s : caps.MatrixSets)
    if (s.Identifier == identifier) return &s;
  return nullptr;
}

const TWmtsTileMatrix* FindMatrix(const TWmtsMatrixSet& set, const QString& identifier) {
  for (const TWmtsTileMatrix& m : set.Matrices)
    if (m.Identifier == identifier) return &m;
  return nullptr;
}

const TWmtsSetLink* FindSetLink(const TWmtsLayer& layer, const QString& set) {
  for (const TWmtsSetLink& l : layer.SetLinks)
    if (l.TileMatrixSet == set) return &l;
  return nullptr;
}

// Null means that the link states no limits for this matrix, which is no error in itself.
const TWmtsMatrixLimits* FindLimits(const TWmtsSetLink& link, const QString& matrix) {
  for (const TWmtsMatrixLimits& l : link.Limits)
    if (l.TileMatrix == matrix) return &l;
  return nullptr;
}

// A template of the wanted format wins; failing that, the first tile template of another format is
// returned. Asked for PNG, a layer with only a JPEG template gives the JPEG one. Empty when the
// layer has no tile template.
QString TileTemplateOf(const TWmtsLayer& layer, const QString& format) {
  QString any;
  for (const TWmtsResourceUrl& r : layer.ResourceUrls) {
    if (r.ResourceType.compare(u"tile", Qt::CaseInsensitive) != 0 || r.Template.isEmpty()) continue;
    if (r.Format == format) return r.Template;
    if (any.isEmpty()) any = r.Template;
  }
  return any;
}

const QStringList& WmtsTemplatePlaceholders() {
  static const QStringList p{QStringLiteral("TileMatrixSet"), QStringLiteral("TileMatrix"), QStringLiteral("TileRow"),
                             QStringLiteral("TileCol"), QStringLiteral("Style")};
  return p;
}

// Names come in the order of the template, repeats included: "{TileMatrix}/{TileRow}" gives
// TileMatrix and TileRow. "{}" gives an empty name, and a brace that is never closed gives
// nothing.
QStringList TemplatePlaceholders(const QString& restTemplate) {
  QStringList names;
  static const QRegularExpression brace(QStringLiteral("\\{([^{}]*)\\}"));
  for (auto it = brace.globalMatch(restTemplate); it.hasNext();) names << it.next().captured(1);
  return names;
}

QString WmtsDocumentProblem(const TWmtsCapabilities& caps) {
  // Goes first because a failed reading also leaves no layers, and the message about missing
  // layers would hide the real reason.
  if (!caps.Error.isEmpty()) return caps.Error;
  if (caps.Layers.empty())
    return Msg(QStringLiteral("WmtsMsg3"), QStringLiteral("Serwis WMTS nie udostępnia żadnej warstwy."));
  if (caps.MatrixSets.empty())
    return Msg(QStringLiteral("WmtsMsg4"),
               QStringLiteral("Serwis WMTS nie opisuje żadnego zestawu macierzy kafli (TileMatrixSet)."));
  return {};
}

QString WmtsMatrixProblem(const TWmtsTileMatrix& m) {
  // Catches zero and negative sizes, among them numbers that could not be read, before the upper
  // limits are tested.
  if (m.MatrixWidth < 1 || m.MatrixHeight < 1 || m.TileWidth < 1 || m.TileHeight < 1)
    return Msg(QStringLiteral("WmtsMsg9"), QStringLiteral("Poziom %1 ma 0 kafli lub kafle bez pikseli."))
        .arg(MatrixName(m));
  // The 4e18 that Whole gives for an oversized number ends here, so it is reported as too large.
  if (m.MatrixWidth > kMaxWmtsMatrixTiles || m.MatrixHeight > kMaxWmtsMatrixTiles || m.TileWidth > kMaxWmtsTilePixels ||
      m.TileHeight > kMaxWmtsTilePixels)
    return Msg(QStringLiteral("WmtsMsg10"),
               QStringLiteral("Poziom %1 ma za duże wymiary: %2 × %3 kafli po %4 × %5 pikseli."))
        .arg(MatrixName(m))
        .arg(m.MatrixWidth)
        .arg(m.MatrixHeight)
        .arg(m.TileWidth)
        .arg(m.TileHeight);
  // Written as a negated comparison so that a NaN would be refused as well; the range test below
  // does the same.
  if (!(m.ScaleDenominator > 0) || !m.HasTopLeft)
    return Msg(QStringLiteral("WmtsMsg11"),
               QStringLiteral("Poziom %1 nie ma skali (ScaleDenominator) lub narożnika (TopLeftCorner)."))
        .arg(MatrixName(m));
  // Beyond these no tile lies on any map: the definition would only give
  // world files of absurd pixels.
  constexpr double kMaxCorner = 1e10;
  if (!(m.ScaleDenominator >= kMinWmtsScale && m.ScaleDenominator <= kMaxWmtsScale) ||
      std::fabs(m.TopLeftFirst) > kMaxCorner || std::fabs(m.TopLeftSecond) > kMaxCorner)
    return Msg(QStringLiteral("WmtsMsg20"),
               QStringLiteral("Poziom %1 ma niemożliwą skalę %2 lub narożnik %3 %4 (dozwolona skala od %5 do %6)."))
        .arg(MatrixName(m), WmtsNumberText(m.ScaleDenominator), WmtsNumberText(m.TopLeftFirst),
             WmtsNumberText(m.TopLeftSecond), WmtsNumberText(kMinWmtsScale), WmtsNumberText(kMaxWmtsScale));
  return {};
}

QString WmtsLimitsProblem(const TWmtsTileMatrix& m, const TWmtsMatrixLimits& l) {
  // Both bounds are inclusive and counted from 0. In a matrix of 10 rows the limits 8 to 12 pass,
  // because they overlap it, while 10 to 12 and -3 to -1 are refused. A caller cannot assume that
  // the maximum lies inside the matrix.
  if (l.MinTileRow > l.MaxTileRow || l.MinTileCol > l.MaxTileCol || l.MaxTileRow < 0 || l.MaxTileCol < 0 ||
      l.MinTileRow >= m.MatrixHeight || l.MinTileCol >= m.MatrixWidth)
    return Msg(QStringLiteral("WmtsMsg21"),
               QStringLiteral("Granice kafli poziomu %1 nie mają sensu: wiersze %2–%3, kolumny %4–%5 "
                              "(macierz ma %6 wierszy i %7 kolumn)."))
        .arg(MatrixName(m))
        .arg(l.MinTileRow)
        .arg(l.MaxTileRow)
        .arg(l.MinTileCol)
        .arg(l.MaxTileCol)
        .arg(m.MatrixHeight)
        .arg(m.MatrixWidth);
  return {};
}

// Each step needs the one before: the layer links the set, the set is described, its system has a
// code, and at least one matrix can be used. The first step that fails gives the message.
QString WmtsLayerSetProblem(const TWmtsCapabilities& caps, const TWmtsLayer& layer, const QString& set) {
  if (!FindSetLink(layer, set))
    return Msg(QStringLiteral("WmtsMsg5"),
               QStringLiteral("Warstwa %1 nie jest udostępniana w zestawie macierzy kafli %2."))
        .arg(layer.Identifier, set);
  const TWmtsMatrixSet* s = FindMatrixSet(caps, set);
  if (!s)
    return Msg(QStringLiteral("WmtsMsg6"), QStringLiteral("Serwis nie opisuje zestawu macierzy kafli %1 warstwy %2."))
        .arg(set, layer.Identifier);
  if (WmtsCrsCode(s->SupportedCrs).isEmpty())
    return Msg(QStringLiteral("WmtsMsg7"),
               QStringLiteral("Układ współrzędnych „%1” zestawu macierzy kafli %2 nie ma kodu EPSG."))
        .arg(s->SupportedCrs, set);
  QString first;
  for (const TWmtsTileMatrix& m : s->Matrices) {
    const QString problem = WmtsMatrixProblem(m);
    // One usable matrix is enough for the set, so a caller still has to check each matrix it takes
    // with WmtsMatrixProblem.
    if (problem.isEmpty()) return {};
    // Only the first reason is shown. A set without matrices has none, and the message then ends
    // empty after its line break.
    if (first.isEmpty()) first = problem;
  }
  return Msg(QStringLiteral("WmtsMsg8"),
             QStringLiteral("Zestaw macierzy kafli %1 nie ma poziomu, z którego można pobierać kafle.#13%2"))
      .arg(set, first);
}

// `dimensions` are the further names allowed besides the standard ones. Names are compared in any
// case, so "{tilerow}" counts as TileRow.
QString WmtsTemplateProblem(const QString& restTemplate, const QStringList& dimensions) {
  const QStringList used = TemplatePlaceholders(restTemplate);
  const auto has = [](const QStringList& list, const QString& name) {
    return list.contains(name, Qt::CaseInsensitive);
  };
  // Unknown names are reported before missing ones: "{Z}/{TileRow}/{TileCol}" complains about {Z},
  // which tells more than a missing TileMatrix.
  for (const QString& name : used)
    if (!has(WmtsTemplatePlaceholders(), name) && !has(dimensions, name))
      return Msg(QStringLiteral("WmtsMsg12"), QStringLiteral("Szablon adresu kafli %1 zawiera nieznany symbol {%2}."))
          .arg(restTemplate, name);
  // Without these three, different tiles would share one address. Style and TileMatrixSet are not
  // required, since a template can have them as fixed text.
  for (const char* required : {"TileMatrix", "TileRow", "TileCol"})
    if (!has(used, QLatin1String(required)))
      return Msg(QStringLiteral("WmtsMsg13"), QStringLiteral("Szablon adresu kafli %1 nie zawiera symbolu {%2}."))
          .arg(restTemplate, QLatin1String(required));
  return {};
}

}  // namespace rastrel

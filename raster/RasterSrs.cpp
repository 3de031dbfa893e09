/*
 * Names, builds and writes the two coordinate system files that go beside a raster. Each writer
 * first refuses an empty definition of its own kind, so a missing ESRI text stops only the .prj
 * and a missing WKT only the .aux.xml. The XML text is filtered character by character before it
 * is written, while the .prj takes its definition unfiltered as UTF-8.
 */
#include "raster/RasterSrs.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

#include "platform/AtomicFile.h"

namespace rastrel {

QString AuxXmlFileName(const QString& rasterFile) { return rasterFile + QStringLiteral(".aux.xml"); }

QString PrjFileName(const QString& rasterFile) {
  const QFileInfo info(rasterFile);
  // The suffix is what follows the last dot: for "T_12.png" 3 characters and the dot are cut from
  // 8, leaving "T_12".
  const QString suffix = info.suffix();
  // "T_12" without an extension still gets "T_12.prj".
  const QString base = suffix.isEmpty() ? rasterFile : rasterFile.left(rasterFile.size() - suffix.size() - 1);
  return base + QStringLiteral(".prj");
}

namespace {
// XML 1.0 cannot hold most control characters, lone surrogates or
// U+FFFE/U+FFFF: a definition's text with them would make the whole file
// unreadable, so they become U+FFFD.
QString XmlSafe(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A proper surrogate pair is one character beyond U+FFFF and is copied whole. The extra step
    // of i skips its low half, which the test below would otherwise replace.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
      continue;
    }
    const char16_t u = c.unicode();
    const bool allowed =
        (u >= 0x20 || u == 0x9 || u == 0xA || u == 0xD) && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF;
    out += allowed ? c : QChar(0xFFFD);
  }
  return out;
}
}  // namespace

QByteArray AuxXmlText(const TRasterSrs& srs) {
  QByteArray text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  // No XML declaration is written, so readers take the text as UTF-8, which is what the writer
  // produces.
  xml.writeStartElement(QStringLiteral("PAMDataset"));
  xml.writeTextElement(QStringLiteral("SRS"), XmlSafe(srs.Wkt));
  // Without a credit line the whole Metadata element is left out rather than written empty.
  if (!srs.Attribution.isEmpty()) {
    xml.writeStartElement(QStringLiteral("Metadata"));
    xml.writeStartElement(QStringLiteral("MDI"));
    xml.writeAttribute(QStringLiteral("key"), QStringLiteral("Attribution"));
    xml.writeCharacters(XmlSafe(srs.Attribution));
    xml.writeEndElement();
    xml.writeEndElement();
  }
  xml.writeEndElement();
  text += '\n';
  return text;
}

bool WriteAuxXml(const QString& rasterFile, const TRasterSrs& srs, QString* error) {
  if (srs.Wkt.isEmpty()) {
    if (error) *error = QStringLiteral("no coordinate system for ") + rasterFile;
    return false;
  }
  return WriteFileAtomic(AuxXmlFileName(rasterFile), AuxXmlText(srs), error);
}

bool WritePrj(const QString& rasterFile, const TRasterSrs& srs, QString* error) {
  if (srs.EsriWkt.isEmpty()) {
    if (error) *error = QStringLiteral("no coordinate system for ") + rasterFile;
    return false;
  }
  return WriteFileAtomic(PrjFileName(rasterFile), srs.EsriWkt.toUtf8(), error);
}

}  // namespace rastrel

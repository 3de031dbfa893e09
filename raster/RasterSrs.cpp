#include "raster/RasterSrs.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

#include "platform/AtomicFile.h"

namespace rastrel {

QString AuxXmlFileName(const QString& rasterFile) { return rasterFile + QStringLiteral(".aux.xml"); }

QString PrjFileName(const QString& rasterFile) {
  const QFileInfo info(rasterFile);
  const QString suffix = info.suffix();
  // "T_12" without an extension still gets "T_12.prj".
  const QString base = suffix.isEmpty() ? rasterFile : rasterFile.left(rasterFile.size() - suffix.size() - 1);
  return base + QStringLiteral(".prj");
}

QByteArray AuxXmlText(const TRasterSrs& srs) {
  QByteArray text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartElement(QStringLiteral("PAMDataset"));
  xml.writeTextElement(QStringLiteral("SRS"), srs.Wkt);
  if (!srs.Attribution.isEmpty()) {
    xml.writeStartElement(QStringLiteral("Metadata"));
    xml.writeStartElement(QStringLiteral("MDI"));
    xml.writeAttribute(QStringLiteral("key"), QStringLiteral("Attribution"));
    xml.writeCharacters(srs.Attribution);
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

#pragma once
// Walking the elements of a QXmlStreamReader document, shared by the
// streaming readers of capabilities documents.
#include <QXmlStreamReader>

#include <QString>

namespace rastrel {

// Reads up to the root element's start; false when the document has none.
inline bool ReadToRoot(QXmlStreamReader& xml) {
  while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {}
  return xml.tokenType() == QXmlStreamReader::StartElement;
}

// The local part of the current element's name, lower-cased:
// "ows:Identifier" -> "identifier".
inline QString LocalName(const QXmlStreamReader& xml) {
  const QString name = xml.qualifiedName().toString().toLower();
  return name.mid(name.lastIndexOf(u':') + 1);
}

// Reads past the end of the current element, whatever it holds.
inline void SkipElement(QXmlStreamReader& xml) {
  int depth = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::StartElement) ++depth;
    else if (t == QXmlStreamReader::EndElement && depth-- == 0) return;
  }
}

// Calls f() at the start of each child element of the current one; f must
// consume the child (read it to its end or skip it) and returns false to
// stop. Ends at the current element's end.
template <typename F>
void ForChildElements(QXmlStreamReader& xml, F f) {
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::EndElement) return;
    if (t == QXmlStreamReader::StartElement && !f()) return;
  }
}

}  // namespace rastrel

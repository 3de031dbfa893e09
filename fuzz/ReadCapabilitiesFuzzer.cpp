// The WMS capabilities reader on arbitrary bytes: whatever a server sends,
// reading ends with records (possibly none) and never crashes or hangs.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "base/PrintableText.h"
#include "services/Capabilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QStringList codes{QStringLiteral("2180"), QStringLiteral("2176"), QStringLiteral("4326"),
                                 QStringLiteral("3857")};
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const rastrel::TWmsCapabilities caps = rastrel::ReadCapabilities(bytes, codes);
  if (caps.AllLayers.size() > size_t(rastrel::kMaxWmsLayers)) __builtin_trap();
  // What the wizard shows of a reply without layers: no control character
  // but line breaks and tabs survives.
  for (const QString& shown : {rastrel::PrintableServerText(rastrel::ServerExceptionText(bytes)),
                               rastrel::PrintableServerText(bytes)})
    for (const QChar c : shown)
      if (c.category() == QChar::Other_Control && c != u'\n' && c != u'\r' && c != u'\t') __builtin_trap();
  // The tree must hold together: parents before children, indexes in range.
  for (size_t k = 0; k < caps.AllLayers.size(); ++k) {
    const rastrel::TWmsLayer& l = caps.AllLayers[k];
    if (l.Parent >= int(k) || l.Depth > rastrel::kMaxLayerDepth) __builtin_trap();
    if (l.StyleNames.size() != qsizetype(l.Styles.size()) || l.CrsList.size() != qsizetype(l.CrsBoxes.size()))
      __builtin_trap();
    for (int c : l.Children)
      if (c <= int(k) || c >= int(caps.AllLayers.size())) __builtin_trap();
  }
  return 0;
}

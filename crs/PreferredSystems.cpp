/*
 * Builds the list of EPSG codes to prefer from the catalogue, then picks the first of them that a
 * server offers.
 */
#include "crs/PreferredSystems.h"

#include "crs/Catalogue.h"

namespace rastrel {

QStringList PreferredEpsgCodes(const QString& drawingSystem) {
  QStringList lines;
  if (!ReadCatalogueLines(&lines)) return {};
  QStringList codes;
  const auto add = [&](const QString& code) {
    if (!code.isEmpty() && !codes.contains(code)) codes << code;
  };
  QString drawing = drawingSystem.trimmed();
  if (drawing.startsWith(u'#')) drawing.remove(0, 1);
  if (!drawing.isEmpty())
    for (const QString& line : lines) {
      // This pass ignores the enabled flag, so the drawing's own system counts even when it is
      // disabled.
      if (line.trimmed().startsWith(u';')) continue;
      const TCoordSystem s = ParseCoordSystemLine(line);
      if (s.Name == drawing) add(s.EpsgCode.trimmed());
    }
  for (const QString& line : lines) {
    if (line.trimmed().startsWith(u';')) continue;
    const TCoordSystem s = ParseCoordSystemLine(line);
    if (s.Enabled) add(s.EpsgCode.trimmed());
  }
  return codes;
}

// The outer loop runs over the preferences: offered {2180, 3857} with preferred {3857, 2180} gives
// 1.
int PreferredIndex(const QStringList& offered, const QStringList& preferred) {
  for (const QString& code : preferred)
    if (const int i = int(offered.indexOf(code)); i >= 0) return i;
  return -1;
}

}  // namespace rastrel

/*
 * Turns a tile matrix's scale and corner text into map units; parsing keeps the written order of
 * the numbers, and a separate step assigns the axes.
 */
#include "services/WmtsMatrix.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "base/TextHelpers.h"
#include "crs/AxisOrder.h"

namespace rastrel {

double WmtsPixelSize(double scaleDenominator, double metresPerUnit) {
  return scaleDenominator * kWmtsPixelMetres / metresPerUnit;
}

TEastNorth WmtsCornerEastNorth(double first, double second, const QString& code) {
  const std::optional<bool> northingFirst = EpsgNorthingFirst(code);
  // For EPSG:2180, "1024000 0" becomes East 0, North 1024000.
  if (northingFirst.value_or(false)) return {second, first};
  return {first, second};
}

std::optional<std::pair<double, double>> ParseCornerText(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList parts = text.trimmed().split(blanks, Qt::SkipEmptyParts);
  if (parts.size() != 2) return std::nullopt;
  bool ok1 = false, ok2 = false;
  // Copies, because replace() edits in place and parts is const.
  QString a = parts[0], b = parts[1];
  const double first = a.replace(u',', u'.').toDouble(&ok1);
  const double second = b.replace(u',', u'.').toDouble(&ok2);
  if (!ok1 || !ok2 || !std::isfinite(first) || !std::isfinite(second)) return std::nullopt;
  return std::make_pair(first, second);
}

}  // namespace rastrel

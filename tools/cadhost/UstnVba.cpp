/*
 * Turns the lines of an exchange file into one raster placement, and a list of placements back
 * into text lines. Reading stops at the first problem, puts the reason in `error` and returns
 * nothing, so a placement comes back only when all six lines pass. Both directions put height
 * before width.
 */
#include "tools/cadhost/UstnVba.h"

#include "base/TextHelpers.h"

namespace rastrel::cadhost {

namespace {

// A number written with a point or a comma; blanks around it allowed.
std::optional<double> ExchangeNumber(const QString& text) {
  QString t = text.trimmed();
  // "12,5" and "12.5" both give 12.5; "1,234.5" becomes "1.234.5" and is refused.
  t.replace(u',', u'.');
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace

std::optional<PlacedRaster> ReadAttachRasterExchange(FileAccess& files, const QString& path, QString* error) {
  const std::optional<QStringList> lines = ReadAnsiLines(files, path);
  if (!lines) {
    *error = QStringLiteral("\"%1\" cannot be read").arg(path);
    return std::nullopt;
  }
  if (lines->size() < 6) {
    *error = QStringLiteral("\"%1\" has %2 lines, 6 expected").arg(path).arg(lines->size());
    return std::nullopt;
  }
  PlacedRaster r;
  r.file = lines->at(0).trimmed();
  if (r.file.isEmpty()) {
    *error = QStringLiteral("line 1 of \"%1\" names no file").arg(path);
    return std::nullopt;
  }
  double* targets[] = {&r.x, &r.y, &r.height, &r.width, &r.rotation};
  for (int i = 0; i < 5; ++i) {
    const std::optional<double> v = ExchangeNumber(lines->at(i + 1));
    if (!v) {
      *error = QStringLiteral("line %1 of \"%2\" is no number: \"%3\"").arg(i + 2).arg(path, lines->at(i + 1));
      return std::nullopt;
    }
    *targets[i] = *v;
  }
  if (r.width <= 0 || r.height <= 0) {
    *error = QStringLiteral("\"%1\" gives no positive width and height").arg(path);
    return std::nullopt;
  }
  return r;
}

QStringList RasterListLines(const QList<PlacedRaster>& rasters) {
  QStringList lines;
  for (const PlacedRaster& r : rasters) {
    // Lengths get 6 decimals and the two angles 8.
    lines << r.file << FormatFixed(r.x, 6) << FormatFixed(r.y, 6) << FormatFixed(r.height, 6)
          << FormatFixed(r.width, 6) << FormatFixed(r.rotation, 8) << FormatFixed(r.skew, 8);
  }
  return lines;
}

}  // namespace rastrel::cadhost

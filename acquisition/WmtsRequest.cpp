/*
 * Builds a tile's address by one of two routes, chosen in WmtsTileUrl by the service's
 * RestEncoding: appending a query to ServerUrl, or filling the placeholders in it. Both routes
 * read the extra dimensions through WmtsDimensionValues, so its parsing rules hold for either. The
 * functions only assemble text and neither encode nor check the values.
 */
#include "acquisition/WmtsRequest.h"

#include <QRegularExpression>

namespace rastrel {

std::vector<std::pair<QString, QString>> WmtsDimensionValues(const QString& dimensions) {
  std::vector<std::pair<QString, QString>> values;
  for (const QString& piece : dimensions.split(u'&', Qt::SkipEmptyParts)) {
    const qsizetype eq = piece.indexOf(u'=');
    // Only the first "=" splits, so "a=b=c" gives the value "b=c"; "=5" is dropped, while "Time="
    // stays with an empty value.
    if (eq <= 0) continue;
    values.emplace_back(piece.left(eq).trimmed(), piece.mid(eq + 1));
  }
  return values;
}

QString WmtsKvpUrl(const TMapService& s, int column, int row) {
  QString url = s.ServerUrl;
  if (!url.contains(u'?')) url += u'?';
  else if (!url.endsWith(u'?') && !url.endsWith(u'&')) url += u'&';
  url += QStringLiteral("SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0");
  url += QStringLiteral("&LAYER=") + s.Layer;
  url += QStringLiteral("&STYLE=") + s.Style;
  url += QStringLiteral("&FORMAT=") + s.Format;
  url += QStringLiteral("&TILEMATRIXSET=") + s.TileMatrixSet;
  url += QStringLiteral("&TILEMATRIX=") + s.TileMatrix;
  url += QStringLiteral("&TILEROW=") + QString::number(row);
  url += QStringLiteral("&TILECOL=") + QString::number(column);
  // Dimensions keep their stored order, and a name given twice is sent twice.
  for (const auto& [name, value] : WmtsDimensionValues(s.Dimensions)) url += u'&' + name + u'=' + value;
  return url;
}

QString WmtsRestUrl(const TMapService& s, int column, int row) {
  const auto dimensions = WmtsDimensionValues(s.Dimensions);
  const auto valueOf = [&](const QString& name, QString* value) {
    // These names are tried before the dimensions, so a dimension called "Style" cannot replace
    // the service's own style. Among dimensions of the same name the first wins.
    const std::pair<const char*, QString> fixed[] = {{"TileMatrixSet", s.TileMatrixSet},
                                                     {"TileMatrix", s.TileMatrix},
                                                     {"TileRow", QString::number(row)},
                                                     {"TileCol", QString::number(column)},
                                                     {"Style", s.Style}};
    for (const auto& [key, v] : fixed)
      if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
        *value = v;
        return true;
      }
    for (const auto& [key, v] : dimensions)
      if (name.compare(key, Qt::CaseInsensitive) == 0) {
        *value = v;
        return true;
      }
    return false;
  };
  // One pass over the template, so that a value holding "{...}" is not
  // taken for a placeholder.
  static const QRegularExpression brace(QStringLiteral("\\{([^{}]*)\\}"));
  QString out;
  // End of the last placeholder handled; the literal text between it and the next match is copied
  // unchanged.
  qsizetype from = 0;
  for (auto it = brace.globalMatch(s.ServerUrl); it.hasNext();) {
    const auto m = it.next();
    out += QStringView(s.ServerUrl).mid(from, m.capturedStart() - from);
    QString value;
    // captured(1) is the bare name and captured(0) includes the braces, so an unknown "{Foo}"
    // comes out whole.
    out += valueOf(m.captured(1), &value) ? value : m.captured(0);
    from = m.capturedEnd();
  }
  // Copies the tail after the last placeholder, or the whole address when there was none, since
  // `from` is then still 0.
  out += QStringView(s.ServerUrl).mid(from);
  return out;
}

QString WmtsTileUrl(const TMapService& service, int column, int row) {
  return service.RestEncoding() ? WmtsRestUrl(service, column, row) : WmtsKvpUrl(service, column, row);
}

}  // namespace rastrel

/*
 * Turns typed text into a catalogue name and words the hints shown when a name or a picked point
 * fits nothing. Lookups, suggestions and the window list start from the same walk over the
 * catalogue lines, run anew on every call, so no state is kept here. A failed lookup falls through
 * to the nearest names, and the point hints lean on the recognition windows of the enabled
 * systems.
 */
#include "crs/CrsNames.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "base/Messages.h"
#include "crs/TransformEngine.h"

namespace rastrel {

namespace {

// Comparison form of a name: trimmed, without one leading "#", case folded. "#Abc" and " abc" both
// give "abc".
QString Folded(const QString& name) {
  QString n = name.trimmed();
  if (n.startsWith(u'#')) n.remove(0, 1);
  return n.toCaseFolded();
}

// Levenshtein distance kept in a single row: before step i, row[j] is the cost of turning the
// first i-1 characters of a into the first j of b. From "1992" to "1965" it is 2, two replaced
// characters.
int EditDistance(const QString& a, const QString& b) {
  std::vector<int> row(b.size() + 1);
  for (int j = 0; j <= b.size(); ++j) row[j] = j;
  for (int i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = i;
    for (int j = 1; j <= b.size(); ++j) {
      // The old row[j] is the diagonal cell of the next column, so it must be saved before being
      // overwritten.
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

QList<TCatalogueEntry> CatalogueEntries() {
  QStringList lines;
  QList<TCatalogueEntry> entries;
  if (!ReadCatalogueLines(&lines)) return entries;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty() || line.trimmed().startsWith(u';')) continue;
    TCatalogueDefinition definition;
    if (!ParseCatalogueDefinition(line, &definition)) continue;
    entries.append({ParseCoordSystemLine(line), definition.Name});
  }
  return entries;
}

// Stages run from strictest to loosest and the first that fits wins, so an exact name is never
// reported as ambiguous because another differs only in case or mark.
TNameLookup LookUpSystemName(const QString& typed) {
  const QString text = typed.trimmed();
  const QList<TCatalogueEntry> entries = CatalogueEntries();
  TNameLookup result;
  const auto found = [&](const QString& name) {
    result.Match = NameMatch::Found;
    result.Name = name;
    return result;
  };
  for (const auto& e : entries)
    if (e.CatalogueName == text) return found(e.CatalogueName);
  // Comes before the folded comparison, so a built-in name typed exactly is returned as typed,
  // even if the catalogue holds it only with the "#" mark.
  if (IsBuiltInSystem(text)) return found(text);

  QStringList fits;
  for (const auto& e : entries)
    if (Folded(e.CatalogueName) == Folded(text)) fits << e.CatalogueName;
  if (fits.isEmpty()) {
    // Tried only when no name fits, so a system whose name is all digits wins over an equal code.
    // "epsg: 2180" and "2180" both capture "2180"; codes are compared as text.
    static const QRegularExpression code(QStringLiteral("^(?:EPSG:)?\\s*(\\d+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = code.match(text);
    if (m.hasMatch()) {
      for (const auto& e : entries)
        if (e.System.EpsgCode == m.captured(1)) fits << e.CatalogueName;
      // Only when no catalogue line carries this code is the name taken from SystemNameForCode.
      if (fits.isEmpty() && m.captured(1) == QLatin1String("900913")) {
        const QString google = SystemNameForCode(QStringLiteral("900913"));
        if (!google.isEmpty()) fits << google;
      }
    }
  }
  if (fits.size() == 1) return found(fits.first());
  if (fits.size() > 1) {
    result.Match = NameMatch::Ambiguous;
    result.Candidates = fits;
    return result;
  }
  result.Candidates = NearestSystemNames(text);
  return result;
}

QStringList NearestSystemNames(const QString& text, int count) {
  const QString typed = Folded(text);
  struct Scored {
    bool contained;
    int distance;
    int order;
    QString name;
  };
  std::vector<Scored> scored;
  int order = 0;
  for (const auto& e : CatalogueEntries()) {
    const QString name = Folded(e.CatalogueName);
    const bool contained = !typed.isEmpty() && (name.contains(typed) || typed.contains(name));
    scored.push_back({contained, EditDistance(typed, name), order++, e.System.Name});
  }
  // Containment outranks distance, then file order breaks ties. As order is unique, the result is
  // the same on every run although std::sort is not stable.
  std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
    if (a.contained != b.contained) return a.contained;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.order < b.order;
  });
  QStringList names;
  for (const Scored& s : scored) {
    if (names.size() >= count) break;
    if (!names.contains(s.name)) names << s.name;
  }
  return names;
}

QString SwappedPointSystem(double north, double east) {
  // A point recognised as given is never reported as swapped, even if its mirror image also lies
  // in a window.
  if (!RecogniseSystem(north, east).isEmpty()) return {};
  return RecogniseSystem(east, north);
}

// The three fixed decimals guarantee a point, so trimming zeros stops there: 1500.000 becomes
// "1500", 0.250 becomes "0.25". A tiny negative such as -0.0001 ends as "-0" and is shown as "0".
QString FormatCoordinate(double value) {
  QString text = QString::number(value, 'f', 3);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QStringList EnabledSystemWindows() {
  QStringList windows;
  for (const auto& e : CatalogueEntries()) {
    if (!e.System.Enabled || e.System.Name.isEmpty()) continue;
    const TCoordSystem& s = e.System;
    // The five-argument arg() fills all places in one pass, so a "%" and digit inside a system
    // name is not taken for a place.
    windows << QStringLiteral("%1: N %2..%3, E %4..%5")
                   .arg(s.Name, FormatCoordinate(s.NorthMin), FormatCoordinate(s.NorthMax), FormatCoordinate(s.EastMin),
                        FormatCoordinate(s.EastMax));
  }
  return windows;
}

QString UnrecognisedPickDetails(const QList<QPair<double, double>>& points) {
  QStringList lines;
  for (const auto& [north, east] : points)
    lines << Msg(QStringLiteral("PickedPoint"), QStringLiteral("Wskazany punkt: N %1, E %2"))
                 .arg(FormatCoordinate(north), FormatCoordinate(east));
  const QStringList windows = EnabledSystemWindows();
  if (windows.isEmpty()) {
    lines << Msg(QStringLiteral("NoEnabledSystems"),
                 QStringLiteral("Żaden układ nie jest włączony do rozpoznawania (Opcje, Zarządzaj układami "
                                "współrzędnych)."));
  } else {
    lines << Msg(QStringLiteral("EnabledSystemWindows"),
                 QStringLiteral("Okna rozpoznawania włączonych układów (Opcje, Zarządzaj układami współrzędnych):"));
    lines << windows;
  }
  return lines.join(u'\r');
}

}  // namespace rastrel

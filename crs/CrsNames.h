#pragma once
// Coordinate systems as people type them: catalogue names with or without
// the "#" mark, "EPSG:N" or a bare code, and the hints given when a name or
// a point matches nothing (nearest names, a point typed east first, the
// recognition windows of the enabled systems).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "crs/Catalogue.h"

namespace rastrel {

// One system line of the catalogue, with field 1 as written (the "#" mark
// of a disabled system included), the name the transformations take.
struct TCatalogueEntry {
  TCoordSystem System;
  QString CatalogueName;
};
// Every system line in file order (comments and lines of fewer than 7
// fields left out); empty when there is no catalogue.
QList<TCatalogueEntry> CatalogueEntries();

enum class NameMatch { Found, Ambiguous, Unknown };
struct TNameLookup {
  NameMatch Match = NameMatch::Unknown;
  QString Name;            // Found: the catalogue name as written
  QStringList Candidates;  // Ambiguous: the systems that fit; Unknown: the nearest names
};
// Looks a typed system up: the name as written, then without regard to the
// "#" mark and to case, then "EPSG:N" or "N" as the code of exactly one
// system. A built-in national system's name is found even when the
// catalogue lacks it.
TNameLookup LookUpSystemName(const QString& text);
// At most `count` catalogue names (without the mark) nearest to the text,
// names that contain it or that it contains first.
QStringList NearestSystemNames(const QString& text, int count = 5);

// When (north, east) lies in no enabled recognition window but
// (east, north) does: the system that holds the swapped point; else empty.
QString SwappedPointSystem(double north, double east);

// "NAME: N min..max, E min..max", one per enabled system in file order.
QStringList EnabledSystemWindows();
// What follows "msg4" when a pick is not recognised: the picked points
// (north, east) and the windows of the enabled systems, one a line (CR).
QString UnrecognisedPickDetails(const QList<QPair<double, double>>& points);

// A coordinate as messages show it: a point, no thousands separators, at
// most three decimals.
QString FormatCoordinate(double value);

}  // namespace rastrel

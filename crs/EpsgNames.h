#pragma once
// Names of EPSG systems from PROJ's database, for lists that would
// otherwise show bare codes ("EPSG:2180" -> "ETRF2000-PL / CS92").
#include <QString>
#include <QStringList>

namespace rastrel {

// The name PROJ's database gives the EPSG code ("2180"); "900913" is the
// old name of Web Mercator. Empty when the database does not know it.
QString EpsgSystemName(const QString& code);

// The names of several codes, one database opening for all.
QStringList EpsgSystemNames(const QStringList& codes);

// "EPSG:2180 — ETRF2000-PL / CS92", or the text alone when the code has no
// name. `crs`: "EPSG:" + code.
QString CrsWithName(const QString& crs, const QString& name);

}  // namespace rastrel

#pragma once
// Which coordinate system a wizard proposes first among those a server
// offers: the drawing's, else the catalogue's enabled systems in its order.
#include <QString>
#include <QStringList>

namespace rastrel {

// EPSG codes in order of preference: the code of the drawing's system
// (a catalogue name, "1992"; empty when not known yet), then the code of
// every enabled catalogue system in file order, each once.
QStringList PreferredEpsgCodes(const QString& drawingSystem);

// The first of `offered` (codes, "2180") in the order of `preferred`; -1
// when none is preferred.
int PreferredIndex(const QStringList& offered, const QStringList& preferred);

}  // namespace rastrel

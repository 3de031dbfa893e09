#pragma once
// Numbers as the interface shows them, with the decimal sign of the
// interface language: "0,299 m/px" in Polish, "0.299 m/px" in English.
// Addresses and scripts keep the point (FormatFixed), definition files
// their comma (below); what the user types back is read with either sign
// (ParseLenientNumber).
#include <QString>

namespace rastrel {

// The message "DecimalSign" (Polish default ",").
QString DecimalSign();
// A number written with a point ("12.500", "1e-05") with the first point
// turned into the interface's decimal sign.
QString ShownNumber(QString pointText);
// Fixed notation with `decimals` digits (FormatFixed) and the interface's sign.
QString ShownFixed(double value, int decimals);

// Definition files hold the numbers of the dialogs with a decimal comma
// ("SizeX=1000,000") whatever the interface language: a number read from
// such a file as the interface shows it, and a shown number as the file
// keeps it. In Polish both are the text unchanged.
QString ShownFromFile(QString fileText);
QString FileFromShown(QString shownText);

}  // namespace rastrel

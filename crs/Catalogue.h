#pragma once
// The catalogue of coordinate systems: the user-editable "proj.txt".
//
// One system per line, fields split by SplitFields with default options:
//   1 name ("#" in front, or right after an opening quote, disables the line
//     for recognition), 2..5 recognition window NorthMin EastMin NorthMax
//     EastMax, 6 EPSG code (text), 7 PROJ definition (quoted), 8 options
//     "key=value;key=value" ("localtrans", "kor65").
// Points are (north, east): north is the vertical axis (geodetic X or
// latitude), east the horizontal one (geodetic Y or longitude).
//
// Every operation first runs FindCatalogueFolder and gives an empty result
// when it fails (after the "ProjectionsMsg2" error box). The file is the
// master copy: it is read again whenever it changed on disk.
#include <QString>
#include <QStringList>

#include "platform/Codepage.h"

namespace rastrel {

// The parsed view of one catalogue line.
struct TCoordSystem {
  QString Name;         // field 1 without the "#" mark
  bool Enabled = false; // false when field 1 starts with "#"
  double NorthMin = 0, EastMin = 0, NorthMax = 0, EastMax = 0;
  QString EpsgCode;        // field 6, compared as text
  QString ProjDefinition;  // field 7
  QString Options;         // field 8
};

// Parses one raw line; missing fields read as empty text and 0.
TCoordSystem ParseCoordSystemLine(const QString& line);

// What the transformation readers take from a line: field 1 as written (the
// "#" mark included), the PROJ definition and the options. False for a line
// of fewer than 7 fields, which defines nothing.
struct TCatalogueDefinition {
  QString Name;
  QString Definition;
  QString Options;
};
bool ParseCatalogueDefinition(const QString& line, TCatalogueDefinition* out);
// True when the point lies strictly inside the window (edges are outside).
bool WindowHolds(const TCoordSystem& system, double north, double east);

// The value of `key` in an options field: the text after ";key=" (searched
// in ";" + options, case-sensitive) up to the next ";" outside parentheses.
// Empty when the key is absent.
QString CatalogueOption(const QString& options, const QString& key);

// The file name of the catalogue.
inline constexpr char kCatalogueFileName[] = "proj.txt";

// Folders searched, in this order: the user's copy, every machine-wide
// folder, the program's "Transf" folder, the program's folder.
QString UserCatalogueFolder();          // AppData/Vorn/Common/Transf
QStringList SharedCatalogueFolders();   // each CommonAppData/Vorn/Common/Transf
// The machine-wide folders a user copy is made from (shared folders, then
// the program's "Transf" folder and the program's folder).
QStringList MachineCatalogueFolders();

// Finds the folder once per run; true at once when it is already known.
// None found: shows "ProjectionsMsg2", returns false and tries again next time.
bool FindCatalogueFolder();
// The folder found (empty until FindCatalogueFolder succeeded).
QString CatalogueFolder();
// CatalogueFolder() + "proj.txt" (empty when no folder is known).
QString CatalogueFilePath();
// Forgets the folder (tests; a new search follows on the next question).
void ForgetCatalogueFolder();
// Uses one given file, of any name, as the catalogue for the rest of the run
// instead of searching the folders (the command-line tool's --catalogue).
// False when the file does not exist.
bool UseCatalogueFile(const QString& path);

// The raw lines of the catalogue file and the encoding it was stored in.
// False (and no lines) when there is no catalogue or it cannot be read.
bool ReadCatalogueLines(QStringList* lines, TextEncoding* encoding = nullptr);
// A number that changes whenever the catalogue file read by the functions
// above changes (another folder, or the file rewritten). Callers that keep
// results derived from the catalogue compare it to know when to re-read.
// With maxAgeMs > 0 the file is looked at only when the last look is older
// than that (a change made outside the program is then seen that much
// later); changes made by the program itself are seen at once.
quint64 CatalogueRevision(int maxAgeMs = 0);
// Tells the catalogue that the program itself rewrote the file.
void NoteCatalogueChanged();

// Name of the first enabled line whose window strictly holds the point.
QString RecogniseSystem(double north, double east);
// "900913" gives "Google Projection"; otherwise field 1 (mark included) of
// the first line whose field 6 equals the code exactly; empty when none.
QString SystemNameForCode(const QString& code);
// Field 6 of every line, in file order (comments and disabled lines too).
QStringList ListCatalogueCodes();
// First line with at least 7 fields whose field 1 equals the name exactly
// (mark included): its PROJ definition and options. False when not found.
bool FindSystemDefinition(const QString& name, QString* definition, QString* options = nullptr);

// Makes the per-user copy the catalogue in use. restore = false: copies the
// machine-wide file only when the user has none yet; restore = true: copies
// it over the user's file. Nothing happens when there is no machine-wide file.
void MakeUserCatalogue(bool restore);

}  // namespace rastrel

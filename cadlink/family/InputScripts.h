#pragma once
// The texts the link sends for point and rectangle input, the drawing
// queries and block insertion, and the readers of the files the CAD side
// writes back. Pure text work: no bus, no state.
//
// Text pasted into a script (prompt, file path, block name) is escaped for
// the script's language; a text the language cannot carry gives nothing and
// the caller refuses the operation.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace rastrel {

// ---- MicroStation BASIC macros ----------------------------------------

// A prompt as MicroStation macros show it: carriage returns, line feeds and
// double quotes become blanks.
QString UstnPromptText(const QString& prompt);

// The point macro: writes north, east, height (one a line) to `dataFile`,
// then "ok" to `statusFile`; "break" on a reset or other input.
std::optional<QStringList> UstnPointMacro(const QString& prompt, const QString& dataFile, const QString& statusFile);
// The rectangle macro: clears any fence, lets the fence command follow two
// clicks, writes x1, y1, x2, y2 to `dataFile` and "123" to `doneFile`.
std::optional<QStringList> UstnRectMacro(const QString& prompt, const QString& dataFile, const QString& doneFile);
// The file-name macro of the drawing query.
std::optional<QStringList> UstnFileNameMacro(const QString& file);
// The version macro: writes the version text and the product number.
std::optional<QStringList> UstnVersionMacro(const QString& file);

// ---- AutoCAD-family LISP ----------------------------------------------

// The point and rectangle commands (VN_GET_POINT2, VN_GET_RECT), sent once
// per drawing.
QStringList LispPointDefinition();
QStringList LispRectDefinition();
// The two assignments (prompt and result file, each followed by a carriage
// return) and, when `define`, the definition lines.
std::optional<QString> LispInputText(const QString& prompt, const QString& resultFile, const QStringList& definition);

// ---- Readers of the files written back --------------------------------

// Numbers written by the CAD side: a point or a comma as decimal sign, an
// exponent allowed; anything else is no number.
std::optional<double> ReadCadNumber(const QString& text);

// The lines of an exchange file (CR LF, LF or CR).
QStringList ExchangeLines(const QString& text);

// The LISP result file: its first line, or the second when the first is
// empty; "nil" or a line without the expected count of numbers gives nothing.
// Point: x, y, z. Rectangle: x1, y1, x2, y2.
std::optional<std::array<double, 3>> ReadLispPoint(const QString& fileText);
std::optional<std::array<double, 4>> ReadLispRect(const QString& fileText);
// The MicroStation point data file: north, east, height, one a line.
std::optional<std::array<double, 3>> ReadUstnPointData(const QString& fileText);
// The MicroStation rectangle data file: x1, y1, x2, y2, one a line.
std::optional<std::array<double, 4>> ReadUstnRectData(const QString& fileText);

// ---- Block insertion ----------------------------------------------------

// (-rotation) modulo 360 in [0, 360), six decimals ("330.000000" for 30).
QString InsertAngleText(double rotationDegrees);
// The command-line insertion: the LISP form ((command "_INSERT" ...)) or the
// command form (_-INSERT ...), scales, angle and east,north,height with six
// decimals, ending with the escape character; `prefix` (the cancel prefix)
// in front. Nothing when the name cannot be carried.
std::optional<QString> InsertCommandText(bool lispForm, const QString& prefix, const QString& name, double scale,
                                         double rotationDegrees, double east, double north, double height);

}  // namespace rastrel

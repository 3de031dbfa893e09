#pragma once
// Text and number helpers shared by the whole program; their exact
// behaviour is relied on by the files the program reads and writes.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace rastrel {

// Reads a number written with a point or a comma and any decoration:
// "12,5", "12.5" and "x = 12.5 m" all give 12.5; "1 234,5" gives 1234.5;
// "1,234.5" gives 1.2345 (the first separator is the decimal sign).
// A text that is still no number after the clean-up gives 0.
double ParseLenientNumber(QStringView text);
inline double ParseLenientNumber(const QString& text) { return ParseLenientNumber(QStringView(text)); }

// Fixed notation with a point, exactly `decimals` digits (halves rounded
// away from zero), no grouping and
// never a negative zero ("-0.0004", 3 -> "0.000"). Decimals are clamped to
// 0..1074, the most a double can show.
QString FormatFixed(double value, int decimals);

// Upper case of the ASCII letters only, every other character as it is: how
// file names, service names and kinds are compared.
QString AsciiUpper(const QString& text);

// Case-sensitive replacement of every occurrence, see the .cpp for the
// treatment of replacements that contain the search text.
QString ReplaceAll(const QString& text, const QString& search, const QString& replacement);

// Field splitting of list lines. Flags:
//   bit 0: the space is no separator
//   bit 1: characters above code 124 are separators
//   bit 2: empty fields count
//   bit 3: separators act inside quotes too
enum SplitFlag : unsigned {
  kSplitNoSpace = 1u,
  kSplitHighChars = 2u,
  kSplitKeepEmpty = 4u,
  kSplitInsideQuotes = 8u,
};
QStringList SplitFields(const QString& line, unsigned flags = 0);
// The n-th field, counted from 1, or an empty text.
QString FieldOf(const QString& line, unsigned flags, int n);
int FieldCount(const QString& line, unsigned flags = 0);

}  // namespace rastrel

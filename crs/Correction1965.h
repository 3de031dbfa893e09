#pragma once
// The 1965 correction polynomials: per zone (1..5) and direction (1: from
// computed to corrected coordinates, 2: back), a polynomial of degree D in
// u = (north − N_in)·s, v = (east − E_in)·s:
//   north' = N_out + Σ a[i][j]·u^i·v^j,  east' = E_out + Σ b[i][j]·u^i·v^j
// over i + j ≤ D. The tables are data, read from the text file "kor65.txt"
// found beside the catalogue (the folder of the catalogue in use, the user
// folder, then the machine-wide folders), so a user holding other tables
// can replace it.
//
// File format (system code page, any line end; ";" starts a comment):
//   table ZONE DIRECTION DEGREE SCALE N_IN E_IN N_OUT E_OUT
//   I J A B            one line for every i + j <= DEGREE, any order
//   end
// Numbers use "." as the decimal sign. Every table must be complete.
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace rastrel {

struct T1965Correction {
  int Zone = 0, Direction = 0, Degree = 0;
  long double Scale = 0, NIn = 0, EIn = 0, NOut = 0, EOut = 0;
  // Coefficients in the order i = 0..D, j = 0..D−i.
  std::vector<long double> a, b;
  static int Index(int degree, int i, int j);
};

struct T1965CorrectionSet {
  std::optional<T1965Correction> tables[5][2];  // [zone − 1][direction − 1]
  const T1965Correction* Find(int zone, int direction) const;
};

// Parses the file's text. On failure returns false and puts a message
// naming the line (counted from 1) into *error.
bool Parse1965Corrections(const QString& text, T1965CorrectionSet* out, QString* error);

// Applies one table to a point.
void Apply1965Table(const T1965Correction& table, double& north, double& east);

// The tables in use, loaded from "kor65.txt" on first need and again when
// the file changed. A missing or malformed file shows an error message once
// per change of the file and gives nullptr.
std::shared_ptr<const T1965CorrectionSet> Current1965Corrections();
// The tables of a zone in both directions from the current set; shows a
// message and gives nullptr when the file lacks one of them.
std::shared_ptr<const T1965CorrectionSet> Corrections1965ForZone(int zone);
// Where the tables were read from (empty when none).
QString Correction1965FilePath();
// Forgets the loaded tables (tests).
void Forget1965Corrections();

// Corrects a point with the zone's table of the direction. False (point
// unchanged) when the zone is outside 1..5 or the table is unavailable.
bool Correct1965(int zone, int direction, double& north, double& east);

inline constexpr char kCorrection1965FileName[] = "kor65.txt";

}  // namespace rastrel

/*
 * Loads polynomial correction tables from a text file, caches them and applies them to points.
 * Requests for tables pass through Current1965Corrections, which looks the file up again and
 * parses it only when its path or version differs from the cached one. Parsing builds a local set
 * and hands it over only when the whole text was accepted, so a set holds complete tables but may
 * lack some zones. Corrections1965ForZone tests for that gap before a caller relies on both
 * directions; Correct1965 looks up just the one table it needs.
 */
#include "crs/Correction1965.h"

#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cmath>

#include "base/Messages.h"
#include "crs/Catalogue.h"
#include "platform/FileVersion.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

using LD = long double;

// A finite number with "." as the decimal sign ("nan" and "inf" are no numbers here).
bool ParseNumber(const QString& text, LD* value) {
  // from_chars ignores the locale, so "." stays the decimal sign whatever the system settings are;
  // it also refuses a leading "+".
  const QByteArray b = text.toLatin1();
  const char* end = b.constData() + b.size();
  const auto r = std::from_chars(b.constData(), end, *value);
  // The whole token must be used up: "1,5" stops at the comma and is refused. A value too large
  // for the type fails through ec.
  return r.ec == std::errc() && r.ptr == end && std::isfinite(*value);
}

bool ParseInt(const QString& text, int* value) {
  bool ok = false;
  *value = text.toInt(&ok);
  return ok;
}

// Outcome of the last load, failures included: attempted with an empty set means that the user has
// already been told about this path and version.
struct LoadState {
  bool attempted = false;
  QString path;
  std::optional<TFileVersion> version;  // nothing when the file was not there
  std::shared_ptr<T1965CorrectionSet> set;
};
LoadState g_state;

QString FindTableFile() {
  // Beside the catalogue in use first (it may be one given by name).
  QStringList folders;
  folders << CatalogueFolder() << UserCatalogueFolder() << MachineCatalogueFolders();
  for (const QString& f : folders) {
    if (f.isEmpty()) continue;
    const QString path = JoinPath(f, QString::fromLatin1(kCorrection1965FileName));
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

}  // namespace

// Position in the packed triangle of coefficients. For degree 3, i = 2, j = 1 it gives 8 - 1 + 1 =
// 8, just after the 4 + 3 entries of rows 0 and 1 and one of row 2. The caller must ensure i, j >=
// 0 and i + j <= degree.
int T1965Correction::Index(int degree, int i, int j) {
  // Rows i = 0..i-1 hold (D + 1 - k) coefficients each.
  return i * (degree + 1) - i * (i - 1) / 2 + j;
}

// The pointer leads into this set, so the caller must keep the set alive while using it.
const T1965Correction* T1965CorrectionSet::Find(int zone, int direction) const {
  if (zone < 1 || zone > 5 || direction < 1 || direction > 2) return nullptr;
  const auto& t = tables[zone - 1][direction - 1];
  return t ? &*t : nullptr;
}

// Works line by line in two states: with no table open only a "table" header is accepted, with one
// open only coefficients or "end". *out is written on success alone.
bool Parse1965Corrections(const QString& text, T1965CorrectionSet* out, QString* error) {
  T1965CorrectionSet result;
  const QStringList lines = SplitTextLines(text);
  std::optional<T1965Correction> open;
  std::vector<bool> seen;
  // An incomplete table is reported at its header, since a missing coefficient has no line of its
  // own.
  int openLine = 0;
  const auto fail = [&](int line, const QString& why) {
    if (error) *error = Msg(QStringLiteral("Kor65Msg2"), QStringLiteral("wiersz %1: %2")).arg(line).arg(why);
    return false;
  };
  const QString badNumber = Msg(QStringLiteral("Kor65Msg4"), QStringLiteral("niepoprawna liczba"));
  for (int k = 0; k < lines.size(); ++k) {
    const int lineNo = k + 1;
    QString line = lines.at(k);
    const qsizetype comment = line.indexOf(u';');
    if (comment >= 0) line.truncate(comment);
    const QStringList f = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (f.isEmpty()) continue;
    if (!open) {
      if (f.first() != QLatin1String("table") || f.size() != 9)
        return fail(lineNo, Msg(QStringLiteral("Kor65Msg3"),
                                QStringLiteral("oczekiwano \"table STREFA KIERUNEK STOPIEŃ SKALA N_WE E_WE N_WY E_WY\"")));
      T1965Correction t;
      LD nums[5];
      if (!ParseInt(f[1], &t.Zone) || !ParseInt(f[2], &t.Direction) || !ParseInt(f[3], &t.Degree))
        return fail(lineNo, badNumber);
      for (int n = 0; n < 5; ++n)
        if (!ParseNumber(f[4 + n], &nums[n])) return fail(lineNo, badNumber);
      // Must come before the tables are indexed by zone and direction, and before the degree sets
      // the size of the vectors.
      if (t.Zone < 1 || t.Zone > 5 || t.Direction < 1 || t.Direction > 2 || t.Degree < 0 || t.Degree > 30)
        return fail(lineNo, Msg(QStringLiteral("Kor65Msg5"),
                                QStringLiteral("strefa spoza 1..5, kierunek spoza 1..2 lub stopień spoza 0..30")));
      if (result.tables[t.Zone - 1][t.Direction - 1])
        return fail(lineNo, Msg(QStringLiteral("Kor65Msg8"), QStringLiteral("ta tabela już była")));
      t.Scale = nums[0], t.NIn = nums[1], t.EIn = nums[2], t.NOut = nums[3], t.EOut = nums[4];
      // Degree 3 needs 4 * 5 / 2 = 10 coefficients, and the largest degree, 30, needs 496.
      const size_t count = static_cast<size_t>((t.Degree + 1) * (t.Degree + 2) / 2);
      t.a.assign(count, 0);
      t.b.assign(count, 0);
      seen.assign(count, false);
      open = t;
      openLine = lineNo;
      continue;
    }
    if (f.first() == QLatin1String("end") && f.size() == 1) {
      for (bool s : seen)
        if (!s)
          return fail(openLine, Msg(QStringLiteral("Kor65Msg7"), QStringLiteral("tabela niepełna")));
      result.tables[open->Zone - 1][open->Direction - 1] = std::move(*open);
      open.reset();
      continue;
    }
    int i = 0, j = 0;
    LD a = 0, b = 0;
    if (f.size() != 4 || !ParseInt(f[0], &i) || !ParseInt(f[1], &j) || !ParseNumber(f[2], &a) ||
        !ParseNumber(f[3], &b))
      return fail(lineNo, Msg(QStringLiteral("Kor65Msg6"), QStringLiteral("oczekiwano \"I J A B\" albo \"end\"")));
    // Checked before Index, which would map a bad pair onto another row: for degree 3, (1, 3)
    // gives 7, the slot of (2, 0).
    if (i < 0 || j < 0 || i + j > open->Degree)
      return fail(lineNo, Msg(QStringLiteral("Kor65Msg9"), QStringLiteral("współczynnik spoza tabeli")));
    const int idx = T1965Correction::Index(open->Degree, i, j);
    if (seen[idx]) return fail(lineNo, Msg(QStringLiteral("Kor65Msg10"), QStringLiteral("współczynnik powtórzony")));
    seen[idx] = true;
    open->a[idx] = a;
    open->b[idx] = b;
  }
  // The last table needs its "end" too, even when all its coefficients were given.
  if (open)
    return fail(openLine, Msg(QStringLiteral("Kor65Msg7"), QStringLiteral("tabela niepełna")));
  *out = std::move(result);
  return true;
}

void Apply1965Table(const T1965Correction& t, double& north, double& east) {
  const LD u = (north - t.NIn) * t.Scale;
  const LD v = (east - t.EIn) * t.Scale;
  LD sn = 0, se = 0;
  LD ui = 1;
  int idx = 0;
  // The loops must keep the storage order, i outside and j inside, because idx simply counts up
  // instead of calling Index. ui and vj carry the running powers of u and v.
  for (int i = 0; i <= t.Degree; ++i) {
    LD vj = 1;
    for (int j = 0; j <= t.Degree - i; ++j) {
      const LD term = ui * vj;
      sn += t.a[idx] * term;
      se += t.b[idx] * term;
      ++idx;
      vj *= v;
    }
    ui *= u;
  }
  north = static_cast<double>(t.NOut + sn);
  east = static_cast<double>(t.EOut + se);
}

std::shared_ptr<const T1965CorrectionSet> Current1965Corrections() {
  const QString path = FindTableFile();
  const std::optional<TFileVersion> version = FileVersionOf(path);
  // A remembered failure returns here as well, with an empty set, so its message is not shown
  // again.
  if (g_state.attempted && g_state.path == path && g_state.version == version) return g_state.set;
  g_state = LoadState{};
  g_state.attempted = true;
  g_state.path = path;
  // Recorded before the file is read: a failed load is then remembered, and a change made during
  // the read shows up as a new version next time.
  g_state.version = version;
  if (!version) {
    // The file name goes in after the lookup, so a translated text gets it too.
    ShowError(Msg(QStringLiteral("Kor65Msg1"), QStringLiteral("Nie znaleziono pliku współczynników poprawek układu 1965 (%1)."))
                  .arg(QString::fromLatin1(kCorrection1965FileName)));
    return nullptr;
  }
  QByteArray bytes;
  QString why;
  auto set = std::make_shared<T1965CorrectionSet>();
  if (!ReadWholeFile(path, &bytes, &why) || !Parse1965Corrections(DecodeText(bytes), set.get(), &why)) {
    ShowError(Msg(QStringLiteral("Kor65Msg11"), QStringLiteral("Błąd w pliku współczynników poprawek układu 1965:"))
                  + QStringLiteral("\n") + path + QStringLiteral("\n") + why);
    return nullptr;
  }
  g_state.set = set;
  return set;
}

// Both directions are required, so a side set up with this set can convert either way.
std::shared_ptr<const T1965CorrectionSet> Corrections1965ForZone(int zone) {
  auto set = Current1965Corrections();
  if (!set) return nullptr;
  if (set->Find(zone, 1) && set->Find(zone, 2)) return set;
  ShowError(Msg(QStringLiteral("Kor65Msg12"), QStringLiteral("Brak tabeli poprawek strefy %1 układu 1965 w pliku %2."))
                .arg(zone)
                .arg(g_state.path));
  return nullptr;
}

// After a failed load g_state.path is still filled, so the set decides whether there is a path to
// report.
QString Correction1965FilePath() { return g_state.set ? g_state.path : QString(); }

void Forget1965Corrections() { g_state = LoadState{}; }

// Find refuses a zone or direction out of range. A table missing from a good file gives false
// without a message, unlike in Corrections1965ForZone.
bool Correct1965(int zone, int direction, double& north, double& east) {
  const auto set = Current1965Corrections();
  const T1965Correction* t = set ? set->Find(zone, direction) : nullptr;
  if (!t) return false;
  Apply1965Table(*t, north, east);
  return true;
}

}  // namespace rastrel

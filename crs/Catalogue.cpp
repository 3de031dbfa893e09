/*
 * Finds the coordinate system catalogue on disk, keeps its lines in memory and answers lookups by
 * position, code or name. The folder is searched for once and then kept; a file named by the
 * caller can take its place. Lookups go through ReadCatalogueLines, which settles the folder first
 * and then lets Refresh compare the file's version with the cached one, so an edit on disk is seen
 * at the next question. The lines are parsed anew for each lookup, while a revision number lets
 * callers notice that the contents have changed.
 */
#include "crs/Catalogue.h"

#include <chrono>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "platform/FileVersion.h"
#include "platform/AtomicFile.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

QString g_folder;  // empty until found
QString g_fileOverride;  // a catalogue file given by name

// The last file read, kept with what identifies its version on disk, so a
// question costs one stat() unless the file changed.
struct CachedFile {
  QString path;
  bool valid = false;
  TFileVersion version;
  QStringList lines;
  TextEncoding encoding = TextEncoding::Ansi;
  // Grows whenever the cached lines are replaced or dropped, so a caller can keep the number and
  // compare it later.
  quint64 revision = 0;
};
CachedFile g_cache;
// When the file was last looked at (for CatalogueRevision's maxAgeMs).
std::chrono::steady_clock::time_point g_lastLook{};
// Makes the next CatalogueRevision look at the disk whatever its age limit; starts true because
// g_lastLook holds no real time yet.
bool g_lookDue = true;

QString CommonTransf(const QString& base) {
  return JoinPath(JoinPath(JoinPath(base, QStringLiteral("Vorn")), QStringLiteral("Common")), QStringLiteral("Transf"));
}

bool HasCatalogue(const QString& folder) {
  return !folder.isEmpty() && QFileInfo(JoinPath(folder, QString::fromLatin1(kCatalogueFileName))).isFile();
}

void ShowNoCatalogue() {
  ShowError(Msg(QStringLiteral("ProjectionsMsg2"),
                QStringLiteral("Nie znaleziono definicji układów współrzędnych. Prawdopodobnie aplikacja nie "
                               "została prawidłowo zainstalowana.")));
}

// Re-reads the file when it is not the one cached. False when unreadable.
bool Refresh() {
  g_lastLook = std::chrono::steady_clock::now();
  g_lookDue = false;
  const QString path = CatalogueFilePath();
  if (path.isEmpty()) return false;
  const std::optional<TFileVersion> version = FileVersionOf(path);
  if (!version) {
    // Only the step from valid to invalid counts, so a file that stays missing doesn't raise the
    // revision at each look.
    if (g_cache.valid) ++g_cache.revision;
    g_cache.valid = false;
    g_cache.lines.clear();
    return false;
  }
  if (g_cache.valid && g_cache.path == path && g_cache.version == *version) return true;
  QByteArray bytes;
  if (!ReadWholeFile(path, &bytes)) {
    if (g_cache.valid) ++g_cache.revision;
    g_cache.valid = false;
    g_cache.lines.clear();
    return false;
  }
  g_cache.path = path;
  g_cache.version = *version;
  g_cache.lines = SplitTextLines(DecodeText(bytes, &g_cache.encoding));
  g_cache.valid = true;
  ++g_cache.revision;
  return true;
}

}  // namespace

TCoordSystem ParseCoordSystemLine(const QString& line) {
  // Quoted names carry the "#" mark after the quote, which the splitter
  // removes, so both forms read the same.
  const QStringList f = SplitFields(line);
  // Numbered from 1; a field past the end reads as empty, so a short line still gives a result.
  const auto field = [&f](int n) { return n <= f.size() ? f.at(n - 1) : QString(); };
  TCoordSystem s;
  const QString name = field(1);
  s.Enabled = !name.startsWith(u'#');
  s.Name = s.Enabled ? name : name.mid(1);
  s.NorthMin = ParseLenientNumber(field(2));
  s.EastMin = ParseLenientNumber(field(3));
  s.NorthMax = ParseLenientNumber(field(4));
  s.EastMax = ParseLenientNumber(field(5));
  s.EpsgCode = field(6);
  if (f.size() >= 7) s.ProjDefinition = field(7);
  if (f.size() >= 8) s.Options = field(8);
  return s;
}

// Needs seven fields and leaves out untouched when there are fewer. Unlike ParseCoordSystemLine it
// keeps the name as written, with any leading "#".
bool ParseCatalogueDefinition(const QString& line, TCatalogueDefinition* out) {
  const QStringList f = SplitFields(line);
  if (f.size() < 7) return false;
  out->Name = f.at(0);
  out->Definition = f.at(6);
  out->Options = f.size() > 7 ? f.at(7) : QString();
  return true;
}

// The bounds are exclusive: a point exactly on an edge is outside, and a window whose minimum
// equals its maximum holds nothing.
bool WindowHolds(const TCoordSystem& s, double north, double east) {
  return s.NorthMin < north && north < s.NorthMax && s.EastMin < east && east < s.EastMax;
}

// Putting ";" before both the options and the key makes the key match a whole name: "b" is not
// found in "ab=1". A ";" inside parentheses doesn't end the value, so "x=f(1;2);y=3" gives
// "f(1;2)" for "x". A missing key and an empty value both come back empty.
QString CatalogueOption(const QString& options, const QString& key) {
  const QString all = u';' + options;
  const QString probe = u';' + key + u'=';
  const qsizetype at = all.indexOf(probe);
  if (at < 0) return {};
  const qsizetype start = at + probe.size();
  int depth = 0;
  qsizetype end = start;
  for (; end < all.size(); ++end) {
    const QChar c = all.at(end);
    if (c == u'(') ++depth;
    else if (c == u')' && depth > 0) --depth;
    else if (c == u';' && depth == 0) break;
  }
  return all.mid(start, end - start);
}

QString UserCatalogueFolder() {
  const QString appData = SpecialFolderPath(SpecialFolder::AppData);
  return appData.isEmpty() ? QString() : CommonTransf(appData);
}

QStringList SharedCatalogueFolders() {
  QStringList result;
  for (const QString& base : CommonAppDataFolders()) result << CommonTransf(base);
  return result;
}

QStringList MachineCatalogueFolders() {
  QStringList result = SharedCatalogueFolders();
  const QString program = ProgramFolder();
  result << JoinPath(program, QStringLiteral("Transf")) << program;
  return result;
}

// The user's own copy comes before the machine-wide ones. A folder once found is not checked again
// here, while a failed search is not remembered, so each further call searches again and shows the
// error again.
bool FindCatalogueFolder() {
  if (!g_folder.isEmpty()) return true;
  QStringList candidates;
  candidates << UserCatalogueFolder() << MachineCatalogueFolders();
  for (const QString& folder : candidates) {
    if (HasCatalogue(folder)) {
      g_folder = folder;
      g_lookDue = true;
      return true;
    }
  }
  ShowNoCatalogue();
  return false;
}

QString CatalogueFolder() { return g_folder; }

QString CatalogueFilePath() {
  if (!g_fileOverride.isEmpty() && !g_folder.isEmpty()) return g_fileOverride;
  return g_folder.isEmpty() ? QString() : JoinPath(g_folder, QString::fromLatin1(kCatalogueFileName));
}

bool UseCatalogueFile(const QString& path) {
  const QFileInfo info(path);
  // Tested before anything is assigned, so a wrong path leaves the current catalogue in use.
  if (!info.isFile()) return false;
  g_folder = QDir::toNativeSeparators(info.absolutePath());
  g_fileOverride = QDir::toNativeSeparators(info.absoluteFilePath());
  g_lookDue = true;
  return true;
}

void ForgetCatalogueFolder() {
  g_folder.clear();
  g_fileOverride.clear();
  g_lookDue = true;
  g_cache.valid = false;
  g_cache.lines.clear();
  // Raised here because the next successful read may come from another folder, and callers must
  // drop what they derived from the old lines.
  ++g_cache.revision;
}

// On failure the lines are left empty and the encoding is not written. Looks at the file's version
// on every call, without the age limit that CatalogueRevision applies.
bool ReadCatalogueLines(QStringList* lines, TextEncoding* encoding) {
  if (lines) lines->clear();
  if (!FindCatalogueFolder() || !Refresh()) return false;
  if (lines) *lines = g_cache.lines;
  if (encoding) *encoding = g_cache.encoding;
  return true;
}

quint64 CatalogueRevision(int maxAgeMs) {
  // With no folder settled yet this doesn't start a search, so merely asking for the revision
  // can't bring up the error message.
  if (g_folder.isEmpty()) return g_cache.revision;
  // With a limit of 500, calls within half a second of the last look return the known number
  // without touching the disk; zero or less looks every time.
  if (maxAgeMs <= 0 || g_lookDue ||
      std::chrono::steady_clock::now() - g_lastLook >= std::chrono::milliseconds(maxAgeMs))
    Refresh();
  return g_cache.revision;
}

// Keeps the cached lines: the next look still compares versions, and the revision moves only if
// the file differs or can't be read.
void NoteCatalogueChanged() { g_lookDue = true; }

// Where windows overlap, the first enabled system in file order wins, so the order of the lines
// decides.
QString RecogniseSystem(double north, double east) {
  QStringList lines;
  if (!ReadCatalogueLines(&lines)) return {};
  for (const QString& line : lines) {
    const TCoordSystem system = ParseCoordSystemLine(line);
    if (system.Enabled && !system.Name.isEmpty() && WindowHolds(system, north, east)) return system.Name;
  }
  return {};
}

QString SystemNameForCode(const QString& code) {
  if (code == QLatin1String("900913")) return QStringLiteral("Google Projection");
  QStringList lines;
  if (!ReadCatalogueLines(&lines)) return {};
  for (const QString& line : lines) {
    const QStringList f = SplitFields(line);
    if (f.size() >= 6 && f.at(5) == code) return f.at(0);
  }
  return {};
}

QStringList ListCatalogueCodes() {
  QStringList lines, codes;
  if (!ReadCatalogueLines(&lines)) return {};
  for (const QString& line : lines) {
    const QStringList f = SplitFields(line);
    // A short line adds an empty code instead of being skipped, so positions in the result match
    // positions in the file.
    codes << (f.size() >= 6 ? f.at(5) : QString());
  }
  return codes;
}

// Both outputs are cleared first, so they are empty when nothing is found. The first line with
// exactly this name wins.
bool FindSystemDefinition(const QString& name, QString* definition, QString* options) {
  if (definition) definition->clear();
  if (options) options->clear();
  QStringList lines;
  if (!ReadCatalogueLines(&lines)) return false;
  for (const QString& line : lines) {
    TCatalogueDefinition d;
    if (!ParseCatalogueDefinition(line, &d) || d.Name != name) continue;
    if (definition) *definition = d.Definition;
    if (options) *options = d.Options;
    return true;
  }
  return false;
}

void MakeUserCatalogue(bool restore) {
  if (!FindCatalogueFolder()) return;
  const QString user = UserCatalogueFolder();
  if (user.isEmpty()) return;
  QString source = g_folder;
  if (QDir::cleanPath(g_folder) == QDir::cleanPath(user)) {
    // The user's copy is in use: restore from the first machine-wide file.
    source.clear();
    for (const QString& folder : MachineCatalogueFolders())
      if (HasCatalogue(folder)) {
        source = folder;
        break;
      }
  }
  if (!HasCatalogue(source)) return;
  // Without restore an existing user copy is kept, as it may hold the user's own changes.
  if (!restore && HasCatalogue(user)) return;
  if (!QDir().mkpath(user)) return;
  const QString name = QString::fromLatin1(kCatalogueFileName);
  if (!CopyFileChecked(JoinPath(source, name), JoinPath(user, name))) return;
  // Switched only after the copy has succeeded; any earlier return leaves the folder in use as it
  // was.
  g_folder = user;
  g_fileOverride.clear();
  g_lookDue = true;
}

}  // namespace rastrel

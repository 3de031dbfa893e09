/*
 * Keeps an INI file as a plain list of lines and parses them anew at each lookup, so text it does
 * not understand survives a rewrite. Load decodes the bytes and remembers their encoding; a lookup
 * takes a section's range from FindSection and searches it with FindKey. Changes stay in memory
 * until Save joins and encodes the lines. A failed Load blocks Save until a later Load succeeds.
 * The free functions at the end run this whole sequence once per call.
 */
#include "platform/IniFile.h"

#include <QFileInfo>

#include "platform/AtomicFile.h"

namespace rastrel {
namespace {

// "[name]" with blanks allowed around; the name is what stands inside.
bool ParseSectionLine(const QString& line, QString* name) {
  const QString t = line.trimmed();
  if (!t.startsWith(u'[')) return false;
  // The first "]" ends the name and the rest of the line is ignored: "[ A ] x" names "A".
  const qsizetype close = t.indexOf(u']');
  if (close < 0) return false;
  if (name) *name = t.mid(1, close - 1).trimmed();
  return true;
}

bool ParseKeyLine(const QString& line, QString* key, QString* value) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(u';')) return false;
  // The first "=" divides the line, so a value may hold more of them: "a=b=c" gives key "a" and
  // value "b=c".
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0) return false;
  if (key) *key = line.left(eq).trimmed();
  if (value) *value = line.mid(eq + 1).trimmed();
  return true;
}

bool SameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<int> ParseIniInteger(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  qlonglong v = 0;
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    v = t.mid(2).toLongLong(&ok, 16);
  } else if (t.startsWith(QLatin1String("-0x"), Qt::CaseInsensitive)) {
    // The sign stands before the prefix, so it is put back by hand: "-0x10" parses "10" as 16 and
    // gives -16.
    v = -t.mid(3).toLongLong(&ok, 16);
  } else {
    v = t.toLongLong(&ok, 10);
  }
  // The range joins signed and unsigned 32-bit numbers. Values above INT32_MAX wrap in the cast:
  // 4294967295 becomes -1, while 4294967296 gives nothing.
  if (!ok || v < INT32_MIN || v > UINT32_MAX) return std::nullopt;
  return static_cast<int>(static_cast<qint32>(v));
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

bool IniFile::Load(QString* error) {
  // State from an earlier Load is dropped first, so a missing file leaves an empty list, the ANSI
  // encoding and a Save that is allowed.
  lines_.clear();
  encoding_ = TextEncoding::Ansi;
  unreadable_ = false;
  if (!QFileInfo::exists(path_)) return true;
  QByteArray bytes;
  if (!ReadWholeFile(path_, &bytes, error)) {
    unreadable_ = true;
    return false;
  }
  lines_ = SplitTextLines(DecodeText(bytes, &encoding_));
  return true;
}

bool IniFile::Save(QString* error) const {
  if (unreadable_) {
    if (error) *error = QStringLiteral("%1 could not be read; not overwritten").arg(path_);
    return false;
  }
  return WriteFileAtomic(path_, EncodeText(JoinCrLf(lines_), encoding_), error);
}

// Returns the index after the header, so the header is at the result minus 1 and an empty section
// has begin equal to end. With "[A]", "x=1", "", "[B]", looking for "a" returns 1 and sets bodyEnd
// to 3. Of two sections with the same name the first is used. bodyEnd is left alone when nothing
// is found.
qsizetype IniFile::FindSection(const QString& section, qsizetype* bodyEnd) const {
  QString name;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    if (!ParseSectionLine(lines_[i], &name) || !SameName(name, section)) continue;
    qsizetype end = i + 1;
    while (end < lines_.size() && !ParseSectionLine(lines_[end], nullptr)) ++end;
    if (bodyEnd) *bodyEnd = end;
    return i + 1;
  }
  return -1;
}

// The first of duplicate keys wins, for reading, replacing and deleting alike.
qsizetype IniFile::FindKey(qsizetype begin, qsizetype end, const QString& key) const {
  QString k;
  for (qsizetype i = begin; i < end; ++i)
    if (ParseKeyLine(lines_[i], &k, nullptr) && SameName(k, key)) return i;
  return -1;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
  qsizetype end = 0;
  const qsizetype begin = FindSection(section, &end);
  if (begin < 0) return std::nullopt;
  const qsizetype at = FindKey(begin, end, key);
  if (at < 0) return std::nullopt;
  QString value;
  ParseKeyLine(lines_[at], nullptr, &value);
  return value;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  return Value(section, key).value_or(def);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const auto v = Value(section, key);
  if (!v) return def;
  // The default also stands in for a value that is present but is no number in range.
  return ParseIniInteger(*v).value_or(def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  // The default travels as 1 or 0 through the integer reader, so a word such as "true" gives the
  // default, not true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value, QString* error) {
  const auto breaks = [](const QString& text) { return text.contains(u'\r') || text.contains(u'\n'); };
  // Checked before any line is touched, so a refusal leaves the content as it was. When several
  // parts hold a break, the value is named first, then the key, then the section.
  const char* part = breaks(value) ? "value" : breaks(key) ? "key name" : breaks(section) ? "section name" : nullptr;
  if (part) {
    if (error)
      *error = QStringLiteral("%1: the %2 of [%3] %4 holds a line break; not written")
                   .arg(path_, QLatin1String(part), QString(section).replace(u'\r', u' ').replace(u'\n', u' '),
                        QString(key).replace(u'\r', u' ').replace(u'\n', u' '));
    return false;
  }
  // A replaced line takes the caller's spelling of the key and loses any blanks that stood around
  // the "=".
  const QString line = key + u'=' + value;
  qsizetype end = 0;
  const qsizetype begin = FindSection(section, &end);
  if (begin < 0) {
    lines_ << u'[' + section + u']' << line;
    return true;
  }
  const qsizetype at = FindKey(begin, end, key);
  if (at >= 0) {
    lines_[at] = line;
    return true;
  }
  // After the last non-blank line of the section, so blank separators stay
  // between sections.
  qsizetype insertAt = end;
  while (insertAt > begin && lines_[insertAt - 1].trimmed().isEmpty()) --insertAt;
  // For "[A]", "x=1", "", "[B]" the search starts at 3 and steps back over the blank line to 2, so
  // the new key follows "x=1".
  lines_.insert(insertAt, line);
  return true;
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value, QString* error) {
  return WriteString(section, key, QString::number(value), error);
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value, QString* error) {
  return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), error);
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
  qsizetype end = 0;
  const qsizetype begin = FindSection(section, &end);
  if (begin < 0) return;
  const qsizetype at = FindKey(begin, end, key);
  // The header stays even when its last key goes, so the section still exists.
  if (at >= 0) lines_.removeAt(at);
}

void IniFile::EraseSection(const QString& section) {
  qsizetype end = 0;
  const qsizetype begin = FindSection(section, &end);
  if (begin < 0) return;
  // Starts at the header, one before begin, and counts it in: a body of [1, 3) removes 3 lines
  // from index 0, blank separators included.
  lines_.remove(begin - 1, end - begin + 1);
}

bool IniFile::SectionExists(const QString& section) const {
  return FindSection(section, nullptr) >= 0;
}

QStringList IniFile::Sections() const {
  QStringList names;
  QString name;
  for (const QString& line : lines_)
    if (ParseSectionLine(line, &name)) names << name;
  return names;
}

QStringList IniFile::Keys(const QString& section) const {
  QStringList keys;
  qsizetype end = 0;
  const qsizetype begin = FindSection(section, &end);
  if (begin < 0) return keys;
  QString k;
  for (qsizetype i = begin; i < end; ++i)
    if (ParseKeyLine(lines_[i], &k, nullptr)) keys << k;
  return keys;
}

QString IniReadString(const QString& path, const QString& section, const QString& key,
                      const QString& def) {
  IniFile ini(path);
  // A failed Load leaves no lines, so an unreadable file gives the default just as a missing one
  // does.
  ini.Load();
  return ini.ReadString(section, key, def);
}

int IniReadInteger(const QString& path, const QString& section, const QString& key, int def) {
  IniFile ini(path);
  ini.Load();
  return ini.ReadInteger(section, key, def);
}

bool IniReadBool(const QString& path, const QString& section, const QString& key, bool def) {
  IniFile ini(path);
  ini.Load();
  return ini.ReadBool(section, key, def);
}

bool IniWriteString(const QString& path, const QString& section, const QString& key,
                    const QString& value, QString* error) {
  IniFile ini(path);
  if (!ini.Load()) {
    if (error) *error = QStringLiteral("%1 could not be read; not overwritten").arg(path);
    return false;
  }
  // Save runs only after an accepted change, so a refused text never causes a rewrite of the file.
  return ini.WriteString(section, key, value, error) && ini.Save(error);
}

}  // namespace rastrel

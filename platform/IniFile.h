#pragma once
// INI files as the Windows profile functions keep them: sections in square
// brackets, key=value lines, names compared without regard to case, values
// to the end of the line. Unknown lines, comments and the order of
// everything are kept on rewrite; every save is atomic.
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/Codepage.h"

namespace rastrel {

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(QString path);

  // Reads the file; a missing file is an empty one. False, with `error`
  // set, only when an existing file cannot be read, is no regular file or
  // is larger than a text file of the program can be (its content is then
  // left empty).
  bool Load(QString* error = nullptr);
  // Writes all lines atomically, CR LF, in the encoding the file was read in
  // (the ANSI code page for a new file). Refused after a failed Load, so a
  // file that could not be read is never replaced by a nearly empty one.
  bool Save(QString* error = nullptr) const;

  const QString& Path() const { return path_; }
  TextEncoding Encoding() const { return encoding_; }
  void SetEncoding(TextEncoding e) { encoding_ = e; }

  std::optional<QString> Value(const QString& section, const QString& key) const;
  QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
  // Decimal, or hexadecimal after "0x"; any other text gives the default.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // Whole number, non-zero meaning true.
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  // Replaces the value in place, or appends the key at the end of its
  // section, or appends the section at the end of the file. A section, key
  // or value holding a line break (CR or LF) would write lines of its own,
  // a section or key the next read takes for real: it is refused, the
  // content stays as it was and false is returned with `error` set.
  bool WriteString(const QString& section, const QString& key, const QString& value, QString* error = nullptr);
  bool WriteInteger(const QString& section, const QString& key, int value, QString* error = nullptr);
  bool WriteBool(const QString& section, const QString& key, bool value, QString* error = nullptr);
  void DeleteKey(const QString& section, const QString& key);
  void EraseSection(const QString& section);

  bool SectionExists(const QString& section) const;
  QStringList Sections() const;
  QStringList Keys(const QString& section) const;  // in file order, as written

  const QStringList& Lines() const { return lines_; }

 private:
  // Index range [begin, end) of the section's body lines, or -1 when absent.
  qsizetype FindSection(const QString& section, qsizetype* bodyEnd) const;
  qsizetype FindKey(qsizetype begin, qsizetype end, const QString& key) const;

  QString path_;
  QStringList lines_;
  TextEncoding encoding_ = TextEncoding::Ansi;
  bool unreadable_ = false;  // the last Load found a file it could not read
};

// Whole-number parsing shared by every reader of INI values.
std::optional<int> ParseIniInteger(const QString& text);

// One-shot access in the manner of the Windows profile functions: each call
// reads (and for writes, saves) the file.
QString IniReadString(const QString& path, const QString& section, const QString& key,
                      const QString& def = {});
int IniReadInteger(const QString& path, const QString& section, const QString& key, int def);
bool IniReadBool(const QString& path, const QString& section, const QString& key, bool def);
bool IniWriteString(const QString& path, const QString& section, const QString& key,
                    const QString& value, QString* error = nullptr);

}  // namespace rastrel

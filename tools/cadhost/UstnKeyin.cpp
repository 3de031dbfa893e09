/*
 * Turns one received text into a flat, ordered list of key-ins plus a list of errors.
 * ExpandUstnKeyins checks the length and starts Expand, which splits the text at ";", classifies
 * each part with ParseUstnKeyin and calls itself for the lines of a named file. Key-ins and errors
 * gather in one shared result, and a file counter shared by all levels bounds the work. Nothing is
 * executed here; the caller runs the list afterwards.
 */
#include "tools/cadhost/UstnKeyin.h"

namespace rastrel::cadhost {

namespace {

// Removes one pair of quotes only, and only when both ends have one; a lone quote character stays
// as it is.
QString Unquote(QString s) {
  s = s.trimmed();
  if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"')) s = s.mid(1, s.size() - 2);
  return s;
}

// The text after the leading words `words` (compared without case, any
// blanks between them), or nothing when the text does not start with them.
bool AfterWords(const QString& text, const QStringList& words, QString* rest) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  for (const QString& w : words) {
    while (i < n && text.at(i).isSpace()) ++i;
    // Near the end of the text mid() returns fewer characters than the word has, so a text that is
    // too short fails the comparison without a separate length check.
    if (text.mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0) return false;
    i += w.size();
    if (i < n && !text.at(i).isSpace()) return false;  // "MACROS" is no MACRO
  }
  *rest = text.mid(i).trimmed();
  return true;
}

}  // namespace

UstnKeyin ParseUstnKeyin(const QString& raw) {
  UstnKeyin k;
  k.text = raw.trimmed();
  const QString& t = k.text;
  QString rest;
  struct Form {
    QStringList words;
    UstnKeyinKind kind;
    bool takesArgument;
  };
  // takesArgument decides what may follow the words: true requires more text, false forbids it. No
  // form begins with all the words of another, so the order of the table does not affect the
  // result.
  static const QList<Form> forms = {
      {{QStringLiteral("MACRO")}, UstnKeyinKind::Macro, true},
      {{QStringLiteral("VBA"), QStringLiteral("LOAD")}, UstnKeyinKind::VbaLoad, true},
      {{QStringLiteral("VBA"), QStringLiteral("RUN")}, UstnKeyinKind::VbaRun, true},
      {{QStringLiteral("VBA"), QStringLiteral("UNLOAD")}, UstnKeyinKind::VbaUnload, true},
      {{QStringLiteral("NOCOMMAND")}, UstnKeyinKind::NoCommand, false},
      {{QStringLiteral("NULL")}, UstnKeyinKind::Null, false},
      {{QStringLiteral("UPDATE"), QStringLiteral("VIEW"), QStringLiteral("EXTENDED")},
       UstnKeyinKind::UpdateViewExtended, false},
      {{QStringLiteral("NOECHO")}, UstnKeyinKind::NoEcho, false},
      {{QStringLiteral("ECHO")}, UstnKeyinKind::Echo, false},
      {{QStringLiteral("PLACE"), QStringLiteral("FENCE"), QStringLiteral("ICON")},
       UstnKeyinKind::PlaceFenceIcon, false},
      {{QStringLiteral("RASTER"), QStringLiteral("ATTACH"), QStringLiteral("INTERACTIVE")},
       UstnKeyinKind::RasterAttachInteractive, true},
      {{QStringLiteral("MBE1"), QStringLiteral("CLOSEMODAL"), QStringLiteral("OK")},
       UstnKeyinKind::CloseModalOk, false},
      {{QStringLiteral("MBE1"), QStringLiteral("CLOSEMODAL"), QStringLiteral("CANCEL")},
       UstnKeyinKind::CloseModalCancel, false},
  };
  if (t.startsWith(u'@')) {
    k.kind = UstnKeyinKind::ScriptFile;
    k.argument = Unquote(t.mid(1));
    return k;
  }
  for (const Form& f : forms) {
    if (!AfterWords(t, f.words, &rest)) continue;
    if (!f.takesArgument && !rest.isEmpty()) continue;  // "ECHO x" is not ECHO
    if (f.takesArgument && rest.isEmpty()) continue;    // "MACRO" alone names nothing
    k.kind = f.kind;
    k.argument = Unquote(rest);
    return k;
  }
  // No form matched: kind stays Unknown and the argument empty, while text still holds the key-in
  // for the caller's message.
  return k;
}

QStringList SplitUstnKeyins(const QString& text) {
  QStringList parts;
  QString current;
  bool quoted = false;
  for (QChar c : text) {
    // The quote toggles the state but stays in the part, because ParseUstnKeyin strips it later.
    // MACRO "a;b.bas";ECHO thus gives two parts, not three. After an unclosed quote, every ";"
    // belongs to the last part.
    if (c == u'"') quoted = !quoted;
    if (c == u';' && !quoted) {
      parts << current;
      current.clear();
      continue;
    }
    current += c;
  }
  parts << current;
  QStringList result;
  for (const QString& p : parts)
    if (!p.trimmed().isEmpty()) result << p.trimmed();
  return result;
}

namespace {

constexpr int kMaxScriptDepth = 8;
// Files naming each other many times over would multiply without end.
constexpr int kMaxScriptFiles = 64;
constexpr int kMaxKeyins = 10000;

// Works depth first, so a file's key-ins land exactly where its "@file" stood, before the parts
// that follow it.
void Expand(const QString& text, FileAccess& files, int depth, int* filesRead, UstnKeyinExpansion* out) {
  for (const QString& part : SplitUstnKeyins(text)) {
    UstnKeyin k = ParseUstnKeyin(part);
    if (k.kind != UstnKeyinKind::ScriptFile) {
      if (out->keyins.size() >= kMaxKeyins) {
        out->errors << QStringLiteral("more than %1 key-ins in one text; the rest is dropped").arg(kMaxKeyins);
        return;
      }
      out->keyins << k;
      continue;
    }
    if (*filesRead >= kMaxScriptFiles) {
      out->errors << QStringLiteral("key-in file \"%1\" not read: more than %2 files in one text")
                         .arg(k.argument)
                         .arg(kMaxScriptFiles);
      return;
    }
    // The received text is depth 0, so files are read from depths 0 to 7. A file that names only
    // itself is read 8 times and then refused here. Unlike the file limit above, this skips just
    // the one part.
    if (depth >= kMaxScriptDepth) {
      out->errors << QStringLiteral("key-in file \"%1\" not read: files continue in each other more than %2 deep")
                         .arg(k.argument)
                         .arg(kMaxScriptDepth);
      continue;
    }
    // Counted before the read, so files that cannot be read use up the limit too.
    ++*filesRead;
    const std::optional<QStringList> lines = ReadAnsiLines(files, k.argument);
    if (!lines) {
      out->errors << QStringLiteral("key-in file \"%1\" cannot be read").arg(k.argument);
      continue;
    }
    for (const QString& line : *lines) Expand(line, files, depth + 1, filesRead, out);
  }
}

}  // namespace

UstnKeyinExpansion ExpandUstnKeyins(const QString& text, FileAccess& files) {
  UstnKeyinExpansion out;
  // Checked on the untrimmed received text only: 255 characters pass, 256 give an error and no
  // key-ins. Lines from files do not come through here, which is what lets "@file" carry a longer
  // key-in.
  if (text.size() > kUstnKeyinLimit) {
    out.errors << QStringLiteral("key-in of %1 characters refused: at most %2 characters go in one piece")
                      .arg(text.size())
                      .arg(kUstnKeyinLimit);
    return out;
  }
  int filesRead = 0;
  Expand(text, files, 0, &filesRead, &out);
  return out;
}

}  // namespace rastrel::cadhost

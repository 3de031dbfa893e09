/*
 * Makes text fit to stand inside LISP, BASIC, key-in and command-line strings. LISP text is
 * escaped character by character and BASIC text has its quotes doubled, while the key-in and
 * command-line forms alter nothing and only refuse.
 */
#include "cadlink/ScriptEscape.h"

namespace rastrel {

namespace {

bool HasControl(const QString& text) {
  for (QChar c : text)
    if (c.unicode() < 32 || c.unicode() == 127) return true;
  return false;
}

const QChar kQuote(u'"');

}  // namespace

std::optional<QString> LispString(const QString& text) {
  QString out(kQuote);
  // One pass over the source, so a backslash added by an escape is not escaped again: C:\a gives
  // "C:\\a".
  for (QChar c : text) {
    switch (c.unicode()) {
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'"': out += QStringLiteral("\\\""); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      case 27: out += QStringLiteral("\\e"); break;
      default:
        if (c.unicode() < 32 || c.unicode() == 127) return std::nullopt;
        out += c;
    }
  }
  return out + kQuote;
}

std::optional<QString> BasicString(const QString& text) {
  if (HasControl(text)) return std::nullopt;
  QString body = text;
  // Doubled before the outer quotes are added, which must stay single: a"b gives "a""b".
  body.replace(kQuote, QStringLiteral("\"\""));
  return kQuote + body + kQuote;
}

std::optional<QString> KeyinArgument(const QString& text) {
  if (HasControl(text) || text.contains(u';') || text.contains(kQuote)) return std::nullopt;
  return text;
}

std::optional<QString> KeyinQuoted(const QString& text) {
  const auto arg = KeyinArgument(text);
  if (!arg) return std::nullopt;
  return kQuote + *arg + kQuote;
}

std::optional<QString> CommandLineQuoted(const QString& text) {
  if (HasControl(text) || text.contains(kQuote)) return std::nullopt;
  return kQuote + text + kQuote;
}

}  // namespace rastrel

/*
 * Turns typed text into calls on the host through a buffer and a small state machine per command.
 * Feed appends to the buffer, Process cuts it into cancels, LISP forms and tokens, and Token gives
 * each token to the active command or, when there is none, to Start. active_ holds the command's
 * name, its step and the answers so far; a command is in progress exactly while that name is
 * non-empty. Branches of Token that end in a host action copy what they need and call Finish
 * first, so the action runs with the command already over.
 */
#include "tools/cadhost/CommandLine.h"

#include "tools/cadhost/Lisp.h"

namespace rastrel::cadhost {
namespace {
const QChar kEsc(27);

// The command's name without the language and command-line prefixes.
QString BareName(const QString& token) {
  // Strips prefixes in any mix and number, so "_.-insert" becomes "INSERT".
  QString n = token.toUpper();
  while (n.startsWith(u'_') || n.startsWith(u'-') || n.startsWith(u'.')) n.remove(0, 1);
  return n;
}

QString Option(const QString& token) {
  // Unlike BareName this drops a single "_" and nothing else, so "_r " becomes "R".
  QString n = token.trimmed().toUpper();
  if (n.startsWith(u'_')) n.remove(0, 1);
  return n;
}

double Number(const QString& token, bool* ok) {
  QString t = token.trimmed();
  if (t.endsWith(u'd') || t.endsWith(u'D')) t.chop(1);
  return t.toDouble(ok);
}
}  // namespace

bool ParsePointToken(const QString& token, double* x, double* y, double* z) {
  const QStringList parts = token.trimmed().split(u',');
  if (parts.size() < 2 || parts.size() > 3) return false;
  // ok3 starts true so that "1,2" passes with z = 0. The outputs are written even when the result
  // is false, so callers must test the result before using them.
  bool ok1 = false, ok2 = false, ok3 = true;
  *x = parts[0].toDouble(&ok1);
  *y = parts[1].toDouble(&ok2);
  *z = parts.size() == 3 ? parts[2].toDouble(&ok3) : 0.0;
  return ok1 && ok2 && ok3;
}

void CommandLine::Feed(const QString& text) {
  QString t = text;
  // Esc, "^C" or "(command)" cancel a waiting input request at once, even
  // while LISP waits for that input further down the stack.
  if (host_.InputPending()) {
    // The cancel mark is cut off here because it is spent on the input request; left in the text
    // it would reach Process and cancel the active command too. A second Esc stays in the text.
    if (t.startsWith(kEsc)) {
      t.remove(0, 1);
      host_.CancelInput();
    } else if (t.startsWith(QLatin1String("^C"))) {
      while (t.startsWith(QLatin1String("^C"))) t.remove(0, 2);
      host_.CancelInput();
    } else if (t.startsWith(QLatin1String("(command)"))) {
      t.remove(0, 9);
      if (t.startsWith(u'\r') || t.startsWith(u' ')) t.remove(0, 1);
      host_.CancelInput();
    }
  }
  // While Process is already running further up the stack, the call below returns at once and the
  // running loop picks up the appended text.
  buffer_ += t;
  Process();
}

// Bypasses the buffer, so an answer may hold blanks or line ends, and it works while Process is
// busy evaluating a form. When one token completes a command, the next one starts another.
void CommandLine::Tokens(const QStringList& tokens) {
  if (tokens.isEmpty()) {
    Cancel();
    return;
  }
  for (const QString& t : tokens) Token(t);
}

void CommandLine::Cancel() {
  if (CommandActive()) host_.Note(QStringLiteral("cancel"), active_.name);
  active_ = Active{};
}

void CommandLine::Finish() { active_ = Active{}; }

void CommandLine::Process() {
  // Guards against re-entry: host calls made from the loop can feed more text, which must wait
  // until the current step is done.
  if (processing_) return;
  processing_ = true;
  while (!buffer_.isEmpty()) {
    const QChar c = buffer_[0];
    if (c == kEsc) {
      buffer_.remove(0, 1);
      Cancel();
      continue;
    }
    // Seen only where a token would begin; "^C" in the middle of a line stays part of that token.
    if (buffer_.startsWith(QLatin1String("^C"))) {
      buffer_.remove(0, 2);
      Cancel();
      continue;
    }
    // Applies during a command as well: an answer that starts with "(" is evaluated, not taken as
    // the answer itself.
    if (c == u'(') {
      const int end = Lisp::FormEnd(buffer_);
      if (end < 0) break;  // the rest of the form comes later
      const QString form = buffer_.left(end);
      buffer_.remove(0, end);
      // Swallows one separator after the form, since an Enter left behind would count as an empty
      // answer to the active command.
      if (!buffer_.isEmpty() && (buffer_[0] == u'\r' || buffer_[0] == u' ' || buffer_[0] == u'\n')) buffer_.remove(0, 1);
      host_.Note(QStringLiteral("lisp"), form);
      // One form completes an LSP command. The name is tested again after the evaluation because
      // the form itself may have ended or replaced the command.
      const bool inLsp = BareName(active_.name) == QLatin1String("LSP");
      host_.EvalLisp(form);
      if (inLsp && BareName(active_.name) == QLatin1String("LSP")) Finish();
      continue;
    }
    if (!CommandActive() && (c == u' ' || c == u'\n')) {  // blanks between forms
      buffer_.remove(0, 1);
      continue;
    }
    QString token;
    // Quotes matter only in answers. Blanks and line ends inside them are kept, and an unclosed
    // quote waits for more text.
    if (CommandActive() && c == u'"') {
      const int close = buffer_.indexOf(u'"', 1);
      if (close < 0) break;
      token = buffer_.mid(1, close - 1);
      buffer_.remove(0, close + 1);
      if (!buffer_.isEmpty() && (buffer_[0] == u'\r' || buffer_[0] == u' ')) buffer_.remove(0, 1);
    } else {
      int end = -1;
      for (int i = 0; i < buffer_.size(); ++i) {
        const QChar d = buffer_[i];
        // A blank ends a command name but not an answer: "INSERT my door" and Enter give "INSERT",
        // then "my door".
        if (d == u'\r' || d == u'\n' || d == kEsc || (!CommandActive() && d == u' ')) {
          end = i;
          break;
        }
      }
      if (end < 0) break;  // no Enter yet
      token = buffer_.left(end);
      // Esc stays in the buffer, so the next round cancels after this token has been handled.
      if (buffer_[end] != kEsc) ++end;
      buffer_.remove(0, end);
    }
    Token(token);
  }
  // Cleared before onIdle, so that text fed by the callback is processed at once.
  processing_ = false;
  if (buffer_.isEmpty() && !CommandActive() && onIdle) onIdle();
}

void CommandLine::Start(const QString& token) {
  const QString name = BareName(token);
  if (name.isEmpty()) return;  // Enter at the empty prompt
  host_.Note(QStringLiteral("command"), token);
  static const QStringList kCommands{QStringLiteral("INSERT"), QStringLiteral("EXPLODE"), QStringLiteral("IMAGE"),
                                     QStringLiteral("PURGE"),  QStringLiteral("LISP"),    QStringLiteral("LSP")};
  static const QStringList kVba{QStringLiteral("VBALOAD"), QStringLiteral("VBARUN"), QStringLiteral("VBAUNLOAD")};
  // Built-in names win over LISP functions of the same name. Without VBA its three names fall
  // through to the lookups below.
  if (kCommands.contains(name) || (kVba.contains(name) && host_.VbaAvailable())) {
    active_ = Active{};
    active_.name = name;
    return;
  }
  if (host_.RunLispCommand(name)) return;
  if (name.startsWith(QLatin1String("C:")) && host_.RunLispCommand(name.mid(2))) return;
  if (host_.ShowVariable(name)) return;
  host_.Note(QStringLiteral("error"), QStringLiteral("Unknown command \"%1\"").arg(token));
}

void CommandLine::Token(const QString& token) {
  if (!CommandActive()) {
    Start(token);
    return;
  }
  host_.Note(QStringLiteral("answer"), token);
  // A reference, so Finish wipes what it shows; values needed afterwards are copied first.
  Active& a = active_;
  const QString opt = Option(token);
  bool ok = false;
  // Step 0 takes the block name, step 1 a point or an option, steps 2 to 6 the option's value.
  // "door", "S", "2", "R", "90", "10,20" insert door at (10, 20, 0) with both scales 2 and angle
  // 90. An unknown answer at step 1 leaves the step as it is.
  if (a.name == QLatin1String("INSERT")) {
    if (a.step == 0) {
      if (token.isEmpty()) return Finish();
      a.text = token;
      a.step = 1;
    } else if (a.step == 1) {
      double x, y, z;
      if (opt == QLatin1String("X")) a.step = 2;
      else if (opt == QLatin1String("Y")) a.step = 3;
      else if (opt == QLatin1String("Z")) a.step = 4;
      else if (opt == QLatin1String("ROTATE") || opt == QLatin1String("R")) a.step = 5;
      else if (opt == QLatin1String("S") || opt == QLatin1String("SCALE")) a.step = 6;
      else if (ParsePointToken(token, &x, &y, &z)) {
        const QString name = a.text;
        const double sx = a.sx, sy = a.sy, angle = a.angle;
        Finish();
        host_.InsertBlock(name, x, y, z, sx, sy, angle);
      } else if (token.isEmpty()) {
        Finish();
      }
    } else {
      // A value that is no number keeps the old setting; either way the command returns to the
      // point prompt.
      const double v = Number(token, &ok);
      if (ok) {
        if (a.step == 2) a.sx = v;
        else if (a.step == 3) a.sy = v;
        else if (a.step == 5) a.angle = v;
        else if (a.step == 6) a.sx = a.sy = v;
      }
      a.step = 1;
    }
  } else if (a.name == QLatin1String("EXPLODE")) {
    if (opt == QLatin1String("L") || opt == QLatin1String("LAST")) {
      a.last = true;
    } else if (token.isEmpty()) {
      const bool last = a.last;
      Finish();
      if (last) host_.ExplodeLast();
    }
  } else if (a.name == QLatin1String("IMAGE")) {
    switch (a.step) {
      case 0:
        if (opt == QLatin1String("A") || opt == QLatin1String("ATTACH")) a.step = 1;
        else Finish();
        break;
      case 1:
        a.text = token;
        a.step = 2;
        break;
      case 2:
        if (!ParsePointToken(token, &a.x, &a.y, &a.z)) return Finish();
        a.step = 3;
        break;
      case 3:
        a.sx = Number(token, &ok);
        if (!ok || a.sx <= 0) return Finish();
        a.step = 4;
        break;
      default: {
        // Enter alone means no rotation.
        a.angle = token.isEmpty() ? 0 : Number(token, &ok);
        const Active done = a;
        Finish();
        host_.AttachImage(done.text, done.x, done.y, done.sx, done.angle);
      }
    }
  } else if (a.name == QLatin1String("VBALOAD") || a.name == QLatin1String("VBARUN") ||
             a.name == QLatin1String("VBAUNLOAD")) {
    const QString name = a.name;
    Finish();
    if (name == QLatin1String("VBALOAD")) host_.VbaLoad(token);
    else if (name == QLatin1String("VBARUN")) host_.VbaRun(token);
    else host_.VbaUnload(token);
  } else if (a.name == QLatin1String("PURGE")) {
    // Takes three answers: the blocks option, the name, and a last one whose text is not looked
    // at.
    if (a.step == 0) {
      if (opt == QLatin1String("B") || opt == QLatin1String("BLOCKS")) a.step = 1;
      else Finish();
    } else if (a.step == 1) {
      a.text = token;
      a.step = 2;
    } else {
      const QString name = a.text;
      Finish();
      host_.PurgeBlock(name);
    }
  } else if (a.name == QLatin1String("LSP")) {
    if (a.step == 0) {
      a.step = opt == QLatin1String("E") ? 1 : 0;
      if (a.step == 0) Finish();
    } else {
      Finish();
      QString name = token.trimmed().toUpper();
      // The host adds the "C:" itself, so "c:foo" is passed as "FOO".
      if (name.startsWith(QLatin1String("C:"))) name = name.mid(2);
      if (!host_.RunLispCommand(name)) host_.Note(QStringLiteral("error"), QStringLiteral("no function %1").arg(token));
    }
  } else if (a.name == QLatin1String("LISP")) {
    // Forms are evaluated as they come; Esc ends the LISP prompt.
  }
}

}  // namespace rastrel::cadhost

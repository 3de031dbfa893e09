/*
 * Reads and evaluates a small AutoLISP dialect on behalf of a host. EvalText and CallFunction
 * enter through Guarded, which restarts the step count and turns a LispError into a message. Read
 * makes LispValue forms from the text; Eval handles the special forms itself and passes other
 * calls, with their arguments evaluated, to Apply, which tries a user function before a builtin.
 * Variables and functions share one table, globals_, where CallUser binds names for the length of
 * a call. Builtins reach the drawing, the system variables and the command line through host_.
 */
#include "tools/cadhost/Lisp.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/TextHelpers.h"
#include "platform/Codepage.h"
#include "tools/cadhost/ExchangeGarble.h"

namespace rastrel::cadhost {

// Held by shared pointer, so copies of a file value share one open file and CLOSE on one closes it
// for them all. The flag lets the print functions refuse a file opened for reading.
struct LispFile {
  QFile file;
  bool writable = false;
};

LispValue LispValue::T() { return Sym(QStringLiteral("T")); }
LispValue LispValue::Int(qint64 v) {
  LispValue x;
  x.type = Type::Int;
  x.i = v;
  return x;
}
LispValue LispValue::Real(double v) {
  LispValue x;
  x.type = Type::Real;
  x.r = v;
  return x;
}
LispValue LispValue::Str(const QString& v) {
  LispValue x;
  x.type = Type::Str;
  x.s = v;
  return x;
}
// Names are folded to upper case here, which is why Eval and Builtin compare with upper-case names
// and HasFunction folds its argument. "nil" in any case becomes the Nil value, so it can't be
// bound as a symbol.
LispValue LispValue::Sym(const QString& name) {
  if (name.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) return Nil();
  LispValue x;
  x.type = Type::Sym;
  x.s = name.toUpper();
  return x;
}
// An empty list is Nil, so a list value built here has at least one item. Car and Eval rely on
// that when they take list.first().
LispValue LispValue::List(const QList<LispValue>& items) {
  if (items.isEmpty()) return Nil();
  LispValue x;
  x.type = Type::List;
  x.list = items;
  return x;
}
// Builds a cons cell but keeps proper lists flat: 1 onto (2 3) gives (1 2 3), and 1 onto nil gives
// (1). Only another kind of cdr makes a dotted value, which holds exactly two items; Cdr counts on
// the second being there.
LispValue LispValue::Pair(const LispValue& car, const LispValue& cdr) {
  if (cdr.type == Type::List && !cdr.dotted) {  // (a . (b c)) is (a b c)
    QList<LispValue> items{car};
    items += cdr.list;
    return List(items);
  }
  if (cdr.IsNil()) return List({car});
  LispValue x;
  x.type = Type::List;
  x.list = {car, cdr};
  x.dotted = true;
  return x;
}
LispValue LispValue::Ename(const QString& handle) {
  LispValue x;
  x.type = Type::Ename;
  x.s = handle;
  return x;
}
LispValue LispValue::Object(const QString& service, const QString& path) {
  LispValue x;
  x.type = Type::Object;
  // Service and path share one string, so Equal can compare two objects by s like other
  // text-backed values.
  x.s = service + QLatin1Char('|') + path;
  return x;
}

namespace {
// Being noreturn, it can end a function that returns a value. The throw passes up through Eval and
// CallUser to Guarded.
[[noreturn]] void Fail(const QString& message) { throw LispError{message}; }

// Whole numbers widen to double. The throw for other types also makes this the type check for the
// arithmetic and comparison builtins.
double Num(const LispValue& v) {
  if (v.type == LispValue::Type::Int) return double(v.i);
  if (v.type == LispValue::Type::Real) return v.r;
  Fail(QStringLiteral("bad argument type: numberp"));
}

bool IsNumber(const LispValue& v) { return v.type == LispValue::Type::Int || v.type == LispValue::Type::Real; }

QString Str(const LispValue& v) {
  if (v.type != LispValue::Type::Str) Fail(QStringLiteral("bad argument type: stringp"));
  return v.s;
}

// The car and cdr of nil are nil, so chains such as CADR run off a short list without an error:
// for (1) the cdr is nil, and so is its car.
LispValue Car(const LispValue& v) {
  if (v.IsNil()) return LispValue::Nil();
  if (v.type != LispValue::Type::List) Fail(QStringLiteral("bad argument type: consp"));
  return v.list.first();
}

LispValue Cdr(const LispValue& v) {
  if (v.IsNil()) return LispValue::Nil();
  if (v.type != LispValue::Type::List) Fail(QStringLiteral("bad argument type: consp"));
  // The cdr of a dotted pair is the value itself, not a list: (40 . 5) gives 5, while (40 5) gives
  // (5).
  if (v.dotted) return v.list[1];
  return LispValue::List(v.list.mid(1));
}

// Numbers compare by value across types, so 1 equals 1.0, also inside lists. The dotted flag
// counts: (1 2) and (1 . 2) differ. Strings compare with case.
bool Equal(const LispValue& a, const LispValue& b) {
  if (IsNumber(a) && IsNumber(b)) return Num(a) == Num(b);
  if (a.IsNil() && b.IsNil()) return true;
  if (a.type != b.type) return false;
  if (a.type == LispValue::Type::List) {
    if (a.list.size() != b.list.size() || a.dotted != b.dotted) return false;
    for (int i = 0; i < a.list.size(); ++i)
      if (!Equal(a.list[i], b.list[i])) return false;
    return true;
  }
  // Files and functions are equal only when they share the same object; two functions with the
  // same body differ.
  if (a.type == LispValue::Type::File || a.type == LispValue::Type::Func) return a.file == b.file && a.func == b.func;
  return a.s == b.s;
}

LispValue Bool(bool b) { return b ? LispValue::T() : LispValue::Nil(); }

// Ends an atom, and tells the dot of a pair from the start of a number: the dot in "(a . 5)" has a
// blank after it, the one in ".5" a digit.
bool IsDelimiter(QChar c) {
  return c.isSpace() || c == u'(' || c == u')' || c == u'\'' || c == u'"' || c == u';';
}
}  // namespace

Lisp::Lisp(LispHost& host) : host_(host) {}

// Gives the index just past the first complete list, or -1 while the text needs more input: "(a)
// b" gives 3 and "(a" gives -1. Text without any parenthesis also gives -1. Parentheses inside
// strings don't count, and a backslash there skips the next character, so an escaped quote doesn't
// end the string.
int Lisp::FormEnd(const QString& text) {
  int depth = 0;
  bool inString = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (inString) {
      if (c == u'\\') ++i;
      else if (c == u'"') inString = false;
      continue;
    }
    if (c == u'"') inString = true;
    else if (c == u'(') ++depth;
    else if (c == u')') {
      if (--depth == 0) return i + 1;
      // A ")" with nothing open ends the form too; otherwise the caller would wait for text that
      // can't complete it.
      if (depth < 0) return i + 1;
    }
  }
  return -1;
}

// Reads all the forms before any is evaluated, so a syntax error at the end of a text means none
// of it runs. Blank text gives an empty list, and errors are thrown.
QList<LispValue> Lisp::Read(const QString& text) {
  // The reader recurses per list and quote: bound it, so a runaway text is
  // an error rather than a stack overflow.
  constexpr int kMaxNesting = 200;
  int pos = 0;
  int nesting = 0;
  // A std::function because it and readInner call each other. An empty result means the text ended
  // before a form began: normal at top level, an error inside a list or after a quote.
  std::function<std::optional<LispValue>()> readOne;
  // An element of a list or a quoted form. A throw ends the whole reading,
  // so the count needs no unwinding.
  auto readInner = [&]() -> std::optional<LispValue> {
    if (++nesting > kMaxNesting) Fail(QStringLiteral("malformed list on input: nested too deeply"));
    const auto v = readOne();
    --nesting;
    return v;
  };
  readOne = [&]() -> std::optional<LispValue> {
    // Loops because a comment may be followed by blanks and then another comment.
    while (pos < text.size()) {
      const QChar c = text[pos];
      if (c.isSpace()) {
        ++pos;
      } else if (c == u';') {
        while (pos < text.size() && text[pos] != u'\n' && text[pos] != u'\r') ++pos;
      } else {
        break;
      }
    }
    if (pos >= text.size()) return std::nullopt;
    const QChar c = text[pos];
    if (c == u'(') {
      ++pos;
      QList<LispValue> items;
      bool dotted = false;
      for (;;) {
        while (pos < text.size() && text[pos].isSpace()) ++pos;
        if (pos >= text.size()) Fail(QStringLiteral("malformed list on input"));
        if (text[pos] == u')') {
          ++pos;
          break;
        }
        if (text[pos] == u'.' && pos + 1 < text.size() && IsDelimiter(text[pos + 1])) {
          ++pos;
          dotted = true;
          continue;
        }
        const auto item = readInner();
        if (!item) Fail(QStringLiteral("malformed list on input"));
        items << *item;
      }
      // The dotted flag turns into a pair here, and Pair flattens where it can: "(a . (b c))"
      // reads as (a b c).
      if (dotted && items.size() == 2) return LispValue::Pair(items[0], items[1]);
      return LispValue::List(items);
    }
    if (c == u')') {
      ++pos;
      Fail(QStringLiteral("extra right paren on input"));
    }
    if (c == u'\'') {
      ++pos;
      const auto quoted = readInner();
      if (!quoted) Fail(QStringLiteral("malformed quote"));
      // The quote sign is only a short form: '(1 2) becomes (QUOTE (1 2)), so Eval has a single
      // case for both spellings.
      return LispValue::List({LispValue::Sym(QStringLiteral("QUOTE")), *quoted});
    }
    if (c == u'"') {
      ++pos;
      QString s;
      for (;;) {
        if (pos >= text.size()) Fail(QStringLiteral("malformed string on input"));
        const QChar d = text[pos++];
        if (d == u'"') break;
        // An escape without a case of its own stands for the character after the backslash, which
        // covers the quote and the backslash itself. Prin1 writes the same escapes, so printed
        // strings read back unchanged.
        if (d == u'\\' && pos < text.size()) {
          const QChar e = text[pos++];
          if (e == u'n') s += u'\n';
          else if (e == u't') s += u'\t';
          else if (e == u'r') s += u'\r';
          else if (e == u'e') s += QChar(27);
          else s += e;
          continue;
        }
        s += d;
      }
      return LispValue::Str(s);
    }
    const int start = pos;
    while (pos < text.size() && !IsDelimiter(text[pos])) ++pos;
    const QString atom = text.mid(start, pos - start);
    bool ok = false;
    // The order matters: whole number, then real, then symbol. "12" is an Int, "1.5" and "1e3" are
    // Reals, and "1+" or "-" fail both and become symbols. Digits too large for 64 bits fall
    // through to a Real.
    const qint64 i = atom.toLongLong(&ok);
    if (ok) return LispValue::Int(i);
    const double d = atom.toDouble(&ok);
    if (ok) return LispValue::Real(d);
    return LispValue::Sym(atom);
  };
  QList<LispValue> forms;
  while (const auto f = readOne()) forms << *f;
  return forms;
}

// T is answered before the table is looked at, so assigning to it has no effect on later reads. An
// unbound name gives a default value and no error.
LispValue Lisp::Lookup(const QString& name) const {
  if (name == QLatin1String("T")) return LispValue::T();
  return globals_.value(name);
}

void Lisp::Set(const QString& name, const LispValue& value) { globals_[name] = value; }

LispValue Lisp::Eval(const LispValue& form) {
  // Each Eval counts, atoms and arguments included. A limit of 0 or less turns the check off;
  // Guarded restarts the count for each run.
  if (stepLimit_ > 0 && ++steps_ > stepLimit_) Fail(QStringLiteral("step limit reached"));
  // Nested evaluation (deep forms inside deep calls) is bounded, so a
  // runaway program is an error and not a stack overflow.
  struct Nesting {
    // The destructor lowers the count on a throw as well, so evalDepth_ is right again after an
    // error without any reset in Guarded.
    int& depth;
    explicit Nesting(int& d) : depth(d) { ++depth; }
    ~Nesting() { --depth; }
  } nesting(evalDepth_);
  if (evalDepth_ > kMaxEvalDepth) Fail(QStringLiteral("stack overflow"));
  switch (form.type) {
    case LispValue::Type::Sym:
      return Lookup(form.s);
    case LispValue::Type::List:
      break;
    default:
      return form;
  }
  if (form.dotted) Fail(QStringLiteral("bad function"));
  const LispValue& head = form.list.first();
  const QList<LispValue> rest = form.list.mid(1);
  if (head.type == LispValue::Type::Sym) {
    const QString& op = head.s;
    // The special forms come before the arguments are evaluated because they decide themselves
    // what to evaluate. As they are matched by name first, a DEFUN of the same name can't replace
    // them.
    if (op == QLatin1String("QUOTE")) return rest.value(0);
    if (op == QLatin1String("SETQ")) {
      LispValue last;
      // Pairs are assigned in order, so a later one sees the earlier: (setq a 1 b (+ a 1)) sets b
      // to 2. The test for an odd count comes after the loop, so the full pairs are already set
      // when it fails.
      for (int i = 0; i + 1 < rest.size(); i += 2) {
        if (rest[i].type != LispValue::Type::Sym) Fail(QStringLiteral("bad argument type: symbolp"));
        last = Eval(rest[i + 1]);
        Set(rest[i].s, last);
      }
      if (rest.size() % 2) Fail(QStringLiteral("too few arguments"));
      return last;
    }
    if (op == QLatin1String("DEFUN")) {
      if (rest.size() < 2 || rest[0].type != LispValue::Type::Sym) Fail(QStringLiteral("bad DEFUN syntax"));
      auto f = std::make_shared<LispFunction>();
      bool locals = false;
      // Names before "/" are parameters, those after it locals: (x / y) takes one argument and has
      // y as a local. A nil parameter list has no items, so the function takes no arguments.
      for (const LispValue& p : rest[1].list) {
        if (p.type == LispValue::Type::Sym && p.s == QLatin1String("/")) {
          locals = true;
          continue;
        }
        (locals ? f->locals : f->params) << p.s;
      }
      f->body = rest.mid(2);
      LispValue v;
      v.type = LispValue::Type::Func;
      v.func = f;
      // Functions live in the same table as variables, so a later SETQ of the name replaces the
      // function.
      Set(rest[0].s, v);
      return rest[0];
    }
    if (op == QLatin1String("IF")) {
      if (rest.isEmpty()) Fail(QStringLiteral("too few arguments"));
      if (!Eval(rest[0]).IsNil()) return Eval(rest.value(1));
      return rest.size() > 2 ? Eval(rest[2]) : LispValue::Nil();
    }
    if (op == QLatin1String("WHILE")) {
      LispValue last;
      // Counts the passes of this one loop, so an endless loop still stops when the step limit is
      // off.
      int guard = 0;
      while (!Eval(rest.value(0)).IsNil()) {
        for (int i = 1; i < rest.size(); ++i) last = Eval(rest[i]);
        if (++guard > 10000000) Fail(QStringLiteral("loop without end"));
      }
      return last;
    }
    if (op == QLatin1String("PROGN")) {
      LispValue last;
      for (const LispValue& f : rest) last = Eval(f);
      return last;
    }
    if (op == QLatin1String("AND")) {
      // Stops at the first nil and answers T, not the last value. With no arguments AND gives T
      // and OR gives nil.
      for (const LispValue& f : rest)
        if (Eval(f).IsNil()) return LispValue::Nil();
      return LispValue::T();
    }
    if (op == QLatin1String("OR")) {
      for (const LispValue& f : rest)
        if (!Eval(f).IsNil()) return LispValue::T();
      return LispValue::Nil();
    }
  }
  QList<LispValue> args;
  // Arguments are evaluated left to right before the function is looked up, so their side effects
  // happen even when the name turns out to be unknown.
  for (const LispValue& a : rest) args << Eval(a);
  return Apply(head, args);
}

LispValue Lisp::Apply(const LispValue& head, const QList<LispValue>& args) {
  if (head.type == LispValue::Type::Sym) {
    // User functions come first, so a DEFUN can override a builtin. The local copy shares
    // ownership of the function, which keeps its body alive if the call redefines its own name.
    const LispValue bound = Lookup(head.s);
    if (bound.type == LispValue::Type::Func) return CallUser(*bound.func, args);
    bool found = false;
    LispValue v = Builtin(head.s, args, &found);
    if (found) return v;
    Fail(QStringLiteral("no function definition: %1").arg(head.s));
  }
  // A head that isn't a symbol is evaluated and must give a user function, as in ((if x f g) 1)
  // with f and g defined by DEFUN.
  const LispValue f = Eval(head);
  if (f.type == LispValue::Type::Func) return CallUser(*f.func, args);
  Fail(QStringLiteral("bad function"));
}

// Scope is dynamic: parameters and locals are set in the global table and put back afterwards, so
// functions called from the body see them too. The argument count must match exactly; there are no
// optional parameters.
LispValue Lisp::CallUser(const LispFunction& f, const QList<LispValue>& args) {
  if (args.size() != f.params.size()) Fail(QStringLiteral("bad number of arguments"));
  if (++depth_ > 200) {
    // Lowered by hand, as restore, which does it on the later exits, doesn't exist yet.
    --depth_;
    Fail(QStringLiteral("stack overflow"));
  }
  QMap<QString, LispValue> saved;
  QList<QString> names = f.params + f.locals;
  // All old values are saved before the first Set. Otherwise a name listed twice would save its
  // new value and the caller's would be lost.
  for (const QString& n : names) saved.insert(n, globals_.value(n));
  for (int i = 0; i < f.params.size(); ++i) Set(f.params[i], args[i]);
  for (const QString& n : f.locals) Set(n, LispValue::Nil());
  auto restore = [&] {
    for (auto it = saved.begin(); it != saved.end(); ++it) {
      // A saved nil may mean unbound or set to nil. Both read the same, so the name is simply
      // removed.
      if (it.value().IsNil() && it.value().type == LispValue::Type::Nil) globals_.remove(it.key());
      else globals_[it.key()] = it.value();
    }
    --depth_;
  };
  LispValue last;
  try {
    for (const LispValue& form : f.body) last = Eval(form);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return last;
}

// Keeps a real recognisable as one, so that it reads back as a Real: 2 prints as "2.0". Exponents,
// "nan" and "inf" are left as they are.
QString Lisp::FormatReal(double v) const {
  QString s = QString::number(v, 'g', realDigits_);
  if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i')) s += QStringLiteral(".0");
  return s;
}

QString Lisp::Prin1(const LispValue& v) const {
  switch (v.type) {
    case LispValue::Type::Nil: return QStringLiteral("nil");
    case LispValue::Type::Int: return QString::number(v.i);
    case LispValue::Type::Real: return FormatReal(v.r);
    case LispValue::Type::Str: {
      QString s = v.s;
      // Backslashes are doubled first; done later, this would also double those the other
      // replacements put in.
      s.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
      s.replace(QLatin1String("\n"), QLatin1String("\\n")).replace(QLatin1String("\t"), QLatin1String("\\t"));
      s.replace(QLatin1String("\r"), QLatin1String("\\r")).replace(QChar(27), QLatin1String("\\e"));
      return QLatin1Char('"') + s + QLatin1Char('"');
    }
    case LispValue::Type::Sym: return v.s;
    case LispValue::Type::List: {
      QStringList parts;
      for (const LispValue& e : v.list) parts << Prin1(e);
      return QLatin1Char('(') + parts.join(v.dotted ? QStringLiteral(" . ") : QStringLiteral(" ")) + QLatin1Char(')');
    }
    case LispValue::Type::File: return QStringLiteral("#<file \"%1\">").arg(v.file ? v.file->file.fileName() : QString());
    case LispValue::Type::Ename: return QStringLiteral("<Entity name: %1>").arg(v.s);
    case LispValue::Type::Func: return QStringLiteral("#<USUBR>");
    case LispValue::Type::Object: return QStringLiteral("#<VLA-OBJECT %1>").arg(v.s);
  }
  return {};
}

// Only a string at the top level loses its quotes and escapes; strings inside a list go through
// Prin1 and keep them.
QString Lisp::Princ(const LispValue& v) const { return v.type == LispValue::Type::Str ? v.s : Prin1(v); }

QVariant Lisp::ToVariant(const LispValue& v) {
  switch (v.type) {
    case LispValue::Type::Int: return qlonglong(v.i);
    case LispValue::Type::Real: return v.r;
    case LispValue::Type::Str: return v.s;
    // T becomes a true boolean, other symbols their name. A dotted pair turns into a plain
    // two-item list, and nil, files, functions and objects give an invalid QVariant.
    case LispValue::Type::Sym: return v.s == QLatin1String("T") ? QVariant(true) : QVariant(v.s);
    case LispValue::Type::List: {
      QVariantList l;
      for (const LispValue& e : v.list) l << ToVariant(e);
      return l;
    }
    case LispValue::Type::Ename: return v.s;
    default: return {};
  }
}

namespace {
QString NumberToken(const LispValue& v) {
  if (v.type == LispValue::Type::Int) return QString::number(v.i);
  return FormatFixed(v.r, 6);
}

// One argument makes one token, as it would be typed at the prompt: the point (1 2 0) becomes
// "1,2,0". Nil becomes an empty token, and a list item that isn't a number leaves its place
// between the commas empty.
QString CommandToken(const LispValue& v) {
  if (v.type == LispValue::Type::Str) return v.s;
  if (IsNumber(v)) return NumberToken(v);
  if (v.type == LispValue::Type::List && !v.dotted) {
    QStringList parts;
    for (const LispValue& e : v.list) parts << (IsNumber(e) ? NumberToken(e) : QString());
    return parts.join(QLatin1Char(','));
  }
  if (v.IsNil()) return QString();
  return v.s;
}
}  // namespace

// found is set at the start and cleared only when no name matched, so Apply can tell a builtin
// that returned nil from an unknown function.
LispValue Lisp::Builtin(const QString& name, const QList<LispValue>& a, bool* found) {
  *found = true;
  // Checks the minimum only; surplus arguments are ignored.
  auto need = [&a](int n) {
    if (a.size() < n) Fail(QStringLiteral("too few arguments"));
  };
  if (name == QLatin1String("CAR")) { need(1); return Car(a[0]); }
  if (name == QLatin1String("CDR")) { need(1); return Cdr(a[0]); }
  if (name == QLatin1String("CADR")) { need(1); return Car(Cdr(a[0])); }
  if (name == QLatin1String("CADDR")) { need(1); return Car(Cdr(Cdr(a[0]))); }
  if (name == QLatin1String("CDDR")) { need(1); return Cdr(Cdr(a[0])); }
  if (name == QLatin1String("CAAR")) { need(1); return Car(Car(a[0])); }
  if (name == QLatin1String("CONS")) { need(2); return LispValue::Pair(a[0], a[1]); }
  if (name == QLatin1String("LIST")) return LispValue::List(a);
  if (name == QLatin1String("SUBST")) {
    // Every top-level item equal to the old one replaced by the new one.
    need(3);
    // Anything but a proper list, nil and dotted pairs included, comes back unchanged.
    if (a[2].type != LispValue::Type::List || a[2].dotted) return a[2];
    QList<LispValue> items;
    for (const LispValue& e : a[2].list) items << (Equal(e, a[1]) ? a[0] : e);
    return LispValue::List(items);
  }
  if (name == QLatin1String("ASSOC")) {
    need(2);
    // The first match wins and items that aren't lists are passed over. Dotted pairs match by
    // their first half: looking up 8 in ((0 . "LINE") (8 . "A")) gives (8 . "A").
    if (a[1].type == LispValue::Type::List)
      for (const LispValue& e : a[1].list)
        if (e.type == LispValue::Type::List && !e.list.isEmpty() && Equal(e.list.first(), a[0])) return e;
    return LispValue::Nil();
  }
  if (name == QLatin1String("=")) {
    need(1);
    for (int i = 1; i < a.size(); ++i) {
      if (IsNumber(a[0]) && IsNumber(a[i])) {
        if (Num(a[0]) != Num(a[i])) return LispValue::Nil();
      } else if (a[0].type == LispValue::Type::Str && a[i].type == LispValue::Type::Str) {
        if (a[0].s != a[i].s) return LispValue::Nil();
      } else if (!Equal(a[0], a[i])) {
        return LispValue::Nil();
      }
    }
    return LispValue::T();
  }
  if (name == QLatin1String("/=")) { need(2); return Bool(!Equal(a[0], a[1])); }
  if (name == QLatin1String("EQ") || name == QLatin1String("EQUAL")) { need(2); return Bool(Equal(a[0], a[1])); }
  if (name == QLatin1String("NOT") || name == QLatin1String("NULL")) { need(1); return Bool(a[0].IsNil()); }
  if (name == QLatin1String("<") || name == QLatin1String(">") || name == QLatin1String("<=") || name == QLatin1String(">=")) {
    need(2);
    // Compares neighbours, so the whole row must be in order: (< 1 3 2) is nil because 3 < 2
    // fails.
    for (int i = 0; i + 1 < a.size(); ++i) {
      const double x = Num(a[i]), y = Num(a[i + 1]);
      const bool ok = name == QLatin1String("<") ? x < y : name == QLatin1String(">") ? x > y
                      : name == QLatin1String("<=") ? x <= y : x >= y;
      if (!ok) return LispValue::Nil();
    }
    return LispValue::T();
  }
  if (name == QLatin1String("+") || name == QLatin1String("-") || name == QLatin1String("*") || name == QLatin1String("/")) {
    bool real = false;
    for (const LispValue& v : a) {
      // Called only for its type check, so a wrong argument fails before anything is computed. One
      // Real makes the whole calculation real: (/ 7 2) is 3, (/ 7 2.0) is 3.5.
      Num(v);
      real = real || v.type == LispValue::Type::Real;
    }
    if (a.isEmpty()) return LispValue::Int(0);
    if (!real) {
      // Whole numbers are 64 bits wide: a result past them is an error, as
      // a wrapped or trapped value would be a wrong answer or a dead host.
      const auto overflow = [] { Fail(QStringLiteral("arithmetic overflow")); };
      qint64 acc = a[0].i;
      if (a.size() == 1 && name == QLatin1String("-")) {
        // A lone argument is negated. The lowest 64-bit number has no positive counterpart, so it
        // counts as an overflow.
        if (__builtin_sub_overflow(qint64(0), acc, &acc)) overflow();
        return LispValue::Int(acc);
      }
      for (int i = 1; i < a.size(); ++i) {
        const qint64 b = a[i].i;
        bool over = false;
        if (name == QLatin1String("+")) over = __builtin_add_overflow(acc, b, &acc);
        else if (name == QLatin1String("-")) over = __builtin_sub_overflow(acc, b, &acc);
        else if (name == QLatin1String("*")) over = __builtin_mul_overflow(acc, b, &acc);
        else {
          if (b == 0) Fail(QStringLiteral("divide by zero"));
          // The one quotient that doesn't fit: the lowest number divided by -1. It is tested
          // before dividing because the division itself would be undefined.
          over = b == -1 && acc == std::numeric_limits<qint64>::min();
          if (!over) acc /= b;
        }
        if (over) overflow();
      }
      return LispValue::Int(acc);
    }
    double acc = Num(a[0]);
    if (a.size() == 1 && name == QLatin1String("-")) return LispValue::Real(-acc);
    for (int i = 1; i < a.size(); ++i) {
      const double d = Num(a[i]);
      if (name == QLatin1String("+")) acc += d;
      else if (name == QLatin1String("-")) acc -= d;
      else if (name == QLatin1String("*")) acc *= d;
      else {
        if (d == 0) Fail(QStringLiteral("divide by zero"));
        acc /= d;
      }
    }
    return LispValue::Real(acc);
  }
  if (name == QLatin1String("STRCAT")) {
    QString s;
    for (const LispValue& v : a) s += Str(v);
    return LispValue::Str(s);
  }
  if (name == QLatin1String("STRLEN")) {
    qint64 n = 0;
    for (const LispValue& v : a) n += Str(v).size();
    return LispValue::Int(n);
  }
  if (name == QLatin1String("RTOS")) {
    need(1);
    // The precision is cut to the range of an int before the cast; the
    // formatter clamps it further to what a double can show.
    const double precision = a.size() > 2 ? Num(a[2]) : 4;
    const int prec = std::isnan(precision) ? 0 : int(std::clamp(precision, -1e9, 1e9));
    return LispValue::Str(FormatFixed(Num(a[0]), prec));
  }
  if (name == QLatin1String("ITOA")) {
    need(1);
    if (a[0].type == LispValue::Type::Int) return LispValue::Str(QString::number(a[0].i));
    const double v = Num(a[0]);
    // 2^63 is the first double past the whole numbers.
    if (!(std::fabs(v) < 9223372036854775808.0)) Fail(QStringLiteral("bad argument value: %1").arg(FormatReal(v)));
    return LispValue::Str(QString::number(qint64(v)));
  }
  // Text that isn't a whole number from end to end gives 0 and no error; ATOF does the same for
  // reals.
  if (name == QLatin1String("ATOI")) { need(1); return LispValue::Int(Str(a[0]).trimmed().toLongLong()); }
  if (name == QLatin1String("ATOF")) { need(1); return LispValue::Real(Str(a[0]).trimmed().toDouble()); }
  if (name == QLatin1String("OPEN")) {
    need(2);
    const QString mode = Str(a[1]).toLower();
    auto f = std::make_shared<LispFile>();
    f->file.setFileName(Str(a[0]));
    QIODevice::OpenMode m = mode == QLatin1String("r")   ? QIODevice::ReadOnly
                            : mode == QLatin1String("a") ? QIODevice::WriteOnly | QIODevice::Append
                            : mode == QLatin1String("w") ? QIODevice::WriteOnly | QIODevice::Truncate
                                                         : QIODevice::NotOpen;
    if (m == QIODevice::NotOpen) Fail(QStringLiteral("bad argument value: %1").arg(mode));
    // A file that can't be opened gives nil, which a program can test, while an unknown mode is an
    // error.
    if (!f->file.open(m)) return LispValue::Nil();
    f->writable = mode != QLatin1String("r");
    LispValue v;
    v.type = LispValue::Type::File;
    v.file = f;
    return v;
  }
  if (name == QLatin1String("CLOSE")) {
    need(1);
    if (a[0].type != LispValue::Type::File || !a[0].file) Fail(QStringLiteral("bad argument type: filep"));
    a[0].file->file.close();
    return LispValue::Nil();
  }
  if (name == QLatin1String("PRINT") || name == QLatin1String("PRIN1") || name == QLatin1String("PRINC") ||
      name == QLatin1String("TERPRI")) {
    if (name == QLatin1String("TERPRI")) {
      host_.Echo(QStringLiteral("\n"));
      return LispValue::Nil();
    }
    if (a.isEmpty()) return LispValue::Sym(QString());  // the quiet symbol
    const QString body = name == QLatin1String("PRINC") ? Princ(a[0]) : Prin1(a[0]);
    // print: a line break before and a blank after, as AutoLISP writes them.
    const QString text = name == QLatin1String("PRINT") ? QStringLiteral("\r\n") + body + QLatin1Char(' ') : body;
    if (a.size() > 1 && !a[1].IsNil()) {
      // Also refuses a file that was closed, since the value outlives CLOSE; the text would
      // otherwise be lost without a word.
      if (a[1].type != LispValue::Type::File || !a[1].file || !a[1].file->writable || !a[1].file->file.isOpen())
        Fail(QStringLiteral("bad argument type: filep"));
      a[1].file->file.write(GarbleExchange(ToAnsi(text)));
    } else {
      host_.Echo(text);
    }
    return a[0];
  }
  if (name == QLatin1String("GETPOINT") || name == QLatin1String("GETCORNER")) {
    const bool corner = name == QLatin1String("GETCORNER");
    std::optional<QList<double>> base;
    QString prompt;
    // Arguments are told apart by type, not position: a string is the prompt, a list the base
    // point, filled up with zeros to three numbers, so (1 2) becomes 1, 2, 0. A nil base is passed
    // over, which GETCORNER then reports as missing.
    for (const LispValue& v : a) {
      if (v.type == LispValue::Type::Str) prompt = v.s;
      else if (v.type == LispValue::Type::List) {
        QList<double> p;
        for (const LispValue& e : v.list) p << Num(e);
        while (p.size() < 3) p << 0;
        base = p;
      }
    }
    if (corner && !base) Fail(QStringLiteral("too few arguments"));
    const auto p = host_.GetPoint(prompt, base, corner);
    if (!p) return LispValue::Nil();
    return LispValue::List({LispValue::Real(p->value(0)), LispValue::Real(p->value(1)), LispValue::Real(p->value(2))});
  }
  if (name == QLatin1String("GETVAR")) {
    need(1);
    const auto v = host_.GetVar(Str(a[0]).toUpper());
    if (!v) return LispValue::Nil();
    if (v->userType() == QMetaType::QString) return LispValue::Str(v->toString());
    if (v->userType() == QMetaType::Double) return LispValue::Real(v->toDouble());
    // Whatever is neither text nor a double comes back as a whole number, so a boolean reads as 0
    // or 1.
    return LispValue::Int(v->toLongLong());
  }
  if (name == QLatin1String("SETVAR")) {
    need(2);
    const QVariant value = ToVariant(a[1]);
    if (!host_.SetVar(Str(a[0]).toUpper(), value)) Fail(QStringLiteral("AutoCAD rejected function"));
    return a[1];
  }
  if (name == QLatin1String("COMMAND")) {
    QStringList tokens;
    for (const LispValue& v : a) tokens << CommandToken(v);
    host_.Command(tokens);
    return LispValue::Nil();
  }
  if (name == QLatin1String("ENTNEXT")) {
    // No argument or nil asks the host with an empty handle, which starts the walk; ENTLAST starts
    // its own the same way.
    const QString after = a.isEmpty() || a[0].IsNil() ? QString() : a[0].s;
    const QString next = host_.NextEntity(after);
    return next.isEmpty() ? LispValue::Nil() : LispValue::Ename(next);
  }
  if (name == QLatin1String("ENTLAST")) {
    QString h, last;
    while (!(h = host_.NextEntity(h)).isEmpty()) last = h;
    return last.isEmpty() ? LispValue::Nil() : LispValue::Ename(last);
  }
  if (name == QLatin1String("ENTGET")) {
    need(1);
    if (a[0].type != LispValue::Type::Ename) Fail(QStringLiteral("bad argument type: lentityp"));
    return host_.EntityData(a[0].s);
  }
  if (name == QLatin1String("ENTMOD")) {
    need(1);
    if (a[0].type != LispValue::Type::List) Fail(QStringLiteral("bad argument type: listp"));
    QString handle;
    // The entity to change is named by the pair (-1 . <Entity name>) in the data, as ENTGET lists
    // carry it in AutoLISP. Without such a pair the host isn't asked and the result is nil.
    for (const LispValue& e : a[0].list)
      if (e.type == LispValue::Type::List && e.list.size() == 2 && e.dotted && IsNumber(e.list[0]) &&
          e.list[0].type == LispValue::Type::Int && e.list[0].i == -1 && e.list[1].type == LispValue::Type::Ename)
        handle = e.list[1].s;
    return !handle.isEmpty() && host_.ModifyEntity(handle, a[0]) ? a[0] : LispValue::Nil();
  }
  if (name == QLatin1String("ENTUPD")) {
    need(1);
    return a[0].type == LispValue::Type::Ename ? a[0] : LispValue::Nil();
  }
  if (name == QLatin1String("LOAD")) {
    need(1);
    QString path = Str(a[0]);
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".lsp");
    QString text, error;
    if (!host_.LoadText(path, &text, &error)) {
      // The second argument stands in only when the text can't be loaded; errors in reading or
      // running it still go up.
      if (a.size() > 1) return a[1];
      Fail(QStringLiteral("LOAD failed: \"%1\"").arg(path));
    }
    LispValue last;
    // Runs inside the current Eval, so the forms of the file count toward the same step and
    // nesting limits; a file that loads itself ends in an error.
    for (const LispValue& form : Read(text)) last = Eval(form);
    return last;
  }
  if (name == QLatin1String("VL-LOAD-COM")) return LispValue::Nil();
  if (name == QLatin1String("VLAX-GET-ACAD-OBJECT")) return host_.AcadObject();
  if (name == QLatin1String("VLAX-GET-OR-CREATE-OBJECT")) {
    need(1);
    return host_.GetOrCreateObject(Str(a[0]));
  }
  if (name == QLatin1String("VLAX-INVOKE-METHOD")) {
    need(2);
    if (a[0].type != LispValue::Type::Object) Fail(QStringLiteral("bad argument type: VLA-OBJECT"));
    const QString member = a[1].type == LispValue::Type::Str ? a[1].s : a[1].s;
    return host_.InvokeMethod(a[0], member, a.mid(2));
  }
  if (name == QLatin1String("VLAX-RELEASE-OBJECT")) return LispValue::Nil();
  if (name == QLatin1String("PROMPT")) {
    need(1);
    host_.Echo(Str(a[0]));
    return LispValue::Nil();
  }
  *found = false;
  return {};
}

// Runs one entry from the host and gives no value on a LispError. By the time the error arrives
// CallUser has put the variables back, so an *ERROR* function sees the outer values and not the
// locals of the function that failed. When such a handler exists, the message goes to it and isn't
// echoed here.
std::optional<LispValue> Lisp::Guarded(const std::function<LispValue()>& run, QString* error) {
  steps_ = 0;
  try {
    return run();
  } catch (const LispError& e) {
    if (error) *error = e.message;
    const LispValue handler = Lookup(QStringLiteral("*ERROR*"));
    if (handler.type == LispValue::Type::Func) {
      try {
        CallUser(*handler.func, {LispValue::Str(e.message)});
      } catch (const LispError& inner) {
        host_.Echo(QStringLiteral("; error: ") + inner.message);
      }
    } else {
      host_.Echo(QStringLiteral("; error: ") + e.message);
    }
    depth_ = 0;
    return std::nullopt;
  }
}

// The value is that of the last form. Blank text still gives a value, so an empty result means an
// error and nothing else.
std::optional<LispValue> Lisp::EvalText(const QString& text, QString* error) {
  return Guarded([&] {
    LispValue last;
    for (const LispValue& form : Read(text)) last = Eval(form);
    return last;
  }, error);
}

// True only for functions defined by DEFUN; builtins aren't in the table and don't count.
bool Lisp::HasFunction(const QString& name) const {
  return Lookup(name.toUpper()).type == LispValue::Type::Func;
}

// The result says whether the function exists, not whether it succeeded; a failure inside it shows
// only in error. It is called without arguments, so a function with parameters ends in "bad number
// of arguments".
bool Lisp::CallFunction(const QString& name, QString* error) {
  const LispValue f = Lookup(name.toUpper());
  if (f.type != LispValue::Type::Func) return false;
  Guarded([&] { return CallUser(*f.func, {}); }, error);
  return true;
}

}  // namespace rastrel::cadhost

/*
 * Parses and runs a small BASIC dialect with a single Sub main. Each source line is tokenized and
 * parsed into one statement; the statements form a flat list in which blocks, Goto and error
 * handlers are plain indices, so running is a program counter moving over that list. The parsed
 * program is constant and can be shared, while variables, open files and the counter belong to a
 * run. A run is driven by Resume, which returns when the macro ends or waits for input, and which
 * is called again once input may have arrived.
 */
#include "tools/cadhost/UstnBasic.h"

#include <QHash>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/Codepage.h"

namespace rastrel::cadhost {

// ---------------------------------------------------------------- numbers

QString FormatBasicNumber(double value, bool integral) {
  // Whole numbers skip the floating format, so a Long never shows an exponent.
  if (integral) return QString::number(static_cast<qint64>(value));
  // Negative zero also ends here; the general format would write it as "-0".
  if (value == 0) return QStringLiteral("0");
  // Fifteen significant digits, the exponent from 1E+15 and below 1E-4,
  // written with a capital E and at least two exponent digits.
  QString s = QString::number(value, 'g', 15);
  s.replace(u'e', u'E');
  return s;
}

// A number that is not negative gets a blank where the sign would stand, and each number gets one
// blank after it: 5 becomes " 5 " and -5 becomes "-5 ".
QString FormatBasicPrintNumber(double value, bool integral) {
  const QString digits = FormatBasicNumber(value, integral);
  return (digits.startsWith(u'-') ? QString() : QStringLiteral(" ")) + digits + u' ';
}

// Only the last letter changes for a .bas path, whatever its case: "a.bas" gives "a.bab". Another
// name keeps its own extension, so "a.txt" gives "a.txt.bab".
QString UstnBreakMarkerFor(const QString& sourcePath) {
  if (sourcePath.endsWith(QStringLiteral(".bas"), Qt::CaseInsensitive))
    return sourcePath.left(sourcePath.size() - 1) + u'b';
  return sourcePath + QStringLiteral(".bab");
}

namespace {

// ----------------------------------------------------------------- tokens

enum class Tok { End, Ident, Number, String, Op };

// Keywords are not told apart here: they are Ident tokens, and the parser compares their
// lower-case form. A default-made token is the End mark.
struct Token {
  Tok kind = Tok::End;
  QString text;   // identifier without suffix, operator, string contents
  QString lower;  // identifier in lower case
  QChar suffix;   // type suffix of an identifier or a number
  double number = 0;
  bool integral = false;
};

// Splits one line into tokens and closes the list with an End token. The parser relies on that
// mark, since its look-ahead stops at the last token. On failure the list is left without it and
// must not be parsed.
bool Tokenize(const QString& line, std::vector<Token>* out, QString* error) {
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n) {
    const QChar c = line.at(i);
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c == u'\'') break;  // comment to the end of the line
    Token t;
    if (c.isLetter() || c == u'_') {
      qsizetype j = i;
      while (j < n && (line.at(j).isLetterOrNumber() || line.at(j) == u'_')) ++j;
      t.kind = Tok::Ident;
      t.text = line.mid(i, j - i);
      t.lower = t.text.toLower();
      // The suffix is taken off the name, so count% and count are the same variable. An "&"
      // directly after a name is read as its Long suffix, so joining strings needs a blank before
      // the operator.
      if (j < n && QStringLiteral("%&#!$").contains(line.at(j))) t.suffix = line.at(j++);
      i = j;
      // Leaves before the token is stored, so a Rem line yields just the End token and a Rem after
      // other tokens cuts the line there.
      if (t.lower == u"rem") break;
    } else if (c.isDigit() || (c == u'.' && i + 1 < n && line.at(i + 1).isDigit())) {
      qsizetype j = i;
      bool real = false;
      while (j < n && line.at(j).isDigit()) ++j;
      if (j < n && line.at(j) == u'.') {
        real = true;
        ++j;
        while (j < n && line.at(j).isDigit()) ++j;
      }
      // The exponent counts only when a digit follows, with or without a sign. "1E+5" is one
      // number, while in "2e" the number ends at 2 and the letter starts the next token.
      if (j < n && (line.at(j) == u'E' || line.at(j) == u'e')) {
        qsizetype k = j + 1;
        if (k < n && (line.at(k) == u'+' || line.at(k) == u'-')) ++k;
        if (k < n && line.at(k).isDigit()) {
          real = true;
          j = k;
          while (j < n && line.at(j).isDigit()) ++j;
        }
      }
      bool ok = false;
      t.kind = Tok::Number;
      t.number = line.mid(i, j - i).toDouble(&ok);
      if (!ok || !std::isfinite(t.number)) {
        *error = QStringLiteral("bad number \"%1\"").arg(line.mid(i, j - i));
        return false;
      }
      // "$" is not accepted after a number. With "#" or "!" the number stays a Double even when it
      // is whole, as in 5#.
      if (j < n && QStringLiteral("%&#!").contains(line.at(j))) t.suffix = line.at(j++);
      if (t.suffix == u'%' || t.suffix == u'&')
        t.integral = true;
      else if (t.suffix.isNull())
        t.integral = !real && std::fabs(t.number) <= 2147483647.0;
      i = j;
    } else if (c == u'"') {
      qsizetype j = i + 1;
      QString s;
      bool closed = false;
      while (j < n) {
        if (line.at(j) == u'"') {
          // A doubled quote stands for one quote inside the string: "a""b" holds a"b.
          if (j + 1 < n && line.at(j + 1) == u'"') {
            s += u'"';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        s += line.at(j++);
      }
      if (!closed) {
        *error = QStringLiteral("string not closed");
        return false;
      }
      t.kind = Tok::String;
      t.text = s;
      i = j;
    } else {
      const QString two = line.mid(i, 2);
      t.kind = Tok::Op;
      // Two-character operators are tried first, or "<=" would fall apart into "<" and "=".
      if (two == u"<>" || two == u"<=" || two == u">=") {
        t.text = two;
        i += 2;
      } else if (QStringLiteral("=<>+-*/\\^&(),.#;:").contains(c)) {
        t.text = c;
        ++i;
      } else {
        *error = QStringLiteral("unexpected character \"%1\"").arg(c);
        return false;
      }
    }
    out->push_back(t);
  }
  // The End mark, also for an empty line, so the token list is never empty after success.
  out->push_back(Token{});
  return true;
}

// ------------------------------------------------------------------ values

enum class VType { Variant, Integer, Long, Double, String, Point, Element };

// The type decides which of the other fields counts: num for the numeric types, str, point or
// element for theirs. An empty Variant reads as 0 or as an empty string.
struct Value {
  VType type = VType::Variant;  // Variant here means "empty"
  double num = 0;
  QString str;
  UstnPoint point;
  UstnElement element;

  // A whole result is a Long, never an Integer; the Integer type comes from a "%" literal or from
  // a declared variable.
  static Value Number(double v, bool integral) {
    Value r;
    r.type = integral ? VType::Long : VType::Double;
    r.num = v;
    return r;
  }
  static Value Text(const QString& s) {
    Value r;
    r.type = VType::String;
    r.str = s;
    return r;
  }
  bool IsNumeric() const {
    return type == VType::Integer || type == VType::Long || type == VType::Double ||
           type == VType::Variant;
  }
  // An empty Variant counts as whole, so a counter that was never set gives the Long 1 after
  // adding 1, not a Double.
  bool Integral() const { return type == VType::Integer || type == VType::Long || type == VType::Variant; }
};

// Thrown for parse errors and run-time errors alike. ParseUstnBasic turns it into a message with
// the line; a run hands it to the macro's error handler or fails with it.
struct BasicError {
  QString text;
};

// ------------------------------------------------------------- expressions

struct Expr {
  // One node type for all kinds; the fields of the other kinds stay empty. CheckRefs depends on
  // left and right being null where they are not used.
  enum class K { Literal, Ref, Unary, Binary } kind = K::Literal;
  Value literal;
  // Ref: base[.member][(args)]
  QString base;  // lower case
  QString member;  // lower case, empty for a plain name
  // Tells "name" from "name()", which both have no arguments.
  bool call = false;
  std::vector<std::unique_ptr<Expr>> args;
  // Unary / Binary
  QString op;  // lower case for And/Or/Not/Mod
  std::unique_ptr<Expr> left, right;
};
using ExprPtr = std::unique_ptr<Expr>;

// Recursive descent with one method per precedence level, each calling the next tighter one: Or,
// And, Not, comparison, "&", "+" and "-", Mod, "*" "/" and "\", sign, "^", primary. The loops make
// binary operators left-associative, so 10 - 4 - 3 is 3. The token list is held by reference and
// must outlive the parser.
class ExprParser {
 public:
  ExprParser(const std::vector<Token>& t, size_t pos) : t_(t), pos_(pos) {}
  size_t pos() const { return pos_; }
  // Looking past the end gives the End token, so callers can look ahead without checking the
  // length.
  const Token& peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
  bool isOp(const QString& op, size_t ahead = 0) const {
    return peek(ahead).kind == Tok::Op && peek(ahead).text == op;
  }
  // The word must be passed in lower case, since it is compared with the lowered identifier.
  bool isWord(const char* w, size_t ahead = 0) const {
    return peek(ahead).kind == Tok::Ident && peek(ahead).lower == QLatin1String(w);
  }
  const Token& next() { return t_[std::min(pos_++, t_.size() - 1)]; }
  bool atEnd() const { return peek().kind == Tok::End; }

  // Nesting is bounded, so a hostile macro cannot exhaust the stack.
  ExprPtr Parse() {
    // Counts parentheses and call arguments, which both come back through Parse. The count is not
    // wound back on failure, as the exception ends the use of this parser.
    if (++depth_ > kMaxDepth) Fail(QStringLiteral("expression nested too deeply"));
    ExprPtr e = Or();
    --depth_;
    return e;
  }

 private:
  [[noreturn]] void Fail(const QString& what) const { throw BasicError{what}; }

  ExprPtr Bin(QString op, ExprPtr l, ExprPtr r) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::K::Binary;
    e->op = std::move(op);
    e->left = std::move(l);
    e->right = std::move(r);
    return e;
  }
  ExprPtr Or() {
    ExprPtr l = And();
    while (isWord("or")) {
      next();
      l = Bin(QStringLiteral("or"), std::move(l), And());
    }
    return l;
  }
  ExprPtr And() {
    ExprPtr l = Not();
    while (isWord("and")) {
      next();
      l = Bin(QStringLiteral("and"), std::move(l), Not());
    }
    return l;
  }
  // Binds looser than a comparison: Not a = b means Not (a = b).
  ExprPtr Not() {
    if (isWord("not")) {
      // A chain of Not recurses without passing through Parse, so it has to count its own depth
      // against the same limit. The sign chain in Unary does likewise.
      if (++depth_ > kMaxDepth) Fail(QStringLiteral("expression nested too deeply"));
      next();
      auto e = std::make_unique<Expr>();
      e->kind = Expr::K::Unary;
      e->op = QStringLiteral("not");
      e->left = Not();
      --depth_;
      return e;
    }
    return Compare();
  }
  // Here "=" always compares. The "=" of an assignment has been taken by ParseLine before the
  // expression is parsed.
  ExprPtr Compare() {
    ExprPtr l = Concat();
    while (isOp(QStringLiteral("=")) || isOp(QStringLiteral("<>")) || isOp(QStringLiteral("<")) ||
           isOp(QStringLiteral(">")) || isOp(QStringLiteral("<=")) || isOp(QStringLiteral(">="))) {
      const QString op = next().text;
      l = Bin(op, std::move(l), Concat());
    }
    return l;
  }
  // Looser than "+", so "a" & 1 + 2 adds first and gives "a3".
  ExprPtr Concat() {
    ExprPtr l = Additive();
    while (isOp(QStringLiteral("&"))) {
      next();
      l = Bin(QStringLiteral("&"), std::move(l), Additive());
    }
    return l;
  }
  ExprPtr Additive() {
    ExprPtr l = Mod();
    while (isOp(QStringLiteral("+")) || isOp(QStringLiteral("-"))) {
      const QString op = next().text;
      l = Bin(op, std::move(l), Mod());
    }
    return l;
  }
  // Looser than "*" and tighter than "+": 10 Mod 2 * 3 is 10 Mod 6, which is 4.
  ExprPtr Mod() {
    ExprPtr l = Multiplicative();
    while (isWord("mod")) {
      next();
      l = Bin(QStringLiteral("mod"), std::move(l), Multiplicative());
    }
    return l;
  }
  ExprPtr Multiplicative() {
    ExprPtr l = Unary();
    while (isOp(QStringLiteral("*")) || isOp(QStringLiteral("/")) || isOp(QStringLiteral("\\"))) {
      const QString op = next().text;
      l = Bin(op, std::move(l), Unary());
    }
    return l;
  }
  // Looser than "^", so -2 ^ 2 is -(2 ^ 2), which is -4.
  ExprPtr Unary() {
    if (isOp(QStringLiteral("-")) || isOp(QStringLiteral("+"))) {
      if (++depth_ > kMaxDepth) Fail(QStringLiteral("expression nested too deeply"));
      const QString op = next().text;
      auto e = std::make_unique<Expr>();
      e->kind = Expr::K::Unary;
      e->op = op;
      e->left = Unary();
      --depth_;
      return e;
    }
    return Power();
  }
  // Left-associative as well: 2 ^ 3 ^ 2 is 8 ^ 2, which is 64.
  ExprPtr Power() {
    ExprPtr l = Primary();
    while (isOp(QStringLiteral("^"))) {
      next();
      l = Bin(QStringLiteral("^"), std::move(l), Primary());
    }
    return l;
  }
  ExprPtr Primary() {
    const Token& t = peek();
    if (t.kind == Tok::Number) {
      next();
      auto e = std::make_unique<Expr>();
      e->literal = Value::Number(t.number, t.integral);
      // Value::Number makes whole literals Long, so the Integer suffix is applied afterwards.
      if (t.suffix == u'%') e->literal.type = VType::Integer;
      return e;
    }
    if (t.kind == Tok::String) {
      next();
      auto e = std::make_unique<Expr>();
      e->literal = Value::Text(t.text);
      return e;
    }
    if (isOp(QStringLiteral("("))) {
      next();
      // Goes through Parse rather than Or, so that nested parentheses count towards the depth
      // limit.
      ExprPtr e = Parse();
      if (!isOp(QStringLiteral(")"))) Fail(QStringLiteral("\")\" expected"));
      next();
      return e;
    }
    if (t.kind == Tok::Ident) return Ref();
    Fail(t.kind == Tok::End ? QStringLiteral("expression expected")
                            : QStringLiteral("unexpected \"%1\"").arg(t.text));
  }

 public:
  // name[.member][(args)]
  ExprPtr Ref() {
    // Public because ParseLine also reads assignment targets and procedure names with it. It does
    // not check whether the name exists; CheckRefs and the run do that.
    const Token& t = next();
    if (t.kind != Tok::Ident) Fail(QStringLiteral("name expected"));
    auto e = std::make_unique<Expr>();
    e->kind = Expr::K::Ref;
    e->base = t.lower;
    // Only one member level is read; a second dot is left for the caller, which refuses it as an
    // unexpected token.
    if (isOp(QStringLiteral(".")) && peek(1).kind == Tok::Ident) {
      next();
      e->member = next().lower;
    }
    if (isOp(QStringLiteral("("))) {
      next();
      e->call = true;
      if (!isOp(QStringLiteral(")"))) {
        for (;;) {
          e->args.push_back(Parse());
          if (isOp(QStringLiteral(","))) {
            next();
            continue;
          }
          break;
        }
      }
      if (!isOp(QStringLiteral(")"))) Fail(QStringLiteral("\")\" expected"));
      next();
    }
    return e;
  }

 private:
  static constexpr int kMaxDepth = 200;
  const std::vector<Token>& t_;
  size_t pos_;
  int depth_ = 0;
};

// -------------------------------------------------------------- statements

struct DimItem {
  QString name;
  VType type = VType::Variant;
};

// The separator after the last item matters: with one there the Print statement does not end the
// line.
struct PrintItem {
  ExprPtr expr;
  QChar separator;  // ',' ';' or none
};

// A statement of the flat program. Fields are shared between kinds, as noted at each. Nop is what
// an empty line or a label parses to, and such lines are not stored.
struct Stmt {
  enum class K {
    Nop, SubStart, SubEnd, Dim, Assign, Call, If, Else, EndIf, DoWhile, Loop, Goto, OnError,
    Open, Print, Write, Close
  } kind = K::Nop;
  int line = 0;
  std::vector<DimItem> dims;
  QString target, targetMember;  // Assign
  QString name;                  // Call: procedure; Goto/OnError: label (empty = off)
  std::vector<ExprPtr> args;     // Call arguments, Close file numbers
  ExprPtr expr;                  // Assign value, If/Do condition, Open path, Print/Write file
  ExprPtr fileNumber;            // Open
  bool append = false;           // Open
  std::vector<PrintItem> items;  // Print/Write
  // For If and Do the place to go when the condition is false, for Else the statement after End
  // If, for Loop its Do, for Goto and On Error the label. It stays -1 for On Error Goto 0, which
  // the run takes as no handler.
  int jump = -1;                 // resolved target
};

struct Procedure {
  int minArgs;
  int maxArgs;
};

// The procedures a macro can call as statements, with the least and the greatest number of
// arguments. A name added here also needs its branch in CallProcedure; without one the call would
// do nothing.
const QHash<QString, Procedure>& Procedures() {
  static const QHash<QString, Procedure> table = {
      {QStringLiteral("mbewriteprompt"), {1, 1}},
      {QStringLiteral("mbewritestatus"), {1, 1}},
      {QStringLiteral("mbegetinput"), {1, 8}},
      {QStringLiteral("mbesendcommand"), {1, 1}},
      {QStringLiteral("mbesetappvariable"), {3, 3}},
      {QStringLiteral("mbesenddatapoint"), {1, 2}},
      {QStringLiteral("mbesendreset"), {0, 0}},
      {QStringLiteral("mbestartdefaultcommand"), {0, 0}},
  };
  return table;
}

// Single is kept as a Double and Boolean as an Integer, so a Boolean variable can hold numbers
// other than -1 and 0.
const QHash<QString, VType>& TypeNames() {
  static const QHash<QString, VType> table = {
      {QStringLiteral("integer"), VType::Integer}, {QStringLiteral("long"), VType::Long},
      {QStringLiteral("double"), VType::Double},   {QStringLiteral("single"), VType::Double},
      {QStringLiteral("string"), VType::String},   {QStringLiteral("variant"), VType::Variant},
      {QStringLiteral("boolean"), VType::Integer}, {QStringLiteral("mbepoint"), VType::Point},
      {QStringLiteral("mbeelement"), VType::Element},
  };
  return table;
}

// A name without a suffix is a Variant, which takes values of any type.
VType SuffixType(QChar s) {
  switch (s.unicode()) {
    case u'%': return VType::Integer;
    case u'&': return VType::Long;
    case u'#':
    case u'!': return VType::Double;
    case u'$': return VType::String;
    default: return VType::Variant;
  }
}

// True is -1, all bits set, so that the bitwise Not turns it into 0 and back.
const QHash<QString, double>& Constants() {
  static const QHash<QString, double> table = {
      {QStringLiteral("mbe_commandinput"), kUstnCommandInput},
      {QStringLiteral("mbe_resetinput"), kUstnResetInput},
      {QStringLiteral("mbe_datapointinput"), kUstnDataPointInput},
      {QStringLiteral("mbe_keyininput"), kUstnKeyinInput},
      {QStringLiteral("mbe_success"), 0},
      {QStringLiteral("true"), -1},
      {QStringLiteral("false"), 0},
  };
  return table;
}

// Members of the built-in objects; anything else is refused when parsing.
bool KnownGlobalMember(const QString& base, const QString& member) {
  if (base == u"mbestate") return member == u"inputtype" || member == u"getinputdatapoint";
  if (base == u"mbesession") return member == u"msversion" || member == u"msproduct";
  if (base == u"mbedgninfo") return member == u"dgnfilename";
  return true;
}

bool IsGlobalObject(const QString& name) {
  return name == u"mbestate" || name == u"mbesession" || name == u"mbedgninfo";
}

// Walks the whole expression, arguments included, so a wrong member of a built-in object or a
// procedure used as a value is reported before the macro starts, even on a branch that would never
// run.
void CheckRefs(const Expr* e) {
  if (!e) return;
  if (e->kind == Expr::K::Ref) {
    if (IsGlobalObject(e->base) && (e->member.isEmpty() || !KnownGlobalMember(e->base, e->member)))
      throw BasicError{QStringLiteral("unknown member \"%1.%2\"").arg(e->base, e->member)};
    if (Procedures().contains(e->base))
      throw BasicError{QStringLiteral("%1 gives no value").arg(e->base)};
    for (const auto& a : e->args) CheckRefs(a.get());
  }
  CheckRefs(e->left.get());
  CheckRefs(e->right.get());
}

// ParseLine takes its expressions through here rather than calling Parse directly, so that none
// misses CheckRefs.
ExprPtr ParseExprAt(ExprParser& p) {
  ExprPtr e = p.Parse();
  CheckRefs(e.get());
  return e;
}

void ExpectEnd(const ExprParser& p) {
  if (!p.atEnd()) throw BasicError{QStringLiteral("unexpected \"%1\"").arg(p.peek().text)};
}

// One source line into a statement (labels become Nop with a name).
Stmt ParseLine(const std::vector<Token>& toks, QString* label) {
  ExprParser p(toks, 0);
  Stmt s;
  if (p.atEnd()) return s;
  const Token& first = p.peek();
  // A label must stand alone on its line. The colon does not separate statements: a = 1 : b = 2 is
  // refused at the colon.
  if (first.kind == Tok::Ident && p.isOp(QStringLiteral(":"), 1) && p.peek(2).kind == Tok::End) {
    *label = first.lower;
    return s;
  }
  if (first.kind != Tok::Ident) throw BasicError{QStringLiteral("statement expected")};
  const QString word = first.lower;

  if (word == u"sub") {
    p.next();
    if (p.peek().kind != Tok::Ident) throw BasicError{QStringLiteral("Sub needs a name")};
    s.kind = Stmt::K::SubStart;
    s.name = p.next().lower;
    if (p.isOp(QStringLiteral("("))) {
      p.next();
      // Only an empty pair of parentheses is accepted after the name. Whether the name is main is
      // checked in ParseUstnBasic.
      if (!p.isOp(QStringLiteral(")"))) throw BasicError{QStringLiteral("Sub main takes no arguments")};
      p.next();
    }
    ExpectEnd(p);
    return s;
  }
  if (word == u"end") {
    p.next();
    if (p.isWord("sub")) s.kind = Stmt::K::SubEnd;
    else if (p.isWord("if")) s.kind = Stmt::K::EndIf;
    else throw BasicError{QStringLiteral("End Sub or End If expected")};
    p.next();
    ExpectEnd(p);
    return s;
  }
  if (word == u"endif") {
    p.next();
    ExpectEnd(p);
    s.kind = Stmt::K::EndIf;
    return s;
  }
  if (word == u"dim") {
    p.next();
    s.kind = Stmt::K::Dim;
    for (;;) {
      if (p.peek().kind != Tok::Ident) throw BasicError{QStringLiteral("name expected after Dim")};
      const Token& name = p.next();
      // The suffix gives the type unless an As clause follows. Each name has its own type: in Dim
      // a, b As Long only b is a Long and a is a Variant.
      DimItem item{name.lower, SuffixType(name.suffix)};
      if (p.isWord("as")) {
        p.next();
        // New is accepted and has no effect, since Dim already creates the value.
        if (p.isWord("new")) p.next();
        if (p.peek().kind != Tok::Ident) throw BasicError{QStringLiteral("type expected after As")};
        const QString type = p.next().lower;
        if (!TypeNames().contains(type)) throw BasicError{QStringLiteral("unknown type \"%1\"").arg(type)};
        item.type = TypeNames().value(type);
      }
      s.dims.push_back(item);
      if (p.isOp(QStringLiteral(","))) {
        p.next();
        continue;
      }
      break;
    }
    ExpectEnd(p);
    return s;
  }
  if (word == u"if") {
    p.next();
    s.kind = Stmt::K::If;
    s.expr = ParseExprAt(p);
    if (!p.isWord("then")) throw BasicError{QStringLiteral("Then expected")};
    p.next();
    // Only the block form exists, because the jumps of an If are worked out from separate Else and
    // End If lines.
    if (!p.atEnd()) throw BasicError{QStringLiteral("statement after Then: write the If as a block")};
    return s;
  }
  if (word == u"else") {
    p.next();
    ExpectEnd(p);
    s.kind = Stmt::K::Else;
    return s;
  }
  if (word == u"do") {
    p.next();
    if (!p.isWord("while")) throw BasicError{QStringLiteral("Do needs While")};
    p.next();
    s.kind = Stmt::K::DoWhile;
    s.expr = ParseExprAt(p);
    ExpectEnd(p);
    return s;
  }
  if (word == u"loop") {
    p.next();
    ExpectEnd(p);
    s.kind = Stmt::K::Loop;
    return s;
  }
  if (word == u"goto" || (word == u"go" && p.isWord("to", 1))) {
    p.next();
    if (word == u"go") p.next();
    if (p.peek().kind != Tok::Ident) throw BasicError{QStringLiteral("label expected after Goto")};
    s.kind = Stmt::K::Goto;
    s.name = p.next().lower;
    ExpectEnd(p);
    return s;
  }
  if (word == u"on") {
    p.next();
    if (!p.isWord("error")) throw BasicError{QStringLiteral("On Error expected")};
    p.next();
    if (!p.isWord("goto")) throw BasicError{QStringLiteral("On Error Goto expected")};
    p.next();
    s.kind = Stmt::K::OnError;
    // The name stays empty in this case, so no jump is resolved and the statement switches the
    // handler off.
    if (p.peek().kind == Tok::Number && p.peek().number == 0) {
      p.next();  // On Error Goto 0: handler off
    } else if (p.peek().kind == Tok::Ident) {
      s.name = p.next().lower;
    } else {
      throw BasicError{QStringLiteral("label expected after On Error Goto")};
    }
    ExpectEnd(p);
    return s;
  }
  if (word == u"open") {
    p.next();
    s.kind = Stmt::K::Open;
    s.expr = ParseExprAt(p);
    if (!p.isWord("for")) throw BasicError{QStringLiteral("For expected")};
    p.next();
    if (p.isWord("output")) s.append = false;
    else if (p.isWord("append")) s.append = true;
    else throw BasicError{QStringLiteral("only For Output and For Append are supported")};
    p.next();
    if (!p.isWord("as")) throw BasicError{QStringLiteral("As expected")};
    p.next();
    if (p.isOp(QStringLiteral("#"))) p.next();
    s.fileNumber = ParseExprAt(p);
    ExpectEnd(p);
    return s;
  }
  if (word == u"print" || word == u"write") {
    p.next();
    s.kind = word == u"print" ? Stmt::K::Print : Stmt::K::Write;
    // "Print#1" reads as the name Print with the suffix "#".
    if (first.suffix != u'#') {
      if (!p.isOp(QStringLiteral("#"))) throw BasicError{QStringLiteral("file number expected (#n)")};
      p.next();
    }
    s.expr = ParseExprAt(p);
    // With a file number alone the item list stays empty, and Print writes just a line break.
    if (!p.atEnd()) {
      if (!p.isOp(QStringLiteral(","))) throw BasicError{QStringLiteral("\",\" expected after the file number")};
      p.next();
      while (!p.atEnd()) {
        PrintItem item;
        item.expr = ParseExprAt(p);
        // Takes the separator that follows the item. Two expressions with nothing between them are
        // refused rather than joined.
        if (p.isOp(QStringLiteral(",")) || p.isOp(QStringLiteral(";"))) item.separator = p.next().text.at(0);
        else if (!p.atEnd()) throw BasicError{QStringLiteral("unexpected \"%1\"").arg(p.peek().text)};
        s.items.push_back(std::move(item));
      }
    }
    return s;
  }
  if (word == u"close") {
    p.next();
    s.kind = Stmt::K::Close;
    // With no number given the argument list stays empty, which the run takes as closing every
    // open file.
    while (!p.atEnd()) {
      if (p.isOp(QStringLiteral("#"))) p.next();
      s.args.push_back(ParseExprAt(p));
      if (p.isOp(QStringLiteral(","))) p.next();
      else ExpectEnd(p);
    }
    return s;
  }
  // Call is optional, and what follows is read in the same way with or without it.
  if (word == u"call") p.next();

  // Assignment or procedure call.
  ExprPtr ref = p.Ref();
  // A name with parentheses is never an assignment target, as there are no arrays.
  if (p.isOp(QStringLiteral("=")) && !ref->call) {
    p.next();
    s.kind = Stmt::K::Assign;
    s.target = ref->base;
    s.targetMember = ref->member;
    if (IsGlobalObject(s.target) || Constants().contains(s.target))
      throw BasicError{QStringLiteral("\"%1\" cannot be assigned").arg(s.target)};
    s.expr = ParseExprAt(p);
    ExpectEnd(p);
    return s;
  }
  if (!ref->member.isEmpty() || !Procedures().contains(ref->base))
    throw BasicError{QStringLiteral("unknown statement \"%1\"").arg(first.text)};
  s.kind = Stmt::K::Call;
  s.name = ref->base;
  if (ref->call) {
    s.args = std::move(ref->args);
  } else {
    while (!p.atEnd()) {
      s.args.push_back(ParseExprAt(p));
      if (p.isOp(QStringLiteral(","))) {
        p.next();
        if (p.atEnd()) throw BasicError{QStringLiteral("argument expected")};
      } else {
        ExpectEnd(p);
      }
    }
  }
  // Arguments in parentheses were parsed inside Ref and have not been checked yet; for the others
  // this repeats a harmless check.
  for (const auto& a : s.args) CheckRefs(a.get());
  const Procedure proc = Procedures().value(s.name);
  // The count is settled here, so CallProcedure can index its required arguments without testing.
  if (int(s.args.size()) < proc.minArgs || int(s.args.size()) > proc.maxArgs)
    throw BasicError{QStringLiteral("%1: wrong number of arguments").arg(first.text)};
  return s;
}

}  // namespace

// ------------------------------------------------------------------ program

class UstnBasicProgram {
 public:
  // Jumps and the program counter are indices into this list, so inserting or removing a statement
  // after parsing would break them.
  std::vector<Stmt> statements;
  int entry = 0;  // first statement of Sub main
};

// Makes one pass over the lines, keeping a stack of open blocks and filling in their jumps as the
// closing lines appear. Labels are resolved after the pass, since a Goto may name a later one. The
// first error ends the parse with null and a message carrying the line.
std::shared_ptr<const UstnBasicProgram> ParseUstnBasic(const QString& source, QString* error) {
  auto program = std::make_shared<UstnBasicProgram>();
  QString text = source;
  // The pairs go first. Replacing single returns before them would turn each line end into two and
  // double the line numbers in messages.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  const QStringList lines = text.split(u'\n');

  QHash<QString, int> labels;
  std::vector<std::pair<QString, int>> pendingJumps;  // label, statement index
  std::vector<int> blocks;                            // open If/Else/Do statements
  int subStart = -1, subEnd = -1;

  auto fail = [&](int line, const QString& what) {
    // Line numbers count from 1 and include empty and comment lines, so they match the source
    // text.
    if (error) *error = QStringLiteral("line %1: %2").arg(line).arg(what);
    return nullptr;
  };

  for (int li = 0; li < lines.size(); ++li) {
    const int lineNo = li + 1;
    std::vector<Token> toks;
    QString tokError;
    if (!Tokenize(lines.at(li), &toks, &tokError)) return fail(lineNo, tokError);
    QString label;
    Stmt s;
    try {
      s = ParseLine(toks, &label);
    } catch (const BasicError& e) {
      return fail(lineNo, e.text);
    }
    s.line = lineNo;
    if (!label.isEmpty()) {
      if (labels.contains(label)) return fail(lineNo, QStringLiteral("label \"%1\" defined twice").arg(label));
      // A label is not stored as a statement; it takes the index of the next one stored. A label
      // right before End Sub therefore jumps to End Sub.
      labels.insert(label, int(program->statements.size()));
    }
    if (s.kind == Stmt::K::Nop) continue;

    const bool inSub = subStart >= 0 && subEnd < 0;
    if (subEnd >= 0) return fail(lineNo, QStringLiteral("statement after End Sub"));
    if (s.kind == Stmt::K::SubStart) {
      if (subStart >= 0) return fail(lineNo, QStringLiteral("only one Sub is supported"));
      if (s.name != u"main") return fail(lineNo, QStringLiteral("the macro must be Sub main"));
      subStart = int(program->statements.size());
    } else if (!inSub && s.kind != Stmt::K::Dim) {
      return fail(lineNo, QStringLiteral("statement outside Sub main"));
    }
    const int index = int(program->statements.size());
    switch (s.kind) {
      case Stmt::K::If:
      case Stmt::K::DoWhile:
        blocks.push_back(index);
        break;
      case Stmt::K::Else: {
        if (blocks.empty() || program->statements[blocks.back()].kind != Stmt::K::If)
          return fail(lineNo, QStringLiteral("Else without If"));
        // A false If goes to the first statement of the Else branch. The Else then replaces the If
        // as the open block, so End If fills in the jump of the Else. With If at 1, Else at 3 and
        // End If at 5, the If jumps to 4 and the Else to 6. A second Else finds an Else on the
        // stack and is refused.
        program->statements[blocks.back()].jump = index + 1;
        blocks.back() = index;
        break;
      }
      case Stmt::K::EndIf: {
        if (blocks.empty() || program->statements[blocks.back()].kind == Stmt::K::DoWhile)
          return fail(lineNo, QStringLiteral("End If without If"));
        // Closes either the If, when there was no Else, or the Else that replaced it.
        program->statements[blocks.back()].jump = index + 1;
        blocks.pop_back();
        break;
      }
      case Stmt::K::Loop: {
        if (blocks.empty() || program->statements[blocks.back()].kind != Stmt::K::DoWhile)
          return fail(lineNo, QStringLiteral("Loop without Do"));
        // The two ends point at each other: a false condition leaves to the statement after Loop,
        // and Loop goes back to the Do, where the condition is evaluated again.
        program->statements[blocks.back()].jump = index + 1;
        s.jump = blocks.back();
        blocks.pop_back();
        break;
      }
      case Stmt::K::SubEnd:
        if (!blocks.empty()) {
          const Stmt& open = program->statements[blocks.back()];
          // Reports the line that opened the block, which helps more than the line of End Sub.
          return fail(open.line, open.kind == Stmt::K::DoWhile ? QStringLiteral("Do without Loop")
                                                               : QStringLiteral("If without End If"));
        }
        subEnd = index;
        break;
      case Stmt::K::Goto:
      case Stmt::K::OnError:
        // On Error Goto 0 has no name and needs no label.
        if (!s.name.isEmpty()) pendingJumps.emplace_back(s.name, index);
        break;
      default:
        break;
    }
    program->statements.push_back(std::move(s));
  }
  if (subStart < 0) return fail(lines.size(), QStringLiteral("no Sub main"));
  if (subEnd < 0) {
    if (!blocks.empty()) {
      const Stmt& open = program->statements[blocks.back()];
      return fail(open.line, QStringLiteral("macro ends inside an open %1 block (no End Sub)")
                                 .arg(open.kind == Stmt::K::DoWhile ? QStringLiteral("Do") : QStringLiteral("If")));
    }
    return fail(lines.size(), QStringLiteral("Sub main has no End Sub"));
  }
  for (const auto& [label, index] : pendingJumps) {
    if (!labels.contains(label))
      return fail(program->statements[index].line, QStringLiteral("label \"%1\" not found").arg(label));
    program->statements[index].jump = labels.value(label);
  }
  // Execution starts after the Sub line; whatever lies before it is module-level Dim statements
  // and the Sub line itself.
  program->entry = subStart + 1;
  return program;
}

// --------------------------------------------------------------------- run

class UstnBasicRun::Impl {
 public:
  Impl(std::shared_ptr<const UstnBasicProgram> p, UstnBasicHost& h) : program(std::move(p)), host(h) {
    // Module-level Dim statements run once before Sub main.
    for (int i = 0; i < program->entry; ++i)
      if (program->statements[i].kind == Stmt::K::Dim) Declare(program->statements[i]);
    pc = program->entry;
  }

  // The declared type stays fixed and values are converted to it on assignment. For a Variant the
  // type of the value changes with what is assigned.
  struct Var {
    VType declared = VType::Variant;
    Value value;
  };
  // Output is collected in memory as text. The path is written when the file is opened and again,
  // with the full text, when it is closed.
  struct OpenFile {
    QString path;
    QString text;
  };

  std::shared_ptr<const UstnBasicProgram> program;
  UstnBasicHost& host;
  QHash<QString, Var> vars;
  QHash<int, OpenFile> files;
  int pc = 0;
  State state = State::Running;
  QString message;
  int errorHandler = -1;
  // Set while the macro's error handler runs. Only another On Error statement clears it, and until
  // then a further error ends the macro.
  bool inHandler = false;
  UstnInput lastInput{0, {}, 1};
  bool hasInput = false;
  // The input types the macro waits for; filled when MbeGetInput finds nothing, emptied when it
  // gets an input.
  QList<int> awaited;
  qint64 stepLimit = 2'000'000;
  // Counts over the whole run and is not reset by Resume.
  qint64 steps = 0;

  [[noreturn]] static void Fail(const QString& what) { throw BasicError{what}; }

  static Value Default(VType t) {
    Value v;
    v.type = t;
    if (t == VType::Variant) v.type = VType::Variant;
    return v;
  }

  void Declare(const Stmt& s) {
    // Replaces an existing variable, so a Dim inside a loop sets its variables back to zero or
    // empty on each pass.
    for (const DimItem& d : s.dims) vars.insert(d.name, Var{d.type, Default(d.type)});
  }

  // Halves go to the even neighbour under the default rounding mode: 2.5 becomes 2 and 3.5 becomes
  // 4.
  static double RoundEven(double v) { return std::nearbyint(v); }

  // Strings stay below a bound, so a macro that keeps doubling one cannot
  // take the host's memory.
  static constexpr qsizetype kMaxString = qsizetype(1) << 20;
  static QString Joined(const QString& a, const QString& b) {
    // The length is tested before joining, so the oversized string is never built. The bound is
    // 1048576 characters.
    if (a.size() + b.size() > kMaxString) Fail(QStringLiteral("Out of string space"));
    return a + b;
  }

  // A number as a 64-bit whole number; anything outside that range (or not
  // finite) is an overflow, never a conversion with an undefined result.
  static qint64 Whole64(double v) {
    // Written as a negated comparison so that NaN, which compares false with everything, fails
    // too. The limit lies just below 2 to the power of 63, about 9.22e18.
    if (!(std::fabs(v) < 9.2e18)) Fail(QStringLiteral("Overflow"));
    return static_cast<qint64>(v);
  }

  // Brings a value to a declared type. Points and elements convert to nothing but their own type
  // or a Variant.
  Value Convert(const Value& v, VType to) {
    if (to == VType::Variant) return v;
    Value r;
    r.type = to;
    switch (to) {
      case VType::Integer:
      case VType::Long: {
        const double n = RoundEven(ToNumber(v));
        const double lim = to == VType::Integer ? 32767.0 : 2147483647.0;
        // Tested after rounding, so 32767.4 fits an Integer as 32767 while 32767.5 rounds to 32768
        // and overflows. The lower bound is one further from zero: -32768 fits.
        if (n > lim || n < -lim - 1) Fail(QStringLiteral("Overflow"));
        r.num = n;
        return r;
      }
      case VType::Double:
        r.num = ToNumber(v);
        return r;
      case VType::String:
        r.str = ToText(v);
        return r;
      case VType::Point:
        if (v.type != VType::Point) Fail(QStringLiteral("Type mismatch"));
        return v;
      case VType::Element:
        if (v.type != VType::Element) Fail(QStringLiteral("Type mismatch"));
        return v;
      default:
        return v;
    }
  }

  static double ToNumber(const Value& v) {
    switch (v.type) {
      case VType::Variant: return 0;
      case VType::Integer:
      case VType::Long:
      case VType::Double: return v.num;
      case VType::String: {
        bool ok = false;
        const QString t = v.str.trimmed();
        // An empty or blank string counts as 0; other text must be a number as a whole, so "5 mm"
        // is a type mismatch.
        const double d = t.isEmpty() ? 0.0 : t.toDouble(&ok);
        if (!ok && !t.isEmpty()) Fail(QStringLiteral("Type mismatch"));
        // "NaN" and "Inf" are no numbers of this BASIC.
        if (!std::isfinite(d)) Fail(QStringLiteral("Overflow"));
        return d;
      }
      default: Fail(QStringLiteral("Type mismatch"));
    }
  }

  static QString ToText(const Value& v) {
    switch (v.type) {
      case VType::Variant: return QString();
      case VType::String: return v.str;
      case VType::Integer:
      case VType::Long: return FormatBasicNumber(v.num, true);
      case VType::Double: return FormatBasicNumber(v.num, false);
      default: Fail(QStringLiteral("Type mismatch"));
    }
  }

  Var& Variable(const QString& name) {
    auto it = vars.find(name);
    if (it == vars.end()) it = vars.insert(name, Var{});  // undeclared: an empty Variant
    return it.value();
  }

  void Assign(const QString& name, const QString& member, const Value& v) {
    Var& var = Variable(name);
    if (member.isEmpty()) {
      // Conversion happens before the store, so a failed assignment leaves the old value in place.
      var.value = Convert(v, var.declared);
      return;
    }
    // Points are the only values whose members can be set, and each coordinate is stored as a
    // Double.
    if (var.value.type == VType::Point) {
      const double n = ToNumber(v);
      if (member == u"x") var.value.point.x = n;
      else if (member == u"y") var.value.point.y = n;
      else if (member == u"z") var.value.point.z = n;
      else Fail(QStringLiteral("MbePoint has no member \"%1\"").arg(member));
      return;
    }
    Fail(QStringLiteral("\"%1\" has no member \"%2\"").arg(name, member));
  }

  Value Eval(const Expr& e) {
    switch (e.kind) {
      case Expr::K::Literal: return e.literal;
      case Expr::K::Ref: return EvalRef(e);
      case Expr::K::Unary: {
        const Value a = Eval(*e.left);
        if (e.op == u"-") return Value::Number(-ToNumber(a), a.Integral());
        if (e.op == u"+") return Value::Number(ToNumber(a), a.Integral());
        // Bitwise, not logical: Not 0 is -1 and Not -1 is 0, but Not 5 is -6, which an If still
        // takes as true.
        return Value::Number(double(~Whole64(ToNumber(a))), true);  // Not
      }
      case Expr::K::Binary: return EvalBinary(e);
    }
    return {};
  }

  Value EvalBinary(const Expr& e) {
    // Both sides are evaluated before the operator is looked at, so And and Or do not stop early:
    // n <> 0 And 10 / n > 1 still divides by zero when n is 0.
    const Value a = Eval(*e.left);
    const Value b = Eval(*e.right);
    const QString& op = e.op;
    if (op == u"&") return Value::Text(Joined(ToText(a), ToText(b)));
    // Text rules apply only when both sides are strings. "10" < "9" compares characters and is
    // true, "10" < 9 compares numbers and is false.
    const bool strings = a.type == VType::String && b.type == VType::String;
    if (op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=") {
      int cmp;
      if (strings) {
        cmp = QString::compare(a.str, b.str);
      } else {
        const double x = ToNumber(a), y = ToNumber(b);
        cmp = x < y ? -1 : (x > y ? 1 : 0);
      }
      bool r = false;
      if (op == u"=") r = cmp == 0;
      else if (op == u"<>") r = cmp != 0;
      else if (op == u"<") r = cmp < 0;
      else if (op == u">") r = cmp > 0;
      else if (op == u"<=") r = cmp <= 0;
      else r = cmp >= 0;
      return Value::Number(r ? -1 : 0, true);
    }
    // With one number among the operands "+" adds: "1" + 2 is 3, whereas "1" + "2" is "12".
    if (op == u"+" && strings) return Value::Text(Joined(a.str, b.str));
    const double x = ToNumber(a), y = ToNumber(b);
    const bool integral = a.Integral() && b.Integral();
    auto number = [&](double v, bool whole) {
      // An overflow or an undefined result ends the macro, as in BASIC.
      if (!std::isfinite(v)) Fail(QStringLiteral("Overflow"));
      // A whole result outside the Long range goes on as a Double instead of failing: 2147483647 +
      // 1 gives 2147483648. Only storing it in a Long variable overflows.
      if (whole && std::fabs(v) > 2147483647.0) whole = false;
      return Value::Number(v, whole);
    };
    if (op == u"+") return number(x + y, integral);
    if (op == u"-") return number(x - y, integral);
    if (op == u"*") return number(x * y, integral);
    if (op == u"/") {
      if (y == 0) Fail(QStringLiteral("Division by zero"));
      return number(x / y, false);
    }
    if (op == u"\\" || op == u"mod") {
      const double xi = RoundEven(x), yi = RoundEven(y);
      if (yi == 0) Fail(QStringLiteral("Division by zero"));
      return number(op == u"mod" ? std::fmod(xi, yi) : std::trunc(xi / yi), true);
    }
    if (op == u"^") return number(std::pow(x, y), false);
    if (op == u"and") return number(double(Whole64(x) & Whole64(y)), true);
    if (op == u"or") return number(double(Whole64(x) | Whole64(y)), true);
    Fail(QStringLiteral("unknown operator %1").arg(op));
  }

  Value EvalRef(const Expr& e) {
    if (e.base == u"mbestate") {
      // Gives 0 until the first input has been taken.
      if (e.member == u"inputtype") return Value::Number(hasInput ? lastInput.type : 0, true);
      // getInputDataPoint(point[, view]): the point of the last data point input.
      if (e.args.empty() || e.args.size() > 2) Fail(QStringLiteral("getInputDataPoint: wrong number of arguments"));
      // Gives 1 and leaves the caller's variables alone when the last input was no data point.
      // Success is 0, the value of MBE_Success.
      if (!hasInput || lastInput.type != kUstnDataPointInput) return Value::Number(1, true);
      Value p;
      p.type = VType::Point;
      p.point = lastInput.point;
      AssignByRef(*e.args[0], p);
      if (e.args.size() == 2) AssignByRef(*e.args[1], Value::Number(lastInput.view, true));
      return Value::Number(0, true);
    }
    if (e.base == u"mbesession") {
      if (e.member == u"msversion") return Value::Text(host.SessionVersion());
      return Value::Number(host.SessionProduct(), true);
    }
    if (e.base == u"mbedgninfo") {
      const std::optional<QString> name = host.DesignFileName();
      if (!name) Fail(QStringLiteral("no design file is open"));
      return Value::Text(*name);
    }
    // Constants come before variables, but only as plain names without a member or parentheses.
    if (Constants().contains(e.base) && e.member.isEmpty() && !e.call)
      return Value::Number(Constants().value(e.base), true);

    Var& var = Variable(e.base);
    if (e.member.isEmpty()) {
      if (e.call) Fail(QStringLiteral("\"%1\" is not a function").arg(e.base));
      return var.value;
    }
    if (var.value.type == VType::Point) {
      if (e.member == u"x") return Value::Number(var.value.point.x, false);
      if (e.member == u"y") return Value::Number(var.value.point.y, false);
      if (e.member == u"z") return Value::Number(var.value.point.z, false);
      Fail(QStringLiteral("MbePoint has no member \"%1\"").arg(e.member));
    }
    if (var.value.type == VType::Element) {
      UstnElement& el = var.value.element;
      if (e.member == u"fromfile") {
        if (e.args.size() != 1) Fail(QStringLiteral("fromFile: one argument expected"));
        const double pos = ToNumber(Eval(*e.args[0]));
        // Beyond any design file's size there is no element (and no
        // conversion with an undefined result).
        const std::optional<UstnElement> found =
            pos >= 0 && pos < 9.0e15 ? host.ElementFrom(qint64(pos)) : std::nullopt;
        if (!found) return Value::Number(-1, true);
        el = *found;
        if (el.size < 1) el.size = 1;  // a zero size would never move the scan on
        return Value::Number(double(el.position), true);
      }
      if (e.member == u"type") return Value::Number(el.type, true);
      if (e.member == u"filesize") return Value::Number(double(el.size), true);
      Fail(QStringLiteral("MbeElement has no member \"%1\"").arg(e.member));
    }
    Fail(QStringLiteral("\"%1\" has no member \"%2\"").arg(e.base, e.member));
  }

  void AssignByRef(const Expr& arg, const Value& v) {
    // The argument is not evaluated but used as the name of the variable to fill, so it must be a
    // plain name. The value still goes through the declared type, and a point does not fit a
    // variable declared as Long.
    if (arg.kind != Expr::K::Ref || !arg.member.isEmpty() || arg.call)
      Fail(QStringLiteral("a variable is expected here"));
    Assign(arg.base, QString(), v);
  }

  int FileNumber(const Expr& e) {
    const double n = RoundEven(ToNumber(Eval(e)));
    // The negated form refuses NaN as well, before the conversion to int.
    if (!(n >= 1 && n <= 255)) Fail(QStringLiteral("Bad file number"));
    return int(n);
  }

  void WriteFile(const OpenFile& f) {
    if (!host.Files().Write(f.path, ToAnsi(f.text)))
      Fail(QStringLiteral("cannot write \"%1\"").arg(f.path));
  }

  void CloseFile(int n) {
    auto it = files.find(n);
    if (it == files.end()) return;  // closing a closed file is no error in BASIC
    // The entry is copied and removed before writing, so the number is free again even when the
    // write fails, and CloseAll does not try the same file a second time.
    const OpenFile f = it.value();
    files.erase(it);
    WriteFile(f);
  }

  void CloseAll() {
    // The numbers are copied first because CloseFile removes entries from the table during the
    // loop.
    const QList<int> numbers = files.keys();
    for (int n : numbers) {
      try {
        CloseFile(n);
      } catch (const BasicError&) {
      }
    }
  }

  QString PrintText(const Stmt& s) {
    QString out;
    for (const PrintItem& item : s.items) {
      const Value v = Eval(*item.expr);
      if (v.type == VType::String) out += v.str;
      else if (v.IsNumeric()) out += FormatBasicPrintNumber(v.num, v.Integral());
      else Fail(QStringLiteral("Type mismatch"));
      // A comma moves on to the next 14-column zone: after "abc" it adds 11 blanks, and after
      // exactly 14 characters a full zone of 14.
      if (item.separator == u',') out += QString(14 - out.size() % 14, u' ');
    }
    // A separator after the last item keeps the line open for the next Print.
    if (s.items.empty() || s.items.back().separator.isNull()) out += QStringLiteral("\r\n");
    return out;
  }

  // Unlike Print, this puts strings in quotes, writes numbers without padding, puts a comma
  // between fields whatever separator the source used, and always ends the line. The text ab and
  // the number 5 give "ab",5. An empty Variant leaves its field empty.
  QString WriteText(const Stmt& s) {
    QStringList fields;
    for (const PrintItem& item : s.items) {
      const Value v = Eval(*item.expr);
      if (v.type == VType::String) fields << u'"' + v.str + u'"';
      else if (v.IsNumeric()) fields << (v.type == VType::Variant ? QString() : FormatBasicNumber(v.num, v.Integral()));
      else Fail(QStringLiteral("Type mismatch"));
    }
    return fields.join(u',') + QStringLiteral("\r\n");
  }

  // Executes the statement at pc; false when the macro waits for input.
  bool Step() {
    // Each case moves pc itself, and does so last. An error or a wait thus leaves pc on the
    // statement concerned, which Resume and Abort rely on.
    const Stmt& s = program->statements[pc];
    switch (s.kind) {
      case Stmt::K::Nop:
      case Stmt::K::EndIf:
      case Stmt::K::SubStart:
        ++pc;
        return true;
      case Stmt::K::SubEnd:
        // Files the macro left open are written here; a failure at this point does not change the
        // outcome.
        CloseAll();
        state = State::Finished;
        return true;
      case Stmt::K::Dim:
        Declare(s);
        ++pc;
        return true;
      case Stmt::K::Assign:
        Assign(s.target, s.targetMember, Eval(*s.expr));
        ++pc;
        return true;
      case Stmt::K::If:
      case Stmt::K::DoWhile:
        // Any value other than zero is true, and a string condition must hold a number.
        pc = ToNumber(Eval(*s.expr)) != 0 ? pc + 1 : s.jump;
        return true;
      case Stmt::K::Else:
      case Stmt::K::Loop:
      case Stmt::K::Goto:
        pc = s.jump;
        return true;
      case Stmt::K::OnError:
        // The jump is -1 for On Error Goto 0, which switches the handler off. Either form also
        // ends the handling of an earlier error, so a new one can be caught again.
        errorHandler = s.jump;
        inHandler = false;
        ++pc;
        return true;
      case Stmt::K::Open: {
        const QString path = ToText(Eval(*s.expr));
        const int n = FileNumber(*s.fileNumber);
        if (files.contains(n)) Fail(QStringLiteral("File already open (#%1)").arg(n));
        OpenFile f{path, QString()};
        if (s.append) {
          // Closing rewrites the whole file, so appending has to start from the old content. A
          // file that cannot be read starts empty.
          const std::optional<QByteArray> old = host.Files().Read(path);
          if (old) f.text = FromAnsi(*old);
        }
        WriteFile(f);  // the file exists from Open on, as in BASIC
        // Registered only after the first write succeeded, so a failed Open leaves the number
        // free.
        files.insert(n, f);
        ++pc;
        return true;
      }
      case Stmt::K::Print:
      case Stmt::K::Write: {
        const int n = FileNumber(*s.expr);
        if (!files.contains(n)) Fail(QStringLiteral("Bad file number (#%1 is not open)").arg(n));
        const QString text = s.kind == Stmt::K::Print ? PrintText(s) : WriteText(s);
        // The buffer of one open file has the same bound as a string; a statement that would
        // exceed it adds nothing.
        if (files[n].text.size() + text.size() > kMaxString) Fail(QStringLiteral("Out of string space"));
        files[n].text += text;
        ++pc;
        return true;
      }
      case Stmt::K::Close:
        if (s.args.empty()) {
          const QList<int> numbers = files.keys();
          // Unlike CloseAll, a failed write here reaches the macro as an error, and the files not
          // yet closed stay open.
          for (int n : numbers) CloseFile(n);
        } else {
          for (const auto& a : s.args) CloseFile(FileNumber(*a));
        }
        ++pc;
        return true;
      case Stmt::K::Call:
        return CallProcedure(s);
    }
    ++pc;
    return true;
  }

  bool CallProcedure(const Stmt& s) {
    auto text = [&](int i) { return ToText(Eval(*s.args[i])); };
    if (s.name == u"mbegetinput") {
      QList<int> accepted;
      for (const auto& a : s.args) accepted << int(ToNumber(Eval(*a)));
      const std::optional<UstnInput> input = host.TakeInput(accepted);
      // Without input pc stays on this statement, so the next Resume evaluates the accepted types
      // again and asks the host once more.
      if (!input) {
        awaited = accepted;
        state = State::Waiting;
        return false;
      }
      awaited.clear();
      // Kept until the next input is taken; the input type and getInputDataPoint read it.
      lastInput = *input;
      hasInput = true;
      ++pc;
      return true;
    }
    if (s.name == u"mbewriteprompt") host.WritePrompt(text(0));
    else if (s.name == u"mbewritestatus") host.WriteStatus(text(0));
    else if (s.name == u"mbesendcommand") host.SendCommand(text(0));
    else if (s.name == u"mbesetappvariable") host.SetAppVariable(text(0), text(1), ToNumber(Eval(*s.args[2])));
    else if (s.name == u"mbesenddatapoint") {
      const Value p = Eval(*s.args[0]);
      if (p.type != VType::Point) Fail(QStringLiteral("MbeSendDataPoint needs an MbePoint"));
      // The view is optional and defaults to 1.
      const int view = s.args.size() > 1 ? int(ToNumber(Eval(*s.args[1]))) : 1;
      host.SendDataPoint(p.point, view);
    } else if (s.name == u"mbesendreset") host.SendReset();
    else if (s.name == u"mbestartdefaultcommand") host.StartDefaultCommand();
    ++pc;
    return true;
  }

  State Resume() {
    // A run that has ended stays ended; calling again just returns its state.
    if (state != State::Running && state != State::Waiting) return state;
    state = State::Running;
    while (state == State::Running) {
      if (++steps > stepLimit) {
        // This failure bypasses the macro's handler, so On Error cannot keep an endless loop
        // alive.
        Finish(State::Failed, QStringLiteral("line %1: the macro ran %2 statements without ending")
                                  .arg(program->statements[pc].line)
                                  .arg(stepLimit));
        break;
      }
      const int line = program->statements[pc].line;
      try {
        // Step gives false only for a wait, and the state is already Waiting then.
        if (!Step()) break;
      } catch (const BasicError& e) {
        // There are no call frames or block records to unwind, so entering the handler is just a
        // jump. An error raised while the handler runs skips this branch and fails the macro.
        if (errorHandler >= 0 && !inHandler) {
          inHandler = true;
          pc = errorHandler;
          continue;
        }
        Finish(State::Failed, QStringLiteral("line %1: %2").arg(line).arg(e.text));
      }
    }
    return state;
  }

  void Finish(State s, const QString& why) {
    // Output collected so far is written even when the macro failed or was aborted.
    CloseAll();
    state = s;
    message = why;
  }
};

// The program is shared, but the host is held by reference and must outlive the run.
UstnBasicRun::UstnBasicRun(std::shared_ptr<const UstnBasicProgram> program, UstnBasicHost& host)
    : impl_(std::make_unique<Impl>(std::move(program), host)) {}
UstnBasicRun::~UstnBasicRun() = default;

UstnBasicRun::State UstnBasicRun::Resume() { return impl_->Resume(); }

void UstnBasicRun::Abort(const QString& why) {
  // Does nothing once the run has ended, so the first outcome and its message stay.
  if (impl_->state != State::Running && impl_->state != State::Waiting) return;
  // pc is still on the statement that waits, so the message names the line where the macro stood.
  // The macro's own error handler is not asked.
  const int line = impl_->program->statements[impl_->pc].line;
  impl_->Finish(State::Aborted, QStringLiteral("line %1: %2").arg(line).arg(why));
}

UstnBasicRun::State UstnBasicRun::state() const { return impl_->state; }
QString UstnBasicRun::message() const { return impl_->message; }
QList<int> UstnBasicRun::awaitedInput() const { return impl_->awaited; }
// Compared with the steps already run, so lowering it during a run can end the macro at its next
// statement. A limit of 0 allows no statement at all rather than lifting the limit.
void UstnBasicRun::setStepLimit(qint64 steps) { impl_->stepLimit = steps; }

}  // namespace rastrel::cadhost

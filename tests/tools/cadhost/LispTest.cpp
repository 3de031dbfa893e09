/*
 * Runs LISP source through the interpreter against a fake drawing host and checks what comes out:
 * result files, host commands, changed entities and printed values. The form tests evaluate
 * definitions first, queue picks in the host, then call the defined command and compare the result
 * file byte by byte. Variables and functions live on in the interpreter between evaluations, which
 * is what lets one call define and a later one use them. The remaining tests cover printing,
 * errors passed to the *error* handler, and the limits on numbers, nesting and steps.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <deque>

#include "platform/Codepage.h"
#include "tests/support/TestEnv.h"
#include "tools/cadhost/Lisp.h"

namespace rastrel::cadhost {
namespace {

// The point and rectangle definitions exactly as the link sends them.
const char kPointDefinition[] =
    "(defun VN_ERR:error (s)\r"
    "(setq f (open vnfp \"a\"))\r"
    "(print \"nil\" f)\r"
    "(close f)\r"
    "(setq *error* vnolderr))\r"
    "(defun C:VN_GET_POINT2 ()\r"
    "(print)\r"
    "(setq vnolderr *error* *error*  VN_ERR:error)\r"
    "(setq p nil)\r"
    "(setq p (getpoint vn_msg))\r"
    "(setq f (open vnfp \"a\"))\r"
    "(if p\r"
    "(print (strcat (rtos (car p) 2 6) \" \" (rtos (cadr p) 2 6) \" \" (rtos (caddr p) 2 6)) f)\r"
    "(print \"nil\" f))\r"
    "(close f))\r";

// Here q decides what is written. It is cleared first and set only after both picks, so a corner
// left from an earlier run cannot be reported again.
const char kRectDefinition[] =
    "(defun VN_ERR:error (s)\r"
    "(setq f (open vnfp \"a\"))\r"
    "(print \"nil\" f)\r"
    "(close f)\r"
    "(setq *error* vnolderr))\r"
    "(defun C:VN_GET_RECT ()\r"
    "(setq vnolderr *error* *error*  VN_ERR:error)\r"
    "(print)\r"
    "(setq q nil)\r"
    "(if (setq p (getpoint vn_msg)) (setq q (getcorner p \"\")))\r"
    "(setq f (open vnfp \"a\"))\r"
    "(if q\r"
    "(print (strcat (rtos (car p) 2 6) \" \" (rtos (cadr p) 2 6) \" \" (rtos (car q) 2 6) \" \" (rtos (cadr q) 2 6) ) f)\r"
    "(print \"nil\" f))\r"
    "(close f))\r";

// One drawing entity: the handle by which the host finds it and the group list that entget
// returns.
struct FakeEntity {
  QString handle;
  LispValue data;
};

// An in-memory host. A test fills the picks, entities and variables before evaluating and reads
// the prompts, commands and changed entities afterwards.
class FakeHost : public LispHost {
 public:
  // Picks are used up from the front, one per request, and an empty queue counts as Esc as well.
  std::deque<std::optional<QList<double>>> points;  // nullopt = Esc
  QStringList prompts;
  QList<QStringList> commands;
  QList<FakeEntity> entities;
  // Starts out nonzero so a test can tell a restored value from the 0 that the image form sets for
  // a while.
  QMap<QString, QVariant> vars{{QStringLiteral("INSUNITS"), 6}};

  // The prompt is recorded before the cancel check, so cancelled picks show up in prompts too. A
  // cancel is reported by throwing LispError, which sends the interpreter to its error handler;
  // the base point and the flag are ignored.
  std::optional<QList<double>> GetPoint(const QString& prompt, const std::optional<QList<double>>&, bool) override {
    prompts << prompt;
    if (points.empty() || !points.front()) {
      // The Esc entry is used up before throwing, or the next request would be cancelled by it
      // again.
      if (!points.empty()) points.pop_front();
      throw LispError{QStringLiteral("Function cancelled")};
    }
    // The point is copied out first, since pop_front destroys the element that front() refers to.
    const QList<double> p = *points.front();
    points.pop_front();
    return p;
  }
  std::optional<QVariant> GetVar(const QString& name) override {
    if (!vars.contains(name)) return std::nullopt;
    return vars.value(name);
  }
  bool SetVar(const QString& name, const QVariant& value) override {
    vars[name] = value;
    return true;
  }
  void Command(const QStringList& tokens) override { commands << tokens; }
  // An empty handle asks for the first entity. The loop stops one short of the end, so the last
  // handle, like an unknown one, falls through to an empty string, which ends a walk with entnext.
  QString NextEntity(const QString& handle) override {
    if (handle.isEmpty()) return entities.isEmpty() ? QString() : entities.first().handle;
    for (int i = 0; i + 1 < entities.size(); ++i)
      if (entities[i].handle == handle) return entities[i + 1].handle;
    return {};
  }
  LispValue EntityData(const QString& handle) override {
    for (const FakeEntity& e : entities)
      if (e.handle == handle) return e.data;
    return {};
  }
  bool LoadText(const QString& path, QString* text, QString* error) override {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("missing");
      return false;
    }
    *text = FromAnsi(f.readAll());
    return true;
  }
  // Replaces the whole group list, not single groups, so the caller must pass the groups it wants
  // to keep. An unknown handle changes nothing and gives false.
  bool ModifyEntity(const QString& handle, const LispValue& data) override {
    for (FakeEntity& e : entities)
      if (e.handle == handle) {
        e.data = data;
        return true;
      }
    return false;
  }
  LispValue AcadObject() override { return LispValue::Object(QStringLiteral(":1.1"), QStringLiteral("/app")); }
  LispValue GetOrCreateObject(const QString&) override { return LispValue::Nil(); }
  LispValue InvokeMethod(const LispValue&, const QString&, const QList<LispValue>&) override { return {}; }
  void Echo(const QString&) override {}
};

// Member order matters: host must exist before lisp is built on it, and folder before file, whose
// path is made from it.
class LispForms : public ::testing::Test {
 protected:
  FakeHost host;
  Lisp lisp{host};
  QString folder = rastrel::test::MakeTempFolder(QStringLiteral("lisp"));
  QString file = folder + QStringLiteral("/result");

  // Sets the two variables the definitions rely on, vn_msg for the prompt and vnfp for the result
  // file, then evaluates the definition in the same text. The "\\n" reaches LISP as an escape, so
  // the recorded prompt begins with a real line break.
  void Define(const char* definition, const QString& prompt) {
    const QString head = QStringLiteral("(setq vn_msg \"\\n%1\")\r(setq vnfp \"%2\")\r").arg(prompt, file);
    QString error;
    ASSERT_TRUE(lisp.EvalText(head + QString::fromLatin1(definition), &error).has_value()) << error.toStdString();
  }
  QByteArray Result() const { return rastrel::test::ReadFileBytes(file); }
};

TEST_F(LispForms, PointDefinitionWritesThePickedPointAsTheLinkReadsIt) {
  Define(kPointDefinition, QStringLiteral("Wskaż punkt"));
  host.points.push_back(QList<double>{500000, 5600000, 0});
  ASSERT_TRUE(lisp.CallFunction(QStringLiteral("C:VN_GET_POINT2")));
  // The layout is that of print: a line break before the value and a space after it, with the
  // string in quotes. The bare (print) in the command leaves nothing in this file.
  EXPECT_EQ(Result(), QByteArray("\r\n\"500000.000000 5600000.000000 0.000000\" "));
  EXPECT_EQ(host.prompts, QStringList{QStringLiteral("\nWskaż punkt")});

  // A second pick appends, as the file is opened with "a".
  host.points.push_back(QList<double>{-1.5, 2.25, 3});
  lisp.CallFunction(QStringLiteral("C:VN_GET_POINT2"));
  EXPECT_EQ(Result(), QByteArray("\r\n\"500000.000000 5600000.000000 0.000000\" \r\n\"-1.500000 2.250000 3.000000\" "));
}

// Follows the cancel path: the command saves the old handler in vnolderr and installs its own, the
// pick throws, and VN_ERR:error writes "nil" and puts the old handler back.
TEST_F(LispForms, EscInThePointCommandWritesNilAndRestoresTheHandler) {
  Define(kPointDefinition, QStringLiteral("p"));
  // Makes the saved handler nil, so the last check can tell it apart from the command's own
  // handler.
  ASSERT_TRUE(lisp.EvalText(QStringLiteral("(setq *error* nil)")).has_value());
  host.points.push_back(std::nullopt);
  // The call still counts as successful: the cancel shows only in the file, not in the return
  // value.
  ASSERT_TRUE(lisp.CallFunction(QStringLiteral("C:VN_GET_POINT2")));
  EXPECT_EQ(Result(), QByteArray("\r\n\"nil\" "));
  EXPECT_TRUE(lisp.Variable(QStringLiteral("*error*")).IsNil());
}

TEST_F(LispForms, RectangleDefinitionWritesBothCorners) {
  Define(kRectDefinition, QStringLiteral("r"));
  host.points.push_back(QList<double>{10, 20, 0});
  host.points.push_back(QList<double>{5.5, 7.25, 0});
  ASSERT_TRUE(lisp.CallFunction(QStringLiteral("C:VN_GET_RECT")));
  // The corners appear in the order picked and are not sorted: the second one is smaller in both
  // directions and still comes last.
  EXPECT_EQ(Result(), QByteArray("\r\n\"10.000000 20.000000 5.500000 7.250000\" "));

  // The command opens the file to append, so the first result has to go or it would stand before
  // the new one.
  QFile::remove(file);
  host.points.push_back(QList<double>{1, 2, 0});
  host.points.push_back(std::nullopt);  // Esc at the second corner
  lisp.CallFunction(QStringLiteral("C:VN_GET_RECT"));
  // One "nil" and no trace of the first corner: the error leaves the command at once, so its own
  // writing part never runs after the handler's.
  EXPECT_EQ(Result(), QByteArray("\r\n\"nil\" "));
}

TEST_F(LispForms, InventoryListingPrintsImageGroups) {
  // Builds a dotted pair (code . value), whose cdr is the value itself. The pt helper below builds
  // a flat list (code x y 0.0), whose cdr is the list of coordinates; the script needs car and
  // cddr to take them apart.
  auto pair = [](int code, const LispValue& v) { return LispValue::Pair(LispValue::Int(code), v); };
  auto pt = [](int code, double x, double y) {
    return LispValue::List({LispValue::Int(code), LispValue::Real(x), LispValue::Real(y), LispValue::Real(0)});
  };
  // An image followed by a line: the line must be visited without printing anything, and the walk
  // must end after it.
  host.entities << FakeEntity{QStringLiteral("96"), LispValue::List({pair(0, LispValue::Str(QStringLiteral("IMAGE"))),
                                                                      pair(5, LispValue::Str(QStringLiteral("96"))),
                                                                      pt(10, 100, 200), pt(11, 0.5, 0), pt(12, 0, 0.5),
                                                                      pt(13, 256, 128)})}
                << FakeEntity{QStringLiteral("97"), LispValue::List({pair(0, LispValue::Str(QStringLiteral("LINE")))})};
  const QString f1 = folder + QStringLiteral("/f1"), f2 = folder + QStringLiteral("/f2");
  // Forms are spread over several lines, with the while and progn closed much later, so the reader
  // has to carry an open form across carriage returns.
  const QStringList lines{
      QStringLiteral("(setq f1 (open \"%1\" \"a\"))").arg(f1), QStringLiteral("(setq e1 (entnext))"),
      QStringLiteral("(while e1"), QStringLiteral("(setq e2 (entget e1))"),
      QStringLiteral("(if (= (cdr(assoc 0 e2)) \"IMAGE\")"), QStringLiteral("(progn "),
      QStringLiteral("(print (cdr(assoc 5 e2)) f1)"), QStringLiteral("(print (car(cdr(assoc 11 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 11 e2))) f1)"), QStringLiteral("(print (car(cdr(assoc 12 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 12 e2))) f1)"), QStringLiteral("(print (car(cdr(assoc 13 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 13 e2))) f1)"), QStringLiteral("))"), QStringLiteral("(setq e1 (entnext e1))"),
      QStringLiteral(")"), QStringLiteral("(close f1)"), QStringLiteral("(setq f2 (open \"%1\" \"a\"))").arg(f2),
      QStringLiteral("(print \"OK\" f2)"), QStringLiteral("(close f2)")};
  QString error;
  ASSERT_TRUE(lisp.EvalText(lines.join(QLatin1Char('\r')) + QLatin1Char('\r'), &error).has_value()) << error.toStdString();
  // The handle is a string and keeps its quotes; the numbers are reals and keep a decimal point
  // even when whole, as in 256.0. The order is handle, x and y of group 11, then of 12, then of
  // 13.
  EXPECT_EQ(rastrel::test::ReadFileBytes(f1), QByteArray("\r\n\"96\" \r\n0.5 \r\n0.0 \r\n0.0 \r\n0.5 \r\n256.0 \r\n128.0 "));
  EXPECT_EQ(rastrel::test::ReadFileBytes(f2), QByteArray("\r\n\"OK\" "));
}

TEST_F(LispForms, ImageCommandFormPassesItsArgumentsAndRestoresInsUnits) {
  // The form saves INSUNITS, sets it to 0 for the command and puts it back. Each backslash of the
  // path is doubled once for LISP and again for C++, so four here become a single one in the
  // command token.
  const QString text = QStringLiteral(
      "(setq CurrentInsUnits (getvar \"INSUNITS\")) (setvar \"INSUNITS\" 0) (command \"_-image\" \"_a\" "
      "\"C:\\\\maps\\\\a.png\" \"10.000000,20.000000,0\" \"100.000000\" \"90.00000000\") (setvar \"INSUNITS\" CurrentInsUnits)\r");
  QString error;
  ASSERT_TRUE(lisp.EvalText(text, &error).has_value()) << error.toStdString();
  ASSERT_EQ(host.commands.size(), 1);
  // Arguments arrive as separate tokens with their text untouched; the trailing zeros show that
  // numbers in quotes are not parsed and printed again.
  EXPECT_EQ(host.commands[0], (QStringList{QStringLiteral("_-image"), QStringLiteral("_a"), QStringLiteral("C:\\maps\\a.png"),
                                           QStringLiteral("10.000000,20.000000,0"), QStringLiteral("100.000000"),
                                           QStringLiteral("90.00000000")}));
  EXPECT_EQ(host.vars.value(QStringLiteral("INSUNITS")).toInt(), 6);
}

// After "_-image" the link sets the new image's height vector: entget of
// the last entity, subst of group 12, entmod; the other groups stay.
TEST_F(LispForms, ImageHeightFormReplacesTheHeightVectorOfTheLastImage) {
  auto pair = [](int code, const LispValue& v) { return LispValue::Pair(LispValue::Int(code), v); };
  auto pt = [](int code, double x, double y) {
    return LispValue::List({LispValue::Int(code), LispValue::Real(x), LispValue::Real(y), LispValue::Real(0)});
  };
  // The line comes first so that entlast must find the second entity; taking the first would leave
  // the image unchanged. The image's -1 group carries its entity name, which tells entmod what to
  // modify.
  host.entities << FakeEntity{QStringLiteral("96"), LispValue::List({pair(0, LispValue::Str(QStringLiteral("LINE")))})}
                << FakeEntity{QStringLiteral("97"),
                              LispValue::List({pair(-1, LispValue::Ename(QStringLiteral("97"))),
                                               pair(0, LispValue::Str(QStringLiteral("IMAGE"))), pt(10, 100, 200),
                                               pt(11, 0.5, 0), pt(12, 0, 0.5), pt(13, 256, 128)})};
  // The caddr of group 13 is the pixel height, 128, so zt_k is 160 / 128 = 1.25. The new group 12
  // is then (0 * 1.25, 1 * 1.25, 0), one pixel's step along the image's height.
  const QString text = QStringLiteral(
      "(setq zt_img (entget (entlast))) (setq zt_k (/ 160.000000 (caddr (assoc 13 zt_img)))) "
      "(entmod (subst (list 12 (* 0.000000000000 zt_k) (* 1.000000000000 zt_k) 0.0) (assoc 12 zt_img) zt_img))\r");
  QString error;
  ASSERT_TRUE(lisp.EvalText(text, &error).has_value()) << error.toStdString();
  const LispValue& data = host.entities[1].data;
  // The count is unchanged and group 12 is still at index 4, because subst replaces an item in
  // place; its neighbours at 3 and 5 are checked to be as before.
  ASSERT_EQ(data.list.size(), 6);
  EXPECT_EQ(lisp.Prin1(data.list[3]), QStringLiteral("(11 0.5 0.0 0.0)"));
  EXPECT_EQ(lisp.Prin1(data.list[4]), QStringLiteral("(12 0.0 1.25 0.0)"));
  EXPECT_EQ(lisp.Prin1(data.list[5]), QStringLiteral("(13 256.0 128.0 0.0)"));
  // Nothing to modify: entmod answers nil and changes nothing.
  ASSERT_TRUE(lisp.EvalText(QStringLiteral("(setq r (entmod (list (cons 0 \"IMAGE\"))))\r"), &error).has_value());
  // A nil result is still a value, so the check above only proves that no error occurred. The
  // answer itself is read back here through the variable r.
  EXPECT_EQ(lisp.Prin1(*lisp.EvalText(QStringLiteral("r\r"), &error)), QStringLiteral("nil"));
}

// A form to evaluate and the exact text that Prin1 must give for its value.
struct PrintCase {
  const char* form;
  const char* printed;
};

class Prin1Layout : public ::testing::TestWithParam<PrintCase> {};

TEST_P(Prin1Layout, MatchesAutoLispPrinting) {
  FakeHost host;
  Lisp lisp(host);
  const auto v = lisp.EvalText(QString::fromUtf8(GetParam().form));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(lisp.Prin1(*v), QString::fromUtf8(GetParam().printed));
}

// Reals print with six significant digits, so 1234567.0 turns into 1.23457e+06, while a whole real
// keeps ".0" to stay distinct from an integer. Strings come out quoted, with backslashes and
// quotes escaped again. The tests are named by index, since the forms contain characters that a
// test name may not have.
INSTANTIATE_TEST_SUITE_P(Table, Prin1Layout,
                         ::testing::Values(PrintCase{"256.0", "256.0"}, PrintCase{"0.5", "0.5"},
                                           PrintCase{"1234567.0", "1.23457e+06"}, PrintCase{"12", "12"},
                                           PrintCase{"\"a\\\\b \\\"q\\\"\"", "\"a\\\\b \\\"q\\\"\""},
                                           PrintCase{"'(1 . \"x\")", "(1 . \"x\")"},
                                           PrintCase{"(cdr '(11 0.5 0.25 0.0))", "(0.5 0.25 0.0)"},
                                           PrintCase{"(rtos 2.0 2 6)", "\"2.000000\""},
                                           PrintCase{"(strcat \"a\" \"b\")", "\"ab\""}, PrintCase{"nil", "nil"}),
                         [](const ::testing::TestParamInfo<PrintCase>& info) { return "Case" + std::to_string(info.index); });

TEST(LispErrors, ErrorsReachTheHandlerAndEndTheEvaluation) {
  FakeHost host;
  Lisp lisp(host);
  QString error;
  ASSERT_TRUE(lisp.EvalText(QStringLiteral("(defun *error* (msg) (setq caught msg))")).has_value());
  // The error stops the whole text, not just its own form: a gets 1, the unknown function fails,
  // and (setq a 3) is never reached.
  EXPECT_FALSE(lisp.EvalText(QStringLiteral("(setq a 1) (nosuchfunction 2) (setq a 3)"), &error).has_value());
  // Symbol names are folded to upper case, so the message shows the name that way although the
  // source has it in lower case.
  EXPECT_EQ(error, QStringLiteral("no function definition: NOSUCHFUNCTION"));
  EXPECT_EQ(lisp.Variable(QStringLiteral("a")).i, 1);
  EXPECT_EQ(lisp.Variable(QStringLiteral("caught")).s, error);
  // The next three are errors of different kinds: a wrong argument type, a string without an end,
  // and a function that calls itself forever. In each case no value comes back.
  EXPECT_FALSE(lisp.EvalText(QStringLiteral("(setq b (car 5))"), &error).has_value());
  EXPECT_FALSE(lisp.EvalText(QStringLiteral("(setq b \"unterminated"), &error).has_value());
  EXPECT_FALSE(lisp.EvalText(QStringLiteral("(defun f () (f)) (f)"), &error).has_value());
  // A runaway nesting is an error, not a stack overflow; ordinary depths read.
  for (const QString& deep : {QString(100000, u'(') + QString(100000, u')'), QString(100000, u'\'') + QStringLiteral("x")})
    EXPECT_FALSE(lisp.EvalText(deep, &error).has_value());
  EXPECT_EQ(lisp.EvalText(QStringLiteral("(list ").repeated(50) + QStringLiteral("1") + QString(50, u')'))->type,
            LispValue::Type::List);
  // Nested evaluation is bounded too: deep calls of deep bodies end in an error.
  EXPECT_FALSE(lisp.EvalText(QStringLiteral("(defun g (n) (if (> n 0) ") + QStringLiteral("(progn ").repeated(150) +
                             QStringLiteral("(g (- n 1))") + QString(150, u')') + QStringLiteral(")) (g 190)"),
                             &error).has_value());
  // Counting n from 190 down to 0 with 150 nested progn forms per call would stack some 28,500
  // levels, though neither number is large by itself.
  EXPECT_EQ(error, QStringLiteral("stack overflow"));
  // FormEnd gives the index just past the closing parenthesis. The outer one is at index 10, so
  // the answer is 11; the parenthesis inside the string at index 4 is not counted. A form left
  // open gives -1.
  EXPECT_EQ(Lisp::FormEnd(QStringLiteral("(a \")\" (b)) rest")), 11);
  EXPECT_EQ(Lisp::FormEnd(QStringLiteral("(a (b)")), -1);
}

// A form that must fail and the exact message expected for it.
struct OverflowCase {
  const char* form;
  const char* error;
};

class LispArithmeticLimits : public ::testing::TestWithParam<OverflowCase> {};

// Whole-number arithmetic past 64 bits, and values no whole number or
// precision can hold, are LISP errors that reach the handler; the
// interpreter goes on answering.
TEST_P(LispArithmeticLimits, AreErrorsAndTheInterpreterGoesOn) {
  FakeHost host;
  Lisp lisp(host);
  ASSERT_TRUE(lisp.EvalText(QStringLiteral("(defun *error* (msg) (setq caught msg))")).has_value());
  QString error;
  EXPECT_FALSE(lisp.EvalText(QString::fromUtf8(GetParam().form), &error).has_value());
  EXPECT_EQ(error, QString::fromUtf8(GetParam().error));
  // The handler and the caller must get the same message.
  EXPECT_EQ(lisp.Variable(QStringLiteral("caught")).s, error);
  // A fresh evaluation in the same interpreter shows that the error left no state behind that
  // would block later work.
  const auto after = lisp.EvalText(QStringLiteral("(+ 40 2)"));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->i, 42);
}

// Each whole-number case lands just outside the 64-bit range, where C++ arithmetic would be
// undefined. Dividing the smallest value by -1 gives 2^63, one more than the largest, and
// 4611686018427387904 is 2^62, so doubling it gives the same. The two nested forms first compute
// the smallest value, which is still in range, and must fail only when it is negated.
INSTANTIATE_TEST_SUITE_P(
    Table, LispArithmeticLimits,
    ::testing::Values(OverflowCase{"(/ -9223372036854775808 -1)", "arithmetic overflow"},
                      OverflowCase{"(+ 9223372036854775807 1)", "arithmetic overflow"},
                      OverflowCase{"(- -9223372036854775808 1)", "arithmetic overflow"},
                      OverflowCase{"(* 4611686018427387904 2)", "arithmetic overflow"},
                      OverflowCase{"(* -1 (- -9223372036854775807 1))", "arithmetic overflow"},
                      OverflowCase{"(- (- -9223372036854775807 1))", "arithmetic overflow"},
                      OverflowCase{"(itoa 1e300)", "bad argument value: 1e+300"},
                      OverflowCase{"(/ 5 0)", "divide by zero"}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) { return "Case" + std::to_string(info.index); });

TEST(LispArithmetic, InRangeResultsAndPrecisionsStayAsTheyWere) {
  FakeHost host;
  Lisp lisp(host);
  // The nearest neighbour of the overflowing division: one step up from the smallest value, the
  // quotient is exactly the largest value and must not be refused.
  EXPECT_EQ(lisp.EvalText(QStringLiteral("(/ -9223372036854775807 -1)"))->i, 9223372036854775807LL);
  EXPECT_EQ(lisp.EvalText(QStringLiteral("(- 5)"))->i, -5);
  EXPECT_EQ(lisp.EvalText(QStringLiteral("(* -3 4 5)"))->i, -60);
  // The fraction is cut off, not rounded, or this would be 13.
  EXPECT_EQ(lisp.EvalText(QStringLiteral("(itoa 12.7)"))->s, QStringLiteral("12"));
  // An absurd precision is clamped by the formatter, never passed on.
  const auto wide = lisp.EvalText(QStringLiteral("(rtos 1.5 2 2147483647)"));
  ASSERT_TRUE(wide.has_value());
  // The precision is held to 1074 decimals, the most a double can need: the 5 and 1073 zeros after
  // it.
  EXPECT_EQ(wide->s, QStringLiteral("1.5") + QString(1073, u'0'));
  // A negative precision is raised to 0, which rounds 1.5 to 2 and drops the decimal point.
  EXPECT_EQ(lisp.EvalText(QStringLiteral("(rtos 1.5 2 -1e300)"))->s, QStringLiteral("2"));
  // "1." takes two characters and the 1074 decimals make 1076.
  EXPECT_EQ(lisp.EvalText(QStringLiteral("(rtos 1.25 2 1e300)"))->s.size(), 1076);
}

TEST(LispSteps, AStepLimitEndsARunawayProgram) {
  FakeHost host;
  Lisp lisp(host);
  lisp.setStepLimit(10000);
  QString error;
  // This loop uses up the entire limit, so the short loops below could not finish if the count
  // carried over.
  EXPECT_FALSE(lisp.EvalText(QStringLiteral("(setq i 0) (while t (setq i (+ i 1)))"), &error).has_value());
  EXPECT_EQ(error, QStringLiteral("step limit reached"));
  // The count starts again for every evaluation.
  EXPECT_TRUE(lisp.EvalText(QStringLiteral("(setq i 0) (while (< i 100) (setq i (+ i 1)))")).has_value());
  EXPECT_TRUE(lisp.EvalText(QStringLiteral("(setq i 0) (while (< i 100) (setq i (+ i 1)))")).has_value());
}

}  // namespace
}  // namespace rastrel::cadhost

// The texts sent for input and insertion, and the readers of what the CAD
// side writes back (including cut and garbled files).
#include <gtest/gtest.h>

#include "cadlink/family/InputScripts.h"

namespace rastrel {
namespace {

// One row of the tables below: a text as the CAD side might leave it, and whether a reader should
// return a value for it. The loops use EXPECT and go on after a failure, so name is streamed out
// to tell which row broke.
struct ReadCase {
  const char* name;
  QString text;
  bool ok;
};

TEST(LispResultFile, PointLineIsTheFirstOrAfterAnEmptyLine) {
  const auto p = ReadLispPoint(QStringLiteral("\r\n\"500000.000000 5600000.000000 12.500000\" "));
  ASSERT_TRUE(p.has_value());
  EXPECT_DOUBLE_EQ((*p)[0], 500000.0);
  EXPECT_DOUBLE_EQ((*p)[1], 5600000.0);
  EXPECT_DOUBLE_EQ((*p)[2], 12.5);
  // The comma is a decimal sign here, not a separator: "1,5 2 3" is the three numbers 1.5, 2 and
  // 3.
  const auto q = ReadLispPoint(QStringLiteral("\"1,5 2 3\"\n"));
  ASSERT_TRUE(q.has_value());
  EXPECT_DOUBLE_EQ((*q)[0], 1.5);
}

TEST(LispResultFile, AnythingButACompleteQuotedLineOfNumbersIsRefused) {
  // The refused rows break one condition or another: a closing quote, exactly three fields, digits
  // only, a finite value (1e999 is beyond the range of a double). The good row has the same line
  // break, quotes and trailing blank, which shows that the refusals do not come from the framing.
  const ReadCase cases[] = {
      {"nil", QStringLiteral("\r\n\"nil\" "), false},
      {"empty", QString(), false},
      {"only line breaks", QStringLiteral("\r\n\r\n"), false},
      {"half a line", QStringLiteral("\n\"500000.000000 5600"), false},
      {"two numbers", QStringLiteral("\n\"500000 5600000\" "), false},
      {"four numbers", QStringLiteral("\n\"1 2 3 4\" "), false},
      {"garbage digits", QStringLiteral("\n\"######.###### #######.###### #.######\" "), false},
      {"letters", QStringLiteral("\n\"abc def ghi\" "), false},
      {"infinite", QStringLiteral("\n\"1e999 2 3\" "), false},
      {"binary", QString::fromLatin1("\n\"\x01\x02\x03 1 2\" "), false},
      {"good", QStringLiteral("\n\"1 2 3\" "), true},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(ReadLispPoint(c.text).has_value(), c.ok) << c.name;
}

TEST(LispResultFile, RectangleHasFourNumbers) {
  const auto r = ReadLispRect(QStringLiteral("\r\n\"10.000000 20.000000 30.000000 40.000000\" "));
  ASSERT_TRUE(r.has_value());
  // The extra parentheses keep the commas of the template arguments and the braces from splitting
  // the macro's arguments.
  EXPECT_EQ(*r, (std::array<double, 4>{10, 20, 30, 40}));
  EXPECT_FALSE(ReadLispRect(QStringLiteral("\r\n\"10 20 30\" ")).has_value());
  EXPECT_FALSE(ReadLispRect(QStringLiteral("\r\n\"nil\" ")).has_value());
}

TEST(UstnDataFile, NumbersOneALineAsBasicPrintsThem) {
  const auto p = ReadUstnPointData(QStringLiteral(" 5600000 \r\n 500000 \r\n 0 \r\n"));
  ASSERT_TRUE(p.has_value());
  // The numbers stay in file order; the reader swaps nothing.
  EXPECT_EQ(*p, (std::array<double, 3>{5600000, 500000, 0}));
  // The exponent form is accepted, and the last line needs no line break after it.
  EXPECT_TRUE(ReadUstnPointData(QStringLiteral("-1.5E+02\r\n2\r\n3")).has_value());
  // The "empty line" row does have a 1 and a 3 in the right lines; the empty middle line is not
  // skipped but makes the whole file invalid.
  const ReadCase cases[] = {
      {"two lines", QStringLiteral(" 1 \r\n 2 \r\n"), false},
      {"garbage", QStringLiteral(" # \r\n # \r\n # \r\n"), false},
      {"half", QStringLiteral(" 560"), false},
      {"empty line", QStringLiteral("1\r\n\r\n3\r\n"), false},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(ReadUstnPointData(c.text).has_value(), c.ok) << c.name;
  EXPECT_TRUE(ReadUstnRectData(QStringLiteral("1\r\n2\r\n3\r\n4\r\n")).has_value());
  EXPECT_FALSE(ReadUstnRectData(QStringLiteral("1\r\n2\r\n")).has_value());
}

TEST(InputScripts, PromptsAndPathsCannotEndTheirStrings) {
  // BASIC: quotes of the prompt become blanks, quotes of a path are doubled.
  const auto macro = UstnPointMacro(QStringLiteral("Kliknij \"tu\"\r\nteraz"), QStringLiteral("/tmp/a\"b"),
                                    QStringLiteral("/tmp/s"));
  ASSERT_TRUE(macro.has_value());
  // Characters are replaced one for one, so the blanks add up: blank and quote before "tu" give
  // two, quote, CR and LF after it give three.
  EXPECT_TRUE(macro->contains(QStringLiteral("MbeWritePrompt \"Kliknij  tu   teraz\"")));
  // A doubled quote stands for one quote inside a BASIC string, so the path a"b stays a single
  // literal.
  EXPECT_TRUE(macro->contains(QStringLiteral("Open \"/tmp/a\"\"b\" For Output As #1")));
  // A path with a control character cannot be written in BASIC at all.
  EXPECT_FALSE(UstnPointMacro(QStringLiteral("p"), QStringLiteral("/tmp/a\x01"), QStringLiteral("/tmp/s")).has_value());
  // The third argument is checked as well as the second, and a tab counts as a control character
  // in a path.
  EXPECT_FALSE(UstnRectMacro(QStringLiteral("p"), QStringLiteral("/tmp/a"), QStringLiteral("/tmp/\ts")).has_value());
  // LISP: quotes and backslashes escaped, the prompt on one line.
  const auto lisp = LispInputText(QStringLiteral("a\"b\\c\r\nd"), QStringLiteral("C:\\t\\x\"y"), {});
  ASSERT_TRUE(lisp.has_value());
  // The backslashes of the path become slashes, while those of the prompt are doubled. The \n
  // before the prompt is LISP's own escape, written as two characters, and each \r ends one line
  // of input.
  EXPECT_EQ(*lisp, QStringLiteral("(setq vn_msg \"\\na\\\"b\\\\c  d\")\r(setq vnfp \"C:/t/x\\\"y\")\r"));
  EXPECT_FALSE(LispInputText(QStringLiteral("p"), QStringLiteral("/tmp/\x01"), {}).has_value());
}

TEST(InputScripts, DefinitionsFollowTheAssignments) {
  const auto text = LispInputText(QStringLiteral("Wskaż punkt"), QStringLiteral("/x/f"), LispPointDefinition());
  ASSERT_TRUE(text.has_value());
  // The definition lines come after both setq lines, and letters outside ASCII pass through
  // unchanged.
  EXPECT_TRUE(text->startsWith(QStringLiteral("(setq vn_msg \"\\nWskaż punkt\")\r(setq vnfp \"/x/f\")\r(defun VN_ERR:error (s)\r")));
  EXPECT_TRUE(text->endsWith(QStringLiteral("(close f))\r")));
  // The size is pinned, so a change that adds to or takes from the rectangle definition has to
  // change this number too.
  EXPECT_EQ(LispRectDefinition().size(), 15);
}

TEST(InsertCommand, AngleIsMinusTheRotationModulo360) {
  EXPECT_EQ(InsertAngleText(30), QStringLiteral("330.000000"));
  EXPECT_EQ(InsertAngleText(0), QStringLiteral("0.000000"));
  EXPECT_EQ(InsertAngleText(-30), QStringLiteral("30.000000"));
  EXPECT_EQ(InsertAngleText(720), QStringLiteral("0.000000"));
  // Minus 1e-9 wrapped into the circle is 359.999999999, which six decimals would print as
  // 360.000000. The text must still read 0, so the rounding has to be allowed for when wrapping.
  EXPECT_EQ(InsertAngleText(1e-9), QStringLiteral("0.000000"));
}

TEST(InsertCommand, BothFormsCarryNameScalesAngleAndPoint) {
  const QString esc(QChar(27));
  // The point is passed as x, y, height, unlike ztInsertBlock, which takes the north first. In the
  // LISP form the backslashes of the name are doubled, and the rotation 30 becomes 330.
  EXPECT_EQ(*InsertCommandText(true, QStringLiteral("^C^C"), QStringLiteral("C:\\r\\a.dxf"), 2, 30, 500000, 5600000, 0),
            QStringLiteral("^C^C(command \"_INSERT\" \"C:\\\\r\\\\a.dxf\")\r_X\r2.000000\r_Y\r2.000000\r_ROTATE\r"
                           "330.000000d\r500000.000000,5600000.000000,0.000000\r") + esc);
  // The quotes keep the blank in "a b.dxf" from ending the name. A height of -0.0000001 rounds to
  // zero and must lose its minus sign as well.
  EXPECT_EQ(*InsertCommandText(false, QString(), QStringLiteral("/r/a b.dxf"), 1, 0, -1.5, 2, -0.0000001),
            QStringLiteral("_-INSERT\r\"/r/a b.dxf\"\r_X\r1.000000\r_Y\r1.000000\r_ROTATE\r0.000000d\r"
                           "-1.500000,2.000000,0.000000\r") + esc);
  // A name that would end the string or the command is refused.
  EXPECT_FALSE(InsertCommandText(false, QString(), QStringLiteral("a\"b"), 1, 0, 0, 0, 0).has_value());
  // Each \r in the sent text ends an answer, so one inside the name would cut it in two.
  EXPECT_FALSE(InsertCommandText(false, QString(), QStringLiteral("a\rb"), 1, 0, 0, 0, 0).has_value());
  EXPECT_FALSE(InsertCommandText(true, QString(), QStringLiteral("a\x01"), 1, 0, 0, 0, 0).has_value());
}

TEST(CadNumbers, PointOrCommaAndExponentOnly) {
  EXPECT_EQ(ReadCadNumber(QStringLiteral(" 12,5 ")), 12.5);
  EXPECT_EQ(ReadCadNumber(QStringLiteral("-1.5E+02")), -150);
  EXPECT_EQ(ReadCadNumber(QStringLiteral(".5")), 0.5);
  // Qt's own number conversion takes "nan" and "inf"; a coordinate must be finite, so they are
  // refused here with the incomplete forms.
  for (const char* bad : {"", "-", "1.2.3", "12 m", "x", "1e", "nan", "inf", "#"})
    EXPECT_FALSE(ReadCadNumber(QString::fromLatin1(bad)).has_value()) << bad;
}

}  // namespace
}  // namespace rastrel

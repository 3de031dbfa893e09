/*
 * Checks the functions that quote text for the command languages of the CAD programs: LISP
 * strings, BASIC literals, MicroStation key-ins and command lines. Each takes a string and returns
 * either the finished text or nothing when the text cannot be expressed. Tables of input and
 * expected output go through one shared helper.
 */
#include <gtest/gtest.h>

#include "cadlink/ScriptEscape.h"

namespace rastrel {
namespace {

struct Case {
  const char* text;
  const char* expected;  // nullptr: refused
};

void Check(std::optional<QString> (*f)(const QString&), std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const auto got = f(QString::fromUtf8(c.text));
    SCOPED_TRACE(c.text);
    if (!c.expected) {
      // The streamed text is evaluated only on failure, when the optional does hold a value.
      EXPECT_FALSE(got.has_value()) << got->toStdString();
    } else {
      // A failure here leaves the helper, so later cases of the same call do not run.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, QString::fromUtf8(c.expected));
    }
  }
}

TEST(ScriptEscape, LispStringsCannotBeEnded) {
  // Quotes and backslashes gain a backslash, and a line break or tab becomes a two-character
  // escape. Other control characters, such as the bell, are refused.
  Check(&LispString, {{"/home/jan/rastry", "\"/home/jan/rastry\""},
                      {"a\"b) (command \"_quit", "\"a\\\"b) (command \\\"_quit\""},
                      {"c:\\x\\y", "\"c:\\\\x\\\\y\""},
                      {"Wskaż\npunkt", "\"Wskaż\\npunkt\""},
                      {"tab\there", "\"tab\\there\""},
                      {"", "\"\""},
                      {"bell\x07", nullptr}});
}

TEST(ScriptEscape, BasicLiteralsDoubleQuotesAndRefuseLineBreaks) {
  // BASIC has no backslash escape: a"b" becomes "a""b""", and a line break leads to refusal.
  Check(&BasicString, {{"/tmp/x.tmp", "\"/tmp/x.tmp\""},
                       {"a\"b\"", "\"a\"\"b\"\"\""},
                       {"two\nlines", nullptr},
                       {"cr\r", nullptr}});
}

TEST(ScriptEscape, KeyinsRefuseSeparatorsAndQuotes) {
  Check(&KeyinArgument, {{"/home/jan/Zentrio_1_2.mvba", "/home/jan/Zentrio_1_2.mvba"},
                         {"/x;MACRO /evil", nullptr},
                         {"/x\"y", nullptr},
                         {"/x\ry", nullptr}});
  Check(&KeyinQuoted, {{"/a b/p.mvba", "\"/a b/p.mvba\""}, {"/a;b", nullptr}});
}

TEST(ScriptEscape, CommandLineQuotedRefusesQuotesAndControls) {
  // A tab is refused here, although LispString can write it as an escape.
  Check(&CommandLineQuoted, {{"/a b/Zentrio_1_2.dvb!ThisDrawing.VbaCheck", "\"/a b/Zentrio_1_2.dvb!ThisDrawing.VbaCheck\""},
                             {"/a\"\r(command \"_quit\")", nullptr},
                             {"/a\x1b", nullptr},
                             {"x\ty", nullptr}});
}

}  // namespace
}  // namespace rastrel

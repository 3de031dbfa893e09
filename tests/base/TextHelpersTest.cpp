#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "base/TextHelpers.h"

using namespace rastrel;

TEST(ParseLenientNumber, ReadsPointsCommasAndDecoration) {
  struct Case { const char* text; double expected; };
  // The first point or comma is the decimal one and a later one is dropped, so "1,234.5" reads as
  // 1.2345, not 1234.5. Spaces between digits are skipped, an "e" with no number before it is
  // ignored, and text that makes no number, such as "1-2", gives 0.
  const Case cases[] = {
      {"12,5", 12.5},      {"12.5", 12.5},     {"x = 12.5 m", 12.5}, {"1 234,5", 1234.5},
      {"1,234.5", 1.2345}, {"-1.5E3", -1500},  {"e5", 5},            {"", 0},
      {"abc", 0},          {"1-2", 0},         {"305,748", 305.748}, {"-20037508,342", -20037508.342},
      {"1000.5", 1000.5},  {"1000,5", 1000.5}, {"2.5e-3", 0.0025},   {"--", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseLenientNumber(c.text), c.expected) << c.text;
}

TEST(FormatFixed, PointDecimalsAndNoNegativeZero) {
  struct Case { double v; int d; const char* expected; };
  // Halves round away from zero: 2.5 gives "3", where printf would give "2", and -3.25 gives
  // "-3.3". A negative value that rounds to zero loses its sign, as -0.0004 does at three
  // decimals.
  const Case cases[] = {
      {-0.0004, 3, "0.000"}, {-0.0005, 3, "-0.001"}, {1234567.891, 2, "1234567.89"},
      {0.5, 0, "1"},         {2.5, 0, "3"},          {-0.4, 0, "0"},
      {12.0, 4, "12.0000"},  {-3.25, 1, "-3.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.v, c.d), c.expected) << c.v;
}

TEST(FormatFixed, DecimalsClampedToWhatADoubleCanShow) {
  // Every digit of the smallest subnormal fits in 1074 decimals; beyond
  // them nothing changes, and an absurd count neither aborts nor pads.
  const QString exact = FormatFixed(5e-324, 1074);
  // "0." and 1074 decimals make 1076 characters.
  ASSERT_EQ(exact.size(), 1076);
  EXPECT_TRUE(exact.endsWith(QLatin1String("9718265533447265625")));
  for (int decimals : {1075, 100000, 2147483647}) {
    EXPECT_EQ(FormatFixed(5e-324, decimals), exact) << decimals;
    // One decimal is taken by the 5, which leaves 1073 zeros up to the limit of 1074.
    EXPECT_EQ(FormatFixed(1.5, decimals), QStringLiteral("1.5") + QString(1073, u'0')) << decimals;
  }
  // The smallest int, written as a subtraction because 2147483648 does not fit an int. A negative
  // count acts as 0 decimals, so 1.5 rounds to 2.
  EXPECT_EQ(FormatFixed(1.5, -2147483647 - 1), QStringLiteral("2"));
}

// Names are compared as the Windows program compares them: Polish and other
// non-ASCII letters keep their case, nothing grows or shrinks.
TEST(AsciiUpper, OnlyAsciiLettersChange) {
  EXPECT_EQ(AsciiUpper(QStringLiteral("ortofotomapa_wms.ini")), QStringLiteral("ORTOFOTOMAPA_WMS.INI"));
  // QString::toUpper() would change ż and ó and turn ß into "SS", making the text longer.
  EXPECT_EQ(AsciiUpper(QStringLiteral("żółw-ąb straße 1")), QStringLiteral("żółW-ąB STRAßE 1"));
  EXPECT_EQ(AsciiUpper(QString()), QString());
}

TEST(ReplaceAll, LeftmostRepeatedlyAndReplacementsContainingTheSearch) {
  EXPECT_EQ(ReplaceAll("a.b.c", ".", ","), "a,b,c");
  EXPECT_EQ(ReplaceAll("aXbX", "x", "y"), "aXbX");  // case-sensitive
  // Occurrences formed by joining the text around a replacement go too.
  EXPECT_EQ(ReplaceAll("aabb", "ab", ""), "");
  // A replacement holding the search text replaces each original once.
  EXPECT_EQ(ReplaceAll("a\\b", "\\", "\\\\"), "a\\\\b");
  // Must end although the result still holds the search text: two originals give four letters, and
  // the new ones are not replaced again.
  EXPECT_EQ(ReplaceAll("xx", "x", "xx"), "xxxx");
  EXPECT_EQ(ReplaceAll("abc", "", "z"), "abc");
}

TEST(SplitFields, QuotesBarsControlCharactersAndFlags) {
  // Quotes keep the space inside a field and are themselves removed; outside them both a space and
  // a bar separate.
  EXPECT_EQ(SplitFields("\"Ortofotomapa Polska\" orto|mapa"),
            (QStringList{"Ortofotomapa Polska", "orto", "mapa"}));
  EXPECT_EQ(SplitFields("  a \t\t b||c  "), (QStringList{"a", "b", "c"}));
  // Character 31 stays part of the field, although the tab above separates.
  EXPECT_EQ(SplitFields(QString("a") + QChar(31) + "b"), (QStringList{QString("a") + QChar(31) + "b"}));
  EXPECT_EQ(SplitFields("\"#1965/1\" 1 2"), (QStringList{"#1965/1", "1", "2"}));
  EXPECT_EQ(SplitFields("a b|c", kSplitNoSpace), (QStringList{"a b", "c"}));
  EXPECT_EQ(SplitFields("a||b", kSplitKeepEmpty), (QStringList{"a", "", "b"}));
  EXPECT_EQ(SplitFields("\"a|b\"", kSplitInsideQuotes), (QStringList{"a", "b"}));
  EXPECT_EQ(SplitFields(QStringLiteral("a}b"), kSplitHighChars), (QStringList{"a", "b"}));
  EXPECT_TRUE(SplitFields("").isEmpty());

  QString many;
  // 1500 fields go in, but the count stops at 1000.
  for (int i = 0; i < 1500; ++i) many += "x ";
  EXPECT_EQ(FieldCount(many), 1000);
  // The last argument counts fields from 1; 0 or a number past the end gives an empty text.
  EXPECT_EQ(FieldOf("a b c", 0, 2), "b");
  EXPECT_EQ(FieldOf("a b c", 0, 4), "");
  EXPECT_EQ(FieldOf("a b c", 0, 0), "");
}

namespace {

// The lenient reading as the program first wrote it, on Qt's strings: the
// quick reading must give the same number for every text.
double LenientNumberAsFirstWritten(const QString& input) {
  QString t = input;
  t.replace(u'.', u',');
  for (qsizetype i = t.size() - 1; i >= 0; --i) {
    const QChar c = t.at(i);
    const bool keep = (c >= u'0' && c <= u'9') || c == u',' || c == u'-' || c == u'E' || c == u'e';
    if (!keep) t.remove(i, 1);
  }
  while (!t.isEmpty() && (t.front() == u'E' || t.front() == u'e')) t.remove(0, 1);
  if (t.isEmpty()) return 0.0;
  const qsizetype comma = t.indexOf(u',');
  if (comma >= 0) {
    t[comma] = u'.';
    t.remove(u',');
  }
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

bool SameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The lenient cases read as they always did, bit for bit (signed zeros too).
TEST(ParseLenientNumber, QuickReadingGivesWhatTheFirstOneGave) {
  const char* const cases[] = {
      "12,5", "12.5", "x = 12.5 m", "1 234,5", "1,234.5", "-1.5E3", "e5", "", "abc", "1-2", "305,748",
      "-20037508,342", "2.5e-3", "--", "-0", "-0,0", ",5", ".5", "5.", "5,", "e,5", ",e5", "1e", "1e-",
      "1e+5", "1e999", "-1e999", "1e-999", "4.9e-324", "1e-310", "2.2250738585072014e-308", "0000012",
      "1..2", "1,,2", "1.2.3", "N 5799946.918726219", "E: 6449587,487863405 m", "1E5E2", "e", "E-5",
      "-.5", "-,5", "- 5", "5 -", "1 000 000", "12°30'", "١٢", "５", "1\u00a0234,5",
      "123456789012345678901234567890", "0.1234567890123456789012345678901234567890123456789012345678901234567",
      "1e0000000000000000000000005",
  };
  for (const char* c : cases) {
    const QString text = QString::fromUtf8(c);
    EXPECT_TRUE(SameNumber(ParseLenientNumber(text), LenientNumberAsFirstWritten(text))) << c;
  }
  // Texts made of the characters that matter, in every short order.
  const QString alphabet = QStringLiteral("1-.,eE x0");
  std::mt19937 random(30);
  for (int i = 0; i < 200000; ++i) {
    QString text;
    const int length = int(random() % 9);
    for (int k = 0; k < length; ++k) text += alphabet.at(int(random() % alphabet.size()));
    ASSERT_TRUE(SameNumber(ParseLenientNumber(text), LenientNumberAsFirstWritten(text))) << text.toStdString();
  }
}

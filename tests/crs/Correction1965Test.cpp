/*
 * Hand-written tables go through the parser, which is checked for the polynomial it yields and for
 * the line number in its error text. The later tests put kor65.txt on disk and go through
 * Current1965Corrections, which finds the file, notices changes and reports trouble as messages.
 * Those tests start with ResetCatalogueFolders, because the folders and the remembered tables
 * outlive a single test. A MessageRecorder catches the messages where their number or wording
 * matters.
 */
#include "crs/Correction1965.h"

#include <gtest/gtest.h>

#include <QFile>

#include "crs/Catalogue.h"
#include "platform/Codepage.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

QString Table(int zone, int direction, int degree, const QStringList& rows, bool withEnd = true) {
  QString t = QString("table %1 %2 %3 0.5 100 200 1000 2000\n").arg(zone).arg(direction).arg(degree);
  for (const QString& r : rows) t += r + "\n";
  if (withEnd) t += "end\n";
  return t;
}

// A full table of degree d has (d+1)(d+2)/2 rows, so degree 1 needs exactly these three.
const QStringList kDegree1 = {"0 0 1 2", "1 0 3 4", "0 1 5 6"};

TEST(Parse1965CorrectionsTest, EvaluatesThePolynomialOfAFullTable) {
  // Degree 2: north' = 1000 + 1 + 2u + 3v + 4u² + 5uv + 6v², east' = 2000 + 10u + 20v.
  const QString text = "; comment\n" + Table(3, 1, 2, {"0 0 1 0", "0 1 3 20", "0 2 6 0", "1 0 2 10", "1 1 5 0", "2 0 4 0"});
  T1965CorrectionSet set;
  QString error;
  ASSERT_TRUE(Parse1965Corrections(text, &set, &error)) << error.toStdString();
  const T1965Correction* t = set.Find(3, 1);
  ASSERT_NE(t, nullptr);
  // A direction that the text does not hold gives null, even when the zone's other direction is
  // there.
  EXPECT_EQ(set.Find(3, 2), nullptr);
  // u = (104 - 100) * 0.5 = 2 and v = (206 - 200) * 0.5 = 3, so north comes to 1114 and east to
  // 2080.
  double n = 104, e = 206;  // u = 2, v = 3
  Apply1965Table(*t, n, e);
  EXPECT_DOUBLE_EQ(n, 1000 + 1 + 4 + 9 + 16 + 30 + 54);
  EXPECT_DOUBLE_EQ(e, 2000 + 20 + 60);
}

struct BadFile {
  const char* what;
  QString text;
  // Counted from 1, with comment and blank lines included.
  int line;
};

TEST(Parse1965CorrectionsTest, MalformedFilesNameTheLine) {
  const BadFile cases[] = {
      {"text before a table", "\nrubbish\n", 2},
      {"header too short", "table 1 1 1 0.5 100\n", 1},
      {"zone out of range", Table(6, 1, 1, kDegree1), 1},
      {"direction out of range", Table(1, 3, 1, kDegree1), 1},
      {"number with a comma", Table(1, 1, 1, {"0 0 1,5 2", "1 0 3 4", "0 1 5 6"}), 2},
      {"not a finite number", Table(1, 1, 1, {"0 0 1 2", "1 0 nan 4", "0 1 5 6"}), 3},
      {"infinite scale", "table 1 1 1 inf 100 200 1000 2000\n", 1},
      {"coefficient beyond the degree", Table(1, 1, 1, {"0 0 1 2", "1 1 3 4"}), 3},
      {"coefficient twice", Table(1, 1, 1, {"0 0 1 2", "1 0 3 4", "1 0 3 4"}), 4},
      {"missing coefficient", Table(1, 1, 1, {"0 0 1 2", "1 0 3 4"}), 1},
      {"missing end", "; x\n" + Table(1, 1, 1, kDegree1, false), 2},
      {"table twice", Table(1, 1, 1, kDegree1) + Table(1, 1, 1, kDegree1), 6},
      {"row with three numbers", Table(1, 1, 1, {"0 0 1", "1 0 3 4", "0 1 5 6"}), 2},
  };
  for (const BadFile& c : cases) {
    T1965CorrectionSet set;
    QString error;
    EXPECT_FALSE(Parse1965Corrections(c.text, &set, &error)) << c.what;
    EXPECT_TRUE(error.contains(QString("wiersz %1:").arg(c.line))) << c.what << ": " << error.toStdString();
  }
}

TEST(Current1965CorrectionsTest, MissingAndBrokenFilesGiveAMessageAndNoTables) {
  test::ResetCatalogueFolders();
  {
    test::MessageRecorder rec;
    EXPECT_EQ(Current1965Corrections(), nullptr);
    EXPECT_EQ(Current1965Corrections(), nullptr);  // once per change of the file
    ASSERT_EQ(rec.Messages().size(), 1u);
    EXPECT_TRUE(rec.Messages()[0].text.contains("kor65.txt"));
    double n = 1, e = 2;
    // With no tables loaded the correction declines and leaves the point as it was.
    EXPECT_FALSE(Correct1965(1, 1, n, e));
    EXPECT_EQ(n, 1);
  }
  const QString path = test::FakeProgramFolder() + "/Transf/kor65.txt";
  test::WriteFileBytes(path, ToAnsi(Table(1, 1, 1, {"0 0 1 2", "1 0 3 4", "1 0 5 6"})));
  {
    test::MessageRecorder rec;
    EXPECT_EQ(Current1965Corrections(), nullptr);
    ASSERT_EQ(rec.Messages().size(), 1u);
    EXPECT_TRUE(rec.Messages()[0].text.contains("wiersz 4:")) << rec.Messages()[0].text.toStdString();
    EXPECT_TRUE(rec.Messages()[0].text.contains(path));
  }
  // Mended, the file is read again; a zone without tables is reported.
  test::WriteFileBytes(path, ToAnsi(Table(1, 1, 1, kDegree1) + Table(1, 2, 1, kDegree1)));
  test::MessageRecorder rec;
  ASSERT_NE(Current1965Corrections(), nullptr);
  EXPECT_NE(Corrections1965ForZone(1), nullptr);
  EXPECT_EQ(Corrections1965ForZone(2), nullptr);
  // The one message comes from asking for zone 2; loading the good file and finding zone 1 add
  // none.
  EXPECT_EQ(rec.Messages().size(), 1u);
}

TEST(Current1965CorrectionsTest, TranslatedMissingFileMessageNamesTheFile) {
  test::ResetCatalogueFolders();
  SetMessageTranslator([](const QString& key, const QString& def) {
    // Other keys fall back to the default text. The %1 in the translated text is filled in with
    // the file name afterwards.
    return key == QLatin1String("Kor65Msg1") ? QStringLiteral("The 1965 file (%1) was not found.") : def;
  });
  test::MessageRecorder rec;
  EXPECT_EQ(Current1965Corrections(), nullptr);
  // The translator is global, so it is taken out before the assertion, which could leave the test
  // early.
  SetMessageTranslator({});
  ASSERT_EQ(rec.Messages().size(), 1u);
  EXPECT_EQ(rec.Messages()[0].text, QStringLiteral("The 1965 file (kor65.txt) was not found."));
}

TEST(Current1965CorrectionsTest, UserCopyWinsOverTheShippedFile) {
  test::ResetCatalogueFolders();
  test::UseShipped1965Tables();
  ASSERT_NE(Current1965Corrections(), nullptr);
  EXPECT_NE(Current1965Corrections()->Find(4, 2), nullptr);
  test::WriteFileBytes(UserCatalogueFolder() + "/kor65.txt", ToAnsi(Table(2, 1, 1, kDegree1)));
  ASSERT_NE(Current1965Corrections(), nullptr);
  // Zone 4 is gone, so the user's file replaces the shipped set as a whole and is not merged with
  // it.
  EXPECT_EQ(Current1965Corrections()->Find(4, 2), nullptr);
  EXPECT_NE(Current1965Corrections()->Find(2, 1), nullptr);
  QFile::remove(UserCatalogueFolder() + "/kor65.txt");
}

TEST(Current1965CorrectionsTest, ShippedZone1HoldsThePublishedCoefficients) {
  test::ResetCatalogueFolders();
  test::UseShipped1965Tables();
  const auto set = Current1965Corrections();
  ASSERT_NE(set, nullptr);
  const T1965Correction* t = set->Find(1, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_DOUBLE_EQ(static_cast<double>(t->a[T1965Correction::Index(16, 0, 0)]), 0.0193539931273024);
  // The two values near 315754.5 almost equal 1 / Scale, about 315755. The linear terms therefore
  // nearly cancel the scaling, and the table moves a point only slightly apart from the change of
  // origin.
  EXPECT_DOUBLE_EQ(static_cast<double>(t->a[T1965Correction::Index(16, 1, 0)]), 315754.537279187);
  EXPECT_DOUBLE_EQ(static_cast<double>(t->a[T1965Correction::Index(16, 0, 1)]), -1.38993070640004);
  EXPECT_DOUBLE_EQ(static_cast<double>(t->b[T1965Correction::Index(16, 0, 0)]), 0.358936079010725);
  EXPECT_DOUBLE_EQ(static_cast<double>(t->b[T1965Correction::Index(16, 0, 1)]), 315754.558771577);
  EXPECT_DOUBLE_EQ(static_cast<double>(t->b[T1965Correction::Index(16, 1, 0)]), 0.168909843307879);
  EXPECT_DOUBLE_EQ(static_cast<double>(t->Scale), 3.16701285208058e-6);
  EXPECT_DOUBLE_EQ(static_cast<double>(set->Find(5, 2)->EOut), 244104.09992);
}

}  // namespace
}  // namespace rastrel

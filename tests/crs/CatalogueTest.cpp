#include "crs/Catalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/SpecialFolders.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using test::MessageRecorder;
using test::UseCatalogue;

// The fields are name, north minimum, east minimum, north maximum, east maximum, code, definition
// and options. A leading # disables a system, also inside quotes. Tests use the lines by position,
// such as at(3) and move(1, 4), so the order here must stay.
const QStringList kSample = {
    QStringLiteral("; 1 2 3 4 2180 comment"),
    QStringLiteral("2000/6  5400000 6300000 6150000 6700000 2177 \"+proj=tmerc +lon_0=18\""),
    QStringLiteral("#2000/7 5400000 7300000 6150000 7700000 2178 \"+proj=tmerc +lon_0=21\""),
    QStringLiteral("\"#Local A\" 0 0 100 100 02178 \"+proj=a\""),
    QStringLiteral("wide    0 0 7000000 9000000 9999 \"+proj=wide\" \"kor65=2;localtrans=(1;2),3\""),
    QStringLiteral(""),
    QStringLiteral("short 1 2"),
};

TEST(CatalogueFolderTest, SearchOrderUserSharedProgramTransfProgram) {
  test::ResetCatalogueFolders();
  const QString program = test::FakeProgramFolder();
  const QString shared = SharedCatalogueFolders().first();
  const QString user = UserCatalogueFolder();
  EXPECT_TRUE(user.endsWith(QStringLiteral("/Vorn/Common/Transf")));
  // Each step adds a catalogue to a folder earlier in the order.
  const QStringList order = {program, program + QStringLiteral("/Transf"), shared, user};
  for (const QString& folder : order) {
    test::WriteCatalogue(folder, {QStringLiteral("x 0 0 1 1 1")});
    // Without this the folder found in the pass before would be kept and the new catalogue not
    // looked for.
    ForgetCatalogueFolder();
    ASSERT_TRUE(FindCatalogueFolder());
    EXPECT_EQ(QDir::cleanPath(CatalogueFolder()), QDir::cleanPath(folder));
  }
}

TEST(CatalogueFolderTest, MissingEverywhereShowsErrorAndTriesAgain) {
  test::ResetCatalogueFolders();
  {
    // The block ends this recorder before the second one starts, so the messages of the failed
    // search do not reach the final check.
    MessageRecorder rec;
    EXPECT_FALSE(FindCatalogueFolder());
    EXPECT_TRUE(CatalogueFolder().isEmpty());
    EXPECT_EQ(RecogniseSystem(1, 1), QString());
    EXPECT_TRUE(ListCatalogueCodes().isEmpty());
    // At least one and not exactly one, because the lookups above may search, and report, again.
    ASSERT_GE(rec.Messages().size(), 1u);
    EXPECT_EQ(rec.Messages().front().kind, MessageKind::Error);
    EXPECT_TRUE(rec.Messages().front().text.startsWith(QStringLiteral("Nie znaleziono definicji układów")));
  }
  test::WriteCatalogue(test::FakeProgramFolder(), {QStringLiteral("x 0 0 10 10 1")});
  MessageRecorder rec;
  // ForgetCatalogueFolder is not called on purpose: a failed search must not be remembered.
  EXPECT_TRUE(FindCatalogueFolder());
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("x"));
  EXPECT_TRUE(rec.Messages().empty());
}

struct RecogniseCase {
  double north, east;
  const char* expected;
};

// Lines are tried from the top, disabled ones are passed over, and the first window that holds the
// point wins. The bounds themselves are outside: north 5400000 equals the minimum of "2000/6", so
// the point falls through to "wide", whose north runs from 0 to 7000000.
TEST(RecogniseSystemTest, FirstEnabledWindowStrictlyHoldingThePoint) {
  UseCatalogue(kSample);
  const RecogniseCase cases[] = {
      {5500000, 6500000, "2000/6"},   // above "wide", which also holds it
      {5500000, 7500000, "wide"},     // "2000/7" is disabled
      {50, 50, "wide"},               // the quoted disabled name is skipped too
      {5400000, 6500000, "wide"},     // on the edge of "2000/6": outside it
      {7000000, 100, ""},             // on the edge of "wide"
      {-1, -1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RecogniseSystem(c.north, c.east), QString::fromUtf8(c.expected)) << c.north << " " << c.east;
}

TEST(RecogniseSystemTest, OrderOfLinesDecides) {
  QStringList lines = kSample;
  lines.move(1, 4);  // "2000/6" below "wide"
  UseCatalogue(lines);
  EXPECT_EQ(RecogniseSystem(5500000, 6500000), QStringLiteral("wide"));
}

TEST(RecogniseSystemTest, QuotedBoundWithBlanksAndDecimalComma) {
  UseCatalogue({QStringLiteral("a \"5 400 000,5\" 0 \"5 400 001,25\" 10 1"),
                QStringLiteral("b 5 400 000,5 0 5 400 001,25 10 1")});
  // The quoted bounds are 5400000.5 and 5400001.25, so .75 lies inside and .25, tried next, lies
  // below the minimum.
  EXPECT_EQ(RecogniseSystem(5400000.75, 5), QStringLiteral("a"));
  EXPECT_EQ(RecogniseSystem(5400000.25, 5), QString());
  const TCoordSystem unquoted = ParseCoordSystemLine(QStringLiteral("b 5 400 000,5 0 5 400 001,25 10 1"));
  // The number breaks up into 5, 400 and 000,5, which become north minimum, east minimum and north
  // maximum. The maximum of 0.5 is below the minimum of 5, so line "b" can never hold a point.
  EXPECT_EQ(unquoted.NorthMin, 5.0);  // the blanks split the number
}

TEST(SystemNameForCodeTest, TextComparisonAndMarks) {
  UseCatalogue(kSample);
  EXPECT_EQ(SystemNameForCode(QStringLiteral("2177")), QStringLiteral("2000/6"));
  EXPECT_EQ(SystemNameForCode(QStringLiteral("2178")), QStringLiteral("#2000/7"));
  // Codes are compared as text: 2178 and 02178 are two different systems. The returned name keeps
  // its # mark, so disabled systems can be told apart.
  EXPECT_EQ(SystemNameForCode(QStringLiteral("02178")), QStringLiteral("#Local A"));
  // This name is in no line of the sample; the code is answered by the function itself.
  EXPECT_EQ(SystemNameForCode(QStringLiteral("900913")), QStringLiteral("Google Projection"));
  EXPECT_EQ(SystemNameForCode(QStringLiteral("3857")), QString());
  EXPECT_EQ(SystemNameForCode(QStringLiteral("")), QString());
}

TEST(ListCatalogueCodesTest, FieldSixOfEveryLineInFileOrder) {
  UseCatalogue(kSample);
  // One entry for each line, including the comment line, whose sixth field happens to be 2180.
  // Lines without a code give an empty entry, so an index in this list is also the line's index in
  // the file.
  const QStringList expected = {QStringLiteral("2180"), QStringLiteral("2177"), QStringLiteral("2178"),
                                QStringLiteral("02178"), QStringLiteral("9999"), QString(), QString()};
  EXPECT_EQ(ListCatalogueCodes(), expected);
}

TEST(FindSystemDefinitionTest, ExactNameWithMarkAndOptions) {
  UseCatalogue(kSample);
  QString def, opt;
  ASSERT_TRUE(FindSystemDefinition(QStringLiteral("wide"), &def, &opt));
  EXPECT_EQ(def, QStringLiteral("+proj=wide"));
  EXPECT_EQ(opt, QStringLiteral("kor65=2;localtrans=(1;2),3"));
  ASSERT_TRUE(FindSystemDefinition(QStringLiteral("#2000/7"), &def, &opt));
  EXPECT_EQ(def, QStringLiteral("+proj=tmerc +lon_0=21"));
  EXPECT_TRUE(opt.isEmpty());
  // The mark is part of the name: "2000/7" alone does not find "#2000/7". The next two checks show
  // that a line without a definition counts as not found and that case matters.
  EXPECT_FALSE(FindSystemDefinition(QStringLiteral("2000/7"), &def, &opt));
  EXPECT_FALSE(FindSystemDefinition(QStringLiteral("short"), &def, &opt));
  EXPECT_FALSE(FindSystemDefinition(QStringLiteral("WIDE"), &def, &opt));
}

TEST(CatalogueOptionTest, ValueRunsToSemicolonOutsideParentheses) {
  const QString opt = QStringLiteral("kor65=2;localtrans=(1;2),3;x=;kor=7");
  EXPECT_EQ(CatalogueOption(opt, QStringLiteral("kor65")), QStringLiteral("2"));
  // The semicolon in (1;2) is inside parentheses and does not end the value; the one before x
  // does.
  EXPECT_EQ(CatalogueOption(opt, QStringLiteral("localtrans")), QStringLiteral("(1;2),3"));
  // The key has to match as a whole: "kor" must not stop at "kor65", which comes first in the
  // text.
  EXPECT_EQ(CatalogueOption(opt, QStringLiteral("kor")), QStringLiteral("7"));
  EXPECT_EQ(CatalogueOption(opt, QStringLiteral("x")), QString());
  EXPECT_EQ(CatalogueOption(opt, QStringLiteral("Kor65")), QString());
}

TEST(ParseCoordSystemLineTest, FieldsAndMissingOnes) {
  const TCoordSystem s = ParseCoordSystemLine(kSample.at(3));
  // Here the # is taken off the name and kept as Enabled instead, unlike the name that
  // SystemNameForCode returns.
  EXPECT_EQ(s.Name, QStringLiteral("Local A"));
  EXPECT_FALSE(s.Enabled);
  EXPECT_EQ(s.NorthMax, 100.0);
  EXPECT_EQ(s.EpsgCode, QStringLiteral("02178"));
  const TCoordSystem shortLine = ParseCoordSystemLine(QStringLiteral("short 1 2"));
  EXPECT_TRUE(shortLine.Enabled);
  EXPECT_EQ(shortLine.NorthMax, 0.0);
  EXPECT_TRUE(shortLine.EpsgCode.isEmpty());
  // The missing maxima are 0 while the minima read 1 and 2, so the window is empty and holds no
  // point.
  EXPECT_FALSE(WindowHolds(shortLine, 0, 0));
}

TEST(CatalogueReadTest, ChangedFileIsReadAgainAndEncodingKept) {
  UseCatalogue({QStringLiteral("a 0 0 10 10 1")});
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("a"));
  const quint64 before = CatalogueRevision();
  // Asking again without a change must not raise the number; otherwise the comparison after the
  // rewrite would prove nothing.
  EXPECT_EQ(CatalogueRevision(), before);
  // Same size, rewritten at once: still noticed.
  test::WriteCatalogue(CatalogueFolder(), {QStringLiteral("b 0 0 10 10 1")});
  // "a" and "b" lines have equal length, so a check by size alone would miss the change, and a
  // coarse file time could be the same too.
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("b"));
  EXPECT_NE(CatalogueRevision(), before);

  test::WriteFileBytes(CatalogueFilePath(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Łódź 0 0 10 10 1\r\n").toUtf8());
  QStringList lines;
  // Starts with a different value, so the check below shows that the reader really set it.
  TextEncoding enc = TextEncoding::Ansi;
  ASSERT_TRUE(ReadCatalogueLines(&lines, &enc));
  EXPECT_EQ(enc, TextEncoding::Utf8Bom);
  // The name also shows that the byte order mark did not become part of the first field.
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("Łódź"));
}

TEST(MakeUserCatalogueTest, FirstVisitCopiesThenRestoreOverwrites) {
  UseCatalogue({QStringLiteral("machine 0 0 10 10 1")});
  ASSERT_TRUE(FindCatalogueFolder());
  // The search starts out at the program's folder, so the move to the user's folder below is the
  // work of MakeUserCatalogue.
  EXPECT_EQ(CatalogueFolder(), test::FakeProgramFolder() + QStringLiteral("/Transf"));

  // False copies the machine's catalogue only when the user has none yet; in either case the
  // user's folder becomes the current one.
  MakeUserCatalogue(false);
  EXPECT_EQ(CatalogueFolder(), UserCatalogueFolder());
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("machine"));

  // The user's edits survive the next visit and are lost by a restore.
  test::WriteCatalogue(UserCatalogueFolder(), {QStringLiteral("edited 0 0 10 10 1")});
  MakeUserCatalogue(false);
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("edited"));
  // True copies over the existing file, which is what discards the line "edited".
  MakeUserCatalogue(true);
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("machine"));
  EXPECT_EQ(CatalogueFolder(), UserCatalogueFolder());
}

TEST(MakeUserCatalogueTest, SharedFolderWinsOverProgramAsRestoreSource) {
  UseCatalogue({QStringLiteral("program 0 0 10 10 1")});
  test::WriteCatalogue(SharedCatalogueFolders().first(), {QStringLiteral("shared 0 0 10 10 1")});
  test::WriteCatalogue(UserCatalogueFolder(), {QStringLiteral("user 0 0 10 10 1")});
  ForgetCatalogueFolder();
  MakeUserCatalogue(true);
  // The user's own file ranks first in a search, so reading "shared" proves that it was
  // overwritten, and from the shared folder rather than the program's.
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("shared"));
}

TEST(MakeUserCatalogueTest, RestoreWithoutMachineFileChangesNothing) {
  test::ResetCatalogueFolders();
  test::WriteCatalogue(UserCatalogueFolder(), {QStringLiteral("user 0 0 10 10 1")});
  MessageRecorder rec;
  // Neither a shared nor a program catalogue exists, so there is nothing to restore from. The
  // user's file must be left as it is, and no message is shown.
  MakeUserCatalogue(true);
  EXPECT_EQ(RecogniseSystem(5, 5), QStringLiteral("user"));
  EXPECT_TRUE(rec.Messages().empty());
}

}  // namespace
}  // namespace rastrel

/*
 * Checks the list behind the catalogue dialog without a window: ticking, moving, filtering and
 * saving the lines of "proj.txt". The model holds the whole file in ProjList and a shorter list of
 * entries, and ProjIdList leads from an entry to its line. Tests act on entry numbers and then
 * look at the lines, so the two numberings must not be mixed. ListSystems has to run before
 * entries can be used, and again after the file is rewritten.
 */
#include "crs/ProjectionsModel.h"

#include <gtest/gtest.h>

#include "base/TextHelpers.h"
#include "crs/Catalogue.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

const QStringList kLines = {
    "; comment",                                  // 0
    "A 0 0 1 1 2176 \"+proj=a\"",                 // 1
    "#B 0 0 1 1 0 \"+proj=b\"",                   // 2
    ";  between",                                 // 3
    "\"C c\" 0 0 1 1 x \"+proj=c\"",              // 4
    "\"#D\" 0 0 1 1 02177 \"+proj=d\"",           // 5
    "E 0 0 1 1 -3 \"+proj=e\"  extra | fields",   // 6
    "   ",                                        // 7: blanks end the list
    "F 0 0 1 1 3 \"+proj=f\"",                    // 8
};

QStringList Texts(const TProjectionsModel& m) {
  QStringList t;
  for (const auto& e : m.Entries()) t << (e.checked ? "[x] " : "[ ] ") + e.text;
  return t;
}

class ProjectionsModelTest : public ::testing::Test {
 protected:
  // The catalogue must be in place before it is looked for, and found before it is listed. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    test::UseCatalogue(kLines);
    ASSERT_TRUE(FindCatalogueFolder());
    model_.ListSystems(true);
  }
  TProjectionsModel model_;
};

TEST_F(ProjectionsModelTest, ListsEntriesUntilABlankLine) {
  EXPECT_EQ(Texts(model_), QStringList({"[x] A (EPSG:2176)", "[ ] B", "[x] C c", "[ ] D (EPSG:02177)", "[x] E"}));
  EXPECT_EQ(model_.ProjIdList.Count(), 5);
  EXPECT_EQ(model_.ProjIdList.Items(4), 6);
  // Nothing has been changed yet, so there is nothing to accept, and with no entry selected
  // neither move is possible.
  EXPECT_FALSE(model_.OkEnabled());
  EXPECT_FALSE(model_.CanMoveUp());
  EXPECT_FALSE(model_.CanMoveDown());
}

TEST_F(ProjectionsModelTest, TickingChangesOnlyTheMark) {
  model_.SetChecked(2, false);  // quoted: mark after the quote
  EXPECT_EQ(model_.ProjList[4], "\"#C c\" 0 0 1 1 x \"+proj=c\"");
  model_.SetChecked(2, true);
  EXPECT_EQ(model_.ProjList[4], kLines[4]);
  model_.SetChecked(3, false);  // already marked in second position: not twice
  EXPECT_EQ(model_.ProjList[5], kLines[5]);
  model_.SetChecked(3, true);
  EXPECT_EQ(model_.ProjList[5], "\"D\" 0 0 1 1 02177 \"+proj=d\"");
  model_.SetChecked(1, true);
  EXPECT_EQ(model_.ProjList[2], "B 0 0 1 1 0 \"+proj=b\"");
  model_.SetChecked(4, false);
  EXPECT_EQ(model_.ProjList[6], "#" + kLines[6]);
  EXPECT_TRUE(model_.OkEnabled());
  // Ticking also selects: the last entry touched was 4.
  EXPECT_EQ(model_.Selected(), 4);
  // A blank line has no name to mark and comes back as it was.
  EXPECT_EQ(TProjectionsModel::MarkedLine("   ", false), "   ");
}

TEST_F(ProjectionsModelTest, MovesJumpOverCommentsAndHiddenLines) {
  model_.Select(2);  // "C c" up over the comment at 3: ends right before B
  model_.MoveUp();
  EXPECT_EQ(model_.ProjList.mid(0, 6),
            QStringList({kLines[0], kLines[1], kLines[4], kLines[2], kLines[3], kLines[5]}));
  EXPECT_EQ(model_.Selected(), 1);
  EXPECT_EQ(Texts(model_)[1], "[x] C c");
  EXPECT_EQ(model_.ProjIdList.Items(1), 2);
  EXPECT_EQ(model_.ProjIdList.Items(2), 3);

  model_.Select(2);  // B down over the comment: ends right after D
  model_.MoveDown();
  EXPECT_EQ(model_.ProjList.mid(0, 7),
            QStringList({kLines[0], kLines[1], kLines[4], kLines[3], kLines[5], kLines[2], kLines[6]}));
  EXPECT_EQ(model_.Selected(), 3);
  // The ids still name the lines the entries show.
  for (int k = 0; k < model_.ProjIdList.Count(); ++k) {
    // The entry's text can have " (EPSG:...)" after the name, hence the comparison by its start,
    // with the mark taken off first.
    QString name = SplitFields(model_.ProjList[model_.ProjIdList.Items(k)]).first();
    if (name.startsWith('#')) name.remove(0, 1);
    EXPECT_TRUE(model_.Entries()[k].text.startsWith(name)) << k;
  }
  // Everything is still there; the blank line and F untouched.
  EXPECT_EQ(model_.ProjList.size(), kLines.size());
  EXPECT_EQ(model_.ProjList.mid(7), kLines.mid(7));
}

TEST_F(ProjectionsModelTest, FilterHidesLinesButKeepsChangesAndSelection) {
  model_.Select(4);
  model_.SetChecked(4, false);
  // The filter ignores case and looks at the listed text, where "EPSG" appears for A and D alone.
  // E was selected and is now hidden, so the selection is -1.
  model_.SetFilter("epsg");
  EXPECT_EQ(Texts(model_), QStringList({"[x] A (EPSG:2176)", "[ ] D (EPSG:02177)"}));
  EXPECT_EQ(model_.Selected(), -1);
  model_.Select(1);
  model_.MoveUp();  // D passes A; B and C (hidden) stay after A
  EXPECT_EQ(model_.ProjList.mid(1, 4), QStringList({kLines[5], kLines[1], kLines[2], kLines[3]}));
  // B is hidden and stays marked, while D, which is listed, loses its mark.
  model_.AllOn();  // only the listed entries
  EXPECT_EQ(model_.ProjList[1], "\"D\" 0 0 1 1 02177 \"+proj=d\"");
  EXPECT_EQ(model_.ProjList[3], kLines[2]);
  model_.SetFilter("");
  EXPECT_EQ(model_.Selected(), 0);  // D, listed first now
  EXPECT_EQ(Texts(model_)[4], "[ ] E");
}

TEST_F(ProjectionsModelTest, AllOffDisablesOk) {
  model_.AllOn();
  EXPECT_TRUE(model_.OkEnabled());
  model_.AllOff();
  // The lines did change, but with no entry ticked OK stays off.
  EXPECT_FALSE(model_.OkEnabled());
  for (const auto& e : model_.Entries()) EXPECT_FALSE(e.checked);
  EXPECT_EQ(model_.ProjList[1], "#" + kLines[1]);
  EXPECT_EQ(model_.ProjList[8], kLines[8]);  // below the blank line: untouched
}

TEST_F(ProjectionsModelTest, SaveKeepsTheEncodingAndEverythingElse) {
  const QString path = CatalogueFilePath();
  // The byte order mark tells that the file is UTF-8. Saving must write it back, and the comment
  // line with its Polish letter must survive too.
  test::WriteFileBytes(path, QByteArray("\xEF\xBB\xBF") + JoinCrLf({"Łódź 0 0 1 1 2180 \"+proj=x\"", "; ż"}).toUtf8());
  model_.ListSystems(true);
  model_.SetChecked(0, false);
  ASSERT_TRUE(model_.SaveCatalogue());
  EXPECT_EQ(test::ReadFileBytes(path),
            QByteArray("\xEF\xBB\xBF") + JoinCrLf({"#Łódź 0 0 1 1 2180 \"+proj=x\"", "; ż"}).toUtf8());

  // Without a byte order mark the file is in the ANSI code page and has to stay so, with no mark
  // added.
  test::WriteFileBytes(path, ToAnsi(JoinCrLf({"Łódź 0 0 1 1 2180 \"+proj=x\""})));
  model_.ListSystems(true);
  model_.SetChecked(0, false);
  ASSERT_TRUE(model_.SaveCatalogue());
  EXPECT_EQ(test::ReadFileBytes(path), ToAnsi("#Łódź 0 0 1 1 2180 \"+proj=x\"\r\n"));
}

}  // namespace
}  // namespace rastrel

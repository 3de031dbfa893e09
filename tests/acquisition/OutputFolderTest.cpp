/*
 * Checks how the folder for fetched rasters is chosen, from the stored setting to the folder used.
 * The parameterised part turns a stored mode and folder into the dialog's state, and a small test
 * does the reverse for saving. The Resolve tests then turn a checked mode into a real folder, with
 * a fake browser in place of the folder dialog and a settable source for the drawing's file name.
 * That source is shared state, so the fixture clears it after each test.
 */
#include "acquisition/OutputFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

struct Stored {
  const char* name;
  int mode;
  bool folderExists;
  int checked;
  bool visible;
};

class FromSettings : public ::testing::TestWithParam<Stored> {};

TEST_P(FromSettings, ChecksTheStoredModeAndHidesAVanishedFolder) {
  const Stored& c = GetParam();
  const QString folder = test::MakeTempFolder("fixed");
  // MakeTempFolder creates only the parent, so the "vanished" path is a well-formed one that does
  // not exist.
  const QString stored = c.folderExists ? folder : folder + "/vanished";
  const OutputFolderChoice choice = OutputFolderChoiceFromSettings(c.mode, stored);
  EXPECT_EQ(choice.checkedMode, c.checked);
  EXPECT_EQ(choice.fixedVisible, c.visible);
  EXPECT_EQ(choice.fixedFolder, stored);
}

// Only the fixed mode depends on the folder: 2 falls back to the drawing's folder when it has
// vanished, while 1 stays as it is and just hides it. Numbers outside 0 to 2 check nothing, yet an
// existing folder stays visible.
INSTANTIATE_TEST_SUITE_P(Modes, FromSettings,
                         ::testing::Values(Stored{"drawing", 0, true, kOutputSameAsDrawing, true},
                                           Stored{"ask", 1, false, kOutputAsk, false},
                                           Stored{"fixed", 2, true, kOutputFixed, true},
                                           Stored{"fixedVanished", 2, false, kOutputSameAsDrawing, false},
                                           Stored{"five", 5, true, kOutputNone, true},
                                           Stored{"negative", -1, true, kOutputNone, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The unchecked state does not survive saving: it is stored as 0, which the settings test above
// reads back as the drawing's folder.
TEST(OutputFolderModeToStore, NoCheckedModeStoresZero) {
  OutputFolderChoice c;
  for (auto [checked, stored] : {std::pair{kOutputSameAsDrawing, 0}, {kOutputAsk, 1}, {kOutputFixed, 2}, {kOutputNone, 0}}) {
    c.checkedMode = checked;
    EXPECT_EQ(OutputFolderModeToStore(c), stored);
  }
}

// A browser that records its calls and answers with a prepared folder.
struct Browser {
  // Left empty, it stands for a cancelled dialog.
  QString answer;
  int calls = 0;
  QString title{}, initial{};
  // The returned function keeps a pointer to this Browser, so the object must outlive every call
  // made through it.
  OutputFolderBrowser Fn() {
    return [this](const QString& t, const QString& i) {
      ++calls;
      title = t;
      initial = i;
      return answer;
    };
  }
};

class Resolve : public ::testing::Test {
 protected:
  void SetUp() override {
    drawingFolder_ = test::MakeTempFolder("dwg");
    chosen_ = test::MakeTempFolder("chosen");
    last_ = test::MakeTempFolder("last");
  }
  // The source set by a test may refer to the fixture's members; it is dropped here before they
  // are destroyed.
  void TearDown() override { SetDrawingFileNameSource({}); }
  OutputFolderChoice Mode(int m, const QString& fixed = {}) {
    OutputFolderChoice c;
    c.checkedMode = m;
    c.fixedFolder = fixed;
    return c;
  }
  QString drawingFolder_, chosen_, last_;
};

TEST_F(Resolve, SameAsDrawingTakesTheDrawingsFolderWithoutAsking) {
  SetDrawingFileNameSource([&] { return drawingFolder_ + "/plan.dgn"; });
  Browser b;
  QString folder;
  ASSERT_TRUE(ResolveOutputFolder(Mode(kOutputSameAsDrawing), b.Fn(), &last_, &folder));
  EXPECT_EQ(folder, drawingFolder_);
  EXPECT_EQ(last_, drawingFolder_);
  EXPECT_EQ(b.calls, 0);
}

TEST_F(Resolve, UnsavedDrawingAsksStartingAtTheLastFolder) {
  SetDrawingFileNameSource([] { return QString(); });
  Browser b{chosen_};
  // Kept because a successful resolve overwrites last_, and the browser must have been given the
  // value from before.
  const QString lastBefore = last_;
  QString folder;
  ASSERT_TRUE(ResolveOutputFolder(Mode(kOutputSameAsDrawing), b.Fn(), &last_, &folder));
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(b.title, "Gdzie zapisywać rastry?");
  EXPECT_EQ(b.initial, lastBefore);
  EXPECT_EQ(folder, chosen_);
  EXPECT_EQ(last_, chosen_);
}

TEST_F(Resolve, AskAndUncheckedModesAlwaysAsk) {
  for (int mode : {int(kOutputAsk), int(kOutputNone)}) {
    Browser b{chosen_};
    QString folder;
    ASSERT_TRUE(ResolveOutputFolder(Mode(mode), b.Fn(), &last_, &folder));
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(folder, chosen_);
  }
}

TEST_F(Resolve, FixedFolderLosesOneLeadingHotKeyMark) {
  Browser b;
  QString folder;
  // The path exists only without the "&", so a mark left in place would send the call to the
  // browser and the count of 0 would fail.
  ASSERT_TRUE(ResolveOutputFolder(Mode(kOutputFixed, "&" + chosen_), b.Fn(), &last_, &folder));
  EXPECT_EQ(folder, chosen_);
  EXPECT_EQ(b.calls, 0);
}

TEST_F(Resolve, VanishedFixedFolderAsksAndCancelEndsTheAcquisition) {
  Browser b;  // cancel: empty answer
  QString folder = "untouched";
  const QString lastBefore = last_;
  EXPECT_FALSE(ResolveOutputFolder(Mode(kOutputFixed, chosen_ + "/gone"), b.Fn(), &last_, &folder));
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(folder, "untouched");
  EXPECT_EQ(last_, lastBefore);
}

// A non-empty answer is not enough: "not-there" was never created under the chosen folder, so the
// resolve reports failure as it does for a cancel.
TEST_F(Resolve, ABrowserAnswerThatIsNoFolderFails) {
  Browser b{chosen_ + "/not-there"};
  EXPECT_FALSE(ResolveOutputFolder(Mode(kOutputAsk), b.Fn(), &last_, nullptr));
}

}  // namespace

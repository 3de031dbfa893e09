/*
 * Drives a UstnSession through FakeUstn with key-ins, data points and resets, and checks the
 * states it passes through. A key-in starts an interactive command, data points feed it, and a
 * Reset discards the point already given; a finished raster attachment returns to the default
 * command. What leaves the session is read from the fake's lists attached, vbaRuns, macros and
 * notes. KeyIn's outcome is judged by these lists and the session's state, and refusals show up as
 * notes.
 */
#include <gtest/gtest.h>

#include "tests/tools/cadhost_ustn/UstnFakes.h"

namespace rastrel::cadhost::test {
namespace {

using Command = UstnSession::Command;

TEST(UstnSession, FenceCommandTakesTwoPointsInBlockMode) {
  FakeUstn u;
  u.session.KeyIn(QStringLiteral("PLACE FENCE ICON "));
  EXPECT_EQ(u.session.command(), Command::PlaceFence);
  u.session.DataPoint({0, 0, 0});
  u.session.Reset();  // drops the first corner
  // Counts as the first corner again because of the Reset, so the fence has no value until one
  // more point comes.
  u.session.DataPoint({5, 6, 0});
  EXPECT_FALSE(u.session.fence().has_value());
  u.session.DataPoint({7, 9, 0});
  ASSERT_TRUE(u.session.fence().has_value());
  EXPECT_EQ(u.session.fence()->first.x, 5);
  EXPECT_EQ(u.session.fence()->second.y, 9);
  // null goes back to the default command, while nocommand leaves none active; the two states are
  // distinct.
  u.session.KeyIn(QStringLiteral("null"));
  EXPECT_EQ(u.session.command(), Command::Default);
  u.session.KeyIn(QStringLiteral("nocommand"));
  EXPECT_EQ(u.session.command(), Command::None);
}

TEST(UstnSession, RasterAttachNeedsOkThenTwoPoints) {
  FakeUstn u;
  const QString image = u.Path("a.png");
  // These three bytes are no real image, so the pixel width of 256 checked below does not come
  // from the file's content.
  rastrel::test::WriteFileBytes(image, "png");
  u.session.KeyIn(QStringLiteral("RASTER ATTACH INTERACTIVE ") + image);
  EXPECT_EQ(u.session.command(), Command::RasterAttachDialog);
  u.session.DataPoint({1, 1, 0});  // the dialog is still open: ignored
  // Moves from the dialog to the point stage; points count only from here on.
  u.session.KeyIn(QStringLiteral("MBE1 CLOSEMODAL OK"));
  u.session.KeyIn(QStringLiteral("MBE1 CLOSEMODAL CANCEL"));  // no dialog left: ignored
  EXPECT_EQ(u.session.command(), Command::RasterAttachPoints);
  u.session.DataPoint({100, 200, 0});
  EXPECT_TRUE(u.attached.isEmpty());
  u.session.DataPoint({228, 264, 0});
  ASSERT_EQ(u.attached.size(), 1);
  EXPECT_EQ(u.attached[0].pixelWidth, 256);
  // The size is the difference of the two points: 228 - 100 = 128 and 264 - 200 = 64.
  EXPECT_DOUBLE_EQ(u.attached[0].width, 128);
  EXPECT_DOUBLE_EQ(u.attached[0].height, 64);
  EXPECT_EQ(u.session.command(), Command::Default);
}

TEST(UstnSession, CancelOrResetDropsTheAttachment) {
  FakeUstn u;
  const QString image = u.Path("a.png");
  rastrel::test::WriteFileBytes(image, "png");
  u.session.KeyIn(QStringLiteral("RASTER ATTACH INTERACTIVE ") + image);
  // Ends the attachment, so the two points after it have nothing to feed.
  u.session.KeyIn(QStringLiteral("MBE1 CLOSEMODAL CANCEL"));
  u.session.DataPoint({1, 1, 0});
  u.session.DataPoint({2, 2, 0});
  // Both key-ins travel in one text and are carried out in order, so the dialog is already closed
  // when the first point arrives.
  u.session.KeyIn(QStringLiteral("RASTER ATTACH INTERACTIVE ") + image + QStringLiteral(";MBE1 CLOSEMODAL OK"));
  u.session.DataPoint({1, 1, 0});
  // After this the point {2, 2} can no longer form a pair with {1, 1}.
  u.session.Reset();
  u.session.DataPoint({2, 2, 0});
  EXPECT_TRUE(u.attached.isEmpty());

  // Two points on one line enclose nothing.
  u.session.KeyIn(QStringLiteral("RASTER ATTACH INTERACTIVE ") + image + QStringLiteral(";MBE1 CLOSEMODAL OK"));
  u.session.DataPoint({1, 1, 0});
  // x stays 1 while y goes from 1 to 9: width 0, height 8.
  u.session.DataPoint({1, 9, 0});
  EXPECT_TRUE(u.attached.isEmpty());
  EXPECT_TRUE(u.notes.last().contains(QStringLiteral("enclose no area")));
}

TEST(UstnSession, VbaNeedsAProjectAndAvailability) {
  FakeUstn u;
  // No project is loaded yet, so the run is not passed on.
  u.session.KeyIn(QStringLiteral("VBA RUN RasterProc.attach_raster"));
  EXPECT_TRUE(u.vbaRuns.isEmpty());
  u.session.KeyIn(QStringLiteral("VBA LOAD \"/opt/Zentrio_1_2.mvba\""));
  u.session.KeyIn(QStringLiteral("VBA RUN RasterProc.attach_raster"));
  // A project is loaded now, so this run is passed on, and the missing procedure comes back as an
  // error note.
  u.session.KeyIn(QStringLiteral("VBA RUN Nothing.here"));
  // The path was quoted on loading and is bare here; both forms name the same project.
  u.session.KeyIn(QStringLiteral("VBA UNLOAD /opt/Zentrio_1_2.mvba"));
  EXPECT_EQ(u.vbaRuns, (QStringList{QStringLiteral("RasterProc.attach_raster"), QStringLiteral("Nothing.here")}));
  EXPECT_TRUE(u.session.loadedProjects().isEmpty());
  EXPECT_TRUE(u.notes.join(u'\n').contains(QStringLiteral("error: VBA RUN Nothing.here: no such procedure")));

  FakeUstn off;
  off.session.setVbaAvailable(false);
  // Without VBA a LOAD does not help: the RUN behind it is not passed on either.
  off.session.KeyIn(QStringLiteral("VBA LOAD x.mvba;VBA RUN RasterProc.attach_raster"));
  EXPECT_TRUE(off.vbaRuns.isEmpty());
  EXPECT_TRUE(off.notes.join(u'\n').contains(QStringLiteral("VBA is not available")));
}

TEST(UstnSession, MacroRefusedWhenBasicIsGone) {
  FakeUstn u;
  u.session.KeyIn(QStringLiteral("MACRO /tmp/vnustnc.bas"));
  EXPECT_EQ(u.macros, QStringList{QStringLiteral("/tmp/vnustnc.bas")});
  u.session.setBasicAvailable(false);
  u.session.KeyIn(QStringLiteral("MACRO /tmp/vnustnc.bas"));
  // Still the entry from before; the refused macro was not handed over.
  EXPECT_EQ(u.macros.size(), 1);
  EXPECT_TRUE(u.notes.last().contains(QStringLiteral("MACRO refused")));
}

TEST(UstnSession, EchoViewUpdatesAndUnknownKeyins) {
  FakeUstn u;
  u.session.KeyIn(QStringLiteral("NOECHO"));
  EXPECT_FALSE(u.session.echo());
  u.session.KeyIn(QStringLiteral("ECHO;UPDATE VIEW EXTENDED;UPDATE VIEW EXTENDED"));
  EXPECT_TRUE(u.session.echo());
  // Equal key-ins in a row are not merged, so both updates count.
  EXPECT_EQ(u.session.viewUpdates(), 2);
  u.session.KeyIn(QStringLiteral("DELETE EVERYTHING"));
  EXPECT_EQ(u.notes.last(), QStringLiteral("error: unknown key-in \"DELETE EVERYTHING\""));
  // 45 characters over the limit of 255. The length is checked first, so the note gives the length
  // and does not call the key-in unknown.
  u.session.KeyIn(QString(300, u'a'));
  EXPECT_TRUE(u.notes.last().startsWith(QStringLiteral("error: key-in of 300 characters refused")));
}

}  // namespace
}  // namespace rastrel::cadhost::test

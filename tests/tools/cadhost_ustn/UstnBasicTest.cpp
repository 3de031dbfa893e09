/*
 * Feeds macro texts to the parser and interpreter of a small Basic dialect and checks what they
 * leave behind: files byte for byte, the calls a fake host recorded, and the state of the run.
 * FakeUstn plays the host and holds a queue of user inputs, so what a macro sees is fixed before
 * Start parses and runs it. With the queue empty a macro that wants input stops in Waiting, and
 * the test goes on with Resume or ends it with Abort. Parse faults, faults while running and
 * handled errors are covered separately, since the first give no program and the others give a run
 * that fails or goes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/cadhost_ustn/UstnFakes.h"
#include "tests/tools/cadhost_ustn/UstnMacros.h"
#include "tools/cadhost/UstnBasic.h"

namespace rastrel::cadhost::test {
namespace {

using State = UstnBasicRun::State;

// The leading place holds a blank or the minus sign, and a blank follows the digits, so 500000
// becomes " 500000 " and -2.25 becomes "-2.25 ". The point, rectangle and raster tests below
// compare whole files and rely on exactly these blanks.
TEST(UstnBasicNumbers, PrintKeepsASignPlaceAndATrailingBlank) {
  struct Case {
    double value;
    bool integral;
    const char* printed;
  };
  // At most 15 significant digits are kept: 5537571.994326123 has 16 and loses its last one. 1e15
  // would need 16 digits in plain form and switches to an exponent, which has a sign and at least
  // two digits.
  const Case cases[] = {
      {5600000.25, false, " 5600000.25 "},
      {500000, false, " 500000 "},
      {0, false, " 0 "},
      {0.5, false, " 0.5 "},
      {-2.25, false, "-2.25 "},
      {123, true, " 123 "},
      {-7, true, "-7 "},
      {1e15, false, " 1E+15 "},
      {1.5e-5, false, " 1.5E-05 "},
      {5537571.994326123, false, " 5537571.99432612 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatBasicPrintNumber(c.value, c.integral), QString::fromLatin1(c.printed)) << c.value;
}

// The host gives a point as x, y, z, but the macro writes y first: input (500000.5, 5600000.25, 0)
// comes out as 5600000.25, 500000.5, 0. The rectangle macro keeps x before y, so a reader can't
// treat the two files alike.
TEST(UstnBasicPointMacro, DataPointWritesNorthEastHeightThenOk) {
  FakeUstn u;
  u.inputs << FakeUstn::Point(500000.5, 5600000.25, 0);
  ASSERT_EQ(u.Start(PointMacro(QStringLiteral("Wskaż punkt"), u.Path("p1"), u.Path("p1_"))), State::Finished)
      << u.parseError.toStdString() << u.run->message().toStdString();
  EXPECT_EQ(u.Bytes("p1"), QByteArray(" 5600000.25 \r\n 500000.5 \r\n 0 \r\n"));
  EXPECT_EQ(u.Bytes("p1_"), QByteArray("ok\r\n"));
  // One wait that accepts three kinds of input, not three waits one after another; otherwise a
  // reset could not end the macro while it waits for a point.
  EXPECT_EQ(u.asked, (QList<QList<int>>{{kUstnDataPointInput, kUstnResetInput, kUstnCommandInput}}));
  EXPECT_TRUE(u.calls.contains(QStringLiteral("prompt Wskaż punkt")));
  EXPECT_EQ(u.calls.last(), QStringLiteral("default"));
}

// After a reset the data file is not even created, so a reader has to look at the status file
// first and open the data file on "ok" alone.
TEST(UstnBasicPointMacro, ResetWritesBreakAndNoData) {
  FakeUstn u;
  u.inputs << FakeUstn::Reset();
  ASSERT_EQ(u.Start(PointMacro(QStringLiteral("x"), u.Path("p2"), u.Path("p2_"))), State::Finished);
  EXPECT_EQ(u.Bytes("p2_"), QByteArray("break\r\n"));
  EXPECT_FALSE(u.Has("p2"));
  EXPECT_EQ(u.calls.count(QStringLiteral("default")), 1);  // the goto skips the second one
}

// An empty queue does not fail the macro. It stays in Waiting, keeps its place, and Resume takes
// up the same wait with the input that has arrived since. The status file is still absent at that
// time, which is how an unfinished macro can be told from one that ended.
TEST(UstnBasicPointMacro, WaitsUntilInputComesThenGoesOn) {
  FakeUstn u;
  ASSERT_EQ(u.Start(PointMacro(QStringLiteral("x"), u.Path("p3"), u.Path("p3_"))), State::Waiting);
  EXPECT_EQ(u.run->awaitedInput(), (QList<int>{kUstnDataPointInput, kUstnResetInput, kUstnCommandInput}));
  EXPECT_FALSE(u.Has("p3_"));
  u.inputs << FakeUstn::Point(1, 2, 3);
  EXPECT_EQ(u.run->Resume(), State::Finished);
  EXPECT_EQ(u.Bytes("p3"), QByteArray(" 2 \r\n 1 \r\n 3 \r\n"));
}

// A command typed while the macro waits ends it like a reset: the status is "break", although the
// kind of input differs.
TEST(UstnBasicPointMacro, CommandInputCountsAsBreak) {
  FakeUstn u;
  u.inputs << UstnInput{kUstnCommandInput, {}, 1};
  ASSERT_EQ(u.Start(PointMacro(QStringLiteral("x"), u.Path("p4"), u.Path("p4_"))), State::Finished);
  EXPECT_EQ(u.Bytes("p4_"), QByteArray("break\r\n"));
}

// Abort is final. A later Resume reports Aborted and runs no further statement, so the status file
// stays absent and a reader can't mistake the aborted run for a user's reset, which writes
// "break".
TEST(UstnBasicPointMacro, AbortEndsTheWaitWithoutStatus) {
  FakeUstn u;
  ASSERT_EQ(u.Start(PointMacro(QStringLiteral("x"), u.Path("p5"), u.Path("p5_"))), State::Waiting);
  u.run->Abort(QStringLiteral("break marker found"));
  EXPECT_EQ(u.run->state(), State::Aborted);
  EXPECT_TRUE(u.run->message().contains(QStringLiteral("break marker")));
  EXPECT_EQ(u.run->Resume(), State::Aborted);
  EXPECT_FALSE(u.Has("p5_"));
}

// The corners are written in the order of the clicks, each as x then y, and are not sorted: the
// first click has the larger values here and still comes first. A reader who needs minimum and
// maximum must work them out. The status is "123" without blanks, as a string is printed, unlike
// the number 123, which would come out as " 123 ".
TEST(UstnBasicRectMacro, TwoClicksGiveCornersAndTheFenceFollowsThem) {
  FakeUstn u;
  u.inputs << FakeUstn::Point(500100, 5600200) << FakeUstn::Point(500000, 5600000);
  ASSERT_EQ(u.Start(RectMacro(QStringLiteral("Prostokąt"), u.Path("r.tmp"), u.Path("r_.tmp"))), State::Finished)
      << u.parseError.toStdString();
  EXPECT_EQ(u.Bytes("r.tmp"), QByteArray(" 500100 \r\n 5600200 \r\n 500000 \r\n 5600000 \r\n"));
  EXPECT_EQ(u.Bytes("r_.tmp"), QByteArray("123\r\n"));
  // The tiny fence first, then the user's clicks echoed into the fence command.
  EXPECT_EQ(u.calls.mid(0, 8),
            (QStringList{QStringLiteral("command PLACE FENCE ICON "),
                         QStringLiteral("appvar tcb->msToolSettings.fence.placeMode 0"),
                         QStringLiteral("appvar msToolSettings.fence.placeMode 0"),
                         QStringLiteral("datapoint 0 0 view 1"), QStringLiteral("datapoint 1 1 view 1"),
                         QStringLiteral("reset"), QStringLiteral("command PLACE FENCE ICON "),
                         QStringLiteral("appvar tcb->msToolSettings.fence.placeMode 0")}));
  // The session's fence must hold the clicked corners. If the echo of the clicks failed, the
  // corners 0, 0 and 1, 1 of the first fence would still be there.
  ASSERT_TRUE(u.session.fence().has_value());
  EXPECT_EQ(u.session.fence()->first.x, 500100);
  EXPECT_EQ(u.session.fence()->second.y, 5600000);
  EXPECT_EQ(u.session.command(), UstnSession::Command::Default);
}

// The status is the same "123" as after two clicks. What tells a broken-off rectangle from a whole
// one is the data file: two lines instead of four.
TEST(UstnBasicRectMacro, ResetAfterTheFirstCornerLeavesOnePoint) {
  FakeUstn u;
  u.inputs << FakeUstn::Point(10, 20) << FakeUstn::Reset();
  ASSERT_EQ(u.Start(RectMacro(QStringLiteral("x"), u.Path("r2.tmp"), u.Path("r2_.tmp"))), State::Finished);
  EXPECT_EQ(u.Bytes("r2.tmp"), QByteArray(" 10 \r\n 20 \r\n"));
  EXPECT_EQ(u.Bytes("r2_.tmp"), QByteArray("123\r\n"));
}

// The macro is stopped between opening the file and its own Close, so the run has to close the
// file for it. The corner already printed must be readable on disk right after Abort, while the
// status file is missing.
TEST(UstnBasicRectMacro, AbortWhileWaitingClosesTheDataFile) {
  FakeUstn u;
  u.inputs << FakeUstn::Point(10, 20);
  ASSERT_EQ(u.Start(RectMacro(QStringLiteral("x"), u.Path("r3.tmp"), u.Path("r3_.tmp"))), State::Waiting);
  u.run->Abort(QStringLiteral("break marker found"));
  EXPECT_EQ(u.Bytes("r3.tmp"), QByteArray(" 10 \r\n 20 \r\n"));
  EXPECT_FALSE(u.Has("r3_.tmp"));
}

// The version is a string and is written bare; the second value is a number and gets its two
// blanks.
TEST(UstnBasicQueries, VersionMacroWritesVersionAndProduct) {
  FakeUstn u;
  ASSERT_EQ(u.Start(VersionMacro(u.Path("v.tmp"))), State::Finished);
  EXPECT_EQ(u.Bytes("v.tmp"), QByteArray("08.11.09.578\r\n 1 \r\n"));
}

// The quotes are part of the file's content and have to be stripped by the reader. With no design
// file open the macro still finishes and leaves a pair of quotes with nothing between them, so
// there is a line to read in both cases.
TEST(UstnBasicQueries, FileNameMacroQuotesTheNameOrWritesEmptyOnError) {
  FakeUstn u;
  ASSERT_EQ(u.Start(FileNameMacro(u.Path("f.tmp"))), State::Finished);
  EXPECT_EQ(u.Bytes("f.tmp"), QByteArray("\"/srv/maps/plan.dgn\"\r\n"));

  FakeUstn none;
  none.designFile.reset();
  ASSERT_EQ(none.Start(FileNameMacro(none.Path("f.tmp"))), State::Finished);
  EXPECT_EQ(none.Bytes("f.tmp"), QByteArray("\"\"\r\n"));
}

// The body has no End Sub on purpose: a macro without one is refused by the parser, so the tail
// has to add it after writing the marker. The same fake host then starts a second macro, which
// shows that a finished run does not block the next.
TEST(UstnBasicQueries, CompletionTailAndBarrierWrite123) {
  FakeUstn u;
  const QStringList body = {QStringLiteral("Sub main"), QStringLiteral("MbeStartDefaultCommand")};
  ASSERT_EQ(u.Start(WithCompletionTail(body, u.Path("done"))), State::Finished) << u.parseError.toStdString();
  EXPECT_EQ(u.Bytes("done"), QByteArray(" 123 \r\n"));
  ASSERT_EQ(u.Start(BarrierMacro(u.Path("wait.bas.tmp"))), State::Finished);
  EXPECT_EQ(u.Bytes("wait.bas.tmp"), QByteArray(" 123 \r\n"));
}

// Loading, running and unloading go to the host as typed commands, in this order. The project list
// is empty at the end because the last command takes out what the first one loaded.
TEST(UstnBasicQueries, VbaRunMacroSendsItsKeyins) {
  FakeUstn u;
  const QString macro = Joined({QStringLiteral("Sub main"), QStringLiteral("MbeSendCommand \"VBA LOAD /opt/Zentrio_1_2.mvba\""),
                                QStringLiteral("MbeSendCommand \"VBA RUN RasterProc.attach_raster\""),
                                QStringLiteral("MbeSendCommand \"VBA UNLOAD /opt/Zentrio_1_2.mvba\""),
                                QStringLiteral("End Sub")});
  ASSERT_EQ(u.Start(macro), State::Finished);
  EXPECT_EQ(u.vbaRuns, QStringList{QStringLiteral("RasterProc.attach_raster")});
  EXPECT_TRUE(u.session.loadedProjects().isEmpty());
}

// Coordinates go in as text, north before east, first for the lower left corner and then for the
// upper right. The attachment has x before y and a size instead of a second corner: 500128 -
// 500000 = 128 wide, 5600064 - 5600000 = 64 high.
TEST(UstnBasicRaster, AttachmentAddsOneType90ElementAndWritesTheDifference) {
  FakeUstn u;
  const QString image = u.Path("tile.png");
  rastrel::test::WriteFileBytes(image, "png");
  ASSERT_EQ(u.Start(RasterMacro(image, QStringLiteral("5600000.000000"), QStringLiteral("500000.000000"),
                                QStringLiteral("5600064.000000"), QStringLiteral("500128.000000"),
                                u.Path("res.tmp"))),
            State::Finished)
      << u.parseError.toStdString() << (u.run ? u.run->message().toStdString() : "");
  EXPECT_EQ(u.Bytes("res.tmp"), QByteArray(" 1 \r\n"));
  ASSERT_EQ(u.attached.size(), 1);
  EXPECT_EQ(u.attached[0].file, image);
  EXPECT_DOUBLE_EQ(u.attached[0].x, 500000);
  EXPECT_DOUBLE_EQ(u.attached[0].y, 5600000);
  EXPECT_DOUBLE_EQ(u.attached[0].width, 128);
  EXPECT_DOUBLE_EQ(u.attached[0].height, 64);
}

// A missing image is no fault of the macro: it finishes, writes 0 as the difference and leaves the
// reason in the host's notes. A caller must read the number, as the state alone looks like
// success.
TEST(UstnBasicRaster, MissingImageAddsNothingAndWritesZero) {
  FakeUstn u;
  ASSERT_EQ(u.Start(RasterMacro(u.Path("missing.png"), QStringLiteral("1.000000"), QStringLiteral("2.000000"),
                                QStringLiteral("3.000000"), QStringLiteral("4.000000"), u.Path("res.tmp"))),
            State::Finished);
  EXPECT_EQ(u.Bytes("res.tmp"), QByteArray(" 0 \r\n"));
  EXPECT_TRUE(u.attached.isEmpty());
  EXPECT_TRUE(u.notes.join(u'\n').contains(QStringLiteral("no readable image")));
}

// The signs must survive both the parsing and the subtraction: the width is 21.75 - (-10.25) = 32
// and the height -4.5 - (-20.5) = 16.
TEST(UstnBasicRaster, NegativeCoordinatesAreRead) {
  FakeUstn u;
  const QString image = u.Path("t.png");
  rastrel::test::WriteFileBytes(image, "png");
  ASSERT_EQ(u.Start(RasterMacro(image, QStringLiteral("-20.500000"), QStringLiteral("-10.250000"),
                                QStringLiteral("-4.500000"), QStringLiteral("21.750000"), u.Path("res.tmp"))),
            State::Finished);
  ASSERT_EQ(u.attached.size(), 1);
  EXPECT_DOUBLE_EQ(u.attached[0].x, -10.25);
  EXPECT_DOUBLE_EQ(u.attached[0].y, -20.5);
  EXPECT_DOUBLE_EQ(u.attached[0].width, 32);
  EXPECT_DOUBLE_EQ(u.attached[0].height, 16);
}

TEST(UstnBasicErrors, BrokenMacrosAreRefusedWithTheLine) {
  struct Case {
    const char* source;
    const char* message;
  };
  std::vector<Case> cases = {
      {"Sub main\r\nOpen \"x\" For Output As #1\r\nPrint #1,1\r\n", "Sub main has no End Sub"},
      {"Sub main\r\nIf 1 = 1 Then\r\nMbeSendReset\r\n", "line 2: macro ends inside an open If block"},
      {"Sub main\r\nIf 1 = 1 Then\r\nEnd Sub\r\n", "line 2: If without End If"},
      {"Sub main\r\nDo While 1\r\nEnd Sub\r\n", "line 2: Do without Loop"},
      {"Sub main\r\nLoop\r\nEnd Sub\r\n", "line 2: Loop without Do"},
      {"Sub main\r\nElse\r\nEnd Sub\r\n", "line 2: Else without If"},
      {"Sub main\r\ngoto nowhere\r\nEnd Sub\r\n", "line 2: label \"nowhere\" not found"},
      {"Sub main\r\nMbeFrobnicate 1\r\nEnd Sub\r\n", "line 2: unknown statement"},
      {"Sub main\r\nx = 1E+999\r\nEnd Sub\r\n", "line 2: bad number \"1E+999\""},
      {"Sub main\r\nMbeSendCommand \"PLACE FENCE\r\nEnd Sub\r\n", "line 2: string not closed"},
      {"Sub main\r\nx = MbeSession.msColour\r\nEnd Sub\r\n", "line 2: unknown member"},
      {"Sub main\r\nEnd Sub\r\nMbeSendReset\r\n", "line 3: statement after End Sub"},
      {"MbeSendReset\r\n", "line 1: statement outside Sub main"},
      {"Sub other\r\nEnd Sub\r\n", "line 1: the macro must be Sub main"},
      {"", "no Sub main"},
      {"Sub main\r\nMbeSendDataPoint\r\nEnd Sub\r\n", "line 2: MbeSendDataPoint: wrong number of arguments"},
      {"Sub main\r\nDim p as MbeBanana\r\nEnd Sub\r\n", "line 2: unknown type"},
  };
  // A parser that calls itself for each bracket would run out of stack at 100000 of them, so the
  // depth has to be limited. The string must outlive the loop below, as the case added next keeps
  // a bare pointer to its characters.
  const std::string deep = "Sub main\r\nx = " + std::string(100000, '(') + "1" + std::string(100000, ')') +
                           "\r\ny = " + std::string(100000, '-') + "1\r\nEnd Sub\r\n";
  cases.push_back({deep.c_str(), "line 2: expression nested too deeply"});
  for (const Case& c : cases) {
    QString error;
    EXPECT_EQ(ParseUstnBasic(QString::fromUtf8(c.source), &error), nullptr) << std::string(c.source).substr(0, 60);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << std::string(c.source).substr(0, 60) << " -> "
                                                              << error.toStdString();
  }
}

// These sources parse without complaint and fail when the statement is reached. The run then ends
// in Failed with the line of that statement in its message, except for the endless loop, which is
// checked for its wording alone.
TEST(UstnBasicErrors, RuntimeFaultsEndTheMacroWithAMessage) {
  struct Case {
    const char* source;
    const char* message;
  };
  // 40000 is past 32767, the largest value of a 16-bit Integer. In the last case 8 characters
  // double on each round and would reach 8 * 2^27 = 1073741824 after 27 rounds, well within the
  // step limit, so the length needs a limit of its own.
  const Case cases[] = {
      {"Sub main\r\nPrint #3, 1\r\nEnd Sub\r\n", "line 2: Bad file number"},
      {"Sub main\r\nDim i as Integer\r\ni = 40000\r\nEnd Sub\r\n", "line 3: Overflow"},
      {"Sub main\r\nx = 1 / 0\r\nEnd Sub\r\n", "line 2: Division by zero"},
      {"Sub main\r\nOpen \"/nonexistent-folder/x/y.tmp\" For Output As #1\r\nEnd Sub\r\n", "line 2: cannot write"},
      {"Sub main\r\nDim p as MbePoint\r\np.w = 1\r\nEnd Sub\r\n", "line 3: MbePoint has no member"},
      {"Sub main\r\nlab:\r\nGoto lab\r\nEnd Sub\r\n", "without ending"},
      // Numbers past the range of a double, or no numbers at all, never
      // reach a conversion: the macro ends.
      {"Sub main\r\nx = 1E+308 * 10\r\nEnd Sub\r\n", "line 2: Overflow"},
      {"Sub main\r\nDim d as Double\r\nd = \"nan\"\r\nEnd Sub\r\n", "line 3: Overflow"},
      {"Sub main\r\nn = \"inf\"\r\nClose #n\r\nEnd Sub\r\n", "line 3: Overflow"},
      {"Sub main\r\nx = 1E+300 And 1\r\nEnd Sub\r\n", "line 2: Overflow"},
      {"Sub main\r\nx = Not 1E+19\r\nEnd Sub\r\n", "line 2: Overflow"},
      // A string that keeps doubling ends the macro before it takes the
      // host's memory.
      {"Sub main\r\ns = \"xxxxxxxx\"\r\nDo While 1\r\ns = s & s\r\nLoop\r\nEnd Sub\r\n", "line 4: Out of string space"},
  };
  for (const Case& c : cases) {
    FakeUstn u;
    QString error;
    auto program = ParseUstnBasic(QString::fromUtf8(c.source), &error);
    ASSERT_NE(program, nullptr) << c.source << error.toStdString();
    UstnBasicRun run(program, u);
    // Has to be set before Resume, which runs the macro to its end in one go: the Goto that jumps
    // back to its own label stops at this limit.
    run.setStepLimit(10000);
    EXPECT_EQ(run.Resume(), State::Failed) << c.source;
    EXPECT_TRUE(run.message().contains(QString::fromUtf8(c.message))) << c.source << " -> " << run.message().toStdString();
  }
}

// A position past any design file finds no element, whatever its size.
TEST(UstnBasicErrors, ElementPositionsBeyondAnyFileFindNothing) {
  // One value is far beyond any integer type, one is negative, and one fits 64 bits but lies past
  // the end of any file. Each must give -1 instead of being converted or used as an offset. The
  // result prints as "-1 ", the minus taking the sign's place.
  for (const char* pos : {"6.7E+81", "-1", "1E+16"}) {
    FakeUstn u;
    const QString source = QStringLiteral("Sub main\r\nDim e as New MbeElement\r\np = e.fromFile(%1)\r\n"
                                          "Open \"%2\" For Output As #1\r\nPrint #1, p\r\nClose\r\nEnd Sub\r\n")
                               .arg(QString::fromLatin1(pos), u.Path("pos"));
    ASSERT_EQ(u.Start(source), State::Finished) << pos << " " << u.parseError.toStdString();
    EXPECT_EQ(u.Bytes("pos"), QByteArray("-1 \r\n")) << pos;
  }
}

TEST(UstnBasicErrors, OnErrorGotoCatchesAFailedWriteOnce) {
  FakeUstn u;
  const QString macro = Joined({QStringLiteral("Sub main"), QStringLiteral("On Error Goto bad"),
                                QStringLiteral("Open \"/nonexistent-folder/y.tmp\" For Output As #1"),
                                QStringLiteral("Goto fine"), QStringLiteral("bad:"),
                                QStringLiteral("Open \"%1\" For Output As #2").arg(u.Path("handled")),
                                QStringLiteral("Print #2, \"handled\""), QStringLiteral("Close #2"),
                                QStringLiteral("Print #7, 1"), QStringLiteral("fine:"), QStringLiteral("End Sub")});
  ASSERT_EQ(u.Start(macro), State::Failed);
  EXPECT_EQ(u.Bytes("handled"), QByteArray("handled\r\n"));
  EXPECT_TRUE(u.run->message().startsWith(QStringLiteral("line 9:")));
}

// An extension is replaced, and a name without one gets the marker's extension added, so each
// source has a marker path next to it.
TEST(UstnBasic, BreakMarkerBelongsToTheSource) {
  EXPECT_EQ(UstnBreakMarkerFor(QStringLiteral("/tmp/vnustnc.bas")), QStringLiteral("/tmp/vnustnc.bab"));
  EXPECT_EQ(UstnBreakMarkerFor(QStringLiteral("/tmp/macro")), QStringLiteral("/tmp/macro.bab"));
}

}  // namespace
}  // namespace rastrel::cadhost::test

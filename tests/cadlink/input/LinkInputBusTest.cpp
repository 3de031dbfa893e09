// Point and rectangle input through the real bus against every identity of
// the reference host, with the host's scripted clicks, cancels, a second
// request, a host that dies, answers of the wrong type and broken exchange
// files.
#include <gtest/gtest.h>

#include <QTimer>

#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/WaitModel.h"
#include "cadlink/ZtInput.h"
#include "tests/cadlink/input/LinkHost.h"
#include "tests/support/HostProgIds.h"

namespace rastrel::test {
namespace {

// One identity and how the link reaches it.
struct Route {
  const char* name;
  // The host's identity. Two routes may share one: "nanocad" runs the "icad" host under another
  // program name.
  const char* platform;
  QString ready;
  bool dde;  // ready names a DDE service
  TCadPlatform code;
  // Picks one of two ways to the same host: "ustn-v8" is listed with true for its input queue and
  // with false for its macro over DDE.
  bool automation;
  // Extra host arguments of this route; Start puts a test's own arguments after them.
  QStringList knobs;
  int subVersion = 0;
};

// Tests below pick routes by position, for example [1] for LISP over DDE and [9] for Corel. Add
// new routes at the end: an insertion in the middle would silently point those tests at another
// program.
std::vector<Route> Routes() {
  // The values fill Route by position, so the order of its fields matters. A row that stops before
  // subVersion keeps 0; the nanocad row is the one that sets it.
  return {
      {"acad automation", "acad", kAcadId, false, cad::kAcad, true, {}},
      {"acad LISP over DDE", "acad", kAcadId, false, cad::kAcad, false, {}},
      {"acad-r14 LISP", "acad-r14", QStringLiteral("AutoCAD.R14.DDE"), true, cad::kAcadR14, false, {}},
      {"icad", "icad", kIcadId, false, cad::kIcad, true, {}},
      {"ustn-v8 input queue", "ustn-v8", kUstn8Id, false, cad::kUstn8, true, {}},
      {"ustn-v8 macro over DDE", "ustn-v8", kUstn8Id, false, cad::kUstn8, false, {}},
      {"ustn-v7 macro", "ustn-v7", kUstn7Id, false, cad::kUstn7, false, {}},
      {"tcad", "tcad", kTcadId, false, cad::kTcad, true, {}},
      {"dcad", "dcad", kDcadId, false, cad::kDcad, true, {}},
      {"corel", "corel", kCorelId, false, cad::kCorel, true, {}},
      {"nanocad", "icad", kIcadId, false, cad::kIcad, true,
       {QStringLiteral("--app-fullname"), QStringLiteral("/opt/nanoCAD/nCad.exe")}, cad::kNanocad},
  };
}

class LinkInput : public ::testing::Test {
 protected:
  // Returns the host even when it did not come up, so callers assert Started() first. The caller
  // owns it; in the loops it goes at the end of the pass, before the next route starts its own.
  std::unique_ptr<LinkHost> Start(const Route& r, const QStringList& more = {}) {
    auto host = std::make_unique<LinkHost>(QString::fromLatin1(r.platform), r.ready, r.knobs + more, r.dde);
    // This makes the link state fresh, so a test that sets fields of Zt() or replaces the wait
    // window must do so after Start.
    LinkTo(r.code, r.automation, r.subVersion);
    return host;
  }
};

TEST_F(LinkInput, PointComesBackNorthFirstInDrawingCoordinatesOnEveryFamily) {
  for (const Route& r : Routes()) {
    SCOPED_TRACE(r.name);
    auto host = Start(r);
    // A failed ASSERT ends the whole test, so later routes are not tried, while a failed EXPECT
    // lets the loop go on.
    ASSERT_TRUE(host->Started());
    // The script gives east, north, height, while ZtPoint leads with north: "500000 5600000 7"
    // must come back as north 5600000, east 500000. The click is queued before the request because
    // ztGetPoint returns only once it has an answer.
    host->QueueInput(QStringLiteral("point 500000 5600000 7"));
    int raised = 0;  // the program's own window, after the pick
    ztUi().raiseOwnWindow = [&] { ++raised; };
    const ZtPoint p = ztGetPoint(QStringLiteral("Wskaż punkt"));
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(raised, 1);
    EXPECT_DOUBLE_EQ(p.north, 5600000);
    EXPECT_DOUBLE_EQ(p.east, 500000);
    // Corel's click and TurboCAD's pick carry no height.
    if (r.code != cad::kCorel && r.code != cad::kTcad) {
      EXPECT_DOUBLE_EQ(p.height, 7);
    }
  }
}

TEST_F(LinkInput, RectangleDraggedFromUpperRightComesBackMinimaFirst) {
  for (const Route& r : Routes()) {
    SCOPED_TRACE(r.name);
    auto host = Start(r);
    ASSERT_TRUE(host->Started());
    // The first corner has the larger value on both axes, so a link that merely passed the clicks
    // on in order would give northMin 5600400 instead of 5600200.
    host->QueueInput(QStringLiteral("point 500300 5600400; point 500100 5600200"));
    int raised = 0;
    ztUi().raiseOwnWindow = [&] { ++raised; };
    const ZtRect q = ztGetRect(QStringLiteral("Wskaż prostokąt"));
    EXPECT_EQ(q.status, 1);
    EXPECT_EQ(raised, 1);
    EXPECT_DOUBLE_EQ(q.northMin, 5600200);
    EXPECT_DOUBLE_EQ(q.eastMin, 500100);
    EXPECT_DOUBLE_EQ(q.northMax, 5600400);
    EXPECT_DOUBLE_EQ(q.eastMax, 500300);
  }
}

// Prompts come from language files: a tab or another control character in
// one becomes a blank, and the clicks still come back on every route.
TEST_F(LinkInput, ControlCharactersInThePromptBecomeBlanks) {
  for (const Route& r : Routes()) {
    SCOPED_TRACE(r.name);
    auto host = Start(r);
    ASSERT_TRUE(host->Started());
    host->QueueInput(QStringLiteral("point 500000 5600000"));
    // The colon also ends the \x01 escape; a hex digit in its place would be read as part of the
    // character code.
    const ZtPoint p = ztGetPoint(QStringLiteral("Wskaż\tpunkt\x01:"));
    EXPECT_EQ(p.status, 1) << host->History().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(p.east, 500000);
    // The same host serves a second request, so the rectangle's prompt is tried on a link that has
    // already been used.
    host->QueueInput(QStringLiteral("point 500300 5600400; point 500100 5600200"));
    EXPECT_EQ(ztGetRect(QStringLiteral("Wskaż\tprostokąt\x01:")).status, 1)
        << host->History().join(u'\n').toStdString();
    // Checks what the host received, not what the link meant to send. Where no prompt line was
    // recorded the loop has nothing to compare, and the statuses above decide.
    for (const QString& line : host->History(QStringLiteral("prompt")))
      EXPECT_FALSE(line.contains(u'\t') || line.contains(QChar(1))) << line.toStdString();
  }
}

TEST_F(LinkInput, CancelGivesNoPoint) {
  for (const Route& r : Routes()) {
    SCOPED_TRACE(r.name);
    auto host = Start(r);
    ASSERT_TRUE(host->Started());
    // Esc in the AutoCAD-style hosts, a reset (right click) in MicroStation.
    const bool ustn = r.code == cad::kUstn7 || r.code == cad::kUstn8;
    host->QueueInput(ustn ? QStringLiteral("reset") : QStringLiteral("esc"));
    const ZtPoint p = ztGetPoint(QStringLiteral("Wskaż punkt"));
    // Zero and negative statuses both count as no point, so callers should test for 1 rather than
    // for a particular failure value.
    EXPECT_LE(p.status, 0);
    EXPECT_EQ(p.north, 0);
    // The first cancel was for the point request; the rectangle needs one of its own.
    host->QueueInput(ustn ? QStringLiteral("reset") : QStringLiteral("esc"));
    EXPECT_LE(ztGetRect(QStringLiteral("Wskaż prostokąt")).status, 0);
  }
}

TEST_F(LinkInput, SecondRequestWhileOneWaitsGivesZeroAtOnce) {
  for (const Route& r : Routes()) {
    SCOPED_TRACE(r.name);
    auto host = Start(r);
    ASSERT_TRUE(host->Started());
    // Starts at a value no request is expected to give, so a timer that never fired shows up as 99
    // instead of passing as 0.
    int second = 99;
    // The timer fires while the first ztGetPoint is still waiting, so the second call is nested
    // inside it. The click is queued only after the second call has returned; queued earlier, it
    // could end the first request before the two overlap.
    QTimer::singleShot(300, [&] {
      second = ztGetPoint(QStringLiteral("drugi")).status;
      host->QueueInput(QStringLiteral("point 1 2"));
    });
    const ZtPoint first = ztGetPoint(QStringLiteral("pierwszy"));
    EXPECT_EQ(second, 0);
    EXPECT_EQ(first.status, 1);
    // The click "1 2" goes to the request that was waiting, which shows that the refused one did
    // not disturb it.
    EXPECT_DOUBLE_EQ(first.east, 1);
  }
}

TEST_F(LinkInput, HostDyingDuringTheClickGivesAFailureNotAHang) {
  for (const Route& r : Routes()) {
    SCOPED_TRACE(r.name);
    auto host = Start(r);
    ASSERT_TRUE(host->Started());
    // The routes through exchange files notice the death before their time
    // limit: the wait window never comes up.
    int windows = 0;
    // Counts the windows and answers 0. It is set after Start because LinkTo puts in its own
    // answer for wait windows.
    ztUi().wait = [&windows](TWaitModel&) { return ++windows, 0; };
    // No click is queued, so the request is still open when the host goes.
    QTimer::singleShot(300, [&] { host->Kill(); });
    EXPECT_EQ(ztGetPoint(QStringLiteral("Wskaż punkt")).status, 0);
    // The link stays usable: the next request fails at once.
    EXPECT_EQ(ztGetRect(QStringLiteral("Wskaż prostokąt")).status, 0);
    // Covers both requests, the interrupted one and the one made to a dead host.
    EXPECT_EQ(windows, 0);
  }
}

TEST_F(LinkInput, AnswersOfTheWrongTypeGiveZero) {
  // Each case names the member whose answer the host spoils, which must be one that this route
  // really calls for a point.
  const std::vector<std::pair<Route, QString>> cases = {
      {Routes()[0], QStringLiteral("GetPoint")},        // a text for the point
      {Routes()[3], QStringLiteral("GetPoint")},
      {Routes()[4], QStringLiteral("Point")},           // the input message's point
      {Routes()[7], QStringLiteral("ViewToWorld")},     // ByRef values as texts
      {Routes()[8], QStringLiteral("GetUserPoint")},
      {Routes()[9], QStringLiteral("GetUserClick")},
  };
  for (const auto& [route, member] : cases) {
    SCOPED_TRACE(std::string(route.name) + " " + member.toStdString());
    auto host = Start(route, {QStringLiteral("--wrong-type"), member});
    ASSERT_TRUE(host->Started());
    // With a usable click waiting, a status of 0 comes from the wrong type and not from missing
    // input.
    host->QueueInput(QStringLiteral("point 1 2"));
    EXPECT_EQ(ztGetPoint(QStringLiteral("p")).status, 0);
  }
}

TEST_F(LinkInput, HalfWrittenOrGarbledExchangeFilesGiveZero) {
  // These are the LISP and macro routes, which answer through exchange files. Each runs with both
  // kinds of damage on a new host, eight runs in all.
  for (const Route& r : {Routes()[1], Routes()[2], Routes()[5], Routes()[6]}) {
    for (const QString& mode : {QStringLiteral("half"), QStringLiteral("garbage")}) {
      SCOPED_TRACE(std::string(r.name) + " " + mode.toStdString());
      auto host = Start(r, {QStringLiteral("--garble-exchange"), mode});
      ASSERT_TRUE(host->Started());
      host->QueueInput(QStringLiteral("point 500000 5600000"));
      EXPECT_EQ(ztGetPoint(QStringLiteral("p")).status, 0);
      // Both corners are supplied, so the failure can't be blamed on a missing click.
      host->QueueInput(QStringLiteral("point 1 2; point 3 4"));
      EXPECT_EQ(ztGetRect(QStringLiteral("r")).status, 0);
    }
  }
}

TEST_F(LinkInput, LispCommandsAreDefinedOncePerDrawing) {
  auto host = Start(Routes()[1]);
  ASSERT_TRUE(host->Started());
  // One click for each of the next two requests.
  host->QueueInput(QStringLiteral("point 1 2; point 3 4"));
  // The flag belongs to the link state: false after LinkTo, true once the first request has
  // defined the command.
  EXPECT_FALSE(Zt().pointDefined);
  EXPECT_EQ(ztGetPoint(QStringLiteral("a")).status, 1);
  EXPECT_TRUE(Zt().pointDefined);
  // The second request sends only the prompt and the file name and finds
  // the command defined.
  EXPECT_EQ(ztGetPoint(QStringLiteral("b")).status, 1);
  EXPECT_FALSE(host->History(QStringLiteral("error")).join(u'\n').contains(QLatin1String("Unknown command")));
  // A prompt with quotes and backslashes reaches the CAD as the user's text.
  host->QueueInput(QStringLiteral("point 5 6"));
  // The text holds a quote, a closing bracket and a final backslash. Put into a LISP string
  // unescaped, the quote would end the string early and the backslash would swallow the closing
  // quote.
  EXPECT_EQ(ztGetPoint(QStringLiteral("Kliknij \"tu\") (princ \\")).status, 1);
  // contains() on a list compares whole entries, so the prompt must arrive complete, with the line
  // break in front.
  EXPECT_TRUE(host->History(QStringLiteral("prompt")).contains(QStringLiteral("\nKliknij \"tu\") (princ \\")));
}

TEST_F(LinkInput, IntelliCadFallsBackToGetCornerWhenGetPointFailsAtOnce) {
  Route r = Routes()[3];
  auto host = Start(r, {QStringLiteral("--fail"), QStringLiteral("GetPoint"), QStringLiteral("--point-objects"),
                        QStringLiteral("on")});
  ASSERT_TRUE(host->Started());
  // Must agree with the host's "--point-objects on"; LinkTo does no detection, so the test sets it
  // by hand.
  Zt().pointObjects = true;
  host->QueueInput(QStringLiteral("point 10 20 0"));
  const ZtPoint p = ztGetPoint(QStringLiteral("p"));
  EXPECT_EQ(p.status, 1);
  EXPECT_DOUBLE_EQ(p.north, 20);
  EXPECT_DOUBLE_EQ(p.east, 10);
}

TEST_F(LinkInput, MicroStationTenUsesTheFenceThroughTheInputQueue) {
  auto host = Start(Routes()[4], {QStringLiteral("--version"), QStringLiteral("10.00.00.25")});
  ASSERT_TRUE(host->Started());
  Zt().cadVersion = 10.000025;
  host->QueueInput(QStringLiteral("point 30 40; point 10 20"));
  const ZtRect q = ztGetRect(QStringLiteral("r"));
  EXPECT_EQ(q.status, 1);
  EXPECT_DOUBLE_EQ(q.eastMin, 10);
  EXPECT_DOUBLE_EQ(q.northMax, 40);
  const QStringList keyins = host->History(QStringLiteral("automation"));
  // Both key-ins must have been sent; their order is not checked here.
  EXPECT_TRUE(keyins.contains(QStringLiteral("SendKeyin NOECHO")));
  EXPECT_TRUE(keyins.contains(QStringLiteral("SendKeyin ECHO")));
}

TEST_F(LinkInput, CorelFallsBackToCorelScriptUnits) {
  auto host = Start(Routes()[9], {QStringLiteral("--fail"), QStringLiteral("Document.GetUserClick")});
  ASSERT_TRUE(host->Started());
  host->QueueInput(QStringLiteral("point 110 150"));
  const ZtPoint p = ztGetPoint(QStringLiteral("p"));
  EXPECT_EQ(p.status, 1);
  // The fallback goes through script units, so a small rounding difference is allowed.
  EXPECT_NEAR(p.east, 110, 1e-6);
  EXPECT_NEAR(p.north, 150, 1e-6);
}

TEST_F(LinkInput, DesignCadOldInterfaceAsksForTwoCoordinates) {
  auto host = Start(Routes()[8], {QStringLiteral("--fail"), QStringLiteral("DrawingBoundingBox")});
  ASSERT_TRUE(host->Started());
  // Set by hand, since LinkTo detects nothing.
  Zt().dcadOldInterface = true;
  host->QueueInput(QStringLiteral("point 3 4 5"));
  const ZtPoint p = ztGetPoint(QStringLiteral("p"));
  EXPECT_EQ(p.status, 1);
  EXPECT_DOUBLE_EQ(p.north, 4);
  // The click has height 5, but this interface asks for two coordinates, so the height stays 0.
  EXPECT_DOUBLE_EQ(p.height, 0);
}

TEST_F(LinkInput, PlatformWithoutPointInput) {
  // No host is started: -100 marks a platform that has no such input, apart from the 0 of a failed
  // request.
  LinkTo(cad::kVncad, true);
  EXPECT_EQ(ztGetPoint(QStringLiteral("p")).status, -100);
  EXPECT_EQ(ztGetRect(QStringLiteral("p")).status, -100);
}

}  // namespace
}  // namespace rastrel::test

// Block insertion, explosion, the drawing-file query, the model-space index
// base and batch mode against the reference host, and the command channel's
// bounded wait on CMDACTIVE.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include "cadlink/CadVersion.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/LinkState.h"
#include "cadlink/ZtInput.h"
#include "tests/cadlink/input/LinkHost.h"
#include "tests/support/HostProgIds.h"

namespace rastrel::test {
namespace {

// A DXF file the host can insert as a block (its own save of an empty drawing).
QString BlockFile(LinkHost& host, const QString& name) {
  // The file is put into the exchange folder, which the host was also given as its temporary
  // folder.
  const QString path = QDir(LinkExchangeFolder()).filePath(name + QStringLiteral(".dxf"));
  // An ASSERT cannot be used here, since it returns without a value; a failed save is reported and
  // the path is returned all the same.
  EXPECT_TRUE(host.Test(QStringLiteral("SaveDxf"), {path}).Ok());
  return path;
}

// Searches from the end of the list, so with several insertions the last one is found. Without any
// the object is empty, which callers test with isEmpty().
QJsonObject LastInsert(LinkHost& host) {
  const QJsonArray entities = host.Entities();
  for (int i = entities.size() - 1; i >= 0; --i)
    if (entities[i].toObject().value(QStringLiteral("type")).toString() == QLatin1String("INSERT"))
      return entities[i].toObject();
  return {};
}

TEST(LinkBlocks, AutomationInsertsTheFileFoundWithoutItsExtension) {
  LinkHost host(QStringLiteral("acad"), kAcadId);
  ASSERT_TRUE(host.Started());
  LinkTo(cad::kAcad, true);
  const QString file = BlockFile(host, QStringLiteral("raster1"));
  // The rotation is no argument of ztInsertBlock but a field of the shared block state, so it has
  // to be set before the call.
  ztBlockState().rotation = 0;
  // chopped(4) takes off ".dxf". The arguments after the name are north, east, height and scale,
  // so 5600000 must turn up as y and 500000 as x.
  EXPECT_EQ(ztInsertBlock(file.chopped(4), 5600000, 500000, 0, 2), 1);
  const QJsonObject insert = LastInsert(host);
  EXPECT_EQ(insert.value(QStringLiteral("block")).toString(), QStringLiteral("raster1"));
  EXPECT_DOUBLE_EQ(insert.value(QStringLiteral("x")).toDouble(), 500000);
  EXPECT_DOUBLE_EQ(insert.value(QStringLiteral("y")).toDouble(), 5600000);
  EXPECT_DOUBLE_EQ(insert.value(QStringLiteral("scaleX")).toDouble(), 2);
  ztExplodeLast();
  EXPECT_TRUE(host.History(QStringLiteral("command")).contains(QStringLiteral("_EXPLODE")));
}

TEST(LinkBlocks, OverDdeTheCommandLineInsertsAndTheSendDecides) {
  LinkHost host(QStringLiteral("acad"), kAcadId);
  ASSERT_TRUE(host.Started());
  LinkTo(cad::kAcad, false);
  const QString file = BlockFile(host, QStringLiteral("raster2"));
  ztBlockState().rotation = 30;
  // The 1 says only that the text was sent. The host carries out the command on its own time, so
  // the drawing is polled for up to five seconds before its content is checked.
  EXPECT_EQ(ztInsertBlock(file, 200, 100, 0, 1), 1);
  EXPECT_TRUE(WaitUntilTrue([&] { return !LastInsert(host).isEmpty(); }, 5000));
  // The rotation of 30 set above is sent as its negative in the full circle: 360 - 30 = 330.
  EXPECT_TRUE(host.History(QStringLiteral("answer")).contains(QStringLiteral("330.000000d")));
  EXPECT_DOUBLE_EQ(LastInsert(host).value(QStringLiteral("x")).toDouble(), 100);
  // A name that would end the quoted text is not sent at all.
  host.Test(QStringLiteral("ClearHistory"));
  // The history was cleared just before, so the empty "dde" list below proves that the name was
  // refused before anything went out, not merely that the host rejected it.
  EXPECT_EQ(ztInsertBlock(QStringLiteral("/x/a\"b"), 0, 0, 0, 1), 0);
  EXPECT_TRUE(host.History(QStringLiteral("dde")).isEmpty());
}

TEST(LinkBlocks, IntelliCadFallsBackToTheLispFormAndCountsTheModelSpace) {
  // The knob makes the automation call InsertBlock fail, which leaves the command text as the only
  // way to insert.
  LinkHost host(QStringLiteral("icad"), kIcadId, {QStringLiteral("--fail"), QStringLiteral("InsertBlock")});
  ASSERT_TRUE(host.Started());
  LinkTo(cad::kIcad, true);
  const QString file = BlockFile(host, QStringLiteral("raster3"));
  ztBlockState().rotation = 0;
  EXPECT_EQ(ztInsertBlock(file, 20, 10, 0, 1), 1);
  bool lispForm = false;
  // The LISP form is recognised by its opening, the same one that InsertCommandText writes when
  // its first argument is true.
  for (const QString& line : host.History(QStringLiteral("lisp")))
    lispForm = lispForm || line.startsWith(QLatin1String("(command \"_INSERT\""));
  EXPECT_TRUE(lispForm);
  // Nothing to insert: the model space did not grow.
  EXPECT_EQ(ztInsertBlock(QStringLiteral("/no/such/block"), 0, 0, 0, 1), 0);
}

// The drawing knows the block, but neither its name nor a file can be
// inserted: -1, and the command line is not tried.
TEST(LinkBlocks, AKnownBlockThatCannotBeInsertedGivesMinusOne) {
  LinkHost host(QStringLiteral("acad"), kAcadId);
  ASSERT_TRUE(host.Started());
  LinkTo(cad::kAcad, true);
  const QString file = BlockFile(host, QStringLiteral("raster5"));
  ztBlockState().rotation = 0;
  // This first insertion makes the block known to the drawing. It is an ASSERT because the -1
  // expected below depends on it.
  ASSERT_EQ(ztInsertBlock(file.chopped(4), 10, 20, 0, 1), 1);
  // The failure is switched on only now, after the good insertion, and the file is deleted next.
  // The block is then known by name, but both ways to insert it are closed.
  ASSERT_TRUE(host.Test(QStringLiteral("SetFail"), {QStringLiteral("InsertBlock"), true}).Ok());
  QFile::remove(file);
  host.Test(QStringLiteral("ClearHistory"));
  EXPECT_EQ(ztInsertBlock(file.chopped(4), 10, 20, 0, 1), -1);
  // An empty command history shows that -1 is returned without the fallback that the IntelliCAD
  // test relies on.
  EXPECT_TRUE(host.History(QStringLiteral("command")).isEmpty());
}

// No host is started: the platform code alone gives -100, which keeps "not supported" apart from
// the 0 of a failed insertion.
TEST(LinkBlocks, OtherPlatformsHaveNoInsertion) {
  LinkTo(cad::kTcad, true);
  EXPECT_EQ(ztInsertBlock(QStringLiteral("x"), 0, 0, 0, 1), -100);
}

TEST(LinkBlocks, ModelSpaceIndexBaseFollowsTheFirstItemsHandle) {
  // The host is built inside the loop, so its destructor stops the process at the end of a pass
  // and the next one can take the same bus name.
  for (int base : {0, 1}) {
    LinkHost host(QStringLiteral("icad"), kIcadId, {QStringLiteral("--modelspace-base"), QString::number(base)});
    ASSERT_TRUE(host.Started());
    LinkTo(cad::kIcad, true);
    // The insertion gives the model space a first item; the base is worked out from that item, so
    // it has to exist before the next call.
    ASSERT_EQ(ztInsertBlock(BlockFile(host, QStringLiteral("b%1").arg(base)), 0, 0, 0, 1), 1);
    ztModelSpaceIndexBase();
    EXPECT_EQ(ztBlockState().modelSpaceIndexBase, base);
  }
}

TEST(LinkQueries, DrawingFileNameByAutomationOrMacro) {
  {
    LinkHost host(QStringLiteral("acad"), kAcadId, {QStringLiteral("--drawing-name"), QStringLiteral("/prace/plan.dwg")});
    ASSERT_TRUE(host.Started());
    LinkTo(cad::kAcad, true);
    EXPECT_EQ(ztGetDrawingFileName(), QStringLiteral("/prace/plan.dwg"));
    // The same host is still running with a drawing name set; only the route changes, and over DDE
    // the AutoCAD answer is empty.
    LinkTo(cad::kAcad, false);
    EXPECT_EQ(ztGetDrawingFileName(), QString());
  }
  // MicroStation answers on both routes, so automation is part of the failure text.
  for (const bool automation : {true, false}) {
    LinkHost host(QStringLiteral("ustn-v8"), QStringLiteral("MicroStationDGN.Application"),
                  {QStringLiteral("--drawing-name"), QStringLiteral("/prace/mapa.dgn")});
    ASSERT_TRUE(host.Started());
    LinkTo(cad::kUstn8, automation);
    EXPECT_EQ(ztGetDrawingFileName(), QStringLiteral("/prace/mapa.dgn")) << automation;
  }
  {
    LinkHost host(QStringLiteral("ustn-v7"), QStringLiteral("MicroStation.Application"),
                  {QStringLiteral("--drawing"), QStringLiteral("none")});
    ASSERT_TRUE(host.Started());
    LinkTo(cad::kUstn7, false);
    EXPECT_EQ(ztGetDrawingFileName(), QString());
  }
}

TEST(LinkQueries, CadVersionPerFamilyAndRoute) {
  struct Case {
    const char* platform;
    QString ready;
    // Says how the host's ready name is formed, not how the link talks to it; that is the
    // automation field. Two "acad" rows differ in the route alone.
    bool dde;
    TCadPlatform code;
    bool automation;
    QString version;
    double expected;
  };
  const Case cases[] = {
      {"ustn-v8", QStringLiteral("MicroStationDGN.Application"), false, cad::kUstn8, true, QStringLiteral("08.05.02.35"), 8.050235},
      {"ustn-v8", QStringLiteral("MicroStationDGN.Application"), false, cad::kUstn8, false, QStringLiteral("08.11.09.578"), 8.1109578},
      // MicroStation 10 runs no BASIC macros: over DDE the version is unknown.
      {"ustn-v8", QStringLiteral("MicroStationDGN.Application"), false, cad::kUstn8, false, QStringLiteral("10.00.00.25"), 0},
      {"ustn-v7", QStringLiteral("MicroStation.Application"), false, cad::kUstn7, false, QStringLiteral("07.01.05.03"), 7.010503},
      {"acad", kAcadId, false, cad::kAcad, true, QStringLiteral("17.2s (LMS Tech)"), 17},
      {"acad", kAcadId, false, cad::kAcad, false, QStringLiteral("24.1s (LMS Tech)"), -100},
      {"acad-r14", QStringLiteral("AutoCAD.R14.DDE"), true, cad::kAcadR14, false, QStringLiteral("14.0"), -100},
      {"tcad", QStringLiteral("TurboCAD.Application"), false, cad::kTcad, true, QStringLiteral("21.2"), 21},
      {"dcad", QStringLiteral("DesignCAD.Application"), false, cad::kDcad, true, QStringLiteral("25.1"), 25},
      {"corel", QStringLiteral("CorelDRAW.Application.15"), false, cad::kCorel, true, QStringLiteral("15"), -100},
  };
  for (const Case& c : cases) {
    // Several rows share a platform, so the version is needed to tell them apart in a failure.
    SCOPED_TRACE(std::string(c.platform) + " " + c.version.toStdString());
    LinkHost host(QString::fromLatin1(c.platform), c.ready, {QStringLiteral("--version"), c.version}, c.dde);
    ASSERT_TRUE(host.Started());
    LinkTo(c.code, c.automation);
    EXPECT_NEAR(ztGetCadVersion(), c.expected, 1e-9);
  }
}

TEST(LinkBatch, LeavingBatchModeRedrawsMicroStationOnce) {
  LinkHost host(QStringLiteral("ustn-v8"), QStringLiteral("MicroStationDGN.Application"));
  ASSERT_TRUE(host.Started());
  LinkTo(cad::kUstn8, true);
  ztSetBatchMode(true);
  EXPECT_TRUE(ztBlockState().batch);
  ztSetBatchMode(false);
  // The second call finds batch mode already off. The history must hold exactly one redraw, so the
  // redraw belongs to the change from on to off and not to the call.
  ztSetBatchMode(false);
  EXPECT_FALSE(ztBlockState().batch);
  EXPECT_EQ(host.History(QStringLiteral("view")), QStringList{QStringLiteral("redraw all views")});
}

TEST(LinkCommandWait, DialogAndTransparentBitsAreWaitedOut) {
  // 10 is 2 + 8, the CMDACTIVE bits for a transparent command and for a dialog.
  LinkHost host(QStringLiteral("acad"), kAcadId, {QStringLiteral("--cmdactive"), QStringLiteral("10=1500")});
  ASSERT_TRUE(host.Started());
  LinkTo(cad::kAcad, true);
  EXPECT_EQ(ztSendCommandEx(QStringLiteral("_CMDACTIVE\r"), true), 1);
  // The bits were gone when the wait ended.
  const auto r = hostbus::Invoke(hostbus::ObjectRef{host.service(), QStringLiteral("/app/doc1")},
                                 QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")});
  // The variable is read from the document object directly, past the link's own code. The mask
  // leaves out the other bits, such as 1 for an ordinary command.
  EXPECT_EQ(r.value.toInt() & 10, 0);
}

TEST(LinkCommandWait, ReadsFailingAfterOneWorkedEndTheWaitWithZero) {
  LinkHost host(QStringLiteral("acad"), kAcadId, {QStringLiteral("--fail-after"), QStringLiteral("GetVariable=1")});
  ASSERT_TRUE(host.Started());
  LinkTo(cad::kAcad, true);
  // This must come after LinkTo, which sets the limit to 4000 ms.
  Zt().cmdActiveLimitMs = 2000;
  EXPECT_EQ(ztSendCommandEx(QStringLiteral("_CMDACTIVE\r"), true), 0);
}

}  // namespace
}  // namespace rastrel::test

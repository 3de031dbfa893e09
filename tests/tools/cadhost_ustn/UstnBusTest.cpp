// The MicroStation identities of rastrel-cadhost driven over the bus with
// the texts the CAD link sends.
#include <signal.h>

#include "tests/tools/cadhost_ustn/CadhostFixture.h"
#include "tests/tools/cadhost_ustn/UstnMacros.h"
#include "tools/cadhost/TcadDxf.h"

namespace rastrel::cadhost::test {
namespace {

// Program ids under which the two hosts register. The tests pass them to StartHost, and later to
// GetActiveObject and CreateObject to look a host up.
const QString kV8 = QStringLiteral("MicroStationDGN.Application");
const QString kV7 = QStringLiteral("MicroStation.Application");

// Gives the tests the two ways a text can reach the host: a DDE execute, and SendKeyin of the
// automation object. What the host did is then read from files in the test folder, from its
// history and from its list of images.
class UstnBus : public CadhostTest {
 protected:
  // The extra switches go to the host process, so a test sets the version or the drawing name
  // here, before anything is connected.
  void StartV8(QStringList extra = {}) { StartHost(QStringLiteral("ustn-v8"), kV8, extra); }

  // Opens a new conversation on each call. A failed connection is recorded as a test failure and
  // still returned as an empty optional, so callers must check it before dereferencing.
  std::optional<hostbus::DdeConversation> Dde() {
    auto conv = hostbus::DdeConnect(QStringLiteral("Ustn"), QStringLiteral("keyin"));
    EXPECT_TRUE(conv.has_value());
    return conv;
  }
  // Without wait the effects may come later, and the test has to wait for a file or a history
  // line. With wait the tests read the history or an exchange file straight after this returns.
  // The ASSERT lines leave this helper only, not the test that called it.
  void KeyinDde(const QString& text, bool wait = false) {
    const auto conv = Dde();
    ASSERT_TRUE(conv);
    ASSERT_TRUE(hostbus::DdeExecute(*conv, text, wait));
  }
  // Needs the automation object in app, so it is of no use on a host started with --no-automation.
  void SendKeyin(const QString& text) {
    const CallResult r = Call(GetObject(app, QStringLiteral("CadInputQueue")), QStringLiteral("SendKeyin"), {text});
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
  }
  // The link saves its macro as vnustnc.bas and runs it with MACRO.
  void RunMacroOverDde(const QString& source) {
    // The file must be complete before the key-in names it. Each macro overwrites the one before
    // under the same name, so a test first waits for the result of the earlier macro.
    WriteAnsi(QStringLiteral("vnustnc.bas"), source);
    KeyinDde(QStringLiteral("MACRO ") + Path(QStringLiteral("vnustnc.bas")));
  }
};

TEST_F(UstnBus, PointMacroAnswersAClickAndAReset) {
  StartV8();
  // The click is queued before the macro starts, so the answer is already there when the macro
  // asks for a point.
  Queue(QStringLiteral("point 500000.125 5600000.5"));
  RunMacroOverDde(PointMacro(QStringLiteral("Wskaż punkt"), Path(QStringLiteral("pt")), Path(QStringLiteral("pt_"))));
  // The wait is for the status file; the coordinate file is looked at only once the status is
  // there.
  ASSERT_TRUE(WaitForLine(QStringLiteral("pt_"))) << HistoryText().toStdString();
  EXPECT_EQ(Bytes(QStringLiteral("pt_")), QByteArray("ok\r\n"));
  // The northing comes first: the click 500000.125 5600000.5 is written as 5600000.5, 500000.125,
  // 0. Print # puts a space on both sides of a number, while the text "ok" has none.
  EXPECT_EQ(Bytes(QStringLiteral("pt")), QByteArray(" 5600000.5 \r\n 500000.125 \r\n 0 \r\n"));
  EXPECT_TRUE(HistoryText().contains(QStringLiteral("Wskaż punkt")));

  // Second run with new file names, so the files left by the first run cannot satisfy the wait.
  Queue(QStringLiteral("reset"));
  RunMacroOverDde(PointMacro(QStringLiteral("Wskaż punkt"), Path(QStringLiteral("pt2")), Path(QStringLiteral("pt2_"))));
  ASSERT_TRUE(WaitForLine(QStringLiteral("pt2_")));
  EXPECT_EQ(Bytes(QStringLiteral("pt2_")), QByteArray("break\r\n"));
  // After a reset only the status is written. A reader must look at the status before it opens the
  // coordinate file.
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("pt2"))));
}

TEST_F(UstnBus, RectangleMacroFollowsTwoClicksWithTheFence) {
  StartV8();
  // The upper right corner is clicked first, to show that the corners are written in the order of
  // the clicks and are not sorted.
  Queue(QStringLiteral("point 500100 5600300; point 500000 5600000"));
  RunMacroOverDde(RectMacro(QStringLiteral("Prostokąt"), Path(QStringLiteral("r.tmp")), Path(QStringLiteral("r_.tmp"))));
  ASSERT_TRUE(WaitForLine(QStringLiteral("r_.tmp"))) << HistoryText().toStdString();
  EXPECT_EQ(Bytes(QStringLiteral("r_.tmp")), QByteArray("123\r\n"));
  // Here each corner is x before y, unlike the point macro, which writes y first.
  EXPECT_EQ(Bytes(QStringLiteral("r.tmp")), QByteArray(" 500100 \r\n 5600300 \r\n 500000 \r\n 5600000 \r\n"));
  const QString history = HistoryText();
  // An exact count, so a fence key-in that is lost or sent once too often fails the test.
  EXPECT_EQ(history.count(QStringLiteral("key-in: PLACE FENCE ICON")), 3);
  EXPECT_TRUE(history.contains(QStringLiteral("tcb->msToolSettings.fence.placeMode = 0")));
}

TEST_F(UstnBus, BasicAttachmentAddsOneType90ElementAndWritesTheDifference) {
  StartV8();
  const QString image = Image(QStringLiteral("T_1.png"), 256, 128);
  // An attachment already there is counted before and after.
  SendKeyin(QStringLiteral("RASTER ATTACH INTERACTIVE ") + Image(QStringLiteral("old.png"), 10, 10));
  // The interactive attachment is finished in steps: its modal box is closed with OK, then two
  // data points give the corners 0,0 and 10,10. Only after both is the image counted.
  SendKeyin(QStringLiteral("MBE1 CLOSEMODAL OK"));
  const ObjectRef queue = GetObject(app, QStringLiteral("CadInputQueue"));
  ASSERT_TRUE(Call(queue, QStringLiteral("SendDataPoint"), {hostbus::PointValue(0, 0, 0)}).Ok());
  ASSERT_TRUE(Call(queue, QStringLiteral("SendDataPoint"), {hostbus::PointValue(10, 10, 0)}).Ok());
  // With one image in place beforehand, a macro that wrote the total would give 2. The expected 1
  // is the difference, 2 - 1.
  ASSERT_EQ(Images().size(), 1);

  // The corners are passed as y, x, y, x: from 500000 to 500128 is a width of 128, from 5600000 to
  // 5600064 a height of 64. The image has 256 by 128 pixels, so one pixel covers 0.5 units.
  RunMacroOverDde(RasterMacro(image, QStringLiteral("5600000.000000"), QStringLiteral("500000.000000"),
                              QStringLiteral("5600064.000000"), QStringLiteral("500128.000000"),
                              Path(QStringLiteral("res.tmp"))));
  ASSERT_TRUE(WaitForLine(QStringLiteral("res.tmp"))) << HistoryText().toStdString();
  EXPECT_EQ(Bytes(QStringLiteral("res.tmp")), QByteArray(" 1 \r\n"));
  const QJsonArray images = Images();
  ASSERT_EQ(images.size(), 2);
  // The new image follows the old one in the list, hence index 1.
  ExpectImage(images[1], image, 500000, 5600000, 128, 64);

  // The saved drawing carries the image at the same place.
  ASSERT_TRUE(Call(TestObject(), QStringLiteral("SaveDxf"), {Path(QStringLiteral("saved.dxf"))}).Ok());
  QString error;
  // Reads the saved bytes back on their own, so this checks the written drawing and not the state
  // of the host. An empty result comes with its reason in error.
  const auto saved = ReadDxfImages(Bytes(QStringLiteral("saved.dxf")), &error);
  ASSERT_TRUE(saved) << error.toStdString();
  ASSERT_EQ(saved->size(), 2);
  EXPECT_NEAR(saved->at(1).x, 500000, 1e-6);
  EXPECT_NEAR(saved->at(1).width, 128, 1e-6);
  // The pixel width stays 256 although the image is 128 units wide; the two must not be mixed up
  // in the drawing.
  EXPECT_EQ(saved->at(1).pixelWidth, 256);
}

TEST_F(UstnBus, MissingImageGivesZeroDifference) {
  StartV8();
  // The corners still span a rectangle of 2 by 2, so the absent file is what stops the attachment.
  RunMacroOverDde(RasterMacro(Path(QStringLiteral("none.png")), QStringLiteral("1.000000"), QStringLiteral("2.000000"),
                              QStringLiteral("3.000000"), QStringLiteral("4.000000"), Path(QStringLiteral("res.tmp"))));
  ASSERT_TRUE(WaitForLine(QStringLiteral("res.tmp")));
  // The result file is written in the failing case too, so a caller waiting for it gets an answer:
  // the count did not change, 0 - 0.
  EXPECT_EQ(Bytes(QStringLiteral("res.tmp")), QByteArray(" 0 \r\n"));
  EXPECT_TRUE(Images().isEmpty());
}

TEST_F(UstnBus, VersionAndFileNameMacrosWithCompletionTail) {
  // The space in the drawing name shows that the switch and the file name macro below carry the
  // name whole.
  StartV8({QStringLiteral("--drawing-name"), QStringLiteral("/srv/plan 1.dgn")});
  const QStringList version = {QStringLiteral("Sub main"), QStringLiteral("Dim version as String"),
                               QStringLiteral("Dim product as Integer"), QStringLiteral("version = MbeSession.msVersion"),
                               QStringLiteral("product = MbeSession.msProduct"),
                               QStringLiteral("Open \"%1\" For Output As #1").arg(Path(QStringLiteral("v.tmp"))),
                               QStringLiteral("Print #1,version"), QStringLiteral("Print #1,product"),
                               QStringLiteral("Close #1")};
  // The body has no End Sub, and a macro without one is refused, so the tail has to close the
  // procedure. The tail also produces the file done, which is waited for so that v.tmp is read
  // only when the body has finished.
  WriteAnsi(QStringLiteral("vnustnc.bas"), WithCompletionTail(version, Path(QStringLiteral("done"))));
  SendKeyin(QStringLiteral("MACRO ") + Path(QStringLiteral("vnustnc.bas")));
  ASSERT_TRUE(WaitForLine(QStringLiteral("done")));
  // The version is a String and is printed bare; the product is an Integer and gets a space on
  // each side.
  EXPECT_EQ(Bytes(QStringLiteral("v.tmp")), QByteArray("08.11.09.578\r\n 1 \r\n"));

  RunMacroOverDde(FileNameMacro(Path(QStringLiteral("f.tmp"))));
  ASSERT_TRUE(WaitForLine(QStringLiteral("f.tmp")));
  // The name arrives in double quotes, which a reader must strip.
  EXPECT_EQ(Bytes(QStringLiteral("f.tmp")), QByteArray("\"/srv/plan 1.dgn\"\r\n"));

  // The barrier macro of the DDE channel.
  WriteAnsi(QStringLiteral("wait.bas"), BarrierMacro(Path(QStringLiteral("wait.bas.tmp"))));
  KeyinDde(QStringLiteral("MACRO ") + Path(QStringLiteral("wait.bas")));
  EXPECT_TRUE(WaitForLine(QStringLiteral("wait.bas.tmp")));
}

TEST_F(UstnBus, AutomationObjectsOfVersion8) {
  StartV8({QStringLiteral("--drawing-name"), QStringLiteral("/srv/plan.dgn")});
  EXPECT_EQ(Get(app, QStringLiteral("HasActiveDesignFile")).toBool(), true);
  // The same name that the file name macro reports is here a property, without quotes.
  EXPECT_EQ(Get(GetObject(app, QStringLiteral("ActiveDesignFile")), QStringLiteral("FullName")).toString(),
            QStringLiteral("/srv/plan.dgn"));
  EXPECT_EQ(Get(app, QStringLiteral("Version")).toString(), QStringLiteral("08.11.09.578"));
  EXPECT_TRUE(Get(app, QStringLiteral("Caption")).toString().startsWith(QStringLiteral("MicroStation")));
  EXPECT_TRUE(Call(GetObject(app, QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand")).Ok());
  // Members outside the contract are unknown.
  EXPECT_EQ(Call(app, QStringLiteral("MbeSendCommand"), {QStringLiteral("null")}).error,
            hostbus::CallError::UnknownMember);

  // The point input sequence: prompt, default command, GetInput(3, 2, 2, 2).
  ASSERT_TRUE(Call(app, QStringLiteral("ShowPrompt"), {QStringLiteral("Wskaż punkt")}).Ok());
  const ObjectRef queue = GetObject(app, QStringLiteral("CadInputQueue"));
  Queue(QStringLiteral("point 10.5 20.25 3"));
  // GetInput answers only when there is input, which with a real user can take any time, so it is
  // invoked without a timeout. The queued point keeps the test from hanging.
  CallResult input = hostbus::Invoke(queue, QStringLiteral("GetInput"), {3, 2, 2, 2}, {hostbus::kNoTimeout});
  ASSERT_TRUE(input.IsObject()) << input.message.toStdString();
  // The type decides how the answer is read: 3 came from the queued point and has coordinates, 2
  // further down came from the reset.
  EXPECT_EQ(Get(input.Object(), QStringLiteral("InputType")).toInt(), 3);
  QList<double> p;
  ASSERT_TRUE(hostbus::ToDoubles(Get(input.Object(), QStringLiteral("Point")), &p));
  // The third coordinate of the queued text is kept as well.
  EXPECT_EQ(p, (QList<double>{10.5, 20.25, 3}));
  Queue(QStringLiteral("reset"));
  input = hostbus::Invoke(queue, QStringLiteral("GetInput"), {3, 2, 2, 2}, {hostbus::kNoTimeout});
  ASSERT_TRUE(input.IsObject());
  EXPECT_EQ(Get(input.Object(), QStringLiteral("InputType")).toInt(), 2);
  EXPECT_TRUE(HistoryText().contains(QStringLiteral("Wskaż punkt")));
}

TEST_F(UstnBus, RasterCollectionAddAndGeoreference) {
  StartV8();
  const QString image = Image(QStringLiteral("T 2.png"), 200, 100);
  const ObjectRef model = GetObject(app, QStringLiteral("ActiveModelReference"));
  const ObjectRef rasters = GetObject(model, QStringLiteral("Rasters"));
  // The collection starts empty, so the count of 1 after Add is due to that call alone.
  EXPECT_EQ(Get(rasters, QStringLiteral("Count")).toInt(), 0);
  const CallResult added = Call(rasters, QStringLiteral("Add"), {image, 255, 3, true, 0, 0});
  ASSERT_TRUE(added.IsObject()) << added.message.toStdString();
  EXPECT_EQ(Get(rasters, QStringLiteral("Count")).toInt(), 1);
  const ObjectRef info = GetObject(added.Object(), QStringLiteral("_RasterInformation"));
  EXPECT_EQ(Get(info, QStringLiteral("FileName")).toString(), image);
  EXPECT_FALSE(Get(info, QStringLiteral("Warning")).toBool());
  QList<double> pixels;
  ASSERT_TRUE(hostbus::ToDoubles(Get(info, QStringLiteral("PixelDimensions")), &pixels));
  // Only the first two values are compared, width before height; a further component does not
  // matter here.
  EXPECT_EQ(pixels.mid(0, 2), (QList<double>{200, 100}));

  // Put in the link's order: extent, origin, rotation, second angle.
  const ObjectRef geo = GetObject(added.Object(), QStringLiteral("GeoReference"));
  // An extent of 100 by 50 over 200 by 100 pixels makes 0.5 units a pixel. Each property is put by
  // itself and must leave the ones put before it unchanged, which the check after the last one
  // shows.
  ASSERT_TRUE(hostbus::PutProperty(geo, QStringLiteral("Extent"), hostbus::PointValue(100, 50, 0)).Ok());
  ASSERT_TRUE(hostbus::PutProperty(geo, QStringLiteral("Origin"), hostbus::PointValue(500000, 5600000, 0)).Ok());
  ASSERT_TRUE(hostbus::PutProperty(geo, QStringLiteral("Rotation"), 0.25).Ok());
  ASSERT_TRUE(hostbus::PutProperty(geo, QStringLiteral("Affinity"), 0.0).Ok());
  // The host's own list is asked, to show that the puts changed the attached image and not just
  // the object held here.
  const QJsonArray images = Images();
  ASSERT_EQ(images.size(), 1);
  ExpectImage(images[0], image, 500000, 5600000, 100, 50, 0.25);

  // Read back through the collection's item, counted from 1.
  const CallResult item = Call(rasters, QStringLiteral("Item"), {1});
  ASSERT_TRUE(item.IsObject());
  QList<double> origin;
  ASSERT_TRUE(hostbus::ToDoubles(Get(GetObject(item.Object(), QStringLiteral("GeoReference")), QStringLiteral("Origin")), &origin));
  EXPECT_EQ(origin.mid(0, 2), (QList<double>{500000, 5600000}));
  // With one raster attached, index 2 is just past the end and must give an error.
  EXPECT_FALSE(Call(rasters, QStringLiteral("Item"), {2}).Ok());

  // A file that cannot be read is attached with the warning flag.
  const CallResult bad = Call(rasters, QStringLiteral("Add"), {Path(QStringLiteral("gone.png")), 255, 3, true, 0, 0});
  ASSERT_TRUE(bad.IsObject());
  EXPECT_TRUE(Get(GetObject(bad.Object(), QStringLiteral("_RasterInformation")), QStringLiteral("Warning")).toBool());
}

TEST_F(UstnBus, VbaProceduresReadAndWriteTheExchangeFile) {
  StartV8();
  const QString image = Image(QStringLiteral("v.png"), 64, 32);
  // The lines are path, x, y, height, width and rotation. Height stands before width: 16 then 32
  // is expected below as an image 32 wide and 16 high.
  WriteAnsi(QStringLiteral("Sorvelinka_out.tmp"),
            image + QStringLiteral("\r\n500000.000000\r\n5600000.000000\r\n16.000000\r\n32.000000\r\n0.00000000\r\n"));
  // The project path is quoted for loading and bare for unloading; both spellings have to work.
  SendKeyin(QStringLiteral("VBA LOAD \"/opt/Zentrio/Zentrio_1_2.mvba\""));
  SendKeyin(QStringLiteral("VBA RUN RasterProc.attach_raster"));
  SendKeyin(QStringLiteral("VBA UNLOAD /opt/Zentrio/Zentrio_1_2.mvba"));
  const QJsonArray images = Images();
  ASSERT_EQ(images.size(), 1);
  ExpectImage(images[0], image, 500000, 5600000, 32, 16);

  // Two key-ins in one execute, separated by a semicolon. The wait is needed because the list is
  // read right after, from the same file that held the input above.
  KeyinDde(QStringLiteral("VBA LOAD /opt/Zentrio/Zentrio_1_2.mvba;VBA RUN RasterProc.GenerateRasterList3"), true);
  // The list has the six values of the input and one more zero line, seven in all. The path is
  // compared in ANSI, the encoding of the exchange file.
  EXPECT_EQ(Bytes(QStringLiteral("Sorvelinka_out.tmp")),
            ToAnsi(image) + "\r\n500000.000000\r\n5600000.000000\r\n16.000000\r\n32.000000\r\n0.00000000\r\n0.00000000\r\n");
}

TEST_F(UstnBus, VbaOverDdeRunsAsAMacroWithItsCompletionTail) {
  // Without automation the program id does not appear on the bus, so the start waits for the name
  // of the DDE service instead.
  StartHostOn(QStringLiteral("ustn-v8"), hostbus::DdeServiceBusName(QStringLiteral("Ustn")),
              {QStringLiteral("--no-automation")});
  const QString image = Image(QStringLiteral("w.png"), 16, 16);
  WriteAnsi(QStringLiteral("Sorvelinka_out.tmp"),
            image + QStringLiteral("\r\n10.000000\r\n20.000000\r\n8.000000\r\n8.000000\r\n0.00000000\r\n"));
  // The VBA key-ins are wrapped in a macro so that one DDE execute runs all three in order and the
  // tail can report the end through a file.
  const QStringList body = {QStringLiteral("Sub main"),
                            QStringLiteral("MbeSendCommand \"VBA LOAD /opt/Zentrio/Zentrio_1_2.mvba\""),
                            QStringLiteral("MbeSendCommand \"VBA RUN RasterProc.attach_raster\""),
                            QStringLiteral("MbeSendCommand \"VBA UNLOAD /opt/Zentrio/Zentrio_1_2.mvba\"")};
  RunMacroOverDde(WithCompletionTail(body, Path(QStringLiteral("done"))));
  ASSERT_TRUE(WaitForLine(QStringLiteral("done"))) << HistoryText().toStdString();
  const QJsonArray images = Images();
  ASSERT_EQ(images.size(), 1);
  // Both sides are 8, so this case checks the position and that the procedure ran, not the order
  // of height and width.
  ExpectImage(images[0], image, 10, 20, 8, 8);
  EXPECT_TRUE(hostbus::GetActiveObject(kV8).IsNull());  // DDE only
}

TEST_F(UstnBus, DefaultCommandEndsAWaitingMacro) {
  StartV8();
  RunMacroOverDde(RectMacro(QStringLiteral("x"), Path(QStringLiteral("d.tmp")), Path(QStringLiteral("d_.tmp"))));
  // The prompt in the history shows that the macro has reached its wait. A default command sent
  // earlier would find nothing to end.
  ASSERT_TRUE(WaitForHistory(QStringLiteral("prompt: x")));
  ASSERT_TRUE(Call(GetObject(app, QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand")).Ok());
  ASSERT_TRUE(WaitForLine(QStringLiteral("d_.tmp")));
  // The status file appears although no corner was given; the coordinate file has no content.
  EXPECT_EQ(Bytes(QStringLiteral("d.tmp")), QByteArray());
}

TEST_F(UstnBus, LongKeyinContinuesFromItsFile) {
  StartV8();
  // The file holds the rest of a key-in that is too long for one execute. Its text is split at the
  // semicolon like a text that came over the bus.
  WriteAnsi(QStringLiteral("15122026093000123"), QStringLiteral("UPDATE VIEW EXTENDED;ECHO"));
  // The @ part stands last and is replaced by the content of the file it names.
  KeyinDde(QStringLiteral("NOECHO;@") + Path(QStringLiteral("15122026093000123")), true);
  const QString history = HistoryText();
  // Searched as one text with its line breaks, which proves the order and that no other line came
  // between.
  EXPECT_TRUE(history.contains(QStringLiteral("key-in: NOECHO\nkey-in: UPDATE VIEW EXTENDED\nkey-in: ECHO")))
      << history.toStdString();
}

TEST_F(UstnBus, MalformedInputLeavesAnErrorAndTheHostAnswers) {
  StartV8();
  // A macro cut off before its End Sub.
  RunMacroOverDde(QStringLiteral("Sub main\r\nOpen \"%1\" For Output As #1\r\nPrint #1,123\r\n").arg(Path(QStringLiteral("x"))));
  ASSERT_TRUE(WaitForHistory(QStringLiteral("no End Sub")));
  // The Open line stands before the point where the text breaks off, yet no file was made: the
  // macro is refused as a whole before its first statement runs.
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x"))));
  // A key-in over the length limit.
  KeyinDde(QStringLiteral("VBA RUN ") + QString(300, u'x'), true);
  // The eight characters of "VBA RUN " and 300 letters make 308.
  EXPECT_TRUE(HistoryText().contains(QStringLiteral("key-in of 308 characters refused")));
  // A macro file that is not there, and a continuation file that is not there.
  KeyinDde(QStringLiteral("MACRO ") + Path(QStringLiteral("nothing.bas")), true);
  // Both executes are still answered as processed, which KeyinDde asserts. That the file was
  // missing shows in the history only.
  KeyinDde(QStringLiteral("ECHO;@") + Path(QStringLiteral("nothing")), true);
  const QString history = HistoryText();
  EXPECT_TRUE(history.contains(QStringLiteral("the file cannot be read")));
  EXPECT_TRUE(history.contains(QStringLiteral("cannot be read")));
  // A last call shows that the host still answers after all the refused input.
  EXPECT_EQ(Get(app, QStringLiteral("Version")).toString(), QStringLiteral("08.11.09.578"));
}

TEST_F(UstnBus, BreakMarkerEndsAWaitingMacro) {
  StartV8();
  RunMacroOverDde(PointMacro(QStringLiteral("x"), Path(QStringLiteral("b")), Path(QStringLiteral("b_"))));
  // The macro must be in its wait before the marker is written, so that it is the wait that gets
  // stopped.
  ASSERT_TRUE(WaitForHistory(QStringLiteral("prompt: x")));
  // The marker has the name of the running macro file with the ending bab.
  WriteAnsi(QStringLiteral("vnustnc.bab"), QStringLiteral(" \r\n"));
  ASSERT_TRUE(WaitForHistory(QStringLiteral("stopped by the break marker"))) << HistoryText().toStdString();
  // The stop ends the macro at once. After a reset, a default command or a key-in it runs on and
  // writes its status file; here there is none.
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("b_"))));
  // The next macro runs.
  QFile::remove(Path(QStringLiteral("vnustnc.bab")));
  // The marker was removed first, because this macro runs under the same name vnustnc.
  RunMacroOverDde(BarrierMacro(Path(QStringLiteral("after"))));
  EXPECT_TRUE(WaitForLine(QStringLiteral("after")));
}

TEST_F(UstnBus, KeyinDuringAWaitEndsItAsCommandInput) {
  StartV8();
  RunMacroOverDde(PointMacro(QStringLiteral("x"), Path(QStringLiteral("c")), Path(QStringLiteral("c_"))));
  ASSERT_TRUE(WaitForHistory(QStringLiteral("prompt: x")));
  // The text itself does not matter to the macro: a key-in arriving during the wait counts as
  // input that is not a point.
  KeyinDde(QStringLiteral("null"), true);
  ASSERT_TRUE(WaitForLine(QStringLiteral("c_")));
  // The same status as after a reset, so a caller cannot tell the two apart from the file.
  EXPECT_EQ(Bytes(QStringLiteral("c_")), QByteArray("break\r\n"));
}

TEST_F(UstnBus, VersionTenRefusesMacros) {
  StartV8({QStringLiteral("--version"), QStringLiteral("10.00.00.25")});
  WriteAnsi(QStringLiteral("vnustnc.bas"), BarrierMacro(Path(QStringLiteral("never"))));
  // The DDE execute answers "not processed", with and without waiting.
  const auto conv = Dde();
  // The executes are sent directly, since KeyinDde would take the expected refusal for a failure.
  ASSERT_TRUE(conv);
  EXPECT_FALSE(hostbus::DdeExecute(*conv, QStringLiteral("MACRO ") + Path(QStringLiteral("vnustnc.bas")), false));
  // One refused part makes the answer for the whole text negative, although NOECHO by itself is
  // accepted in the next line.
  EXPECT_FALSE(hostbus::DdeExecute(*conv, QStringLiteral("NOECHO;MACRO ") + Path(QStringLiteral("vnustnc.bas")), true));
  EXPECT_TRUE(hostbus::DdeExecute(*conv, QStringLiteral("NOECHO"), false));
  // The refusal is awaited first; a look for the file before that would prove nothing.
  ASSERT_TRUE(WaitForHistory(QStringLiteral("MACRO refused")));
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("never"))));
  EXPECT_EQ(Get(app, QStringLiteral("Version")).toString(), QStringLiteral("10.00.00.25"));
}

TEST_F(UstnBus, NoDesignFileOpen) {
  StartV8({QStringLiteral("--drawing"), QStringLiteral("none")});
  EXPECT_FALSE(Get(app, QStringLiteral("HasActiveDesignFile")).toBool());
  // Asking for the file is an error here, so HasActiveDesignFile has to be read first.
  EXPECT_FALSE(hostbus::GetProperty(app, QStringLiteral("ActiveDesignFile")).Ok());
  RunMacroOverDde(FileNameMacro(Path(QStringLiteral("f.tmp"))));
  ASSERT_TRUE(WaitForLine(QStringLiteral("f.tmp")));
  // The macro still writes its line, with an empty name between the quotes.
  EXPECT_EQ(Bytes(QStringLiteral("f.tmp")), QByteArray("\"\"\r\n"));
}

TEST_F(UstnBus, Version7SendsCommandsAndNamesItsFile) {
  // Version 7 has its own program id and its own members: MbeDgnInfo and MbeSendCommand work here,
  // while HasActiveDesignFile is unknown, the reverse of version 8.
  StartHost(QStringLiteral("ustn-v7"), kV7, {QStringLiteral("--drawing-name"), QStringLiteral("/srv/v7.dgn")});
  EXPECT_EQ(Get(GetObject(app, QStringLiteral("MbeDgnInfo")), QStringLiteral("dgnFileName")).toString(),
            QStringLiteral("/srv/v7.dgn"));
  WriteAnsi(QStringLiteral("vnustnc.bas"), VersionMacro(Path(QStringLiteral("v7.tmp"))));
  ASSERT_TRUE(Call(app, QStringLiteral("MbeSendCommand"), {QStringLiteral("MACRO ") + Path(QStringLiteral("vnustnc.bas"))}).Ok());
  ASSERT_TRUE(WaitForLine(QStringLiteral("v7.tmp")));
  // Same layout as in version 8, but the product is 0 instead of 1.
  EXPECT_EQ(Bytes(QStringLiteral("v7.tmp")), QByteArray("07.01.05.03\r\n 0 \r\n"));
  EXPECT_EQ(Call(app, QStringLiteral("HasActiveDesignFile")).error, hostbus::CallError::UnknownMember);
  const auto window = hostbus::FindWindowByClass(QStringLiteral("MstnTop"));
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->title.startsWith(QStringLiteral("MicroStation")));
}

// Version 10 refuses macros, so the steps of the rectangle macro are made one by one through the
// automation objects.
TEST_F(UstnBus, FenceSequenceThroughTheInputQueueOfVersionTen) {
  StartV8({QStringLiteral("--version"), QStringLiteral("10.00.00.25")});
  const ObjectRef queue = GetObject(app, QStringLiteral("CadInputQueue"));
  SendKeyin(QStringLiteral("NOECHO"));
  SendKeyin(QStringLiteral("PLACE FENCE ICON"));
  ASSERT_TRUE(Call(app, QStringLiteral("SetCExpressionValue"), {QStringLiteral("tcb->msToolSettings.fence.placeMode"), 0}).Ok());
  // A fence from 0,0 to 1,1 and a reset come before the user is asked. The user's clicks are
  // queued only after them, so they are left for GetInput.
  ASSERT_TRUE(Call(queue, QStringLiteral("SendDataPoint"), {hostbus::PointValue(0, 0, 0)}).Ok());
  ASSERT_TRUE(Call(queue, QStringLiteral("SendDataPoint"), {hostbus::PointValue(1, 1, 0)}).Ok());
  ASSERT_TRUE(Call(queue, QStringLiteral("SendReset")).Ok());
  Queue(QStringLiteral("point 500000 5600000; point 500200 5600100"));
  QList<QList<double>> corners;
  for (int i = 0; i < 2; ++i) {
    const CallResult input = hostbus::Invoke(queue, QStringLiteral("GetInput"), {3, 2, 2, 2}, {hostbus::kNoTimeout});
    ASSERT_TRUE(input.IsObject()) << input.message.toStdString();
    ASSERT_EQ(Get(input.Object(), QStringLiteral("InputType")).toInt(), 3);
    QList<double> p;
    ASSERT_TRUE(hostbus::ToDoubles(Get(input.Object(), QStringLiteral("Point")), &p));
    corners << p;
    // GetInput hands the click to the caller, so it is sent on as a data point for the fence to
    // follow, with its height set to 0.
    ASSERT_TRUE(Call(queue, QStringLiteral("SendDataPoint"), {hostbus::PointValue(p[0], p[1], 0)}).Ok());
  }
  // Undoes the NOECHO from the start of the sequence.
  SendKeyin(QStringLiteral("ECHO"));
  EXPECT_EQ(corners[0].mid(0, 2), (QList<double>{500000, 5600000}));
  EXPECT_EQ(corners[1].mid(0, 2), (QList<double>{500200, 5600100}));
  // The end of a batch redraws the views once.
  EXPECT_TRUE(Call(app, QStringLiteral("RedrawAllViews"), {0}).Ok());
  const QString history = HistoryText();
  EXPECT_TRUE(history.contains(QStringLiteral("key-in: NOECHO")));
  EXPECT_TRUE(history.contains(QStringLiteral("key-in: ECHO")));
  EXPECT_TRUE(history.contains(QStringLiteral("redraw all views")));
}

// Hosts started by bus activation, as CreateObject starts MicroStation.
class UstnActivation : public ::testing::Test {
 protected:
  // Activation starts processes that this fixture does not hold, so each test finds its host by
  // process id and ends it itself.
  void SetUp() override { rastrel::test::RequirePrivateBus(); }
};

TEST_F(UstnActivation, CreateObjectStartsMicroStation) {
  if (HasFatalFailure()) return;
  QString error;
  const ObjectRef app = hostbus::CreateObject(kV8, 30000, &error);
  ASSERT_FALSE(app.IsNull()) << error.toStdString();
  // CreateObject gives no process, so the id comes from the owner of the program id's bus name.
  const qint64 pid = rastrel::test::BusNameOwnerPid(hostbus::ProgIdBusName(kV8));
  EXPECT_TRUE(hostbus::GetProperty(app, QStringLiteral("HasActiveDesignFile")).value.toBool());
  EXPECT_TRUE(hostbus::FindWindowByClass(QStringLiteral("MstnTop")).has_value());
  // Must hold before the kill: an id of 0 or below would signal a group of processes instead of
  // the one host.
  ASSERT_GT(pid, 0);
  ::kill(pid_t(pid), SIGKILL);
}

TEST_F(UstnActivation, HangingCreationNeverGivesAnObject) {
  if (HasFatalFailure()) return;
  QString error;
  // The limit of 3000 bounds the wait for a host that starts but does not offer its object.
  EXPECT_TRUE(hostbus::CreateObject(kV7, 3000, &error).IsNull());
  // Its window is there, which is what lets the link try the creation.
  std::optional<hostbus::WindowInfo> window;
  // The window may appear after the creation has given up, so it is looked for up to 100 times
  // with a pause after each miss.
  for (int i = 0; i < 100 && !window; ++i) {
    window = hostbus::FindWindowByClass(QStringLiteral("MstnTop"));
    if (!window) rastrel::test::SpinFor(50);
  }
  // This host is not found under its program id, so the process to end is known only from its
  // window.
  ASSERT_TRUE(window);
  EXPECT_TRUE(hostbus::GetActiveObject(kV7).IsNull());
  ::kill(pid_t(window->pid), SIGKILL);
}

}  // namespace
}  // namespace rastrel::cadhost::test

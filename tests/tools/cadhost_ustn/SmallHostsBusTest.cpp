// The TurboCAD, DesignCAD and Corel identities of rastrel-cadhost driven
// over the bus as the CAD link drives them.
#include "raster/RasterDxf.h"
#include "tests/tools/cadhost_ustn/CadhostFixture.h"

namespace rastrel::cadhost::test {
namespace {

using hostbus::CallError;

// ---------------------------------------------------------------- TurboCAD

class TcadBus : public CadhostTest {
 protected:
  // A failed ASSERT inside StartHost leaves only StartHost, not this method. The check keeps
  // GetObject from running on an app that never came up.
  void SetUp() override {
    StartHost(QStringLiteral("tcad"), QStringLiteral("TurboCAD.Application"));
    if (HasFatalFailure()) return;
    drawing = GetObject(app, QStringLiteral("ActiveDrawing"));
  }
  // Set once the host is up; the tests below reach views, graphics and picks through it.
  ObjectRef drawing;
};

// Follows one image through the live image list, the audit of the saved drawing and the Graphics
// collection. The 256 x 128 pixels cover 128 x 64 drawing units, so pixel size and drawing size
// cannot be mixed up unnoticed.
TEST_F(TcadBus, InsertedDxfPutsTheImageAtItsNumbers) {
  const QString image = Image(QStringLiteral("T_3.png"), 256, 128);
  rastrel::test::WriteFileBytes(Path(QStringLiteral("r.dxf")),
                                RasterDxfContent(image, 256, 128, 500000.25, 5600000.5, 128, 64, 0.3));
  ASSERT_TRUE(Call(drawing, QStringLiteral("InsertFile"), {Path(QStringLiteral("r.dxf")), 0}).Ok());
  const QJsonArray images = Images();
  ASSERT_EQ(images.size(), 1);
  ExpectImage(images[0], image, 500000.25, 5600000.5, 128, 64, 0.3);
  const QJsonObject audit = SavedAndAudited();
  EXPECT_TRUE(audit.value(QStringLiteral("errors")).toArray().isEmpty());
  ASSERT_EQ(audit.value(QStringLiteral("images")).toArray().size(), 1);

  const ObjectRef graphics = GetObject(drawing, QStringLiteral("Graphics"));
  const int count = Get(graphics, QStringLiteral("Count")).toInt();
  ASSERT_EQ(count, 1);
  // Graphics.Item counts from 0, so the last item is count - 1, unlike Entities.Item of the
  // DesignCAD host.
  const CallResult last = Call(graphics, QStringLiteral("Item"), {count - 1});
  ASSERT_TRUE(last.IsObject());
  EXPECT_EQ(Get(last.Object(), QStringLiteral("Type")).toString(), QStringLiteral("TCW90Image"));
  // The handle is hexadecimal text and the id is the same value as a number: a handle "1F" would
  // be id 31.
  EXPECT_EQ(Get(last.Object(), QStringLiteral("id")).toInt(),
            images[0].toObject().value(QStringLiteral("handle")).toString().toInt(nullptr, 16));
}

TEST_F(TcadBus, BrokenDxfIsAnErrorInTheHistory) {
  // The text stops after a group code 0 with no value behind it, which leaves five lines where DXF
  // needs pairs.
  rastrel::test::WriteFileBytes(Path(QStringLiteral("bad.dxf")), "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n");
  // The failure has to show in the call result and in the history, and must leave neither an image
  // nor a graphic behind.
  EXPECT_FALSE(Call(drawing, QStringLiteral("InsertFile"), {Path(QStringLiteral("bad.dxf")), 0}).Ok());
  EXPECT_TRUE(HistoryText().contains(QStringLiteral("error: InsertFile")));
  EXPECT_TRUE(Images().isEmpty());
  EXPECT_EQ(Get(GetObject(drawing, QStringLiteral("Graphics")), QStringLiteral("Count")).toInt(), 0);
}

TEST_F(TcadBus, PickedVerticesGoThroughViewToWorld) {
  const ObjectRef view = GetObject(drawing, QStringLiteral("ActiveView"));
  // Input is queued before the pick, because Invoke holds this thread until the pick returns and
  // nothing could be queued meanwhile.
  Queue(QStringLiteral("point 500000 5600000"));
  const CallResult pick = hostbus::Invoke(drawing, QStringLiteral("PickInteractive"), {0, 0, 0, 0, 0, 0, 0},
                                          {hostbus::kNoTimeout});
  ASSERT_TRUE(pick.IsObject()) << pick.message.toStdString();
  // Vertices are in view coordinates and count from 0; they must pass ViewToWorld before they can
  // be compared with the queued point.
  const CallResult v0 = Call(GetObject(pick.Object(), QStringLiteral("Vertices")), QStringLiteral("Item"), {0});
  ASSERT_TRUE(v0.IsObject());
  const QVariant x = Get(v0.Object(), QStringLiteral("X")), y = Get(v0.Object(), QStringLiteral("Y")),
                 z = Get(v0.Object(), QStringLiteral("Z"));
  // In the form with six arguments the first three are the view point and the last three receive
  // the world point, so X and Y come back at places 3 and 4.
  const CallResult world = Call(view, QStringLiteral("ViewToWorld"), {x, y, z, 0.0, 0.0, 0.0});
  ASSERT_TRUE(world.Ok());
  EXPECT_DOUBLE_EQ(world.byRef.value(3).toDouble(), 500000);
  EXPECT_DOUBLE_EQ(world.byRef.value(4).toDouble(), 5600000);

  // A first argument of 1 takes two points and gives a rectangle. Its vertex 2 lies opposite the
  // first corner, so it must be the second queued point, 30 50.
  Queue(QStringLiteral("point 10 20; point 30 50"));
  const CallResult rect = hostbus::Invoke(drawing, QStringLiteral("PickInteractive"), {1, 0, 0, 0, 0, 0, 0},
                                          {hostbus::kNoTimeout});
  ASSERT_TRUE(rect.IsObject());
  const ObjectRef vertices = GetObject(rect.Object(), QStringLiteral("Vertices"));
  const ObjectRef v2 = Call(vertices, QStringLiteral("Item"), {2}).Object();
  // In the form with three arguments the results overwrite the inputs, so they are read from
  // places 0 and 1.
  const CallResult corner = Call(view, QStringLiteral("ViewToWorld"),
                                 {Get(v2, QStringLiteral("X")), Get(v2, QStringLiteral("Y")), 0.0});
  EXPECT_DOUBLE_EQ(corner.byRef.value(0).toDouble(), 30);
  EXPECT_DOUBLE_EQ(corner.byRef.value(1).toDouble(), 50);

  // Escape makes the whole call fail. The DesignCAD host instead answers a successful call with
  // false.
  Queue(QStringLiteral("esc"));
  EXPECT_FALSE(hostbus::Invoke(drawing, QStringLiteral("PickInteractive"), {0, 0, 0, 0, 0, 0, 0}, {hostbus::kNoTimeout}).Ok());
}

// --------------------------------------------------------------- DesignCAD

class DcadBus : public CadhostTest {
 protected:
  // Each test calls this itself instead of relying on SetUp, since the host's switches and ProgID
  // differ between them. As in TcadBus, a failed StartHost must end the method before app is used.
  void Start(QStringList extra = {}, const QString& progId = QStringLiteral("DesignCAD.Application")) {
    StartHost(QStringLiteral("dcad"), progId, extra);
    if (HasFatalFailure()) return;
    doc = GetObject(app, QStringLiteral("ActiveDocument"));
  }
  // The last entity's type and id, as the link reads them.
  std::pair<int, int> LastEntity() {
    // Entities.Item counts from 1, so the last entity is at count itself. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    const ObjectRef entities = GetObject(doc, QStringLiteral("Entities"));
    const int count = Get(entities, QStringLiteral("Count")).toInt();
    const CallResult item = Call(entities, QStringLiteral("Item"), {count});
    EXPECT_TRUE(item.IsObject());
    return {Get(item.Object(), QStringLiteral("EntityType")).toInt(), Get(item.Object(), QStringLiteral("EntityID")).toInt()};
  }
  // Empty until Start has run.
  ObjectRef doc;
};

// The points differ by 500200 - 500000 = 200 and 5600100 - 5600000 = 100, which must be the placed
// size, while the picture has only 100 x 50 pixels.
TEST_F(DcadBus, MacroLoadBmpPutsTheImageAtItsNumbers) {
  Start();
  const QString image = Image(QStringLiteral("d.png"), 100, 50);
  WriteAnsi(QStringLiteral("m.d3m"),
            QStringLiteral(">SetStartPoint\r\n{\r\n<PointXYZ 0.000000000000000e+000,0.000000000000000e+000,0.000000000000000e+000\r\n}\r\n"
                           ">LoadBMP\r\n{\r\n<PointXYZ  5.00000000000000E+0005, 5.60000000000000E+0006,0\r\n"
                           "<PointXYZ  5.00200000000000E+0005, 5.60010000000000E+0006,0\r\n<Filename \"%1\"\r\n}\r\n")
                .arg(image));
  ASSERT_TRUE(Call(doc, QStringLiteral("RunBasicCAD"), {Path(QStringLiteral("m.d3m"))}).Ok());
  const QJsonArray images = Images();
  ASSERT_EQ(images.size(), 1);
  ExpectImage(images[0], image, 500000, 5600000, 200, 100);
  // An image is reported as entity type 200, and its id is the hexadecimal handle read as a
  // number.
  const auto [type, id] = LastEntity();
  EXPECT_EQ(type, 200);
  EXPECT_EQ(id, images[0].toObject().value(QStringLiteral("handle")).toString().toInt(nullptr, 16));
}

TEST_F(DcadBus, SymbolFileAtTheCommandPoint) {
  Start();
  const QString image = Image(QStringLiteral("s.png"), 30, 40);
  // The same twelve lines as a link's symbol file, but with a picture that exists on disk in the
  // last one. Corners are eighths of a unit, so the box is 3 x 4 units.
  const QStringList lines = {QStringLiteral("8.0000 16.0000 24.0000 32.0000 0 -0.0000 0.0000"), QStringLiteral("20 0 0 0 0 0"),
                             QStringLiteral("8.000000, 0.800000"), QStringLiteral("8.000000"), QStringLiteral("*"),
                             QStringLiteral("21 1 0 0 0 0"), QStringLiteral("90 4 16 0 2 1 0 1 0 0 0 0 0 0"),
                             QStringLiteral("8.0000 16.0000 0"), QStringLiteral("32.0000 16.0000 0"),
                             QStringLiteral("32.0000 48.0000 0"), QStringLiteral("8.0000 48.0000 0"), image};
  WriteAnsi(QStringLiteral("s.dc3"), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  // The command point has to be set before LoadSymbol, which places the symbol there.
  ASSERT_TRUE(Call(GetObject(doc, QStringLiteral("CmdPoints")), QStringLiteral("SetCommandPoint"), {1.0, 2.0, 0.0}).Ok());
  const CallResult loaded = Call(GetObject(doc, QStringLiteral("File")), QStringLiteral("LoadSymbol"),
                                 {Path(QStringLiteral("s.dc3")), 0, -1, -1});
  ASSERT_TRUE(loaded.Ok());
  EXPECT_TRUE(loaded.value.toBool());
  const QJsonArray images = Images();
  ASSERT_EQ(images.size(), 1);
  ExpectImage(images[0], image, 1, 2, 3, 4);
  EXPECT_EQ(LastEntity().first, 200);

  // A symbol file with missing lines: false and an error, nothing placed.
  WriteAnsi(QStringLiteral("short.dc3"), lines.mid(0, 9).join(QStringLiteral("\r\n")));
  // A bad symbol file does not fail the call, unlike a bad macro in RunBasicCAD. The caller sees
  // only the value false, and the reason is in the history.
  const CallResult shortFile = Call(GetObject(doc, QStringLiteral("File")), QStringLiteral("LoadSymbol"),
                                    {Path(QStringLiteral("short.dc3")), 0, -1, -1});
  ASSERT_TRUE(shortFile.Ok());
  EXPECT_FALSE(shortFile.value.toBool());
  EXPECT_TRUE(HistoryText().contains(QStringLiteral("the symbol file has 9 lines, 12 expected")));
  // Still the one image of the first load.
  EXPECT_EQ(Images().size(), 1);
}

// The block is opened but never closed. The parser's refusal must come back as a failed call, with
// its message in the history and nothing placed.
TEST_F(DcadBus, UnterminatedMacroIsAnError) {
  Start();
  WriteAnsi(QStringLiteral("bad.d3m"), QStringLiteral(">LoadBMP\r\n{\r\n<PointXYZ 1,2,0\r\n"));
  EXPECT_FALSE(Call(doc, QStringLiteral("RunBasicCAD"), {Path(QStringLiteral("bad.d3m"))}).Ok());
  EXPECT_TRUE(HistoryText().contains(QStringLiteral(">LoadBMP is not closed")));
  EXPECT_TRUE(Images().isEmpty());
}

// GetUserPoint takes three coordinates in the new interface and two in the old one. Here
// DrawingBoundingBox answers, which goes with the new interface, so the call with two arguments is
// refused as BadArgs.
TEST_F(DcadBus, UserPointsOfTheNewAndTheOldInterface) {
  Start();
  const ObjectRef points = GetObject(doc, QStringLiteral("CmdPoints"));
  ASSERT_TRUE(Call(points, QStringLiteral("Prompt"), {QStringLiteral("Wskaż punkt")}).Ok());
  Queue(QStringLiteral("point 7 8 9"));
  CallResult p = hostbus::Invoke(points, QStringLiteral("GetUserPoint"), {0.0, 0.0, 0.0}, {hostbus::kNoTimeout});
  ASSERT_TRUE(p.Ok()) << p.message.toStdString();
  EXPECT_TRUE(p.value.toBool());
  // The picked coordinates come back through the arguments; the return value only tells whether a
  // point was given.
  EXPECT_EQ(p.byRef.value(0).toDouble(), 7);
  EXPECT_EQ(p.byRef.value(2).toDouble(), 9);
  EXPECT_TRUE(Call(doc, QStringLiteral("DrawingBoundingBox")).Ok());
  EXPECT_EQ(Call(points, QStringLiteral("GetUserPoint"), {0.0, 0.0}).error, CallError::BadArgs);
  Queue(QStringLiteral("esc"));
  p = hostbus::Invoke(points, QStringLiteral("GetUserPoint"), {0.0, 0.0, 0.0}, {hostbus::kNoTimeout});
  ASSERT_TRUE(p.Ok());
  // Escape is a successful call with the value false, so a caller must look at both.
  EXPECT_FALSE(p.value.toBool());
}

TEST_F(DcadBus, ExpressWithTheOldInterface) {
  // With DrawingBoundingBox switched to fail, the host shows the old interface, and GetUserPoint
  // then accepts two coordinates.
  Start({QStringLiteral("--app-name"), QStringLiteral("DesignCAD Express"), QStringLiteral("--fail"),
         QStringLiteral("DrawingBoundingBox")},
        QStringLiteral("DesignCADExpress.Application"));
  EXPECT_FALSE(Call(doc, QStringLiteral("DrawingBoundingBox")).Ok());
  Queue(QStringLiteral("point 1 2"));
  const CallResult p = hostbus::Invoke(GetObject(doc, QStringLiteral("CmdPoints")), QStringLiteral("GetUserPoint"),
                                       {0.0, 0.0}, {hostbus::kNoTimeout});
  ASSERT_TRUE(p.Ok()) << p.message.toStdString();
  EXPECT_EQ(p.byRef.value(1).toDouble(), 2);
  EXPECT_DOUBLE_EQ(Get(app, QStringLiteral("ProgramVersion")).toDouble(), 17.0);
  // The window class ends in 16 although ProgramVersion is 17, so neither can be derived from the
  // other.
  EXPECT_TRUE(hostbus::FindWindowByClass(QStringLiteral("DesignCADExpress16")).has_value());
}

// ------------------------------------------------------------------ Corel

class CorelBus : public CadhostTest {
 protected:
  // Extra switches go straight to the host process; the tests use them to make a method fail or to
  // choose another variant of the program. The default ProgID carries a version number.
  void Start(QStringList extra = {}, const QString& progId = QStringLiteral("CorelDRAW.Application.15")) {
    StartHost(QStringLiteral("corel"), progId, extra);
    if (HasFatalFailure()) return;
    doc = GetObject(app, QStringLiteral("ActiveDocument"));
  }
  // Empty until Start has run.
  ObjectRef doc;
};

// An import takes several steps: create the options, call ImportEx to get a filter object, call
// Finish on it, then fetch the new shape as ActiveShape and give it its box.
TEST_F(CorelBus, ImportIsPlacedInItsBoundingBoxWithoutRotation) {
  Start();
  const QString image = Image(QStringLiteral("c.png"), 256, 256);
  const CallResult options = Call(app, QStringLiteral("CreateStructImportOptions"));
  ASSERT_TRUE(options.IsObject());
  // The flags are set to -1, the value Automation uses for True.
  for (const char* name : {"CombineMultilayerBitmaps", "LinkBitmapExternally", "MaintainLayers"})
    ASSERT_TRUE(hostbus::PutProperty(options.Object(), QString::fromLatin1(name), -1).Ok());
  ASSERT_TRUE(hostbus::PutProperty(options.Object(), QStringLiteral("Mode"), 0).Ok());
  // The options object travels as an argument, so it has to be wrapped by ObjectValue.
  const CallResult filter = Call(GetObject(doc, QStringLiteral("ActiveLayer")), QStringLiteral("ImportEx"),
                                 {image, 772, hostbus::ObjectValue(options.Object())});
  ASSERT_TRUE(filter.IsObject()) << filter.message.toStdString();
  // ImportEx only hands back the filter; Finish completes the import, and the shape is fetched
  // after it.
  ASSERT_TRUE(Call(filter.Object(), QStringLiteral("Finish")).Ok());
  const ObjectRef shape = GetObject(doc, QStringLiteral("ActiveShape"));
  // The raster's rotation is not passed: the box is all there is.
  ASSERT_TRUE(Call(shape, QStringLiteral("SetBoundingBox"), {500000.0, 5600000.0, 128.0, 64.0, 0, 5}).Ok());
  // The shape is deselected through a numeric 0, which must read back as false.
  ASSERT_TRUE(hostbus::PutProperty(shape, QStringLiteral("Selected"), 0).Ok());
  EXPECT_FALSE(Get(shape, QStringLiteral("Selected")).toBool());
  const QJsonArray images = Images();
  ASSERT_EQ(images.size(), 1);
  ExpectImage(images[0], image, 500000, 5600000, 128, 64, 0);

  const QJsonObject audit = SavedAndAudited();
  EXPECT_TRUE(audit.value(QStringLiteral("errors")).toArray().isEmpty());
  const QJsonArray saved = audit.value(QStringLiteral("images")).toArray();
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0].toObject().value(QStringLiteral("file")).toString(), image);
  EXPECT_NEAR(saved[0].toObject().value(QStringLiteral("insert")).toArray()[0].toDouble(), 500000, 1e-6);
  // In the saved drawing u and v are the steps for one pixel: 128 / 256 = 0.5 along X and 64 / 256
  // = 0.25 along Y.
  EXPECT_NEAR(saved[0].toObject().value(QStringLiteral("u")).toArray()[0].toDouble(), 0.5, 1e-9);
  EXPECT_NEAR(saved[0].toObject().value(QStringLiteral("v")).toArray()[1].toDouble(), 0.25, 1e-9);
}

// With the document's own GetUserClick switched to fail, a click must still be obtainable through
// the CorelScript object, which uses other units, another origin and another meaning of the return
// value.
TEST_F(CorelBus, ClicksAreasAndTheCorelScriptFallback) {
  Start({QStringLiteral("--fail"), QStringLiteral("Document.GetUserClick")});
  EXPECT_FALSE(Call(doc, QStringLiteral("GetUserClick"), {0.0, 0.0, 0, 10, 0, 2}).Ok());
  const ObjectRef page = GetObject(doc, QStringLiteral("ActivePage"));
  // The page size is needed to convert the script's coordinates, which start at the page centre.
  const double w = Get(page, QStringLiteral("SizeWidth")).toDouble(), h = Get(page, QStringLiteral("SizeHeight")).toDouble();
  Queue(QStringLiteral("point 30 40"));
  const CallResult script = hostbus::Invoke(GetObject(app, QStringLiteral("CorelScript")), QStringLiteral("GetUserClick"),
                                            {0.0, 0.0, 0, 10000, 0}, {hostbus::kNoTimeout});
  ASSERT_TRUE(script.Ok()) << script.message.toStdString();
  EXPECT_TRUE(script.value.toBool());
  // The script counts 250000 to a drawing unit from the page centre. On a page 210 wide, X 30
  // would come back as (30 - 105) * 250000 = -18750000.
  EXPECT_NEAR(w / 2 + script.byRef.value(0).toDouble() / 250000, 30, 1e-9);
  EXPECT_NEAR(h / 2 + script.byRef.value(1).toDouble() / 250000, 40, 1e-9);

  Queue(QStringLiteral("point 1 2; point 5 7"));
  const CallResult area = hostbus::Invoke(doc, QStringLiteral("GetUserArea"), {0.0, 0.0, 0.0, 0.0, 0, 10, -1, 2},
                                          {hostbus::kNoTimeout});
  ASSERT_TRUE(area.Ok());
  // For the document's methods false means that the input was given, while the script's
  // GetUserClick returns true for a click. Mixing the two up would turn a pick into a cancel.
  EXPECT_FALSE(area.value.toBool());
  // The second point fills places 2 and 3, behind the first one.
  EXPECT_EQ(area.byRef.value(2).toDouble(), 5);
  EXPECT_EQ(area.byRef.value(3).toDouble(), 7);
}

TEST_F(CorelBus, DocumentClickAndDesignerTitle) {
  // The designer variant needs both the switch and its own ProgID.
  Start({QStringLiteral("--version"), QStringLiteral("designer")}, QStringLiteral("CorelDESIGNER.Application"));
  Queue(QStringLiteral("point 11 12"));
  const CallResult click = hostbus::Invoke(doc, QStringLiteral("GetUserClick"), {0.0, 0.0, 0, 10, 0, 2},
                                           {hostbus::kNoTimeout});
  ASSERT_TRUE(click.Ok());
  // False is the answer for a click that was made, as with GetUserArea.
  EXPECT_FALSE(click.value.toBool());
  EXPECT_EQ(click.byRef.value(0).toDouble(), 11);
  // The window is looked up by a part of its title, which must name the designer variant.
  const auto window = hostbus::FindWindowByTitlePart(QStringLiteral("Corel DESIGNER"));
  ASSERT_TRUE(window);
}

}  // namespace
}  // namespace rastrel::cadhost::test

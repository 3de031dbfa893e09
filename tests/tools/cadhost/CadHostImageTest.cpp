/*
 * Checks that raster images sent to a CAD test host end up with the right corner, size and
 * rotation. The tests start a CadHost, make a PNG and send it in by a typed command, by automation
 * calls or inside a small DXF from OneImageDxf. The result comes back as JSON from Entities(),
 * which ExpectImage compares with an Expected; one test also has the saved drawing read by an
 * outside Python script. The last test hands a drawing from one host to another through a saved
 * DXF.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <cmath>

#include "platform/hostbus/BusNames.h"
#include "tests/support/TestEnv.h"
#include "tests/tools/cadhost/CadHostTestSupport.h"

namespace rastrel::test {
namespace {

using hostbus::CallError;

// Worked out during static initialisation, before main has run, so nothing set up there is
// available to ProgIdBusName.
const QString kAcad = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));
const QString kIcad = hostbus::ProgIdBusName(QStringLiteral("ICAD.Application"));

// What the link means by a raster: lower-left corner, size, rotation.
struct Expected {
  // Lengths are in drawing units; rotation is in radians, anticlockwise from the x axis.
  double x, y, width, height, rotation;
};

// EXPECT rather than ASSERT, so one run shows every value that is off. The path must match
// exactly, while lengths may differ by 1e-6 and the angle by 1e-9.
void ExpectImage(const QJsonObject& e, const QString& file, const Expected& want) {
  EXPECT_EQ(e.value(QStringLiteral("type")).toString(), QStringLiteral("IMAGE"));
  EXPECT_EQ(e.value(QStringLiteral("file")).toString(), file);
  EXPECT_NEAR(e.value(QStringLiteral("x")).toDouble(), want.x, 1e-6);
  EXPECT_NEAR(e.value(QStringLiteral("y")).toDouble(), want.y, 1e-6);
  EXPECT_NEAR(e.value(QStringLiteral("width")).toDouble(), want.width, 1e-6);
  EXPECT_NEAR(e.value(QStringLiteral("height")).toDouble(), want.height, 1e-6);
  EXPECT_NEAR(e.value(QStringLiteral("rotation")).toDouble(), want.rotation, 1e-9);
}

// Runs the checking script on a saved drawing and parses the JSON it prints. The script has a
// minute to finish, and its error output is shown when it exits with another code than 0. Output
// that is not a JSON object comes back as an empty object, so callers must check for the entries
// they need.
QJsonObject CheckDxf(const QString& path) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CADHOST_CHECK_DXF), path});
  EXPECT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A one-image DXF as the link writes it for the IntelliCAD family (only the
// groups a reader needs): the image's lower-left corner and pixel vectors.
QByteArray OneImageDxf(const QString& image, double x, double y, double w, double h, double rot, int pw, int ph) {
  // Drawing units per pixel along each side: 128 x 64 units over 256 x 256 pixels gives p = 0.5
  // and q = 0.25. The vectors below are per pixel, so a reader multiplies them by the pixel counts
  // in groups 13 and 23 to get the full size back.
  const double p = w / pw, q = h / ph;
  auto f = [](double v) { return QByteArray::number(v, 'f', 12); };
  QByteArray d;
  auto pair = [&d](const char* code, const QByteArray& value) { d += QByteArray(code) + "\r\n" + value + "\r\n"; };
  pair("  0", "SECTION");
  pair("  2", "HEADER");
  pair("  9", "$ACADVER");
  pair("  1", "AC1012");
  pair("  0", "ENDSEC");
  pair("  0", "SECTION");
  pair("  2", "ENTITIES");
  pair("  0", "IMAGE");
  pair("  5", "96");
  pair("330", "1F");
  pair(" 10", f(x));
  pair(" 20", f(y));
  pair(" 30", "0.0");
  // With the signs worked out, the vector along the width is (p cos rot, p sin rot) and the one
  // along the height is (-q sin rot, q cos rot). They stay at right angles, and a positive rot
  // turns the image anticlockwise. At rot 0 they are (p, 0) and (0, q).
  pair(" 11", f(p * std::cos(-rot)));
  pair(" 21", f(-p * std::sin(-rot)));
  pair(" 31", "0.0");
  pair(" 12", f(q * std::sin(-rot)));
  pair(" 22", f(q * std::cos(-rot)));
  pair(" 32", "0.0");
  pair(" 13", QByteArray::number(pw) + ".0");
  pair(" 23", QByteArray::number(ph) + ".0");
  // The image points to its IMAGEDEF by handle, so this value and the group 5 value of the
  // IMAGEDEF below must stay equal.
  pair("340", "A7");
  pair("  0", "ENDSEC");
  pair("  0", "SECTION");
  pair("  2", "OBJECTS");
  pair("  0", "IMAGEDEF");
  pair("  5", "A7");
  pair("  1", image.toLocal8Bit());
  pair("  0", "ENDSEC");
  pair("  0", "EOF");
  return d;
}

// The scale in the command is the width of the whole image, not of a pixel: 100 units over 200
// pixels make 0.5 per pixel, so the 100 pixel rows become 50 units high. The angle is typed in
// degrees and comes back in radians.
TEST(CadHostImages, ImageCommandOfTheLinkLandsAtItsPlace) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive")}, kAcad);
  ASSERT_TRUE(host.Started());
  const QString png = MakePng(host.exchange(), QStringLiteral("a.png"), 200, 100);
  const QString text = QStringLiteral(
      "(setq CurrentInsUnits (getvar \"INSUNITS\")) (setvar \"INSUNITS\" 0) (command \"_-image\" \"_a\" \"%1\" "
      "\"500000.000000,5600000.000000,0\" \"100.000000\" \"90.00000000\") (setvar \"INSUNITS\" CurrentInsUnits)\r")
                           .arg(png);
  const auto dde = hostbus::DdeConnect(QStringLiteral("AutoCAD.R24.DDE"), QStringLiteral("SYSTEM"));
  ASSERT_TRUE(dde.has_value());
  ASSERT_TRUE(hostbus::DdeExecute(*dde, text, true));
  // Read without polling, so the host must have carried out the DDE text by the time DdeExecute
  // returns.
  const QJsonArray entities = host.Entities();
  ASSERT_EQ(entities.size(), 1);
  ExpectImage(entities[0].toObject(), png, Expected{500000, 5600000, 100, 50, M_PI / 2});
  // The text sets INSUNITS to 0 while attaching; reading 6 here shows that its last expression ran
  // and put the old value back.
  EXPECT_EQ(host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("INSUNITS")}).value.toInt(), 6);
}

// Places an image by transforming it after attachment, once with a matrix object from the host's
// library and once with a plain 4x4 array, for hosts whose library cannot make one. Both ways must
// give the same image.
TEST(CadHostImages, AddImageTransformedAsTheLinkDoesIt) {
  for (const bool matrixObject : {true, false}) {
    SCOPED_TRACE(matrixObject ? "scale matrix object" : "4x4 array");
    QStringList args{QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive")};
    if (!matrixObject) args << QStringLiteral("--no-scale-matrix");
    CadHost host(args, kAcad);
    ASSERT_TRUE(host.Started());
    const QString png = MakePng(host.exchange(), QStringLiteral("t.png"), 256, 128);
    const Expected want{3627110.5, 5536924.25, 300, 120, 0.3};
    const QVariant origin = hostbus::PointValue(0, 0, 0);
    // Attached at the origin with scale 1, the image measures one unit per pixel, 256 x 128. The
    // factors for the wanted size follow from that: 300 / 256 = 1.171875 and 120 / 128 = 0.9375.
    const auto image = host.Call(host.modelSpace(), QStringLiteral("AddImage"), {png, origin, 1.0, 0.0});
    ASSERT_TRUE(image.IsObject()) << image.message.toStdString();
    const auto im = image.Object();
    const double iw = hostbus::GetProperty(im, QStringLiteral("ImageWidth")).value.toDouble();
    const double ih = hostbus::GetProperty(im, QStringLiteral("ImageHeight")).value.toDouble();
    ASSERT_EQ(iw, 256);
    ASSERT_EQ(ih, 128);
    QVariant matrix;
    const auto lib = host.Call(host.app(), QStringLiteral("Library"));
    const auto created = hostbus::Invoke(lib.Object(), QStringLiteral("CreateScaleMatrix"), {want.width / iw, want.height / ih, 1.0});
    // Makes sure that --no-scale-matrix really took the method away; otherwise the second pass
    // would test the matrix object again.
    EXPECT_EQ(created.Ok(), matrixObject);
    if (created.Ok()) {
      matrix = created.value;
    } else {
      matrix = QVariant::fromValue(QList<QList<double>>{
          {want.width / iw, 0, 0, 0}, {0, want.height / ih, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    }
    // The order matters. Unequal factors must be applied while the sides still lie along the axes,
    // or the image would be skewed. The rotation is about the origin, so it has to come while the
    // corner is still there; after the move it would swing the corner away.
    ASSERT_TRUE(hostbus::Invoke(im, QStringLiteral("TransformBy"), {matrix}).Ok());
    ASSERT_TRUE(hostbus::Invoke(im, QStringLiteral("Rotate"), {origin, want.rotation}).Ok());
    ASSERT_TRUE(hostbus::Invoke(im, QStringLiteral("Move"), {origin, hostbus::PointValue(want.x, want.y, 0)}).Ok());
    ASSERT_TRUE(hostbus::Invoke(im, QStringLiteral("Update")).Ok());
    ExpectImage(host.Entities()[0].toObject(), png, want);

    // The last object's name and handle, as read after every attachment.
    const int count = hostbus::GetProperty(host.modelSpace(), QStringLiteral("Count")).value.toInt();
    // This host counts items from 0, so the last one is Count - 1.
    const auto last = host.Call(host.modelSpace(), QStringLiteral("Item"), {count - 1});
    ASSERT_TRUE(last.IsObject());
    EXPECT_TRUE(hostbus::GetProperty(last.Object(), QStringLiteral("ObjectName")).value.toString().contains(QStringLiteral("Raster")));
    const QString handle = hostbus::GetProperty(last.Object(), QStringLiteral("Handle")).value.toString();
    const auto byHandle = host.Call(host.doc(), QStringLiteral("HandleToObject"), {handle});
    QList<double> xy;
    ASSERT_TRUE(hostbus::ToDoubles(hostbus::GetProperty(byHandle.Object(), QStringLiteral("Origin")).value, &xy));
    EXPECT_NEAR(xy[0], want.x, 1e-6);

    // The saved drawing holds the same image for ezdxf.
    const QString dxf = host.exchange() + QStringLiteral("/saved.dxf");
    ASSERT_TRUE(host.Call(host.service(QStringLiteral("/test")), QStringLiteral("SaveDxf"), {dxf}).Ok());
    const QJsonObject report = CheckDxf(dxf);
    EXPECT_TRUE(report.value(QStringLiteral("errors")).toArray().isEmpty());
    const QJsonArray images = report.value(QStringLiteral("images")).toArray();
    ASSERT_EQ(images.size(), 1);
    const QJsonObject saved = images[0].toObject();
    EXPECT_NEAR(saved.value(QStringLiteral("insert")).toArray()[0].toDouble(), want.x, 1e-6);
    EXPECT_NEAR(saved.value(QStringLiteral("insert")).toArray()[1].toDouble(), want.y, 1e-6);
    // The DXF holds vectors for one pixel, not for the whole side, hence the division by the pixel
    // counts. The height vector leans to the left for a positive rotation, so its x is negative.
    EXPECT_NEAR(saved.value(QStringLiteral("u")).toArray()[0].toDouble(), want.width / iw * std::cos(want.rotation), 1e-9);
    EXPECT_NEAR(saved.value(QStringLiteral("u")).toArray()[1].toDouble(), want.width / iw * std::sin(want.rotation), 1e-9);
    EXPECT_NEAR(saved.value(QStringLiteral("v")).toArray()[0].toDouble(), -want.height / ih * std::sin(want.rotation), 1e-9);
  }
}

// Brings in a DXF as a block reference and explodes it into a plain image. The DXF already holds
// drawing coordinates, so inserting it at the origin with scale 1 and no rotation must leave the
// image exactly where it was written.
TEST(CadHostImages, OneImageDxfInsertedAsBlockAndExploded) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive")}, kAcad);
  ASSERT_TRUE(host.Started());
  const QString png = MakePng(host.exchange(), QStringLiteral("tile.png"), 256, 256);
  const Expected want{500100, 5600200, 128, 64, 0.25};
  const QString dxf = host.exchange() + QStringLiteral("/block1.dxf");
  WriteFileBytes(dxf, OneImageDxf(png, want.x, want.y, want.width, want.height, want.rotation, 256, 256));
  const auto dde = hostbus::DdeConnect(QStringLiteral("AutoCAD.R24.DDE"), QStringLiteral("SYSTEM"));
  ASSERT_TRUE(dde.has_value());
  // The command form of the block insertion, then the explosion over DDE.
  const QString esc(QChar(27));
  // The Esc at the end closes whatever prompt is still open, so that the next text starts at an
  // empty command line.
  ASSERT_TRUE(hostbus::DdeExecute(*dde, QStringLiteral("(command)\r_-INSERT\r%1\r_X\r1.000000\r_Y\r1.000000\r_ROTATE\r0.000000d\r"
                                                       "0.000000,0.000000,0.000000\r%2").arg(dxf, esc),
                                  true));
  QJsonArray entities = host.Entities();
  ASSERT_EQ(entities.size(), 1);
  EXPECT_EQ(entities[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("INSERT"));
  // _L picks the last object, which is the reference just inserted. The image replaces it, so the
  // count stays at 1.
  ASSERT_TRUE(hostbus::DdeExecute(*dde, QStringLiteral("(command)\r_EXPLODE\r_L\r\r") + esc, true));
  entities = host.Entities();
  ASSERT_EQ(entities.size(), 1);
  ExpectImage(entities[0].toObject(), png, want);
  // The block definition stays until purged.
  const auto blocks = host.Call(host.doc(), QStringLiteral("Blocks"));
  // Purging block1, named after its file, takes the count from 3 to 2. It can only go once the
  // explosion has removed its last reference.
  EXPECT_EQ(hostbus::GetProperty(blocks.Object(), QStringLiteral("Count")).value.toInt(), 3);
  ASSERT_TRUE(hostbus::DdeExecute(*dde, QStringLiteral("(command)\r_-purge\r_B\rblock1\r_N\r"), true));
  EXPECT_EQ(hostbus::GetProperty(blocks.Object(), QStringLiteral("Count")).value.toInt(), 2);

  // The LISP form with a rotation, through automation this time.
  ASSERT_TRUE(host.Call(host.doc(), QStringLiteral("SendCommand"),
                        {QStringLiteral("(command \"_INSERT\" \"%1\")\r_X\r2.000000\r_Y\r2.000000\r_ROTATE\r90.000000d\r"
                                        "10.000000,20.000000,0.000000\r%2_EXPLODE\r_L\r\r").arg(dxf, esc)})
                  .Ok());
  // SendCommand may return before the commands are done, and the second entity is an INSERT until
  // the explosion, so both count and type are awaited. The size is tested first, because element 1
  // need not exist yet. In numbers, the corner (500100, 5600200) doubles to (1000200, 11200400),
  // turns to (-11200400, 1000200) and moves to (-11200390, 1000220).
  ASSERT_TRUE(WaitUntil([&] { return host.Entities().size() == 2 &&
                                     host.Entities()[1].toObject().value(QStringLiteral("type")).toString() == QStringLiteral("IMAGE"); }));
  // (x, y) doubled and turned a quarter about the base point, then moved to (10, 20).
  ExpectImage(host.Entities()[1].toObject(), png,
              Expected{10 - 2 * want.y, 20 + 2 * want.x, 2 * want.width, 2 * want.height, want.rotation + M_PI / 2});
}

// Covers the import route of the IntelliCAD platform on a host set to number its items from 1 and
// to leave a block behind after an import.
TEST(CadHostImages, IntelliCadImportsTheDxfAndInsertBlockFallsBack) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("icad"), QStringLiteral("--no-interactive"),
                QStringLiteral("--import-leaves-block"), QStringLiteral("--modelspace-base"), QStringLiteral("1")},
               kIcad);
  ASSERT_TRUE(host.Started());
  const QString png = MakePng(host.exchange(), QStringLiteral("i.png"), 100, 50);
  const Expected want{1000, 2000, 50, 25, 0};
  const QString dxf = host.exchange() + QStringLiteral("/imp.dxf");
  WriteFileBytes(dxf, OneImageDxf(png, want.x, want.y, want.width, want.height, want.rotation, 100, 50));
  ASSERT_TRUE(host.Call(host.doc(), QStringLiteral("Import"), {dxf, hostbus::PointValue(0, 0, 0), 1}).Ok());
  ExpectImage(host.Entities()[0].toObject(), png, want);
  // Base 1: the last item is Count; the leftover block is deleted by name.
  EXPECT_EQ(host.Call(host.modelSpace(), QStringLiteral("Item"), {0}).error, CallError::Failed);
  EXPECT_TRUE(host.Call(host.modelSpace(), QStringLiteral("Item"), {1}).IsObject());
  const auto blocks = host.Call(host.doc(), QStringLiteral("Blocks")).Object();
  const int count = hostbus::GetProperty(blocks, QStringLiteral("Count")).value.toInt();
  // With base 1 the last index is base + count - 1, which is Count itself; with base 0 the same
  // sum would give Count - 1. The leftover block bears the file's name without its ending.
  const auto leftover = hostbus::Invoke(blocks, QStringLiteral("Item"), {1 + count - 1});
  ASSERT_TRUE(leftover.IsObject());
  EXPECT_EQ(hostbus::GetProperty(leftover.Object(), QStringLiteral("Name")).value.toString(), QStringLiteral("imp"));
  EXPECT_TRUE(hostbus::Invoke(leftover.Object(), QStringLiteral("Delete")).Ok());

  // Takes the insertion point, the file, three scale factors and the rotation. A file that does
  // not exist must come back as a failed call, as checked below.
  const auto ref = host.Call(host.modelSpace(), QStringLiteral("InsertBlock"),
                             {hostbus::PointValue(5, 5, 0), dxf, 1.0, 1.0, 1.0, 0.0});
  ASSERT_TRUE(ref.IsObject()) << ref.message.toStdString();
  EXPECT_TRUE(hostbus::Invoke(ref.Object(), QStringLiteral("Update")).Ok());
  EXPECT_EQ(host.Call(host.modelSpace(), QStringLiteral("InsertBlock"),
                      {hostbus::PointValue(5, 5, 0), QStringLiteral("/no/such.dxf"), 1.0, 1.0, 1.0, 0.0}).error,
            CallError::Failed);
}

}  // namespace
}  // namespace rastrel::test

namespace rastrel::test {
namespace {

// Saves a drawing from one host and opens it in a second that starts with a hidden window and a
// given program path. The inner scope ends the first CadHost before the second is created.
TEST(CadHostKnobs, HiddenWindowProgramFileDateAndDrawingFile) {
  const QString folder = MakeTempFolder(QStringLiteral("knobs"));
  const QString exe = folder + QStringLiteral("/ICAD.EXE");
  const QString png = MakePng(folder, QStringLiteral("k.png"), 64, 32);
  const QString dxf = folder + QStringLiteral("/start.dxf");
  {
    CadHost first({QStringLiteral("--platform"), QStringLiteral("acad")}, kAcad);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.Call(first.modelSpace(), QStringLiteral("AddImage"), {png, hostbus::PointValue(7, 8, 0), 2.0, 0.0}).Ok());
    ASSERT_TRUE(first.Call(first.service(QStringLiteral("/test")), QStringLiteral("SaveDxf"), {dxf}).Ok());
  }
  CadHost host({QStringLiteral("--platform"), QStringLiteral("icad"), QStringLiteral("--hidden"), QStringLiteral("--app-fullname"),
                exe, QStringLiteral("--app-fullname-date"), QStringLiteral("2017-05-01"), QStringLiteral("--drawing"), dxf,
                QStringLiteral("--window-title"), QStringLiteral("progeCAD 2013 Professional - [start.dxf]")},
               kIcad);
  ASSERT_TRUE(host.Started());
  // The test never creates this file, so finding it with the requested date shows that the host
  // did.
  EXPECT_EQ(QFileInfo(exe).lastModified().date(), QDate(2017, 5, 1));
  EXPECT_EQ(hostbus::GetProperty(host.app(), QStringLiteral("FullName")).value.toString(), exe);
  EXPECT_EQ(hostbus::GetProperty(host.doc(), QStringLiteral("FullName")).value.toString(), QFileInfo(dxf).absoluteFilePath());
  const QJsonArray entities = host.Entities();
  ASSERT_EQ(entities.size(), 1);
  // The first host attached 64 x 32 pixels with scale 2, which makes 128 x 64 units at (7, 8).
  ExpectImage(entities[0].toObject(), png, Expected{7, 8, 128, 64, 0});

  auto window = hostbus::FindWindowByTitlePrefix(QStringLiteral("progeCAD 2013"));
  ASSERT_TRUE(window.has_value());
  EXPECT_FALSE(window->visible);
  EXPECT_TRUE(hostbus::ShowWindow(*window));
  EXPECT_TRUE(hostbus::RaiseWindow(*window));
  // Looked up afresh, so that the flag tells the state after ShowWindow and not that of the first
  // search.
  EXPECT_TRUE(hostbus::FindWindowByTitlePrefix(QStringLiteral("progeCAD 2013"))->visible);
  ASSERT_TRUE(host.Call(host.app(), QStringLiteral("RunCommand"), {QStringLiteral("_CMDACTIVE\r")}).Ok());
  // Naming a variable as a command writes its value to the history; RunCommand may return earlier,
  // hence the wait.
  ASSERT_TRUE(WaitUntil([&] { return host.History().contains(QStringLiteral("variable: CMDACTIVE=0")); }));
  const QStringList history = host.History();
  EXPECT_LT(history.indexOf(QStringLiteral("window: show")), history.indexOf(QStringLiteral("window: raise")));
}

}  // namespace
}  // namespace rastrel::test

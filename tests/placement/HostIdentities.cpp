/*
 * Supplies the CAD identities the placement tests run over, opens one of them and reads back what
 * was drawn. A test takes an entry by its index, Open brings up the host and sets the shared Zt()
 * state from the entry, rasters made by CellRaster are attached, and HostImages asks the same host
 * for its drawing. Open has to succeed first, since the others speak to a running host by its bus
 * name. RASTREL_FREECAD_IDENTITIES replaces the whole table with a single FreeCAD entry.
 */
#include "tests/placement/HostIdentities.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "platform/hostbus/HostClient.h"
#include "tests/cadlink/LinkBusSupport.h"
#include "tests/support/HostProgIds.h"
#ifdef RASTREL_FREECAD_IDENTITIES
#include "tests/freecad/FreeCadHost.h"
#endif

namespace rastrel::test {

bool IdentityBusTest::Open(const Identity& id) {
#ifdef RASTREL_FREECAD_IDENTITIES
  // The else before the #endif takes the StartHost line as its body, so no reference host starts
  // for FreeCAD; the steps after it run for both kinds.
  if (id.freecad) {
    // One FreeCAD for the whole test program, with a new document each time.
    QString error;
    if (!FreshFreeCad(&error)) {
      ADD_FAILURE() << error.toStdString();
      return false;
    }
  } else
#endif
  if (!StartHost(id.args, id.ready)) return false;
  Zt().platform = id.code;
  // The link is opened just to learn whether the program answers, which cadAnswered keeps, and
  // closed again so that a test starts without an open link.
  if (ztInitLink()) ztDisconnect();
  if (!Zt().cadAnswered) return false;
  // Runs after the link's start, so the entry's settings have the last word; entries with nullptr
  // keep the state as it is.
  if (id.tweak) id.tweak(Zt());
  return true;
}

const QList<Identity>& Identities() {
#ifdef RASTREL_FREECAD_IDENTITIES
  static const QList<Identity> list{
      {"FreeCAD", cad::kFreecad, {}, kFreeCadProgId, nullptr, true, Identity::kLists, true},
  };
#else
  // One platform code may stand here several times, told apart by host arguments and tweak: code
  // 12 covers automation, DDE with a VBA command file and DDE with LISP. Names are keys too:
  // CallLimit in AttachCallsBusTest.cpp looks them up, and a renamed entry would lose its limit
  // without failing.
  static const QList<Identity> list{
      {"acad automation", 12, {"--platform", "acad"}, kAcadId, nullptr, true, Identity::kLists},
      {"acad DDE, VBA command file", 12, {"--platform", "acad", "--no-automation"}, "dde:AutoCAD.R24.DDE",
       [](ZtState& z) {
         z.settings.useAxAuto = false;
         z.settings.useVbaMacro = true;
       },
       true, Identity::kBlind},
      {"acad DDE, LISP", 12, {"--platform", "acad", "--no-automation"}, "dde:AutoCAD.R24.DDE",
       [](ZtState& z) {
         z.settings.useAxAuto = false;
         z.settings.useVbaMacro = false;
       },
       true, Identity::kBlind},
      {"icad point objects, DXF import", 21, {"--platform", "icad", "--point-objects", "on"}, kIcadId,
       [](ZtState& z) {
         z.settings.useVbaMacro = false;
         z.settings.icadUseDxf = true;
       },
       true, Identity::kLists},
      {"icad without point objects, DXF block", 21, {"--platform", "icad", "--point-objects", "off", "--no-import"}, kIcadId,
       [](ZtState& z) {
         z.settings.useVbaMacro = false;
         z.settings.icadUseDxf = true;
       },
       true, Identity::kLists},
      {"icad object model", 21, {"--platform", "icad", "--point-objects", "on"}, kIcadId,
       [](ZtState& z) {
         z.settings.useVbaMacro = false;
         z.settings.icadUseDxf = false;
       },
       true, Identity::kLists},
      {"ustn-v8 automation", 2, {"--platform", "ustn-v8"}, kUstn8Id, [](ZtState& z) { z.settings.useAxAuto = true; }, true,
       Identity::kLists},
      {"ustn-v8 VBA", 2, {"--platform", "ustn-v8", "--no-automation"}, "dde:Ustn",
       [](ZtState& z) {
         z.settings.useAxAuto = false;
         z.settings.useVbaMacro = true;
       },
       true, Identity::kLists},
      {"ustn-v7 BASIC", 1, {"--platform", "ustn-v7"}, kUstn7Id, nullptr, false, Identity::kNone},
      {"tcad", 31, {"--platform", "tcad"}, kTcadId, nullptr, true, Identity::kNone},
      {"dcad macro", 41, {"--platform", "dcad"}, kDcadId, [](ZtState& z) { z.dcadMacrosUnusable = false; }, false, Identity::kNone},
      {"dcad symbol", 41, {"--platform", "dcad"}, kDcadId,
       [](ZtState& z) {
         // Host arguments equal those of "dcad macro"; these two flags alone lead to the other
         // route.
         z.settings.dcadEx17DisableMacros = true;
         z.dcadMacrosUnusable = true;
       },
       false, Identity::kNone},
      {"corel", 60, {"--platform", "corel"}, kCorelId, nullptr, false, Identity::kNone},
  };
#endif
  return list;
}

// Test names in GoogleTest may not hold blanks or punctuation, so each such character becomes one
// underscore: "acad DDE, LISP" gives "acad_DDE__LISP".
std::string IdentityTestName(int index) {
  QString name = QString::fromLatin1(Identities()[index].name);
  for (QChar& c : name)
    if (!c.isLetterOrNumber()) c = u'_';
  return name.toStdString();
}

QList<HostImage> HostImages(const QString& ready) {
  const hostbus::CallResult r =
      hostbus::Invoke(hostbus::ObjectRef{BusNameOf(ready), QStringLiteral("/test")}, QStringLiteral("Drawing"));
  QList<HostImage> out;
  // An answer that is not a JSON object yields an empty list rather than an error, so callers need
  // to check the count.
  const QJsonObject root = QJsonDocument::fromJson(r.value.toString().toUtf8()).object();
  for (const QJsonValue& v : root.value(QStringLiteral("entities")).toArray()) {
    const QJsonObject o = v.toObject();
    if (o.value(QStringLiteral("type")).toString() != QLatin1String("IMAGE")) continue;
    HostImage im;
    im.handle = o.value("handle").toString();
    im.file = o.value("file").toString();
    im.x = o.value("x").toDouble();
    im.y = o.value("y").toDouble();
    im.ux = o.value("ux").toDouble();
    im.uy = o.value("uy").toDouble();
    im.vx = o.value("vx").toDouble();
    im.vy = o.value("vy").toDouble();
    im.pw = o.value("pixelWidth").toInt();
    im.ph = o.value("pixelHeight").toInt();
    out << im;
  }
  return out;
}

TRas CellRaster(const QString& path, long double east) {
  // An existing file is kept, so a path can be used again; its size must agree with the 64 pixels
  // set below.
  if (!QFile::exists(path)) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path));
  }
  TRas r;
  r.FileName = path;
  // The L suffix keeps the literal from being rounded to double before east is added. With east =
  // 500 the raster starts at 6450087.487863405, about 0.24 inside the width of its neighbour.
  r.X = 6449587.487863405L + east;
  r.Y = 5799946.918726219L;
  r.Width = 500.241219102L;
  r.Height = 500.241219103L;
  r.Rotation = 0.013818143957L;
  r.PixelWidth = r.PixelHeight = 64;
  return r;
}

}  // namespace rastrel::test

// CorelDRAW / Corel DESIGNER identity "corel" (platform code 60). The
// version knob picks the program and its window title: "15" (default,
// CorelDRAW X5), "14" (X4), "13" (X3), "12" (CorelDRAW 12), "designer"
// (Corel DESIGNER), anything else a CorelDRAW without version. The
// document's clicks and areas, the CorelScript click as the fallback, the
// bitmap import with its options and the imported shape's bounding box.
//
// --fail Document.GetUserClick makes the document's click fail, so the
// caller falls back to CorelScript.
#include <QPointF>

#include "platform/hostbus/HostServer.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identities.h"
#include "tools/cadhost/FamilySupport.h"

namespace rastrel::cadhost {
namespace {

using hostbus::CallError;
using hostbus::DispatchObject;
using hostbus::HostCall;

// Both the object's registration and ActiveDocument use this path, so they stay in step.
const QString kDoc = QStringLiteral("/app/doc");

// Page size in drawing units (the link takes clicks in those units).
constexpr double kPageWidth = 210;
// Half of each size gives the page centre, (105, 148.5), from which ScriptClick measures.
constexpr double kPageHeight = 297;
// CorelScript counts in tenths of a micrometre from the page's centre.
constexpr double kCorelScriptUnits = 250000;

// key is compared with the version knob; title becomes the application name and the start of the
// caption.
struct CorelVersion {
  const char* key;
  const char* title;
  const char* progId;
};

const CorelVersion kVersions[] = {
    {"15", "CorelDRAW X5", "CorelDRAW.Application.15"},
    {"14", "CorelDRAW X4", "CorelDRAW.Application.14"},
    {"13", "CorelDRAW X3", "CorelDRAW.Application.13"},
    {"12", "CorelDRAW 12", "CorelDRAW.Application.12"},
    {"designer", "Corel DESIGNER X5", "CorelDESIGNER.Application"},
};

// An import runs through several objects: ImportEx hands out a filter, its Finish places the
// raster and sets activeShape_, ActiveShape then leads to a shape object, and SetBoundingBox on
// that moves and sizes the raster. The bus handlers capture this, so the identity has to live as
// long as calls can arrive.
class CorelIdentity : public Identity {
 public:
  void ApplyDefaults(HostOptions& o) override {
    // Comes first because the table search below reads the version.
    Fill(o.version, QStringLiteral("15"));
    QString title = QStringLiteral("CorelDRAW");
    QStringList ids{QStringLiteral("CorelDRAW.Application")};
    for (const CorelVersion& v : kVersions) {
      if (o.version.compare(QLatin1String(v.key), Qt::CaseInsensitive) != 0) continue;
      title = QString::fromLatin1(v.title);
      ids = QStringList{QString::fromLatin1(v.progId)};
      // A numbered CorelDRAW also takes the ProgID without a number: "14" gives
      // CorelDRAW.Application.14 and CorelDRAW.Application. DESIGNER keeps just its own.
      if (!title.contains(QStringLiteral("DESIGNER"))) ids << QStringLiteral("CorelDRAW.Application");
    }
    if (o.progIds.isEmpty()) o.progIds = ids;
    // DDE is served only when the command line names a service.
    if (o.ddeServices.isEmpty()) o.noDde = true;
    Fill(o.appName, title);
    Fill(o.caption, title + QStringLiteral(" - [Grafika1]"));
    Fill(o.windowClass, QStringLiteral("CorelDRAWFrame"));
    Fill(o.windowTitle, o.caption);
    ApplyHangingCreation(o);
  }

  bool Build(HostCore& core, QString* error) override {
    Q_UNUSED(error);
    // The handlers registered below reach the core through this pointer, so it is set before they
    // can run.
    core_ = &core;
    DispatchObject* app = core.server().AddObject(QStringLiteral("/app"), QStringLiteral("CorelApplication"));
    // The getter runs only when a call comes in, so it may name a document that is added further
    // down.
    app->Property(QStringLiteral("ActiveDocument"), [] { return HostObject(kDoc); });
    app->Property(QStringLiteral("CorelScript"), [] { return HostObject(QStringLiteral("/app/corelscript")); });
    app->Method(QStringLiteral("CreateStructImportOptions"), [this](HostCall& c) { c.Reply(ImportOptions()); });

    DispatchObject* script = core.server().AddObject(QStringLiteral("/app/corelscript"), QStringLiteral("CorelScript"));
    script->Method(QStringLiteral("GetUserClick"), [this](HostCall& c) { ScriptClick(c); });

    DispatchObject* doc = core.server().AddObject(kDoc, QStringLiteral("Document"));
    doc->Method(QStringLiteral("GetUserClick"), [this](HostCall& c) { Click(c); });
    doc->Method(QStringLiteral("GetUserArea"), [this](HostCall& c) { Area(c); });
    doc->Property(QStringLiteral("ActivePage"), [] { return HostObject(QStringLiteral("/app/doc/page")); });
    doc->Property(QStringLiteral("ActiveLayer"), [] { return HostObject(QStringLiteral("/app/doc/layer")); });
    doc->Property(QStringLiteral("ActiveShape"), [this] {
      // Until a Finish has succeeded there is no handle and the answer is the root path; after
      // that the shape object is made on first request.
      return HostObject(activeShape_.isEmpty() ? QStringLiteral("/") : ShapePath(activeShape_));
    });

    DispatchObject* page = core.server().AddObject(QStringLiteral("/app/doc/page"), QStringLiteral("Page"));
    page->Property(QStringLiteral("SizeWidth"), [] { return kPageWidth; });
    page->Property(QStringLiteral("SizeHeight"), [] { return kPageHeight; });

    DispatchObject* layer = core.server().AddObject(QStringLiteral("/app/doc/layer"), QStringLiteral("Layer"));
    layer->Method(QStringLiteral("ImportEx"), [this](HostCall& c) { ImportEx(c); });
    return true;
  }

  void Escape() override { core_->input().Deliver(InputAnswer{InputEvent::Kind::Esc}); }

 private:
  QVariant ImportOptions() {
    // The counter gives each call its own object, so two imports do not share option values.
    const QString path = QStringLiteral("/app/importoptions/o%1").arg(++options_);
    DispatchObject* o = core_->server().AddObject(path, QStringLiteral("StructImportOptions"));
    // The getters and setters of all four properties hold this one table, which keeps it alive
    // after the function returns. The values are only stored and read back.
    auto values = std::make_shared<QHash<QString, QVariant>>();
    for (const char* name : {"Mode", "CombineMultilayerBitmaps", "LinkBitmapExternally", "MaintainLayers"}) {
      const QString key = QString::fromLatin1(name);
      values->insert(key, 0);
      o->Property(key, [values, key] { return values->value(key); },
                  [values, key](const QVariant& v) {
                    values->insert(key, v);
                    return true;
                  });
    }
    return HostObject(path);
  }

  // One click; `done` gets the point, or nothing for Esc.
  bool RequestClick(const QString& prompt, std::function<void(std::optional<QPointF>)> done,
                    std::optional<QPair<double, double>> base = std::nullopt) {
    // False means the queue did not take the request, and the callers then answer Busy. An answer
    // of another kind than Point counts as Esc.
    return core_->input().Request(prompt, [done](const InputAnswer& a) {
      done(a.kind == InputEvent::Kind::Point ? std::optional<QPointF>(QPointF(a.x, a.y)) : std::nullopt);
    }, base);
  }

  // GetUserClick(x, y, shift, 10, 0, 2): false when picked.
  void Click(HostCall& c) {
    if (core_->Fails(QStringLiteral("Document.GetUserClick")))
      return c.Fail(CallError::Failed, QStringLiteral("GetUserClick failed"));
    if (c.args.size() < 3) return c.Fail(CallError::BadArgs, QStringLiteral("GetUserClick(x, y, shift, ...)"));
    // The answer may come after this handler has returned and c is gone, so the callback owns a
    // copy; it is mutable because replying changes that copy.
    HostCall kept = c;
    if (!RequestClick(QStringLiteral("GetUserClick"), [kept](std::optional<QPointF> p) mutable {
          // A click at (10, 20) returns false and writes 10 and 20 to arguments 0 and 1; Esc
          // returns true with zeros. The shift state is 0 in both cases.
          kept.ReplyWithByRef(!p, {{0, p ? p->x() : 0.0}, {1, p ? p->y() : 0.0}, {2, 0}});
        }))
      return c.Fail(CallError::Busy, QStringLiteral("input is busy"));
    // Reached only when the request was accepted; a busy queue has already been answered with an
    // error.
    c.Defer();
  }

  // CorelScript.GetUserClick(x, y, shift, 10000, 0): true when picked, the
  // point in CorelScript units from the page's centre.
  void ScriptClick(HostCall& c) {
    // Does not ask Fails, so this click still works when the document's click is made to fail.
    if (c.args.size() < 3) return c.Fail(CallError::BadArgs, QStringLiteral("GetUserClick(x, y, shift, ...)"));
    HostCall kept = c;
    if (!RequestClick(QStringLiteral("CorelScript.GetUserClick"), [kept](std::optional<QPointF> p) mutable {
          // The centre (105, 148.5) becomes (0, 0), and a click at (106, 148.5) gives x = 250000.
          // Esc gives zeros, so only the return value tells it from a click at the centre.
          const double x = p ? (p->x() - kPageWidth / 2) * kCorelScriptUnits : 0;
          const double y = p ? (p->y() - kPageHeight / 2) * kCorelScriptUnits : 0;
          kept.ReplyWithByRef(bool(p), {{0, x}, {1, y}, {2, 0}});
        }))
      return c.Fail(CallError::Busy, QStringLiteral("input is busy"));
    c.Defer();
  }

  // GetUserArea(x1, y1, x2, y2, shift, 10, -1, 2): false when picked.
  void Area(HostCall& c) {
    if (c.args.size() < 5) return c.Fail(CallError::BadArgs, QStringLiteral("GetUserArea(x1, y1, x2, y2, shift, ...)"));
    HostCall kept = c;
    // Two clicks answer one call: the first callback keeps its corner and starts the second
    // request, and the reply is sent once, from whichever step ends the sequence.
    const bool started = RequestClick(QStringLiteral("GetUserArea"), [this, kept](std::optional<QPointF> p) mutable {
      if (!p) return kept.ReplyWithByRef(true, {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}, {4, 0}});
      const QPointF first = *p;
      // Corners go back in the order picked, not sorted: (50, 80) and then (10, 20) give x1 = 50,
      // y1 = 80, x2 = 10, y2 = 20. The first corner also goes along as the base point.
      const bool again = RequestClick(QStringLiteral("GetUserArea: drugi narożnik"), [kept, first](std::optional<QPointF> q) mutable {
        if (!q) return kept.ReplyWithByRef(true, {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}, {4, 0}});
        kept.ReplyWithByRef(false, {{0, first.x()}, {1, first.y()}, {2, q->x()}, {3, q->y()}, {4, 0}});
      }, QPair<double, double>(first.x(), first.y()));
      // The failure goes through the kept copy, as c may no longer exist by now.
      if (!again) kept.Fail(CallError::Busy, QStringLiteral("input is busy"));
    });
    if (!started) return c.Fail(CallError::Busy, QStringLiteral("input is busy"));
    c.Defer();
  }

  // ImportEx(file, filter, options): the bitmap comes in when the returned
  // filter's Finish is called, at the page origin, one unit per pixel.
  void ImportEx(HostCall& c) {
    // Missing arguments read as an empty name and filter 0; the filter number is only noted in the
    // history.
    const QString file = c.args.value(0).toString();
    const int filter = c.args.value(1).toInt();
    core_->Note(QStringLiteral("import"), QStringLiteral("%1 filter %2").arg(file).arg(filter));
    const QString path = QStringLiteral("/app/doc/imports/i%1").arg(++imports_);
    DispatchObject* f = core_->server().AddObject(path, QStringLiteral("ImportFilter"));
    // The file name is captured by value because Finish is called after ImportEx has returned.
    // Each call of Finish places another raster.
    f->Method(QStringLiteral("Finish"), [this, file](HostCall& fc) {
      const QSize size = core_->ImagePixelSize(file);
      // The file is first read here, so a missing or unreadable image fails Finish and not
      // ImportEx.
      if (size.isEmpty()) {
        core_->Note(QStringLiteral("error"), QStringLiteral("import %1: no readable image").arg(file));
        return fc.Fail(CallError::Failed, QStringLiteral("cannot import %1").arg(file));
      }
      PlacedRaster r;
      r.file = file;
      r.pixelWidth = size.width();
      r.pixelHeight = size.height();
      // An image of 800 x 600 pixels measures 800 x 600 units until SetBoundingBox changes it.
      r.width = size.width();
      r.height = size.height();
      // The new handle replaces the previous one, so ActiveShape means the latest import.
      activeShape_ = AddRaster(*core_, r);
      fc.ReplyVoid();
    });
    c.Reply(HostObject(path));
  }

  QString ShapePath(const QString& handle) {
    const QString path = QStringLiteral("/app/doc/shapes/h") + handle;
    // A handle keeps its object, so a Selected value set earlier is still there on the next
    // request.
    if (core_->server().HasObject(path)) return path;
    DispatchObject* s = core_->server().AddObject(path, QStringLiteral("Shape"));
    auto selected = std::make_shared<bool>(true);
    s->Property(QStringLiteral("Selected"), [selected] { return *selected; },
                [selected](const QVariant& v) {
                  *selected = v.toBool();
                  return true;
                });
    // SetBoundingBox(x, y, w, h, keepAspect, reference point): the point
    // (x, y) is where the reference point goes (5: lower-left); the shape
    // stays unrotated.
    s->Method(QStringLiteral("SetBoundingBox"), [this, handle](HostCall& c) {
      if (c.args.size() < 4) return c.Fail(CallError::BadArgs, QStringLiteral("SetBoundingBox(x, y, w, h[, keep, reference])"));
      // Looked up by handle on every call, since the entity may have left the drawing after the
      // shape object was made.
      Entity* e = core_->drawing().FindByHandle(handle);
      if (!e) return c.Fail(CallError::NoObject, QStringLiteral("the shape is gone"));
      double w = c.args.value(2).toDouble(), h = c.args.value(3).toDouble();
      const bool keep = c.args.value(4).toInt() != 0;
      // Without a sixth argument the point is 9, the middle of the box.
      const int reference = c.args.size() > 5 ? c.args.value(5).toInt() : 9;
      // Shares of width and height from the lower-left corner to each reference point: 1 is the
      // upper right, then counter-clockwise over 3 upper left, 5 lower left and 7 lower right to
      // 8, the middle of the right side. Entry 0 only fills the place, as 0 is refused below.
      static const double fx[] = {0.5, 1, 0.5, 0, 0, 0, 0.5, 1, 1, 0.5};
      static const double fy[] = {0.5, 1, 1, 1, 0.5, 0, 0, 0, 0.5, 0.5};
      // Has to come before the tables are indexed. The height must be positive even when keep
      // replaces it.
      if (reference < 1 || reference > 9 || w <= 0 || h <= 0)
        return c.Fail(CallError::BadArgs, QStringLiteral("bad bounding box"));
      PlacedRaster r = RasterFromImage(e->image);
      // The width decides and the given height is dropped: 800 x 600 pixels at width 100 give a
      // height of 75. Done before r.y, which needs the final height.
      if (keep) h = w * r.pixelHeight / std::max(1, r.pixelWidth);
      // With point 9 at (50, 40) and a size of 20 x 10 the lower-left corner becomes (40, 35).
      r.x = c.args.value(0).toDouble() - fx[reference] * w;
      r.y = c.args.value(1).toDouble() - fy[reference] * h;
      r.width = w;
      r.height = h;
      r.rotation = 0;
      e->image = ImageFromRaster(r);
      core_->Note(QStringLiteral("boundingbox"), QStringLiteral("%1 at %2, %3 size %4 x %5")
                                                     .arg(handle)
                                                     .arg(r.x, 0, 'f', 6)
                                                     .arg(r.y, 0, 'f', 6)
                                                     .arg(w, 0, 'f', 6)
                                                     .arg(h, 0, 'f', 6));
      // Sent after the entity has its new image, so whoever redraws on the signal finds the new
      // box.
      core_->DrawingChanged();
      c.ReplyVoid();
    });
    return path;
  }

  // Null until Build; Escape uses it without a test, so Build has to run first.
  HostCore* core_ = nullptr;
  int options_ = 0;
  int imports_ = 0;
  // Handle of the raster placed last, empty before the first import.
  QString activeShape_;
};

}  // namespace

std::unique_ptr<Identity> MakeCorelIdentity() { return std::make_unique<CorelIdentity>(); }

}  // namespace rastrel::cadhost

// TurboCAD identity "tcad" (platform code 31): "TurboCAD.Application" with
// the active drawing, its view, interactive picking, InsertFile of a DXF
// file (its IMAGE entities become images of the drawing) and the drawing's
// graphics, images having the type "TCW90Image".
//
// Picked vertices are in view coordinates, which differ from the drawing's
// by the view origin (1000, 2000): ViewToWorld adds it back, so a caller
// that skips the conversion is caught.
#include <QFile>
#include <QTimer>

#include "platform/AtomicFile.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostServer.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identities.h"
#include "tools/cadhost/FamilySupport.h"
#include "tools/cadhost/TcadDxf.h"

namespace rastrel::cadhost {
namespace {

using hostbus::CallError;
using hostbus::DispatchObject;
using hostbus::HostCall;

// Picked subtracts this origin from the vertices and ViewToWorld adds it, so the two must use the
// same values: a pick at x 1500 is reported as 500 and converted back to 1500. Z has no offset.
constexpr double kViewOriginX = 1000;
constexpr double kViewOriginY = 2000;

const QString kDrawing = QStringLiteral("/app/drawing");
const QString kGraphics = QStringLiteral("/app/drawing/graphics");

// Keeps no drawing data of its own, only the core and a counter for pick results. The handlers
// capture this and must not be called after the identity is gone.
class TcadIdentity : public Identity {
 public:
  // The version and caption are filled independently of each other, but the window title takes the
  // caption and so has to come last.
  void ApplyDefaults(HostOptions& o) override {
    if (o.progIds.isEmpty()) o.progIds << QStringLiteral("TurboCAD.Application");
    if (o.ddeServices.isEmpty()) o.noDde = true;
    Fill(o.appName, QStringLiteral("TurboCAD"));
    Fill(o.version, QStringLiteral("21.2"));
    Fill(o.caption, QStringLiteral("TurboCAD Professional 21 - [Rysunek1.tcw]"));
    Fill(o.windowClass, QStringLiteral("TurboCADFrame"));
    Fill(o.windowTitle, o.caption);
  }

  bool Build(HostCore& core, QString* error) override {
    Q_UNUSED(error);
    core_ = &core;
    DispatchObject* app = core.server().AddObject(QStringLiteral("/app"), QStringLiteral("TurboCADApplication"));
    app->Property(QStringLiteral("ActiveDrawing"), [] { return HostObject(kDrawing); });
    // Converts only a plain number such as "21.2"; a text with more dots gives 0.
    app->Property(QStringLiteral("Version"), [this] { return core_->options().version.toDouble(); });

    DispatchObject* drawing = core.server().AddObject(kDrawing, QStringLiteral("Drawing"));
    drawing->Property(QStringLiteral("ActiveView"), [] { return HostObject(QStringLiteral("/app/drawing/view")); });
    drawing->Property(QStringLiteral("Graphics"), [] { return HostObject(kGraphics); });
    drawing->Method(QStringLiteral("PickInteractive"), [this](HostCall& c) { Pick(c); });
    drawing->Method(QStringLiteral("InsertFile"), [this](HostCall& c) { InsertFile(c); });

    DispatchObject* view = core.server().AddObject(QStringLiteral("/app/drawing/view"), QStringLiteral("View"));
    // ViewToWorld(x, y, z) converts its own arguments; ViewToWorld(x, y, z,
    // wx, wy, wz) writes the last three.
    view->Method(QStringLiteral("ViewToWorld"), [](HostCall& c) {
      // Only the two documented forms are taken; four or five arguments would leave the place of
      // the results unclear.
      if (c.args.size() != 3 && c.args.size() != 6) return c.Fail(CallError::BadArgs, QStringLiteral("ViewToWorld(x, y, z[, wx, wy, wz])"));
      // Position of the first argument written back: 0 overwrites the inputs, 3 fills the separate
      // results. ViewToWorld(5, 7, 0) turns its arguments into 1005, 2007, 0, while the long form
      // leaves 5, 7, 0 alone and writes those values to positions 3 to 5.
      const int out = c.args.size() == 3 ? 0 : 3;
      QMap<int, QVariant> byRef;
      byRef.insert(out, c.args.value(0).toDouble() + kViewOriginX);
      byRef.insert(out + 1, c.args.value(1).toDouble() + kViewOriginY);
      byRef.insert(out + 2, c.args.value(2).toDouble());
      c.ReplyWithByRef(true, byRef);
    });

    DispatchObject* graphics = core.server().AddObject(kGraphics, QStringLiteral("Graphics"));
    graphics->Property(QStringLiteral("Count"), [this] { return int(core_->drawing().Entities().size()); });
    // Indexes start at 0 here, so the last valid one is Count - 1. A missing argument reads as 0
    // and gives the first graphic.
    graphics->Method(QStringLiteral("Item"), [this](HostCall& c) {
      const QList<Entity>& all = core_->drawing().Entities();
      const int i = c.args.value(0).toInt();
      if (i < 0 || i >= all.size()) return c.Fail(CallError::Failed, QStringLiteral("Index out of range"));
      c.Reply(Graphic(all[i].handle));
    });
    return true;
  }

  void Escape() override { core_->input().Deliver(InputAnswer{InputEvent::Kind::Esc}); }

 private:
  // Makes the graphic's object once for each handle and returns the same path afterwards. The
  // entity is looked up anew on each read of Type, so no pointer into the drawing is held.
  QVariant Graphic(const QString& handle) {
    const QString path = kGraphics + QStringLiteral("/h") + handle;
    if (!core_->server().HasObject(path)) {
      DispatchObject* g = core_->server().AddObject(path, QStringLiteral("Graphic"));
      g->Property(QStringLiteral("Type"), [this, handle] {
        const Entity* e = core_->drawing().FindByHandle(handle);
        // A handle that the drawing no longer holds reports the same type as an entity that is no
        // image.
        return e && e->kind == Entity::Kind::Image ? QStringLiteral("TCW90Image") : QStringLiteral("TCW30Group");
      });
      g->Property(QStringLiteral("id"), [handle] { return EntityNumber(handle); });
    }
    return HostObject(path);
  }

  // PickInteractive(0, ...) picks a point, (1, ...) a rectangle; the
  // answer is a graphic whose vertices are the picked points.
  void Pick(HostCall& c) {
    // The count is checked strictly although only the first argument is used.
    if (c.args.size() != 7) return c.Fail(CallError::BadArgs, QStringLiteral("PickInteractive takes seven arguments"));
    // Any mode other than 1 is treated as a point pick.
    const bool rectangle = c.args.value(0).toInt() == 1;
    // Kept by value because the replies come from the input lambdas, after Pick has returned.
    HostCall kept = c;
    const bool started = core_->input().Request(QStringLiteral("PickInteractive"), [this, kept, rectangle](const InputAnswer& a) mutable {
      // Any answer that is no point ends the pick with an error, at the first corner as well as at
      // the second.
      if (a.kind != InputEvent::Kind::Point) return kept.Fail(CallError::Cancelled, QStringLiteral("picking cancelled"));
      if (!rectangle) return kept.Reply(Picked({{a.x, a.y}}));
      // Copied out because the second request is answered later, when the first answer is no
      // longer at hand.
      const double x1 = a.x, y1 = a.y;
      // The second corner is a request of its own, made from within the answer to the first. The
      // first corner goes along as the request's last argument.
      const bool again = core_->input().Request(QStringLiteral("PickInteractive: drugi narożnik"),
          [this, kept, x1, y1](const InputAnswer& b) mutable {
            if (b.kind != InputEvent::Kind::Point) return kept.Fail(CallError::Cancelled, QStringLiteral("picking cancelled"));
            // The corners run round the rectangle, starting at the first pick: (1, 2) and (5, 6)
            // give (1, 2), (5, 2), (5, 6), (1, 6).
            kept.Reply(Picked({{x1, y1}, {b.x, y1}, {b.x, b.y}, {x1, b.y}}));
          }, QPair<double, double>(x1, y1));
      // By now the client's call has been deferred, so the refusal must go through the kept copy.
      if (!again) kept.Fail(CallError::Busy, QStringLiteral("input is busy"));
    });
    if (!started) return c.Fail(CallError::Busy, QStringLiteral("input is busy"));
    c.Defer();
  }

  // Publishes the points as a graphic with a vertex list. Each pick gets a new number, so a client
  // can go on reading an earlier result after another pick.
  QVariant Picked(const QList<QPair<double, double>>& points) {
    const QString path = QStringLiteral("/app/drawing/picks/p%1").arg(++picks_);
    DispatchObject* g = core_->server().AddObject(path, QStringLiteral("Graphic"));
    g->Property(QStringLiteral("Vertices"), [path] { return HostObject(path + QStringLiteral("/vertices")); });
    DispatchObject* vs = core_->server().AddObject(path + QStringLiteral("/vertices"), QStringLiteral("Vertices"));
    // The count is captured by value, since points is a reference that ends with this call while
    // the object stays on the bus.
    vs->Property(QStringLiteral("Count"), [n = int(points.size())] { return n; });
    for (int i = 0; i < points.size(); ++i) {
      DispatchObject* v = core_->server().AddObject(path + QStringLiteral("/vertices/v%1").arg(i), QStringLiteral("Vertex"));
      // From the drawing's coordinates to those of the view: (1500, 2500) becomes (500, 500).
      const double x = points[i].first - kViewOriginX, y = points[i].second - kViewOriginY;
      v->Property(QStringLiteral("X"), [x] { return x; });
      v->Property(QStringLiteral("Y"), [y] { return y; });
      v->Property(QStringLiteral("Z"), [] { return 0.0; });
    }
    // Indexes start at 0 and match the numbers in the vertex paths, so Item(0) returns v0.
    vs->Method(QStringLiteral("Item"), [path, n = int(points.size())](HostCall& c) {
      const int i = c.args.value(0).toInt();
      if (i < 0 || i >= n) return c.Fail(CallError::Failed, QStringLiteral("Index out of range"));
      c.Reply(HostObject(path + QStringLiteral("/vertices/v%1").arg(i)));
    });
    return HostObject(path);
  }

  // The file is read and parsed as a whole before the first image is added, so a failure at either
  // step leaves the drawing as it was. Both failures are noted and also returned as call errors.
  void InsertFile(HostCall& c) {
    const QString path = c.args.value(0).toString();
    core_->Note(QStringLiteral("insertfile"), path);
    QByteArray bytes;
    QString why;
    // The limit on the size is passed to the reader, so a file beyond it is meant to end in this
    // branch.
    if (!ReadWholeFile(path, &bytes, &why, kMaxDrawingFileBytes)) {
      core_->Note(QStringLiteral("error"), QStringLiteral("InsertFile %1: the file cannot be read (%2)").arg(path, why));
      return c.Fail(CallError::Failed, QStringLiteral("cannot read %1").arg(path));
    }
    QString error;
    const std::optional<QList<PlacedRaster>> images = ReadDxfImages(bytes, &error);
    // Only a missing list is an error. A file parsed to an empty list succeeds and adds nothing.
    if (!images) {
      core_->Note(QStringLiteral("error"), QStringLiteral("InsertFile %1: %2").arg(path, error));
      return c.Fail(CallError::Failed, error);
    }
    for (const PlacedRaster& r : *images) AddRaster(*core_, r);
    c.ReplyVoid();
  }

  HostCore* core_ = nullptr;
  // Number of the latest pick; raised before use, so the first path ends in p1.
  int picks_ = 0;
};

}  // namespace

std::unique_ptr<Identity> MakeTcadIdentity() { return std::make_unique<TcadIdentity>(); }

}  // namespace rastrel::cadhost

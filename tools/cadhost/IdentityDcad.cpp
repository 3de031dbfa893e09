// DesignCAD identity "dcad" (platform code 41): "DesignCAD.Application"
// (window class "DesignCAD3DMAX16"), or DesignCAD Express when the
// application name holds "Express" ("DesignCADExpress.Application",
// "DesignCADExpress16"). The document's point input, BasicCAD macros
// (".d3m" with >LoadBMP), symbol files (".dc3") and the entity list, images
// having the entity type 200.
//
// The old DesignCAD interface: with --fail DrawingBoundingBox the document
// has no DrawingBoundingBox, and GetUserPoint then takes (x, y) only;
// otherwise it takes (x, y, z).
#include <QFile>
#include <QPointF>

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/hostbus/HostServer.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identities.h"
#include "tools/cadhost/DcadFiles.h"
#include "tools/cadhost/FamilySupport.h"

namespace rastrel::cadhost {
namespace {

using hostbus::CallError;
using hostbus::DispatchObject;
using hostbus::HostCall;

// Objects on the bus refer to one another by path, so the text given to HostObject must equal the
// one used in AddObject.
const QString kDoc = QStringLiteral("/app/doc");
const QString kEntities = QStringLiteral("/app/doc/entities");

// The entities come from the core's drawing; the class itself keeps only the prompt, the command
// point and the interface flag. The handlers registered in Build capture this, so the identity has
// to outlive the bus objects that call them.
class DcadIdentity : public Identity {
 public:
  // The order counts: the ProgID, version and window class are chosen from the application name,
  // the caption is built on that name, and the window title takes the caption. A name holding
  // "express" in any letter case chooses version 17.0, any other name 25.1.
  void ApplyDefaults(HostOptions& o) override {
    Fill(o.appName, QStringLiteral("DesignCAD 3D Max"));
    const bool express = o.appName.contains(QStringLiteral("Express"), Qt::CaseInsensitive);
    if (o.progIds.isEmpty())
      o.progIds << (express ? QStringLiteral("DesignCADExpress.Application") : QStringLiteral("DesignCAD.Application"));
    if (o.ddeServices.isEmpty()) o.noDde = true;
    Fill(o.version, express ? QStringLiteral("17.0") : QStringLiteral("25.1"));
    Fill(o.windowClass, express ? QStringLiteral("DesignCADExpress16") : QStringLiteral("DesignCAD3DMAX16"));
    Fill(o.caption, o.appName + QStringLiteral(" - [Rysunek1.dc]"));
    Fill(o.windowTitle, o.caption);
  }

  // Registers the whole object tree and always succeeds. core_ is set first because the handlers
  // read it when a client calls them.
  bool Build(HostCore& core, QString* error) override {
    Q_UNUSED(error);
    core_ = &core;
    // Read once, so the number of arguments GetUserPoint demands stays the same for the whole
    // session.
    oldInterface_ = core.Fails(QStringLiteral("DrawingBoundingBox"));
    DispatchObject* app = core.server().AddObject(QStringLiteral("/app"), QStringLiteral("DesignCADApplication"));
    app->Property(QStringLiteral("ActiveDocument"), [] { return HostObject(kDoc); });
    // The version text must be a plain number: "25.1" gives 25.1, while a text with several dots
    // does not convert and gives 0.
    app->Property(QStringLiteral("ProgramVersion"), [this] { return core_->options().version.toDouble(); });

    DispatchObject* doc = core.server().AddObject(kDoc, QStringLiteral("Document"));
    doc->Property(QStringLiteral("Entities"), [] { return HostObject(kEntities); });
    doc->Property(QStringLiteral("CmdPoints"), [] { return HostObject(QStringLiteral("/app/doc/cmdpoints")); });
    doc->Property(QStringLiteral("File"), [] { return HostObject(QStringLiteral("/app/doc/file")); });
    doc->Method(QStringLiteral("DrawingBoundingBox"), [this](HostCall& c) { c.Reply(BoundingBox()); });
    doc->Method(QStringLiteral("RunBasicCAD"), [this](HostCall& c) { RunBasicCad(c); });

    DispatchObject* points = core.server().AddObject(QStringLiteral("/app/doc/cmdpoints"), QStringLiteral("CmdPoints"));
    // Only stores the text; each later GetUserPoint shows it until another Prompt replaces it.
    points->Method(QStringLiteral("Prompt"), [this](HostCall& c) {
      prompt_ = c.args.value(0).toString();
      c.ReplyVoid();
    });
    points->Method(QStringLiteral("GetUserPoint"), [this](HostCall& c) { GetUserPoint(c); });
    // Arguments that are missing or no numbers count as 0. The point waits here for the next
    // symbol that LoadSymbol places.
    points->Method(QStringLiteral("SetCommandPoint"), [this](HostCall& c) {
      commandPoint_ = QPointF(c.args.value(0).toDouble(), c.args.value(1).toDouble());
      core_->Note(QStringLiteral("commandpoint"), QStringLiteral("%1, %2").arg(commandPoint_->x(), 0, 'f', 6).arg(commandPoint_->y(), 0, 'f', 6));
      c.ReplyVoid();
    });

    DispatchObject* file = core.server().AddObject(QStringLiteral("/app/doc/file"), QStringLiteral("File"));
    file->Method(QStringLiteral("LoadSymbol"), [this](HostCall& c) { LoadSymbol(c); });

    DispatchObject* entities = core.server().AddObject(kEntities, QStringLiteral("Entities"));
    entities->Property(QStringLiteral("Count"), [this] { return int(core_->drawing().Entities().size()); });
    // Indexes start at 1, so Item(1) is all[0]. A missing argument reads as 0 and is refused like
    // any index outside the list.
    entities->Method(QStringLiteral("Item"), [this](HostCall& c) {
      const QList<Entity>& all = core_->drawing().Entities();
      const int i = c.args.value(0).toInt();
      if (i < 1 || i > all.size()) return c.Fail(CallError::Failed, QStringLiteral("Index out of range"));
      c.Reply(EntityObject(all[i - 1].handle));
    });
    return true;
  }

  // Goes through the core's input, so a GetUserPoint waiting there receives it as an answer that
  // is no point and replies false.
  void Escape() override { core_->input().Deliver(InputAnswer{InputEvent::Kind::Esc}); }

 private:
  // The drawing's extent as (x0, y0, z0, x1, y1, z1).
  QVariant BoundingBox() const {
    // A drawing without images leaves these values as they are, and the reply is six zeros.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (const Entity& e : core_->drawing().Entities()) {
      if (e.kind != Entity::Kind::Image) continue;
      const PlacedRaster r = RasterFromImage(e.image);
      // Two opposite corners are enough for the extent. An image at (10, 20) of size 30 x 40 gives
      // (10, 20) and (40, 60), and alone in the drawing the reply 10, 20, 0, 40, 60, 0.
      for (const QPointF& p : {QPointF(r.x, r.y), QPointF(r.x + r.width, r.y + r.height)}) {
        // The first corner sets all four limits. Comparing it with the starting zeros would
        // stretch the box to the origin.
        x0 = any ? std::min(x0, p.x()) : p.x();
        y0 = any ? std::min(y0, p.y()) : p.y();
        x1 = any ? std::max(x1, p.x()) : p.x();
        y1 = any ? std::max(y1, p.y()) : p.y();
        any = true;
      }
    }
    return QVariant::fromValue(QList<double>{x0, y0, 0, x1, y1, 0});
  }

  // The entity's object is made on the first request and found again by its path later. Its
  // handlers keep the handle and not a pointer, and look the entity up on each read, so they cope
  // with a changed entity list.
  QVariant EntityObject(const QString& handle) {
    const QString path = kEntities + QStringLiteral("/h") + handle;
    if (!core_->server().HasObject(path)) {
      DispatchObject* e = core_->server().AddObject(path, QStringLiteral("Entity"));
      e->Property(QStringLiteral("EntityType"), [this, handle] {
        const Entity* en = core_->drawing().FindByHandle(handle);
        // 40 stands for entities of other kinds and also for a handle that the drawing no longer
        // holds.
        return en && en->kind == Entity::Kind::Image ? 200 : 40;
      });
      e->Property(QStringLiteral("EntityID"), [handle] { return EntityNumber(handle); });
    }
    return HostObject(path);
  }

  // GetUserPoint(x, y[, z]) with ByRef coordinates; true when picked.
  void GetUserPoint(HostCall& c) {
    const int wanted = oldInterface_ ? 2 : 3;
    if (c.args.size() != wanted)
      return c.Fail(CallError::BadArgs, QStringLiteral("GetUserPoint takes %1 arguments here").arg(wanted));
    // The answer arrives after this function has handed the call back unanswered, so the lambda
    // owns a copy of the call and replies through that.
    HostCall kept = c;
    const bool started = core_->input().Request(prompt_, [kept, wanted](const InputAnswer& a) mutable {
      QMap<int, QVariant> byRef;
      const bool picked = a.kind == InputEvent::Kind::Point;
      // The keys are argument positions. When the pick is given up, zeros are written back and the
      // return value is false, so a caller has to test that value before using the coordinates.
      byRef.insert(0, picked ? a.x : 0.0);
      byRef.insert(1, picked ? a.y : 0.0);
      if (wanted == 3) byRef.insert(2, picked ? a.z : 0.0);
      kept.ReplyWithByRef(picked, byRef);
    });
    // A refused request never runs the lambda, so the call is failed here at once and must not be
    // deferred.
    if (!started) return c.Fail(CallError::Busy, QStringLiteral("input is busy"));
    c.Defer();
  }

  // An empty size means failure, and error is written only in that case, so an earlier reason
  // survives a success.
  QSize PixelsOf(const QString& file, QString* error) {
    const QSize size = core_->ImagePixelSize(file);
    if (size.isEmpty()) *error = QStringLiteral("\"%1\" is no readable image").arg(file);
    return size;
  }

  // The bytes are decoded as ANSI text. On failure text stays untouched and error holds the
  // reason.
  bool ReadText(const QString& path, QString* text, QString* error) {
    QByteArray bytes;
    QString why;
    if (!ReadWholeFile(path, &bytes, &why)) {
      *error = QStringLiteral("the file cannot be read (%1)").arg(why);
      return false;
    }
    *text = FromAnsi(bytes);
    return true;
  }

  // Works in two passes: first the macro is read, parsed and each image measured, then the images
  // are added. One unreadable image among several therefore fails the call with the drawing
  // unchanged.
  void RunBasicCad(HostCall& c) {
    const QString path = c.args.value(0).toString();
    core_->Note(QStringLiteral("basiccad"), path);
    QString text, error;
    std::optional<D3mMacro> macro;
    if (ReadText(path, &text, &error)) macro = ParseD3m(text, &error);
    QList<PlacedRaster> rasters;
    if (macro) {
      for (const D3mLoadBmp& b : macro->images) {
        const QSize size = PixelsOf(b.file, &error);
        if (size.isEmpty()) {
          // Dropping the macro leads into the common failure branch below, with the reason
          // PixelsOf has just written.
          macro.reset();
          break;
        }
        rasters << RasterFromLoadBmp(b, size);
      }
    }
    if (!macro) {
      core_->Note(QStringLiteral("error"), QStringLiteral("RunBasicCAD %1: %2").arg(path, error));
      return c.Fail(CallError::Failed, error);
    }
    // Nothing is refused from here on, since each raster has been built from a known pixel size.
    for (const PlacedRaster& r : rasters) AddRaster(*core_, r);
    c.ReplyVoid();
  }

  // LoadSymbol(path, 0, -1, -1): true when the symbol was placed.
  void LoadSymbol(HostCall& c) {
    const QString path = c.args.value(0).toString();
    core_->Note(QStringLiteral("loadsymbol"), path);
    QString text, error;
    std::optional<Dc3Symbol> symbol;
    if (ReadText(path, &text, &error)) symbol = ParseDc3(text, &error);
    QSize size;
    // Measured only after a successful parse; otherwise size stays empty and error keeps the
    // reason of the read or the parse.
    if (symbol) size = PixelsOf(symbol->file, &error);
    // Unlike RunBasicCad, a failure is no call error here: the caller gets false and the reason
    // goes only to the notes.
    if (!symbol || size.isEmpty()) {
      core_->Note(QStringLiteral("error"), QStringLiteral("LoadSymbol %1: %2").arg(path, error));
      return c.Reply(false);
    }
    // The point is passed as an optional, so a symbol loaded without a preceding SetCommandPoint
    // arrives with none.
    AddRaster(*core_, RasterFromSymbol(*symbol, commandPoint_, size));
    // A command point serves one placed symbol. A failed load returns earlier and leaves the point
    // for the next attempt.
    commandPoint_.reset();
    c.Reply(true);
  }

  HostCore* core_ = nullptr;
  bool oldInterface_ = false;
  QString prompt_;
  // Empty until SetCommandPoint, and empty again once a symbol has used it.
  std::optional<QPointF> commandPoint_;
};

}  // namespace

std::unique_ptr<Identity> MakeDcadIdentity() { return std::make_unique<DcadIdentity>(); }

}  // namespace rastrel::cadhost

/*
 * Plays an AutoCAD-like program on the host bus: it publishes application, document, utility,
 * model space and block objects whose handlers work on the drawing, input and options held by
 * HostCore. Command text goes through Feed to the command line, which calls back into this class
 * for LISP, blocks, images and macros; LISP in turn calls back for points, variables, entities and
 * bus objects. Build has to come first, since it sets core_ and creates both interpreters. Changes
 * to placed entities are followed by DrawingChanged, and many actions leave a Note.
 */
#include "tools/cadhost/AcadFamily.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <unistd.h>
#include <cmath>

#include "base/TextHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"
#include "tools/cadhost/DxfFile.h"
#include "tools/cadhost/HostCore.h"

namespace rastrel::cadhost {

using hostbus::CallError;
using hostbus::DispatchObject;
using hostbus::HostCall;
using hostbus::ObjectRef;

namespace {
const QString kApp = QStringLiteral("/app");
const QString kDoc = QStringLiteral("/app/doc1");
const QString kUtility = QStringLiteral("/app/doc1/utility");
const QString kModelSpace = QStringLiteral("/app/doc1/modelspace");
const QString kBlocks = QStringLiteral("/app/doc1/blocks");
const QString kLibrary = QStringLiteral("/app/library");

// The service name stays empty for this host's own objects. A reference passed to another program,
// as in Register, needs the unique bus name as well.
QVariant Ref(const QString& path) { return QVariant::fromValue(ObjectRef{QString(), path}); }

// Both kinds of separator are cut by hand because cleanPath does not treat a backslash as one on
// Linux. The size check keeps a bare "/" from becoming empty. "/a/lisp//" gives "/a/lisp", so
// folders can be compared as plain text in LoadText.
QString StripTrailingSeparators(QString p) {
  while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\'))) p.chop(1);
  return QDir::cleanPath(p);
}

// Block paths in /app/doc1/blocks/<escaped name>.
QString BlockPath(const QString& name) {
  return kBlocks + QLatin1Char('/') + hostbus::EscapeNameElement(name).replace(u'-', u'_');
}
}  // namespace

AcadFamily::AcadFamily(AcadFamilyTraits traits) : traits_(traits) {}
AcadFamily::~AcadFamily() = default;

// Both interpreters exist before the bus objects are published, because the handlers use them as
// soon as a call comes in. This object is itself the host of the two, so it has to outlive them.
// The result is true in every case and error is left alone.
bool AcadFamily::Build(HostCore& core, QString* error) {
  core_ = &core;
  commandLine_ = std::make_unique<CommandLine>(*static_cast<CommandLineHost*>(this));
  // A DDE caller that asked to wait gets its answer when the command line reports that it has
  // nothing left to do.
  commandLine_->onIdle = [this] { ReplyWaitingDde(); };
  lisp_ = std::make_unique<Lisp>(*static_cast<LispHost*>(this));
  lisp_->setRealDigits(core.options().lispRealDigits);
  // GetVar finds its stored values here, and SetVar accepts just these two names.
  variables_.insert(QStringLiteral("INSUNITS"), 6);
  variables_.insert(QStringLiteral("TRUSTEDPATHS"), QString());
  const HostOptions& o = core.options();
  if (!o.appFullName.isEmpty() && o.appFullNameDate.isValid()) {
    // The link reads the program file's date: give the file that date.
    QFile f(o.appFullName);
    QDir().mkpath(QFileInfo(o.appFullName).absolutePath());
    // Append mode creates a missing file but keeps the content of an existing one. The file has to
    // be open for its time to be set.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
      f.setFileTime(QDateTime(o.appFullNameDate, QTime(12, 0)), QFileDevice::FileModificationTime);
  }
  BuildApplication();
  BuildDocument();
  BuildUtility();
  BuildModelSpace();
  BuildBlocks();
  BuildDde();
  Q_UNUSED(error);
  return true;
}

void AcadFamily::Note(const QString& kind, const QString& text) { core_->Note(kind, text); }

// The lowest bit is set while a command runs, LISP is being evaluated or the user is being asked
// for input. The core can add further bits: if it gives 4 during a command, the result is 5.
int AcadFamily::CmdActive() const {
  return ((commandLine_->CommandActive() || lispDepth_ > 0 || core_->input().Pending()) ? 1 : 0) |
         core_->ExtraCmdActive();
}

// The core hears of the command at once, while the text itself waits for the event loop. The
// lambda holds its own copy of the text, and core_ as the context object drops the pending call if
// the core is destroyed first.
void AcadFamily::Feed(const QString& text) {
  core_->CommandArrived();
  // Runs after the current bus call has been answered.
  QTimer::singleShot(0, core_, [this, text] { commandLine_->Feed(text); });
}

// Typed keys go in directly, without the delay and the arrival report of Feed.
void AcadFamily::Keys(const QString& text) { commandLine_->Feed(text); }

void AcadFamily::CopyData(quint32 data, const QString& text) {
  Q_UNUSED(data);
  QString t = text;
  // The sender may count the terminating null as part of the text; left in, it would reach the
  // command line as a character.
  if (t.endsWith(QChar(0))) t.chop(1);
  commandLine_->Feed(t);
}

void AcadFamily::Escape() { commandLine_->Feed(QString(QChar(27))); }

void AcadFamily::ReplyWaitingDde() {
  // The list is copied and cleared before the first reply goes out, so a request that joins while
  // replies are being sent stays queued for its own idle moment.
  auto waiting = waitingDde_;
  waitingDde_.clear();
  for (HostCall& c : waiting) c.Reply(true);
}

// Gives a point in the form the simulated program uses. With point objects on, each call publishes
// a new object under its own number, so points handed out earlier keep their coordinates.
// Otherwise the result is a plain value.
QVariant AcadFamily::PointResult(double x, double y, double z) {
  if (traits_.platformCode == 21 && core_->options().pointObjects) {
    const QString path = QStringLiteral("/app/points/p%1").arg(nextPoint_++);
    DispatchObject* p = core_->server().AddObject(path, QStringLiteral("IntelliCADPoint"));
    // The getters and setters share this list, which lives as long as one of them does. A
    // coordinate written over the bus is therefore what the next read, and PointArg, will see.
    auto coords = std::make_shared<QList<double>>(QList<double>{x, y, z});
    p->Property(QStringLiteral("x"), [coords] { return (*coords)[0]; },
                [coords](const QVariant& v) { (*coords)[0] = v.toDouble(); return true; });
    p->Property(QStringLiteral("y"), [coords] { return (*coords)[1]; },
                [coords](const QVariant& v) { (*coords)[1] = v.toDouble(); return true; });
    p->Property(QStringLiteral("z"), [coords] { return (*coords)[2]; },
                [coords](const QVariant& v) { (*coords)[2] = v.toDouble(); return true; });
    return Ref(path);
  }
  return hostbus::PointValue(x, y, z);
}

// Reads a point given either as a reference to a published object or as a list of numbers, so
// results of PointResult can be passed back in both forms. A list needs at least two numbers and a
// missing third counts as 0: (3, 4) is read as (3, 4, 0). On false the outputs are not touched.
bool AcadFamily::PointArg(const QVariant& value, double* x, double* y, double* z) const {
  if (value.userType() == qMetaTypeId<ObjectRef>()) {
    const ObjectRef r = value.value<ObjectRef>();
    DispatchObject* p = core_->server().Object(r.path);
    // Having an x getter is what marks an object as a point here.
    if (!p || !p->getters.contains(QStringLiteral("x"))) return false;
    *x = p->getters.value(QStringLiteral("x"))().toDouble();
    *y = p->getters.value(QStringLiteral("y"))().toDouble();
    *z = p->getters.value(QStringLiteral("z"))().toDouble();
    return true;
  }
  QList<double> d;
  if (!hostbus::ToDoubles(value, &d) || d.size() < 2) return false;
  *x = d[0];
  *y = d[1];
  *z = d.value(2);
  return true;
}

// Accepts a matrix made by CreateScaleMatrix, a typed nested list or a list of rows. When the
// result is false, m may already have been changed, so it is to be used only after true.
bool AcadFamily::MatrixArg(const QVariant& value, QList<QList<double>>* m) const {
  if (value.userType() == qMetaTypeId<ObjectRef>()) {
    const QString path = value.value<ObjectRef>().path;
    if (!path.startsWith(kLibrary + QStringLiteral("/m"))) return false;
    // Skips the library path and the "/m" after it: "/app/library/m7" gives 7, the key under which
    // CreateScaleMatrix stored the matrix.
    const int id = path.mid(kLibrary.size() + 2).toInt();
    if (!matrices_.contains(id)) return false;
    *m = matrices_.value(id);
    return true;
  }
  if (value.userType() == qMetaTypeId<QList<QList<double>>>()) {
    *m = value.value<QList<QList<double>>>();
  } else if (value.userType() == QMetaType::QVariantList) {
    m->clear();
    for (const QVariant& row : value.toList()) {
      QList<double> r;
      if (!hostbus::ToDoubles(row, &r)) return false;
      *m << r;
    }
  } else {
    return false;
  }
  // TransformBy indexes up to the fourth column without looking again, so the shape is settled
  // here for all the forms.
  if (m->size() != 4) return false;
  for (const QList<double>& r : *m)
    if (r.size() != 4) return false;
  return true;
}

void AcadFamily::BuildApplication() {
  // The getters below keep this reference and read the options at each call, so later changes to
  // the options show on the bus. The core has to outlive the published objects for that reason.
  HostOptions& o = core_->options();
  const bool is21 = traits_.platformCode == 21;
  DispatchObject* app = core_->server().AddObject(kApp, QStringLiteral("AcadApplication"));
  app->Property(QStringLiteral("Name"), [&o] { return o.appName; });
  app->Property(QStringLiteral("Version"), [&o] { return o.version; });
  app->Property(QStringLiteral("Path"), [&o] { return o.appPath; });
  app->Property(QStringLiteral("FullName"), [&o] { return o.appFullName; });
  app->Property(QStringLiteral("Caption"), [&o] { return o.caption; });
  app->Property(QStringLiteral("ActiveDocument"), [] { return Ref(kDoc); });
  app->Property(QStringLiteral("Library"), [] { return Ref(kLibrary); });
  // Setting the property reports a window change even if the value stays the same.
  app->Property(QStringLiteral("Visible"), [this] { return core_->visible; },
                [this](const QVariant& v) { core_->visible = v.toBool(); emit core_->windowChanged(); return true; });
  if (!is21) {
    // Both handle properties give the process id, which identifies this host to a caller but is
    // not the handle of a window.
    app->Property(QStringLiteral("Hwnd"), [] { return qlonglong(getpid()); });
    app->Property(QStringLiteral("Hwnd32"), [] { return qlonglong(getpid()); });
  }
  if (is21) {
    // The call is answered before the command runs, because Feed only queues the text. A caller
    // learns from CMDACTIVE, not from the reply, when the command is over.
    app->Method(QStringLiteral("RunCommand"), [this](HostCall& c) {
      Note(QStringLiteral("runcommand"), c.args.value(0).toString());
      Feed(c.args.value(0).toString());
      c.ReplyVoid();
    });
  }
  // Makes one handler per method name; the name is captured just for the note. A project loaded
  // twice is listed twice, and no file is opened here.
  auto load = [this](const QString& what) {
    return [this, what](HostCall& c) {
      if (!VbaAvailable()) return c.Fail(CallError::Failed, QStringLiteral("VBA is not available"));
      Note(what, c.args.value(0).toString());
      // As the real programs do: a project needs a file name.
      if (c.args.value(0).toString().trimmed().isEmpty())
        return c.Fail(CallError::Failed, QStringLiteral("No project file given"));
      loadedProjects_ << c.args.value(0).toString();
      c.ReplyVoid();
    };
  };
  auto unload = [this](const QString& what) {
    return [this, what](HostCall& c) {
      if (!VbaAvailable()) return c.Fail(CallError::Failed, QStringLiteral("VBA is not available"));
      Note(what, c.args.value(0).toString());
      // Removes every entry with exactly this text, so one unload undoes repeated loads. Unloading
      // a project that is not listed succeeds too.
      loadedProjects_.removeAll(c.args.value(0).toString());
      c.ReplyVoid();
    };
  };
  for (const char* m : {"LoadDVB", "LoadZVB", "LoadVBI"}) app->Method(QString::fromLatin1(m), load(QString::fromLatin1(m)));
  for (const char* m : {"UnloadDVB", "UnloadZVB", "UnloadVBI"})
    app->Method(QString::fromLatin1(m), unload(QString::fromLatin1(m)));
  app->Method(QStringLiteral("RunMacro"), [this](HostCall& c) {
    const QString macro = c.args.value(0).toString();
    Note(QStringLiteral("runmacro"), macro);
    // One loaded project of whatever name is enough; the macro is not tied to the project it is
    // said to come from.
    if (!VbaAvailable() || loadedProjects_.isEmpty()) return c.Fail(CallError::Failed, QStringLiteral("No VBA project loaded"));
    QString error;
    RunProcedure(macro, &error) ? c.ReplyVoid() : c.Fail(CallError::Failed, error);
  });

  DispatchObject* lib = core_->server().AddObject(kLibrary, QStringLiteral("Library"));
  // The library methods are added only under the matching option, so a caller finds no such method
  // on a host set up without it.
  if (is21 && o.pointObjects)
    lib->Method(QStringLiteral("CreatePoint"), [this](HostCall& c) {
      c.Reply(PointResult(c.args.value(0).toDouble(), c.args.value(1).toDouble(), c.args.value(2).toDouble()));
    });
  if (o.scaleMatrix)
    lib->Method(QStringLiteral("CreateScaleMatrix"), [this](HostCall& c) {
      const double sx = c.args.value(0).toDouble(), sy = c.args.value(1).toDouble(), sz = c.args.value(2).toDouble();
      const int id = nextMatrix_++;
      // The factors stand on the diagonal, so 2, 3, 1 gives the rows (2,0,0,0), (0,3,0,0),
      // (0,0,1,0), (0,0,0,1). The numbers stay in matrices_ and the published object has no
      // members; its path carries the id that MatrixArg reads back.
      matrices_.insert(id, {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, sz, 0}, {0, 0, 0, 1}});
      const QString path = kLibrary + QStringLiteral("/m%1").arg(id);
      core_->server().AddObject(path, QStringLiteral("Matrix"));
      c.Reply(Ref(path));
    });
}

void AcadFamily::BuildDocument() {
  const bool is21 = traits_.platformCode == 21;
  DispatchObject* doc = core_->server().AddObject(kDoc, QStringLiteral("AcadDocument"));
  doc->Property(QStringLiteral("FullName"), [this] { return core_->drawing().fullName; });
  doc->Property(QStringLiteral("Utility"), [] { return Ref(kUtility); });
  doc->Property(QStringLiteral("ModelSpace"), [] { return Ref(kModelSpace); });
  doc->Property(QStringLiteral("Blocks"), [] { return Ref(kBlocks); });
  doc->Method(QStringLiteral("GetVariable"), [this](HostCall& c) {
    // GetVar and SetVar compare names exactly, in capitals, so the bus methods convert the name
    // first. This lets a caller ask for "cmdactive".
    const auto v = GetVar(c.args.value(0).toString().toUpper());
    v ? c.Reply(*v) : c.Fail(CallError::Failed, QStringLiteral("Unknown system variable"));
  });
  doc->Method(QStringLiteral("SetVariable"), [this](HostCall& c) {
    const QString name = c.args.value(0).toString().toUpper();
    Note(QStringLiteral("setvar"), name + QLatin1Char('=') + c.args.value(1).toString());
    SetVar(name, c.args.value(1)) ? c.ReplyVoid() : c.Fail(CallError::Failed, QStringLiteral("Cannot set %1").arg(name));
  });
  doc->Method(QStringLiteral("SendCommand"), [this](HostCall& c) {
    Note(QStringLiteral("sendcommand"), c.args.value(0).toString());
    Feed(c.args.value(0).toString());
    c.ReplyVoid();
  });
  if (is21)
    doc->Method(QStringLiteral("EvaluateLispExpression"), [this](HostCall& c) {
      const QString text = c.args.value(0).toString();
      Note(QStringLiteral("evaluatelisp"), text);
      // The raised depth makes CMDACTIVE read as busy for the expression itself and for calls that
      // arrive while it waits for a point. Unlike SendCommand, the evaluation runs inside the
      // call, because the reply has to carry its value.
      ++lispDepth_;
      QString error;
      const auto v = lisp_->EvalText(text, &error);
      --lispDepth_;
      v ? c.Reply(Lisp::ToVariant(*v)) : c.Fail(CallError::Failed, error);
    });
  doc->Method(QStringLiteral("HandleToObject"), [this](HostCall& c) {
    const QString h = c.args.value(0).toString().trimmed();
    // The handle is checked here because EntityRef would publish an object for an unknown handle
    // as well.
    if (!core_->drawing().FindByHandle(h)) return c.Fail(CallError::Failed, QStringLiteral("Invalid handle %1").arg(h));
    c.Reply(EntityRef(h));
  });
  doc->Method(QStringLiteral("Regen"), [this](HostCall& c) {
    Note(QStringLiteral("regen"), c.args.value(0).toString());
    c.ReplyVoid();
  });
  if (is21)
    doc->Method(QStringLiteral("Import"), [this](HostCall& c) {
      const QString path = c.args.value(0).toString();
      Note(QStringLiteral("import"), path);
      double x = 0, y = 0, z = 0;
      if (!core_->options().import) return c.Fail(CallError::Failed, QStringLiteral("Import is not supported"));
      if (!PointArg(c.args.value(1), &x, &y, &z)) return c.Fail(CallError::BadArgs, QStringLiteral("Bad point"));
      // The scale is optional and defaults to 1.
      const double s = c.args.size() > 2 ? c.args[2].toDouble() : 1.0;
      QByteArray bytes;
      DxfContent content;
      QString error;
      // The size limit keeps an oversized file from being read into memory. Nothing in the drawing
      // has changed yet, so a failure at this point leaves it as it was.
      if (!ReadWholeFile(path, &bytes, &error, kMaxDrawingFileBytes) || !ReadDxf(bytes, &content, &error))
        return c.Fail(CallError::Failed, error);
      // Scaling comes before the shift, so the insertion point itself is not scaled: with scale 10
      // and insertion point (100, 50), the file's point (2, 3) lands at (120, 80). The z of the
      // point plays no part.
      const Affine map = Affine::Scale(s, s).Then(Affine::Translation(x, y));
      // Each placement is a copy. The originals in content keep the file's own coordinates, which
      // the block defined below needs.
      for (ImagePlacement im : content.modelImages) {
        map.Apply(&im);
        core_->drawing().AddImage(im);
      }
      if (core_->options().importLeavesBlock)
        core_->drawing().DefineBlock(BlockDefinition{QFileInfo(path).completeBaseName(), content.modelImages});
      core_->DrawingChanged();
      c.ReplyVoid();
    });
}

void AcadFamily::BuildUtility() {
  const bool is21 = traits_.platformCode == 21;
  DispatchObject* u = core_->server().AddObject(kUtility, QStringLiteral("AcadUtility"));
  u->Method(QStringLiteral("Prompt"), [this](HostCall& c) {
    lastPrompt_ = c.args.value(0).toString();
    Note(QStringLiteral("utility-prompt"), lastPrompt_);
    c.ReplyVoid();
  });
  // Makes the handlers of GetPoint and GetCorner, which differ in the base point: GetCorner takes
  // it as its first argument and goes on without one if it cannot be read.
  auto input = [this](bool corner) {
    return [this, corner](HostCall& c) {
      // One request can be open at a time. The check stands before anything is changed, so a
      // refused call leaves the stored prompt for the next one.
      if (core_->input().Pending()) return c.Fail(CallError::Busy, QStringLiteral("Input in progress"));
      std::optional<QPair<double, double>> base;
      // Text from an earlier Prompt call serves when the call brings none of its own.
      QString prompt = lastPrompt_;
      if (corner) {
        double x, y, z;
        if (!c.args.isEmpty() && PointArg(c.args[0], &x, &y, &z)) base = qMakePair(x, y);
        if (c.args.size() > 1) prompt = c.args[1].toString();
      } else if (c.args.size() > 1) {
        prompt = c.args[1].toString();
      }
      // The stored prompt is good for one request; otherwise it would turn up again at a later,
      // unrelated one.
      lastPrompt_.clear();
      // The user answers long after this handler has returned, so the callback holds a copy of the
      // call and replies through it. Deferring comes before the request so that the bus does not
      // take the return for the answer. Anything but a point, Enter included, ends the call as
      // cancelled.
      HostCall kept = c;
      c.Defer();
      core_->input().Request(prompt, [this, kept](const InputAnswer& a) mutable {
        if (a.kind == InputEvent::Kind::Point) kept.Reply(PointResult(a.x, a.y, a.z));
        else kept.Fail(CallError::Cancelled, QStringLiteral("User input is cancelled"));
      }, base);
    };
  };
  u->Method(QStringLiteral("GetPoint"), input(false));
  u->Method(QStringLiteral("GetCorner"), input(true));
  if (!is21)
    u->Method(QStringLiteral("TranslateCoordinates"), [this](HostCall& c) {
      double x, y, z;
      if (!PointArg(c.args.value(0), &x, &y, &z)) return c.Fail(CallError::BadArgs, QStringLiteral("Bad point"));
      c.Reply(hostbus::PointValue(x, y, z));  // the user system is the world system here
    });
  if (is21)
    u->Method(QStringLiteral("PolarPoint"), [this](HostCall& c) {
      double x, y, z;
      if (!PointArg(c.args.value(0), &x, &y, &z)) return c.Fail(CallError::BadArgs, QStringLiteral("Bad point"));
      const double a = c.args.value(1).toDouble(), d = c.args.value(2).toDouble();
      // The angle is in radians, counted from the x axis: from (1, 2) with angle 0 and distance 5
      // the result is (6, 2). The z is passed through.
      c.Reply(PointResult(x + d * std::cos(a), y + d * std::sin(a), z));
    });
}

// Gives the bus reference of an entity and publishes its object on first use. Later calls for the
// same handle return the same path, so references compare equal. Whether it is an image is settled
// once, when the object is made.
QVariant AcadFamily::EntityRef(const QString& handle) {
  const QString path = QStringLiteral("/app/doc1/ent/h") + handle;
  if (core_->server().HasObject(path)) return Ref(path);
  const Entity* e = core_->drawing().FindByHandle(handle);
  const bool image = e && e->kind == Entity::Kind::Image;
  DispatchObject* o = core_->server().AddObject(path, image ? QStringLiteral("AcadRasterImage") : QStringLiteral("AcadBlockReference"));
  // The entity is looked up anew at each access instead of keeping a pointer, which would dangle
  // once the drawing's list changes. For an erased image the getters give empty or zero values and
  // the changing methods fail.
  auto entity = [this, handle]() { return core_->drawing().FindByHandle(handle); };
  o->Property(QStringLiteral("Handle"), [handle] { return handle; });
  const QString objectName = image ? QStringLiteral("AcDbRasterImage") : QStringLiteral("AcDbBlockReference");
  o->Property(QStringLiteral("ObjectName"), [objectName] { return objectName; });
  if (traits_.platformCode == 21) o->Property(QStringLiteral("EntityName"), [objectName] { return objectName; });
  o->Method(QStringLiteral("Update"), [](HostCall& c) { c.ReplyVoid(); });
  // Block references end here; only images carry a file, a size and the methods that move them.
  if (!image) return Ref(path);
  o->Property(QStringLiteral("ImageFile"), [entity] { const Entity* e = entity(); return e ? e->image.file : QString(); });
  o->Property(QStringLiteral("Origin"), [this, entity] {
    const Entity* e = entity();
    return e ? PointResult(e->image.x, e->image.y, 0) : QVariant();
  });
  o->Property(QStringLiteral("ImageWidth"), [entity] { const Entity* e = entity(); return e ? double(e->image.pixelWidth) : 0.0; });
  o->Property(QStringLiteral("ImageHeight"), [entity] { const Entity* e = entity(); return e ? double(e->image.pixelHeight) : 0.0; });
  // The common end of the three methods below: each turns its arguments into a plane map and
  // leaves the lookup, the change, the note and the reply to this lambda.
  auto change = [this, entity](HostCall& c, const Affine& map, const QString& what) {
    Entity* e = entity();
    if (!e) return c.Fail(CallError::NoObject, QStringLiteral("The object was erased"));
    map.Apply(&e->image);
    Note(QStringLiteral("entity"), what + QLatin1Char(' ') + e->handle);
    core_->DrawingChanged();
    c.ReplyVoid();
  };
  o->Method(QStringLiteral("TransformBy"), [this, change](HostCall& c) {
    QList<QList<double>> m;
    if (!MatrixArg(c.args.value(0), &m)) return c.Fail(CallError::BadArgs, QStringLiteral("Bad matrix"));
    // Keeps the plane part of the matrix: the first two columns and the shift in the fourth. Rows
    // (2,0,0,10) and (0,2,0,5) double the image and move it by (10, 5); the z row and column are
    // ignored.
    change(c, Affine{m[0][0], m[0][1], m[0][3], m[1][0], m[1][1], m[1][3]}, QStringLiteral("transform"));
  });
  o->Method(QStringLiteral("Rotate"), [this, change](HostCall& c) {
    double x, y, z;
    if (!PointArg(c.args.value(0), &x, &y, &z)) return c.Fail(CallError::BadArgs, QStringLiteral("Bad point"));
    change(c, Affine::Rotation(x, y, c.args.value(1).toDouble()), QStringLiteral("rotate"));
  });
  o->Method(QStringLiteral("Move"), [this, change](HostCall& c) {
    double x1, y1, z1, x2, y2, z2;
    if (!PointArg(c.args.value(0), &x1, &y1, &z1) || !PointArg(c.args.value(1), &x2, &y2, &z2))
      return c.Fail(CallError::BadArgs, QStringLiteral("Bad point"));
    // Only the difference counts: from (1, 1) to (4, 3) moves the image by (3, 2), wherever it
    // lies.
    change(c, Affine::Translation(x2 - x1, y2 - y1), QStringLiteral("move"));
  });
  return Ref(path);
}

void AcadFamily::BuildModelSpace() {
  DispatchObject* ms = core_->server().AddObject(kModelSpace, QStringLiteral("AcadModelSpace"));
  ms->Property(QStringLiteral("Count"), [this] { return int(core_->drawing().Entities().size()); });
  ms->Method(QStringLiteral("Item"), [this](HostCall& c) {
    const int base = core_->options().modelSpaceBase;
    // The first item has the number set in the options: with base 1, Item(1) is list entry 0 and
    // Item(0) is out of range.
    const int index = c.args.value(0).toInt() - base;
    const QList<Entity>& list = core_->drawing().Entities();
    if (index < 0 || index >= list.size()) return c.Fail(CallError::Failed, QStringLiteral("Index out of range"));
    c.Reply(EntityRef(list[index].handle));
  });
  ms->Method(QStringLiteral("InsertBlock"), [this](HostCall& c) {
    double x, y, z;
    if (c.args.size() < 6 || !PointArg(c.args[0], &x, &y, &z)) return c.Fail(CallError::BadArgs, QStringLiteral("InsertBlock takes 6 arguments"));
    QString name = c.args[1].toString();
    Note(QStringLiteral("insertblock"), name);
    // A name that is no known block is taken as a file. Loading then replaces name with the
    // block's own name, so "/d/plan.dxf" is inserted as "plan".
    if (!core_->drawing().FindBlock(name)) {
      QString error;
      if (!LoadBlockFromFile(name, &name, &error)) return c.Fail(CallError::Failed, error);
    }
    const QString h = core_->drawing().AddInsert(name, x, y, z, c.args[2].toDouble(), c.args[3].toDouble(), c.args[5].toDouble());
    core_->DrawingChanged();
    c.Reply(EntityRef(h));
  });
  // Whether the method is available is fixed when the object is built; a later change of the
  // option has no effect on it.
  auto add = [this](bool available) {
    return [this, available](HostCall& c) {
      if (!available) return c.Fail(CallError::Failed, QStringLiteral("Not supported"));
      double x, y, z;
      if (c.args.size() < 4 || !PointArg(c.args[1], &x, &y, &z)) return c.Fail(CallError::BadArgs, QStringLiteral("Takes 4 arguments"));
      const QString file = c.args[0].toString();
      const QSize size = core_->ImagePixelSize(file);
      // An empty size is how an unreadable image file shows itself, so it is refused before a
      // placement is made.
      if (size.isEmpty()) return c.Fail(CallError::Failed, QStringLiteral("File error: %1").arg(file));
      const double s = c.args[2].toDouble(), r = c.args[3].toDouble();
      // The factor goes in for both directions as the size of one pixel, whereas AttachImage first
      // divides its scale by the pixel width.
      const ImagePlacement im = PlaceImage(file, size.width(), size.height(), s, s, r, x, y);
      const QString h = core_->drawing().AddImage(im);
      Note(QStringLiteral("addimage"), file);
      core_->DrawingChanged();
      c.Reply(EntityRef(h));
    };
  };
  ms->Method(QStringLiteral("AddImage"), add(core_->options().addImage));
  ms->Method(QStringLiteral("AddRaster"), add(true));
}

// Publishes a block under a path made from its name. The handlers keep the name and not the
// definition, so they act on whatever the drawing holds under that name when they are called.
QVariant AcadFamily::BlockRef(const QString& name) {
  const QString path = BlockPath(name);
  DispatchObject* b = core_->server().AddObject(path, QStringLiteral("AcadBlock"));
  b->Property(QStringLiteral("Name"), [name] { return name; });
  b->Method(QStringLiteral("Delete"), [this, name](HostCall& c) {
    // Names beginning with "*" are refused first; they include the two spaces that BuildBlocks
    // lists without a definition behind them.
    if (name.startsWith(u'*') || !core_->drawing().DeleteBlock(name))
      return c.Fail(CallError::Failed, QStringLiteral("Cannot delete block %1").arg(name));
    Note(QStringLiteral("block-delete"), name);
    c.ReplyVoid();
  });
  return Ref(path);
}

void AcadFamily::BuildBlocks() {
  // The block table lists model and paper space first, as AutoCAD does.
  auto names = [this] {
    QStringList n{QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")};
    for (const BlockDefinition& b : core_->drawing().Blocks()) n << b.name;
    return n;
  };
  DispatchObject* blocks = core_->server().AddObject(kBlocks, QStringLiteral("AcadBlocks"));
  // The list is built anew for each call, so Count and Item follow blocks that were defined or
  // deleted in between.
  blocks->Property(QStringLiteral("Count"), [names] { return int(names().size()); });
  blocks->Method(QStringLiteral("Item"), [this, names](HostCall& c) {
    const QStringList all = names();
    const QVariant key = c.args.value(0);
    // Text is looked up as a name without regard to case, and anything else counts as a number.
    // With base 0, numbers 0 and 1 are the two spaces and 2 is the first block of the drawing.
    if (key.userType() == QMetaType::QString) {
      for (const QString& n : all)
        if (n.compare(key.toString(), Qt::CaseInsensitive) == 0) return c.Reply(BlockRef(n));
      return c.Fail(CallError::Failed, QStringLiteral("Key not found"));
    }
    const int index = key.toInt() - core_->options().modelSpaceBase;
    if (index < 0 || index >= all.size()) return c.Fail(CallError::Failed, QStringLiteral("Index out of range"));
    c.Reply(BlockRef(all[index]));
  });
}

void AcadFamily::BuildDde() {
  DispatchObject* dde = core_->server().AddObject(hostbus::DdeTopicPath(QStringLiteral("SYSTEM")), QStringLiteral("DdeTopic"));
  dde->Method(QStringLiteral("Execute"), [this](HostCall& c) {
    const QString text = c.args.value(0).toString();
    const bool wait = c.args.value(1).toBool();
    Note(QStringLiteral("dde"), text);
    // Without waiting, the caller gets true before the command has begun. That says the text was
    // received, not that the command worked.
    if (!wait) {
      c.Reply(true);
      Feed(text);
      return;
    }
    HostCall kept = c;
    c.Defer();
    // The call joins the list before the text is fed, so it is already there when the command line
    // next becomes idle and ReplyWaitingDde answers it.
    waitingDde_ << kept;
    Feed(text);
  });
}

// ---- command line ------------------------------------------------------

void AcadFamily::EvalLisp(const QString& text) {
  // A counter rather than a flag, because evaluations can nest: LISP can run a command that
  // evaluates LISP again, and CMDACTIVE has to stay busy until the outermost one ends.
  ++lispDepth_;
  lisp_->EvalText(text);
  --lispDepth_;
}

// Runs the LISP function that defines a command of this name, so "FOO" calls "C:FOO". False means
// that there is no such function and nothing was run.
bool AcadFamily::RunLispCommand(const QString& name) {
  if (!lisp_->HasFunction(QStringLiteral("C:") + name)) return false;
  ++lispDepth_;
  lisp_->CallFunction(QStringLiteral("C:") + name);
  --lispDepth_;
  return true;
}

// Every setting except "off" lets macros run; RunProcedure asks for exactly "on" before it writes
// a file. A setting in between gives macros that run without leaving a result file.
bool AcadFamily::VbaAvailable() const { return core_->options().vba != QLatin1String("off"); }

// Reads a drawing file and defines it as a block named after the file. The name is tried as given,
// then with ".dxf" and ".DXF", so "/d/plan" finds "/d/plan.dxf" and gives "plan". When reading
// fails, no block has been defined yet and blockName is unchanged.
bool AcadFamily::LoadBlockFromFile(const QString& path, QString* blockName, QString* error) {
  QString file = path;
  for (const QString& candidate : {path, path + QStringLiteral(".dxf"), path + QStringLiteral(".DXF")})
    if (QFileInfo(candidate).isFile()) {
      file = candidate;
      break;
    }
  QByteArray bytes;
  if (!QFileInfo::exists(file)) {
    *error = QStringLiteral("Block %1 not found").arg(path);
    return false;
  }
  DxfContent content;
  if (!ReadWholeFile(file, &bytes, error, kMaxDrawingFileBytes) || !ReadDxf(bytes, &content, error)) return false;
  // The file's own blocks are taken over first and the file itself last. If one of them has the
  // same name as the file, the definition from the file's model space is the later one.
  for (const BlockDefinition& b : content.blocks) core_->drawing().DefineBlock(b);
  *blockName = QFileInfo(file).completeBaseName();
  // The bus method InsertBlock passes one string as both path and blockName, so path must not be
  // read once the name has been written.
  core_->drawing().DefineBlock(BlockDefinition{*blockName, content.modelImages});
  return true;
}

// The command form of inserting a block. It takes the angle in degrees and stores radians, so 90
// becomes about 1.5708. The bus method passes its angle on unchanged. There is no caller to answer
// here, so a failure is only noted and the drawing stays as it is.
void AcadFamily::InsertBlock(const QString& token, double x, double y, double z, double sx, double sy,
                             double angleDegrees) {
  QString name = token;
  QString error;
  if (!core_->drawing().FindBlock(name) && !LoadBlockFromFile(token, &name, &error)) {
    Note(QStringLiteral("error"), error);
    return;
  }
  core_->drawing().AddInsert(name, x, y, z, sx, sy, angleDegrees * M_PI / 180.0);
  core_->DrawingChanged();
}

void AcadFamily::ExplodeLast() {
  if (!core_->drawing().ExplodeLast()) Note(QStringLiteral("error"), QStringLiteral("nothing to explode"));
  core_->DrawingChanged();
}

void AcadFamily::AttachImage(const QString& path, double x, double y, double scale, double angleDegrees) {
  const QSize size = core_->ImagePixelSize(path);
  if (size.isEmpty()) {
    Note(QStringLiteral("error"), QStringLiteral("Image file %1 not found").arg(path));
    return;
  }
  // Without insertion units the scale factor is the image's width in drawing units.
  const double p = scale / size.width();
  const ImagePlacement im = PlaceImage(path, size.width(), size.height(), p, p, angleDegrees * M_PI / 180.0, x, y);
  core_->drawing().AddImage(im);
  core_->DrawingChanged();
}

void AcadFamily::VbaLoad(const QString& project) {
  // The same list as for the bus methods, so a project loaded by command lets RunMacro go ahead
  // and can be unloaded either way if the text matches.
  loadedProjects_ << project;
  Note(QStringLiteral("vbaload"), project);
}

void AcadFamily::VbaUnload(const QString& project) {
  loadedProjects_.removeAll(project);
  Note(QStringLiteral("vbaunload"), project);
}

void AcadFamily::VbaRun(const QString& macro) {
  QString error;
  if (!RunProcedure(macro, &error)) Note(QStringLiteral("error"), error);
}

// Carries out the few macros this host knows. True means that the macro was found and run;
// AttachRaster reports its own failures in the end file, not through this result. False comes with
// a reason, for an unknown name or a failed registration.
bool AcadFamily::RunProcedure(const QString& macro, QString* error) {
  QString name = macro;
  const int bang = name.lastIndexOf(u'!');
  // Cuts the project and the module from the name: "plan.dvb!ThisDrawing.VbaCheck" becomes
  // "ThisDrawing.VbaCheck" and then "VbaCheck".
  if (bang >= 0) name = name.mid(bang + 1);
  for (const char* module : {"ThisDrawing.", "ThisDocument."})
    if (name.startsWith(QLatin1String(module), Qt::CaseInsensitive)) name = name.mid(int(qstrlen(module)));
  Note(QStringLiteral("vbarun"), name);
  // A security program blocking macros lets them run but not write files.
  const bool canWrite = core_->options().vba == QLatin1String("on");
  if (name.compare(QLatin1String("VbaCheck"), Qt::CaseInsensitive) == 0) {
    if (canWrite) core_->WriteAnsiText(core_->ExchangePath(QStringLiteral("Zentrio_chk.tmp")), QStringLiteral("1\r\n"));
    return true;
  }
  if (name.compare(QLatin1String("AttachRaster"), Qt::CaseInsensitive) == 0) {
    QString text;
    const QString endFile = core_->ExchangePath(QStringLiteral("Zentrio_end.tmp"));
    // Leaves the macro's answer for the program that waits for the end file: "_" for success, or
    // "?" and a reason. If macros may not write, the file does not appear, although the macro
    // still counts as run.
    auto finish = [&](const QString& line) {
      if (canWrite) core_->WriteAnsiText(endFile, line + QStringLiteral("\r\n"));
      return true;
    };
    if (!core_->ReadAnsiText(core_->ExchangePath(QStringLiteral("Zentrio_in.tmp")), &text))
      return finish(QStringLiteral("?Zentrio_in.tmp not found"));
    // The pair "\r\n" stands first in the pattern so that it counts as one line break and does not
    // yield an empty line in between.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The lines are the command, image file, x, y, height, width and rotation. Seven have to be
    // there before they are read by number below.
    if (lines.size() < 7 || lines[0] != QLatin1String("AttachRaster")) return finish(QStringLiteral("?bad command file"));
    const QString file = lines[1];
    const double x = ParseLenientNumber(lines[2]), y = ParseLenientNumber(lines[3]);
    // Height comes before width in the file, the reverse of the order PlaceImage takes.
    const double h = ParseLenientNumber(lines[4]), w = ParseLenientNumber(lines[5]);
    double rot = ParseLenientNumber(lines[6]);
    // Some of the simulated programs hand over degrees; the drawing keeps radians.
    if (traits_.vbaRotationDegrees || core_->options().vbaDegrees) rot = rot * M_PI / 180.0;
    // The same file at the same point, to within 1e-6 in x and y, is refused with "?1", so a
    // repeated request does not put a second image on top of the first. Size and rotation are not
    // compared.
    for (const Entity& e : core_->drawing().Entities())
      if (e.kind == Entity::Kind::Image && e.image.file == file && std::abs(e.image.x - x) < 1e-6 &&
          std::abs(e.image.y - y) < 1e-6)
        return finish(QStringLiteral("?1"));
    const QSize size = core_->ImagePixelSize(file);
    if (size.isEmpty()) return finish(QStringLiteral("?Cannot read %1").arg(file));
    // The file gives the size of the whole image, so it is divided by the pixels: a width of 50
    // over 1000 pixels is 0.05 per pixel. The two directions are worked out separately and may
    // differ.
    const ImagePlacement im = PlaceImage(file, size.width(), size.height(), w / size.width(), h / size.height(), rot, x, y);
    core_->drawing().AddImage(im);
    core_->DrawingChanged();
    return finish(QStringLiteral("_"));
  }
  if (name.compare(QLatin1String("AddCadApp"), Qt::CaseInsensitive) == 0) return Register(error);
  *error = QStringLiteral("Macro not found: %1").arg(macro);
  return false;
}

// Announces this program to the connector. A connector that is already running is preferred, and
// one is started only if there is none.
bool AcadFamily::Register(QString* error) {
  const QString progId = core_->options().connectorProgId;
  ObjectRef connector = hostbus::GetActiveObject(progId);
  if (connector.IsNull()) connector = hostbus::CreateObject(progId, 15000, error);
  if (connector.IsNull()) return false;
  const hostbus::CallResult r = hostbus::Invoke(
      connector, QStringLiteral("AddCadApp"),
      {QVariant::fromValue(ObjectRef{core_->server().UniqueName(), kApp}), 0, traits_.platformCode});
  if (!r.Ok() && error) *error = r.message;
  Note(QStringLiteral("register"), r.Ok() ? QStringLiteral("ok") : r.message);
  return r.Ok();
}

void AcadFamily::PurgeBlock(const QString& name) {
  if (!core_->drawing().DeleteBlock(name)) Note(QStringLiteral("error"), QStringLiteral("Block %1 not purged").arg(name));
}

// Writes the value to the notes as "NAME=value". The name has to be in capitals, as GetVar
// compares it; for an unknown one nothing is noted and the result is false.
bool AcadFamily::ShowVariable(const QString& name) {
  const auto v = GetVar(name);
  if (!v) return false;
  Note(QStringLiteral("variable"), name + QLatin1Char('=') + v->toString());
  return true;
}

void AcadFamily::CancelInput() {
  // Ends the open request as if the user had pressed Esc, so a deferred GetPoint call is answered
  // as cancelled.
  core_->input().Deliver(InputAnswer{InputEvent::Kind::Esc});
}

bool AcadFamily::InputPending() const { return core_->input().Pending(); }

// ---- LISP host ---------------------------------------------------------

std::optional<QList<double>> AcadFamily::GetPoint(const QString& prompt, const std::optional<QList<double>>& base,
                                                  bool corner) {
  Q_UNUSED(corner);
  std::optional<QPair<double, double>> b;
  if (base) b = qMakePair(base->value(0), base->value(1));
  // Does not return until there is an answer, since LISP needs the point as the value of the
  // expression. Enter gives no value, which LISP code can test for, while Esc or no answer at all
  // breaks off the function with an error.
  const auto answer = core_->input().RequestAndWait(prompt, b);
  if (!answer) throw LispError{QStringLiteral("Function cancelled")};
  if (answer->kind == InputEvent::Kind::Enter) return std::nullopt;
  if (answer->kind != InputEvent::Kind::Point) throw LispError{QStringLiteral("Function cancelled")};
  return QList<double>{answer->x, answer->y, answer->z};
}

std::optional<QVariant> AcadFamily::GetVar(const QString& name) {
  // Worked out at each question instead of being stored, so it cannot go stale; SetVar refuses the
  // name.
  if (name == QLatin1String("CMDACTIVE")) return CmdActive();
  if (variables_.contains(name)) return variables_.value(name);
  return std::nullopt;
}

bool AcadFamily::SetVar(const QString& name, const QVariant& value) {
  if (name == QLatin1String("INSUNITS")) {
    bool ok = false;
    const int v = value.toInt(&ok);
    // Whole numbers from 0 to 24 are accepted. For 25, -1 or text that is no number the old value
    // stays.
    if (!ok || v < 0 || v > 24) return false;
    variables_[name] = v;
    return true;
  }
  if (name == QLatin1String("TRUSTEDPATHS")) {
    variables_[name] = value.toString();
    return true;
  }
  return false;
}

void AcadFamily::Command(const QStringList& tokens) { commandLine_->Tokens(tokens); }

// Steps through the drawing in list order: an empty handle gives the first entity, and an empty
// result marks the end. An unknown handle also gives an empty result, so a walk stops if its
// current entity has been erased.
QString AcadFamily::NextEntity(const QString& handle) {
  const QList<Entity>& list = core_->drawing().Entities();
  if (handle.isEmpty()) return list.isEmpty() ? QString() : list.first().handle;
  const int i = core_->drawing().IndexOf(handle);
  return i >= 0 && i + 1 < list.size() ? list[i + 1].handle : QString();
}

// Describes an entity in the manner of entget, as a list of groups that begin with their code.
// Points are plain lists such as (10 5.0 7.0 0.0) for an image at (5, 7), while single values are
// dotted pairs. ModifyEntity relies on this difference to pick out the points.
LispValue AcadFamily::EntityData(const QString& handle) {
  const Entity* e = core_->drawing().FindByHandle(handle);
  if (!e) return LispValue::Nil();
  auto pair = [](int code, const LispValue& v) { return LispValue::Pair(LispValue::Int(code), v); };
  auto point = [](int code, double x, double y, double z) {
    return LispValue::List({LispValue::Int(code), LispValue::Real(x), LispValue::Real(y), LispValue::Real(z)});
  };
  QList<LispValue> data{pair(-1, LispValue::Ename(handle))};
  if (e->kind == Entity::Kind::Image) {
    const ImagePlacement& im = e->image;
    // Group 10 is the insertion point, 11 and 12 are the vectors of one pixel along the width and
    // the height, and 13 is the size in pixels.
    data << pair(0, LispValue::Str(QStringLiteral("IMAGE"))) << pair(5, LispValue::Str(handle))
         << pair(8, LispValue::Str(QStringLiteral("0"))) << point(10, im.x, im.y, 0) << point(11, im.ux, im.uy, 0)
         << point(12, im.vx, im.vy, 0) << point(13, im.pixelWidth, im.pixelHeight, 0);
  } else {
    data << pair(0, LispValue::Str(QStringLiteral("INSERT"))) << pair(5, LispValue::Str(handle))
         << pair(8, LispValue::Str(QStringLiteral("0"))) << pair(2, LispValue::Str(e->blockName))
         << point(10, e->insertX, e->insertY, e->insertZ) << pair(41, LispValue::Real(e->scaleX))
         << pair(42, LispValue::Real(e->scaleY)) << pair(50, LispValue::Real(e->angle));
  }
  return LispValue::List(data);
}

bool AcadFamily::ModifyEntity(const QString& handle, const LispValue& data) {
  // Images take their insertion point and pixel vectors (groups 10, 11, 12);
  // other groups and other entities are left as they are.
  Entity* e = core_->drawing().FindByHandle(handle);
  if (!e || e->kind != Entity::Kind::Image) return false;
  // Changes are gathered in a copy and stored only at the end, so a bad group late in the list
  // does not leave the image half changed.
  ImagePlacement im = e->image;
  for (const LispValue& g : data.list) {
    // Passes over everything that is not a plain list with a whole-number code and at least two
    // more values. The whole result of EntityData can therefore be handed back with just its
    // points altered.
    if (g.type != LispValue::Type::List || g.dotted || g.list.size() < 3 || g.list[0].type != LispValue::Type::Int)
      continue;
    bool okX = false, okY = false;
    const double x = Lisp::ToVariant(g.list[1]).toDouble(&okX), y = Lisp::ToVariant(g.list[2]).toDouble(&okY);
    // One bad number refuses the whole change. NaN has to be caught here, because a comparison
    // with it is false and it would pass the area test below.
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return false;
    switch (g.list[0].i) {
      case 10:
        im.x = x;
        im.y = y;
        break;
      case 11:
        im.ux = x;
        im.uy = y;
        break;
      case 12:
        im.vx = x;
        im.vy = y;
        break;
      default: break;
    }
  }
  // A pixel of no area would leave an image nobody can see or pick.
  if (std::abs(im.ux * im.vy - im.uy * im.vx) < 1e-300) return false;
  e->image = im;
  Note(QStringLiteral("entity"), QStringLiteral("entmod ") + handle);
  core_->DrawingChanged();
  return true;
}

bool AcadFamily::LoadText(const QString& path, QString* text, QString* error) {
  // With the option on, the file's folder has to be listed in TRUSTEDPATHS, separated by
  // semicolons. Entries match whole folders, not the folders below them: "/a/lisp/" admits
  // "/a/lisp/x.lsp" but not "/a/lisp/sub/x.lsp". An empty list admits nothing.
  if (core_->options().enforceTrusted) {
    const QString folder = StripTrailingSeparators(QFileInfo(path).absolutePath());
    bool trusted = false;
    for (const QString& p : variables_.value(QStringLiteral("TRUSTEDPATHS")).toString().split(u';', Qt::SkipEmptyParts))
      trusted = trusted || StripTrailingSeparators(p) == folder;
    if (!trusted) {
      *error = QStringLiteral("%1 is not in a trusted folder").arg(path);
      Note(QStringLiteral("error"), *error);
      return false;
    }
  }
  // Noted before the file is read, so an attempt that fails afterwards is on record too.
  Note(QStringLiteral("load"), path);
  if (!core_->ReadAnsiText(path, text)) {
    *error = QStringLiteral("cannot read %1").arg(path);
    return false;
  }
  return true;
}

LispValue AcadFamily::AcadObject() {
  // AutoCAD R14 has no Visual LISP: the vlax forms are unknown there.
  if (!traits_.automation) throw LispError{QStringLiteral("no function definition: VLAX-GET-ACAD-OBJECT")};
  return LispValue::Object(core_->server().UniqueName(), kApp);
}

// Prefers an instance that is already running and starts one only if there is none. The result is
// nil when neither works, so LISP code can test for it instead of being broken off.
LispValue AcadFamily::GetOrCreateObject(const QString& progId) {
  if (!traits_.automation) throw LispError{QStringLiteral("no function definition: VLAX-GET-OR-CREATE-OBJECT")};
  ObjectRef r = hostbus::GetActiveObject(progId);
  if (r.IsNull()) r = hostbus::CreateObject(progId, 15000);
  if (r.IsNull()) return LispValue::Nil();
  return LispValue::Object(r.service, r.path);
}

LispValue AcadFamily::InvokeMethod(const LispValue& object, const QString& member, const QList<LispValue>& args) {
  // A LISP object holds its service name and bus path in one string with "|" between them. Object
  // arguments below are taken apart in the same way, so that the receiver gets real references.
  const QStringList parts = object.s.split(u'|');
  const ObjectRef target{parts.value(0), parts.value(1)};
  QVariantList values;
  for (const LispValue& a : args) {
    if (a.type == LispValue::Type::Object) {
      const QStringList p = a.s.split(u'|');
      values << QVariant::fromValue(ObjectRef{p.value(0), p.value(1)});
    } else if (a.type == LispValue::Type::Int) {
      values << int(a.i);
    } else {
      values << Lisp::ToVariant(a);
    }
  }
  Note(QStringLiteral("vlax"), member);
  const hostbus::CallResult r = hostbus::Invoke(target, member, values);
  // A failed call becomes a LISP error, which ends the running expression unless it is caught
  // there.
  if (!r.Ok()) throw LispError{QStringLiteral("Automation Error. %1").arg(r.message)};
  // Text and numbers come back as LISP values. Whatever else the call returns, such as an object
  // reference, a truth value or nothing, becomes nil.
  if (r.value.userType() == QMetaType::QString) return LispValue::Str(r.value.toString());
  if (r.value.userType() == QMetaType::Double) return LispValue::Real(r.value.toDouble());
  if (r.value.userType() == QMetaType::Int || r.value.userType() == QMetaType::LongLong) return LispValue::Int(r.value.toLongLong());
  return LispValue::Nil();
}

void AcadFamily::Echo(const QString& text) { Note(QStringLiteral("echo"), text); }

}  // namespace rastrel::cadhost

// MicroStation identities: "ustn-v8" (platform code 2,
// "MicroStationDGN.Application"; with --version 10 or later BASIC macros are
// gone) and "ustn-v7" (code 1, "MicroStation.Application"). Key-ins arrive
// over DDE "Ustn"/"keyin", MbeSendCommand or the input queue; "MACRO path"
// runs a BASIC macro; raster attachments are the drawing's images, seen as
// element type 90 and as the active model's raster collection with its
// georeference; the VBA project's RasterProc procedures run natively.
//
// Automation members beyond the contract's names follow MicroStation's
// published model: ShowPrompt, ShowCommand, ShowStatus, SetCExpressionValue,
// RedrawAllViews, CadInputQueue.SendKeyin/SendCommand/SendDataPoint/
// SendReset/GetInput, CadInputMessage.InputType/Point,
// CommandState.StartDefaultCommand, ActiveModelReference.Rasters.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <memory>

#include "platform/Codepage.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostServer.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identities.h"
#include "tools/cadhost/FamilySupport.h"
#include "tools/cadhost/UstnBasic.h"
#include "tools/cadhost/UstnSession.h"
#include "tools/cadhost/UstnVba.h"

namespace rastrel::cadhost {
namespace {

using hostbus::CallError;
using hostbus::DispatchObject;
using hostbus::HostCall;

// These paths are used both to register objects and to refer to them, so each has to stay the same
// in both places.
const QString kApp = QStringLiteral("/app");
const QString kQueue = QStringLiteral("/app/cadinputqueue");
const QString kModel = QStringLiteral("/app/model");
const QString kRasters = QStringLiteral("/app/model/rasters");

// The first number of a version text: "08.11.09.578" -> 8.
int VersionMajor(const QString& version) {
  // Takes the first run of digits, wherever it stands, and reads it as decimal, so the leading
  // zero of "08" does no harm. A text without digits gives 0, which counts as older than 10.
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+)")).match(version);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Sizes of the design file's elements, for element.fromFile.
constexpr qint64 kOtherElementSize = 48;
// ElementFrom adds these sizes up to positions. In a design file with one raster the elements
// begin at 0, 48 and 96, and the next one would begin at 256.
constexpr qint64 kRasterElementSize = 160;

// Key-ins from the bus, DDE and the keyboard meet in KeyIn, which ends a wait that accepts
// commands and passes the text to the session. The session calls back through UstnSessionHost, for
// instance to start a macro; the macro acts through UstnBasicHost. Macros and GetInput share one
// open request to the core: WantInput makes it, OnInput hands out the answer, DropInput gives it
// up. The work relies on the event loop and keeps its state in members, so calls may nest.
class UstnIdentity : public Identity, private UstnBasicHost, private UstnSessionHost {
 public:
  explicit UstnIdentity(int code) : code_(code) {}

  // Later defaults read earlier ones: the caption depends on the version, the file name in the
  // title on drawingName, and the title on the caption.
  void ApplyDefaults(HostOptions& o) override {
    if (o.progIds.isEmpty())
      o.progIds << (code_ == 2 ? QStringLiteral("MicroStationDGN.Application") : QStringLiteral("MicroStation.Application"));
    if (o.ddeServices.isEmpty()) o.ddeServices << QStringLiteral("Ustn");
    Fill(o.appName, QStringLiteral("MicroStation"));
    Fill(o.version, code_ == 2 ? QStringLiteral("08.11.09.578") : QStringLiteral("07.01.05.03"));
    const bool connect = VersionMajor(o.version) >= 10;
    Fill(o.caption, code_ == 1 ? QStringLiteral("MicroStation SE")
                               : (connect ? QStringLiteral("MicroStation CONNECT Edition") : QStringLiteral("MicroStation V8")));
    Fill(o.windowClass, QStringLiteral("MstnTop"));
    Fill(o.drawingName, QDir::homePath() + QStringLiteral("/plan.dgn"));
    // A drawing given by the caller names the title, otherwise drawingName does: "/work/a.dgn"
    // gives "MicroStation V8 - a.dgn". With "none" the name is worked out but the title is the
    // caption alone.
    const QString file = QFileInfo(o.drawing.isEmpty() || o.drawing == QLatin1String("none") ? o.drawingName : o.drawing).fileName();
    Fill(o.windowTitle, o.drawing == QLatin1String("none") ? o.caption
                                                           : o.caption + QStringLiteral(" - ") + file);
    // No design file open: the application object has no active design file.
    if (o.drawing == QLatin1String("none")) o.failMembers << QStringLiteral("ActiveDesignFile");
    ApplyHangingCreation(o);
  }

  // files_ has to exist before the session, which is built on it, and the session before any
  // handler on the bus can be called.
  bool Build(HostCore& core, QString* error) override {
    Q_UNUSED(error);
    core_ = &core;
    files_ = std::make_unique<DiskFiles>(core.ExchangeFolder());
    session_ = std::make_unique<UstnSession>(*static_cast<UstnSessionHost*>(this), *files_);
    const HostOptions& o = core.options();
    designOpen_ = o.drawing != QLatin1String("none");
    // The limit is exclusive: 8 and 9 still run BASIC macros, 10 does not.
    session_->setBasicAvailable(VersionMajor(o.version) < 10);
    session_->setVbaAvailable(o.vba != QLatin1String("off"));
    // The core is the timer's parent and deletes it, hence the plain pointer. The timer is only
    // set up here; ResumeRun starts it when a macro waits and stops it when the macro ends.
    breakTimer_ = new QTimer(&core);
    breakTimer_->setInterval(200);
    QObject::connect(breakTimer_, &QTimer::timeout, &core, [this] { CheckBreakMarker(); });
    BuildApplication();
    // The input queue and the model exist only for code 2. The DDE topic is built for both codes.
    if (code_ == 2) {
      BuildInputQueue();
      BuildModel();
    }
    BuildDde();
    return true;
  }

  // Keys typed into the window: a line ended by Enter is a key-in; Esc resets.
  void Keys(const QString& text) override {
    // typed_ keeps an unfinished line between calls, so "ab" followed by "c" and Enter gives the
    // key-in "abc".
    for (QChar c : text) {
      if (c == QChar(27)) {
        Escape();
      } else if (c == u'\r' || c == u'\n') {
        // Taken over and cleared before the key-in runs, so that text typed while it runs starts a
        // new line.
        const QString line = typed_;
        typed_.clear();
        // Blank lines are dropped, which also makes a carriage return followed by a line feed
        // count as one Enter.
        if (!line.trimmed().isEmpty()) KeyIn(line, QStringLiteral("typed"));
      } else {
        typed_ += c;
      }
    }
  }

  // A waiting macro or GetInput gets the reset as its input; the session is reset only when nobody
  // waits.
  void Escape() override {
    if (Waiting()) {
      OnInput(InputAnswer{InputEvent::Kind::Reset});
      return;
    }
    session_->Reset();
  }

 private:
  // ---- bus objects ---------------------------------------------------

  void BuildApplication() {
    DispatchObject* app = core_->server().AddObject(kApp, QStringLiteral("MicroStationApplication"));
    if (code_ == 1) {
      // The text is noted here, so KeyIn gets an empty origin and does not note it a second time.
      app->Method(QStringLiteral("MbeSendCommand"), [this](HostCall& c) {
        const QString text = c.args.value(0).toString();
        core_->Note(QStringLiteral("automation"), QStringLiteral("MbeSendCommand ") + text);
        KeyIn(text, QString());
        c.ReplyVoid();
      });
      app->Property(QStringLiteral("MbeDgnInfo"), [] { return HostObject(QStringLiteral("/app/mbedgninfo")); });
      DispatchObject* info = core_->server().AddObject(QStringLiteral("/app/mbedgninfo"), QStringLiteral("MbeDgnInfo"));
      info->Property(QStringLiteral("dgnFileName"), [this] { return DesignFile(); });
      // The members below are registered only for code 2.
      return;
    }
    app->Property(QStringLiteral("HasActiveDesignFile"), [this] { return designOpen_; });
    app->Property(QStringLiteral("ActiveDesignFile"), [] { return HostObject(QStringLiteral("/app/dgn")); });
    app->Property(QStringLiteral("Version"), [this] { return core_->options().version; });
    app->Property(QStringLiteral("Caption"), [this] { return core_->options().caption; });
    app->Property(QStringLiteral("CadInputQueue"), [] { return HostObject(kQueue); });
    app->Property(QStringLiteral("CommandState"), [] { return HostObject(QStringLiteral("/app/commandstate")); });
    app->Property(QStringLiteral("ActiveModelReference"), [] { return HostObject(kModel); });
    // Stored for the next input request, which falls back to a default prompt while this is empty.
    // A macro's WritePrompt sets the same text.
    app->Method(QStringLiteral("ShowPrompt"), [this](HostCall& c) {
      prompt_ = c.args.value(0).toString();
      c.ReplyVoid();
    });
    app->Method(QStringLiteral("ShowCommand"), [this](HostCall& c) {
      core_->Note(QStringLiteral("command"), c.args.value(0).toString());
      c.ReplyVoid();
    });
    // Accepted so that callers do not fail; the text is not kept.
    app->Method(QStringLiteral("ShowStatus"), [](HostCall& c) { c.ReplyVoid(); });
    app->Method(QStringLiteral("SetCExpressionValue"), [this](HostCall& c) {
      if (c.args.size() < 2) return c.Fail(CallError::BadArgs, QStringLiteral("SetCExpressionValue(expression, value)"));
      session_->SetAppVariable(c.args.value(0).toString(), c.args.value(1).toDouble());
      c.ReplyVoid();
    });
    // The end of a batch of attachments redraws the views once.
    app->Method(QStringLiteral("RedrawAllViews"), [this](HostCall& c) {
      core_->Note(QStringLiteral("view"), QStringLiteral("redraw all views"));
      c.ReplyVoid();
    });
    DispatchObject* dgn = core_->server().AddObject(QStringLiteral("/app/dgn"), QStringLiteral("DesignFile"));
    dgn->Property(QStringLiteral("FullName"), [this] { return DesignFile(); });
    dgn->Property(QStringLiteral("Name"), [this] { return QFileInfo(DesignFile()).fileName(); });
    DispatchObject* state = core_->server().AddObject(QStringLiteral("/app/commandstate"), QStringLiteral("CommandState"));
    state->Method(QStringLiteral("StartDefaultCommand"), [this](HostCall& c) {
      core_->Note(QStringLiteral("automation"), QStringLiteral("StartDefaultCommand"));
      // A macro or GetInput that accepts commands is answered first, and only then does the
      // session change its command.
      InterruptWait();
      session_->StartDefaultCommand();
      c.ReplyVoid();
    });
  }

  void BuildInputQueue() {
    DispatchObject* q = core_->server().AddObject(kQueue, QStringLiteral("CadInputQueue"));
    // The key-in runs before the reply, so the client continues only after the session has handled
    // it.
    q->Method(QStringLiteral("SendKeyin"), [this](HostCall& c) {
      const QString text = c.args.value(0).toString();
      core_->Note(QStringLiteral("automation"), QStringLiteral("SendKeyin ") + text);
      KeyIn(text, QString());
      c.ReplyVoid();
    });
    // Queued without waiting: runs after the answer.
    q->Method(QStringLiteral("SendCommand"), [this](HostCall& c) {
      const QString text = c.args.value(0).toString();
      core_->Note(QStringLiteral("automation"), QStringLiteral("SendCommand ") + text);
      c.ReplyVoid();
      // The zero timer runs the key-in from the event loop, after this handler has replied. With
      // the core as context object the key-in is dropped if the core is deleted first.
      QTimer::singleShot(0, core_, [this, text] { KeyIn(text, QString()); });
    });
    q->Method(QStringLiteral("SendDataPoint"), [this](HostCall& c) {
      double x, y, z;
      if (!PointArgument(c.args.value(0), &x, &y, &z)) return c.Fail(CallError::BadArgs, QStringLiteral("SendDataPoint(point[, view])"));
      // A point sent without a view counts as given in view 1.
      const int view = c.args.size() > 1 ? c.args.value(1).toInt() : 1;
      session_->DataPoint(UstnPoint{x, y, z}, view);
      c.ReplyVoid();
    });
    q->Method(QStringLiteral("SendReset"), [this](HostCall& c) {
      session_->Reset();
      c.ReplyVoid();
    });
    // GetInput(types...): answered when the user gives one of the types.
    q->Method(QStringLiteral("GetInput"), [this](HostCall& c) {
      // A macro's wait and a GetInput share the same input, so a second waiter is turned away.
      if (Waiting()) return c.Fail(CallError::Busy, QStringLiteral("input is already awaited"));
      QList<int> types;
      for (const QVariant& a : c.args) types << a.toInt();
      // Without arguments a data point or a reset ends the wait. A key-in then does not, because
      // InterruptWait looks for the command or key-in type in this list.
      if (types.isEmpty()) types << kUstnDataPointInput << kUstnResetInput;
      getInputTypes_ = types;
      // The stored call is what marks the wait, so it is set and deferred before input is asked
      // for; an answer then finds everything in place.
      getInputCall_ = c;
      c.Defer();
      WantInput();
    });
  }

  void BuildModel() {
    DispatchObject* model = core_->server().AddObject(kModel, QStringLiteral("ModelReference"));
    model->Property(QStringLiteral("Name"), [] { return QStringLiteral("Default"); });
    model->Property(QStringLiteral("Rasters"), [] { return HostObject(kRasters); });
    DispatchObject* rasters = core_->server().AddObject(kRasters, QStringLiteral("Rasters"));
    // Counts images only, so the number can be smaller than that of the drawing's entities.
    rasters->Property(QStringLiteral("Count"), [this] { return int(ImageHandles().size()); });
    // Indexes start at 1 and count the images in drawing order. The list is built anew on each
    // call, so an index is valid only until images are added or removed.
    rasters->Method(QStringLiteral("Item"), [this](HostCall& c) {
      const QStringList handles = ImageHandles();
      const int i = c.args.value(0).toInt();
      if (i < 1 || i > handles.size()) return c.Fail(CallError::Failed, QStringLiteral("Index out of range"));
      c.Reply(AttachmentObject(handles[i - 1]));
    });
    // Add(file, 255, 3, true, 0, 0): attaches at the default place, one
    // master unit per pixel from the origin; a file that cannot be read is
    // still attached and carries the warning flag.
    rasters->Method(QStringLiteral("Add"), [this](HostCall& c) {
      const QString file = c.args.value(0).toString();
      if (file.isEmpty()) return c.Fail(CallError::BadArgs, QStringLiteral("Add(file, ...)"));
      core_->Note(QStringLiteral("automation"), QStringLiteral("Rasters.Add %1").arg(file));
      const QSize size = core_->ImagePixelSize(file);
      PlacedRaster r;
      r.file = file;
      // An unreadable file gets 1 x 1 pixel, which keeps the sizes positive. A readable one of 640
      // x 480 pixels becomes 640 x 480 units large.
      r.pixelWidth = size.isEmpty() ? 1 : size.width();
      r.pixelHeight = size.isEmpty() ? 1 : size.height();
      r.width = r.pixelWidth;
      r.height = r.pixelHeight;
      const QString handle = AddRaster(*core_, r);
      if (size.isEmpty()) {
        // Remembered by handle, for the Warning property of the attachment.
        warned_.insert(handle);
        core_->Note(QStringLiteral("error"), QStringLiteral("raster %1 cannot be read; attached with a warning").arg(file));
      }
      c.Reply(AttachmentObject(handle));
    });
  }

  // The attachment, its _RasterInformation and its georeference.
  QVariant AttachmentObject(const QString& handle) {
    const QString path = kRasters + QStringLiteral("/h") + handle;
    // Made once for each handle. The readers fetch the raster anew on each access, so a change
    // made through one property shows in the others.
    if (!core_->server().HasObject(path)) {
      DispatchObject* a = core_->server().AddObject(path, QStringLiteral("Raster"));
      a->Property(QStringLiteral("_RasterInformation"), [path] { return HostObject(path + QStringLiteral("/info")); });
      a->Property(QStringLiteral("GeoReference"), [path] { return HostObject(path + QStringLiteral("/geo")); });
      DispatchObject* info = core_->server().AddObject(path + QStringLiteral("/info"), QStringLiteral("RasterInformation"));
      info->Property(QStringLiteral("FileName"), [this, handle] { return Image(handle).file; });
      info->Property(QStringLiteral("PixelDimensions"), [this, handle] {
        const PlacedRaster r = Image(handle);
        return hostbus::PointValue(r.pixelWidth, r.pixelHeight, 0);
      });
      info->Property(QStringLiteral("Warning"), [this, handle] { return warned_.contains(handle); });
      DispatchObject* geo = core_->server().AddObject(path + QStringLiteral("/geo"), QStringLiteral("RasterGeoReference"));
      // Each setter returns false when the value does not fit or the image is gone, and the raster
      // then stays as it was.
      geo->Property(
          QStringLiteral("Extent"),
          [this, handle] {
            const PlacedRaster r = Image(handle);
            return hostbus::PointValue(r.width, r.height, 0);
          },
          [this, handle](const QVariant& v) {
            double w, h, z;
            // Zero and negative sizes are refused; the third coordinate is read but not used.
            if (!PointArgument(v, &w, &h, &z) || w <= 0 || h <= 0) return false;
            // Capturing by reference is fine here because Change calls the edit before it returns.
            return Change(handle, [&](PlacedRaster& r) {
              r.width = w;
              r.height = h;
            });
          });
      geo->Property(
          QStringLiteral("Origin"),
          [this, handle] {
            const PlacedRaster r = Image(handle);
            return hostbus::PointValue(r.x, r.y, 0);
          },
          [this, handle](const QVariant& v) {
            double x, y, z;
            if (!PointArgument(v, &x, &y, &z)) return false;
            return Change(handle, [&](PlacedRaster& r) {
              r.x = x;
              r.y = y;
            });
          });
      geo->Property(
          QStringLiteral("Rotation"), [this, handle] { return Image(handle).rotation; },
          [this, handle](const QVariant& v) {
            bool ok = false;
            const double a = v.toDouble(&ok);
            // A value that is no number is refused before the drawing is touched.
            return ok && Change(handle, [&](PlacedRaster& r) { r.rotation = a; });
          });
      // The second angle is kept and reported back; the canvas does not shear.
      geo->Property(
          QStringLiteral("Affinity"), [this, handle] { return skew_.value(handle, 0.0); },
          [this, handle](const QVariant& v) {
            bool ok = false;
            const double a = v.toDouble(&ok);
            // Checks that the entity still exists, as this setter does not go through Change,
            // which would test it.
            if (!ok || !core_->drawing().FindByHandle(handle)) return false;
            skew_.insert(handle, a);
            return true;
          });
    }
    return HostObject(path);
  }

  // An unknown handle gives a default raster instead of an error. The second angle is filled in
  // from skew_, where the Affinity setter puts it.
  PlacedRaster Image(const QString& handle) const {
    const Entity* e = core_->drawing().FindByHandle(handle);
    PlacedRaster r = e ? RasterFromImage(e->image) : PlacedRaster{};
    r.skew = skew_.value(handle, 0.0);
    return r;
  }

  // Turns the stored image into a raster, lets edit alter it and converts it back, so fields that
  // edit leaves alone pass through both conversions. Returns false, without a note, when the
  // handle is unknown or belongs to no image.
  bool Change(const QString& handle, const std::function<void(PlacedRaster&)>& edit) {
    Entity* e = core_->drawing().FindByHandle(handle);
    if (!e || e->kind != Entity::Kind::Image) return false;
    PlacedRaster r = RasterFromImage(e->image);
    edit(r);
    e->image = ImageFromRaster(r);
    core_->Note(QStringLiteral("georeference"), QStringLiteral("%1 at %2, %3 size %4 x %5 rotation %6")
                                                    .arg(handle)
                                                    .arg(r.x, 0, 'f', 6)
                                                    .arg(r.y, 0, 'f', 6)
                                                    .arg(r.width, 0, 'f', 6)
                                                    .arg(r.height, 0, 'f', 6)
                                                    .arg(r.rotation, 0, 'f', 8));
    // Announced only after the new image has been stored, so that whoever reacts reads the new
    // values.
    core_->DrawingChanged();
    return true;
  }

  // The drawing's order gives both the index of Rasters.Item and the order of the exported raster
  // list, so the two agree.
  QStringList ImageHandles() const {
    QStringList out;
    for (const Entity& e : core_->drawing().Entities())
      if (e.kind == Entity::Kind::Image) out << e.handle;
    return out;
  }

  // The topic answers Execute(text, wait); without the second argument wait is false.
  void BuildDde() {
    DispatchObject* dde = core_->server().AddObject(hostbus::DdeTopicPath(QStringLiteral("keyin")), QStringLiteral("DdeTopic"));
    dde->Method(QStringLiteral("Execute"), [this](HostCall& c) {
      const QString text = c.args.value(0).toString();
      const bool wait = c.args.value(1).toBool();
      core_->Note(QStringLiteral("dde"), text);
      // Asked beforehand because KeyIn returns nothing, and the client could not learn of the
      // refusal otherwise.
      if (session_->Refuses(text)) {
        // Not processed: the client learns at once that nothing will run.
        KeyIn(text, QString());
        c.Reply(false);
        return;
      }
      // A waiting client gets its answer after the key-in has been handled. The answer is true
      // even if the command itself fails, since it only says that the text was accepted.
      if (wait) {
        KeyIn(text, QString());
        c.Reply(true);
        return;
      }
      c.Reply(true);
      // Runs from the event loop after the reply, so the client is not held up by a long key-in.
      QTimer::singleShot(0, core_, [this, text] { KeyIn(text, QString()); });
    });
  }

  // Empty when the host was started without a design file, even if the drawing has a name.
  QString DesignFile() const { return designOpen_ ? core_->drawing().fullName : QString(); }

  // ---- key-ins and input ------------------------------------------------

  void KeyIn(const QString& text, const QString& via) {
    // An empty origin means that the caller has already noted the text.
    if (!via.isEmpty()) core_->Note(via, text);
    // Comes before the session sees the text, so a macro waiting for a command goes on first. A
    // wait that does not accept commands stays open.
    InterruptWait();
    session_->KeyIn(text);
  }

  // A key-in or a new default command ends a wait that accepts commands, as
  // MicroStation's input queue does.
  void InterruptWait() {
    // The macro is tested first; a GetInput is ended only when no macro is waiting for a command.
    if (run_ && run_->state() == UstnBasicRun::State::Waiting && run_->awaitedInput().contains(kUstnCommandInput)) {
      // The input has to be stored before ResumeRun, which would otherwise find nothing to go on
      // with. The Esc sent by DropInput cannot replace it, because its serial is already outdated.
      pendingInput_ = UstnInput{kUstnCommandInput, {}, 1};
      DropInput();
      ResumeRun();
    } else if (getInputCall_ && (getInputTypes_.contains(kUstnCommandInput) || getInputTypes_.contains(kUstnKeyinInput))) {
      // If both types were asked for, the key-in type wins. The message carries the type only, not
      // the text, with an empty point and view 1.
      AnswerGetInput(UstnInput{getInputTypes_.contains(kUstnKeyinInput) ? kUstnKeyinInput : kUstnCommandInput, {}, 1});
      DropInput();
    }
  }

  // A running macro does not count as waiting until its state says so; a GetInput counts from the
  // moment its call is stored.
  bool Waiting() const {
    return getInputCall_.has_value() || (run_ && run_->state() == UstnBasicRun::State::Waiting);
  }

  // Asks the core's input (scripted queue or canvas) for the next event.
  void WantInput() {
    // One request serves whoever waits, so a second call while it is open changes nothing.
    if (inputRequested_) return;
    const QString prompt = prompt_.isEmpty() ? QStringLiteral("Wprowadź punkt danych") : prompt_;
    // Each request carries its own number, by which its lambda can tell whether it has been given
    // up.
    const int serial = ++inputSerial_;
    std::optional<QPair<double, double>> base;
    // The session's anchor, if it has one, is passed as the base point of the request; only x and
    // y are used.
    if (const std::optional<UstnPoint> anchor = session_->anchor()) base = QPair<double, double>(anchor->x, anchor->y);
    inputRequested_ = core_->input().Request(prompt, [this, serial](const InputAnswer& a) {
      if (serial != inputSerial_) return;  // a request given up meanwhile
      // Cleared before the answer is handed on, because OnInput may have to ask again at once.
      inputRequested_ = false;
      OnInput(a);
    }, base);
    // A refusal only leaves a note: the macro or GetInput goes on waiting, and a later WantInput
    // can try again.
    if (!inputRequested_) core_->Note(QStringLiteral("error"), QStringLiteral("input is busy"));
  }

  // Ends our request when nobody waits any more.
  void DropInput() {
    if (!inputRequested_) return;
    // Has to come before the Esc below. That Esc ends the core's request and runs our lambda,
    // which then sees the changed serial and returns instead of passing on a reset nobody made.
    ++inputSerial_;
    inputRequested_ = false;
    core_->input().Deliver(InputAnswer{InputEvent::Kind::Esc});
  }

  // Only two types come out of this: a data point or a reset, both in view 1. Commands and key-ins
  // reach a waiter through InterruptWait.
  static UstnInput FromAnswer(const InputAnswer& a) {
    if (a.kind == InputEvent::Kind::Point) return UstnInput{kUstnDataPointInput, {a.x, a.y, a.z}, 1};
    return UstnInput{kUstnResetInput, {}, 1};  // Esc, Enter and a right click reset
  }

  void OnInput(const InputAnswer& a) {
    const UstnInput input = FromAnswer(a);
    // A GetInput is served before a macro.
    if (getInputCall_) {
      // Input of a type not asked for is dropped and a new request made; the client's call stays
      // open.
      if (!getInputTypes_.contains(input.type)) return WantInput();
      AnswerGetInput(input);
      return;
    }
    if (run_ && run_->state() == UstnBasicRun::State::Waiting) {
      // The macro fetches the stored input itself, through TakeInput.
      pendingInput_ = input;
      // While ResumeRun is already at work the input is only stored, since its loop must not be
      // entered twice.
      if (!resuming_) ResumeRun();
    }
  }

  void AnswerGetInput(const UstnInput& input) {
    // The call is copied and the member cleared before the reply, so the wait is over by the time
    // the client can send its next GetInput.
    HostCall call = *getInputCall_;
    getInputCall_.reset();
    // Each message has its own path, m1, m2 and so on, so an older message stays readable after
    // the next one arrives.
    const QString path = kQueue + QStringLiteral("/m%1").arg(++messages_);
    DispatchObject* m = core_->server().AddObject(path, QStringLiteral("CadInputMessage"));
    m->Property(QStringLiteral("InputType"), [input] { return input.type; });
    m->Property(QStringLiteral("Point"), [input] { return hostbus::PointValue(input.point.x, input.point.y, input.point.z); });
    m->Property(QStringLiteral("View"), [input] { return input.view; });
    call.Reply(HostObject(path));
  }

  // ---- BASIC macros ------------------------------------------------------

  void ResumeRun() {
    // A macro's own command can lead back here through the session. The flag keeps the run from
    // being resumed inside itself.
    if (!run_ || resuming_) return;
    resuming_ = true;
    for (;;) {
      const UstnBasicRun::State state = run_->Resume();
      if (state == UstnBasicRun::State::Waiting) {
        // Input stored while the macro ran is used at once, with no new request to the core.
        if (pendingInput_) continue;
        // The break marker matters only during a wait, so the timer starts here and stops when the
        // run ends.
        breakTimer_->start();
        WantInput();
        break;
      }
      // Any state other than Waiting ends the run, and all but Finished are noted as errors.
      breakTimer_->stop();
      if (state == UstnBasicRun::State::Finished)
        core_->Note(QStringLiteral("macro"), QStringLiteral("finished ") + runSource_);
      else
        core_->Note(QStringLiteral("error"), QStringLiteral("MACRO %1: %2").arg(runSource_, run_->message()));
      // Released only now because the note above still reads its message. A new MACRO is accepted
      // from this point on.
      run_.reset();
      // Input that the macro did not use is discarded, and the open request with it, so that
      // neither reaches the next macro.
      pendingInput_.reset();
      DropInput();
      break;
    }
    resuming_ = false;
  }

  // The link leaves the break marker when it stopped waiting for a macro.
  void CheckBreakMarker() {
    if (!run_ || run_->state() != UstnBasicRun::State::Waiting) return;
    const QFileInfo marker(UstnBreakMarkerFor(runSource_));
    // A marker older than the start of this run belongs to an earlier one and is ignored.
    if (!marker.exists() || marker.lastModified() < runStarted_) return;
    core_->Note(QStringLiteral("macro"), QStringLiteral("break marker %1").arg(marker.filePath()));
    run_->Abort(QStringLiteral("stopped by the break marker"));
    // The aborted run goes through ResumeRun so that the note, the timer and the leftover input
    // are handled in one place.
    ResumeRun();
  }

  // UstnSessionHost
  void RunMacro(const QString& path) override {
    // The source, start time and pending input exist only once, so one macro runs at a time and a
    // second is turned away. As with the failures below, the reason goes to the notes and nothing
    // is returned.
    if (run_) {
      core_->Note(QStringLiteral("error"), QStringLiteral("MACRO %1: another macro is still running").arg(path));
      return;
    }
    const std::optional<QByteArray> bytes = files_->Read(path);
    if (!bytes) {
      core_->Note(QStringLiteral("error"), QStringLiteral("MACRO %1: the file cannot be read").arg(path));
      return;
    }
    QString error;
    auto program = ParseUstnBasic(FromAnsi(*bytes), &error);
    if (!program) {
      core_->Note(QStringLiteral("error"), QStringLiteral("MACRO %1: %2").arg(path, error));
      return;
    }
    // The resolved path is kept because the name of the break marker is derived from it.
    runSource_ = files_->Resolve(path);
    // Set back one second to allow for file times kept in whole seconds: with a start at 5.6 s the
    // limit is 4.6 s, so a marker stamped 5.0 s still counts.
    runStarted_ = QDateTime::currentDateTime().addSecs(-1);
    core_->Note(QStringLiteral("macro"), QStringLiteral("start ") + runSource_);
    run_ = std::make_unique<UstnBasicRun>(program, *static_cast<UstnBasicHost*>(this));
    // Runs the macro up to its first wait or its end before returning; run_ has to be set by then,
    // as ResumeRun works on it.
    ResumeRun();
  }

  // Names are compared without regard to case. Both procedures use the same exchange file: one
  // reads a raster from it, the other writes the list of rasters to it.
  bool RunVbaProcedure(const QString& procedure, QString* error) override {
    const QString exchange = core_->ExchangePath(QString::fromLatin1(kUstnVbaExchangeFile));
    // Blocking concerns only the procedure that writes the file; attaching a raster still works.
    const bool blocked = core_->options().vba == QLatin1String("blocked");
    if (procedure.compare(QStringLiteral("RasterProc.attach_raster"), Qt::CaseInsensitive) == 0) {
      std::optional<PlacedRaster> r = ReadAttachRasterExchange(*files_, exchange, error);
      if (!r) return false;
      const QSize size = core_->ImagePixelSize(r->file);
      if (size.isEmpty()) {
        *error = QStringLiteral("\"%1\" is no readable image").arg(r->file);
        return false;
      }
      // The pixel size is taken from the image file and replaces whatever the exchange file gave.
      r->pixelWidth = size.width();
      r->pixelHeight = size.height();
      AddRaster(*core_, *r);
      return true;
    }
    if (procedure.compare(QStringLiteral("RasterProc.GenerateRasterList3"), Qt::CaseInsensitive) == 0) {
      if (blocked) {
        *error = QStringLiteral("a security program blocks the macro's file writes");
        return false;
      }
      QList<PlacedRaster> rasters;
      // Goes through Image so that the second angle, kept outside the drawing, gets into the list.
      // The list starts at the first image, in the same order as Rasters.Item.
      for (const QString& h : ImageHandles()) rasters << Image(h);
      if (!files_->Write(exchange, AnsiLines(RasterListLines(rasters)))) {
        *error = QStringLiteral("\"%1\" cannot be written").arg(exchange);
        return false;
      }
      return true;
    }
    *error = QStringLiteral("no such procedure in the project");
    return false;
  }

  void AttachRaster(const PlacedRaster& raster) override { AddRaster(*core_, raster); }
  QSize ImagePixelSize(const QString& path) override { return core_->ImagePixelSize(path); }

  // The session's lines are sorted by their prefix. Both "error: " and "key-in " are seven
  // characters long, hence mid(7); lines with neither prefix are noted whole.
  void Note(const QString& line) override {
    if (line.startsWith(QStringLiteral("error: "))) core_->Note(QStringLiteral("error"), line.mid(7));
    else if (line.startsWith(QStringLiteral("key-in "))) core_->Note(QStringLiteral("key-in"), line.mid(7));
    else core_->Note(QStringLiteral("ustn"), line);
  }

  // UstnBasicHost
  void SendCommand(const QString& keyin) override { session_->KeyIn(keyin); }
  // Like SendCommand above, this goes straight to the session and not through KeyIn, so a macro's
  // own actions do not end a wait.
  void SendDataPoint(const UstnPoint& point, int view) override { session_->DataPoint(point, view); }
  void SendReset() override { session_->Reset(); }
  void StartDefaultCommand() override { session_->StartDefaultCommand(); }
  // The application name is ignored: variables of the same name share one value here, whichever
  // application they are set for.
  void SetAppVariable(const QString& app, const QString& name, double value) override {
    Q_UNUSED(app);
    session_->SetAppVariable(name, value);
  }
  void WritePrompt(const QString& text) override { prompt_ = text; }
  void WriteStatus(const QString& text) override { Q_UNUSED(text); }
  // Called by the macro to fetch stored input. Input of a type it does not accept is thrown away,
  // and without a value the macro has to wait.
  std::optional<UstnInput> TakeInput(const QList<int>& accepted) override {
    while (pendingInput_) {
      const UstnInput input = *pendingInput_;
      pendingInput_.reset();
      if (accepted.contains(input.type)) return input;
    }
    return std::nullopt;
  }
  QString SessionVersion() override { return core_->options().version; }
  // Tells the two editions apart for a macro: 1 for code 2, 0 for code 1.
  int SessionProduct() override { return code_ == 2 ? 1 : 0; }
  // No value means that no design file is open, which differs from an open one with an empty name.
  std::optional<QString> DesignFileName() override {
    if (!designOpen_) return std::nullopt;
    return core_->drawing().fullName;
  }
  // Element order: the images of the drawing (type 90), after two elements
  // every design file holds.
  std::optional<UstnElement> ElementFrom(qint64 position) override {
    // Built anew on each call, so positions move when the drawing changes.
    QList<UstnElement> elements;
    qint64 at = 0;
    // The two fixed elements take the positions 0 and 48, so the first entity begins at 96.
    for (int type : {9, 66}) {
      elements << UstnElement{at, type, kOtherElementSize};
      at += kOtherElementSize;
    }
    for (const Entity& e : core_->drawing().Entities()) {
      // Entities that are no images count as type 2 and take the smaller size, which shifts the
      // positions of those after them.
      const bool image = e.kind == Entity::Kind::Image;
      elements << UstnElement{at, image ? 90 : 2, image ? kRasterElementSize : kOtherElementSize};
      at += elements.last().size;
    }
    // Finds the first element that begins at or after the position: 48 gives the second fixed
    // element, 50 gives the one at 96. Asking for position plus size therefore steps through the
    // file, and a position past the last start gives no value.
    for (const UstnElement& e : elements)
      if (e.position >= position) return e;
    return std::nullopt;
  }
  FileAccess& Files() override { return *files_; }

  // Either 2 or 1; decides the defaults, the objects built and the product number.
  int code_;
  HostCore* core_ = nullptr;
  // Declared before session_ and so destroyed after it, as the session was given a reference to
  // it.
  std::unique_ptr<DiskFiles> files_;
  std::unique_ptr<UstnSession> session_;
  bool designOpen_ = true;
  QString prompt_;
  QString typed_;
  // The running macro.
  std::unique_ptr<UstnBasicRun> run_;
  QString runSource_;
  QDateTime runStarted_;
  // Holds one input at most; a newer one replaces it. TakeInput empties it.
  std::optional<UstnInput> pendingInput_;
  bool resuming_ = false;
  QTimer* breakTimer_ = nullptr;
  // A waiting CadInputQueue.GetInput.
  std::optional<HostCall> getInputCall_;
  // Has a meaning only while getInputCall_ is set.
  QList<int> getInputTypes_;
  int messages_ = 0;
  bool inputRequested_ = false;
  // Number of the latest request; raising it makes an answer still to come count as outdated.
  int inputSerial_ = 0;
  QSet<QString> warned_;
  // Second angles by handle, kept here because Change writes the raster to the drawing without
  // them.
  QHash<QString, double> skew_;
};

}  // namespace

std::unique_ptr<Identity> MakeUstnV8Identity() { return std::make_unique<UstnIdentity>(2); }
std::unique_ptr<Identity> MakeUstnV7Identity() { return std::make_unique<UstnIdentity>(1); }

}  // namespace rastrel::cadhost

// MicroStation (codes 1 and 2): point and rectangle input through the
// automation input queue (code 2) or a BASIC macro that writes its answer
// into exchange files, the design-file query, and the end of a batch.
#include <QFile>

#include "base/Messages.h"
#include "cadlink/CadVersion.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/Families.h"
#include "cadlink/family/InputScripts.h"

namespace rastrel::ustn {

namespace {

using hostbus::CallError;
using hostbus::CallResult;
using hostbus::ObjectRef;

// These codes serve in both directions: as the kinds of input GetInput is asked for, and as the
// InputType read from the message it returns.
constexpr int kDataPointInput = 3;
constexpr int kResetInput = 2;
constexpr int kCommandInput = 1;

bool Automation() { return ztUsesAutomation(); }

// The automation route stands aside for the macro only when the host lacks
// or refuses the members; a vanished host, a cancelled or a busy input end
// the request.
bool FallsBack(const CallResult& r) {
  return r.error == CallError::UnknownMember || r.error == CallError::Failed || r.error == CallError::BadArgs;
}

// Keeps two empty outcomes apart: the route could not be used, so the macro may still ask, or the
// user has already responded without giving a point, so nothing may ask again.
struct AutomationPoint {
  bool answered = false;  // false: try the macro instead
  ZtPoint point;
};

// Shows the prompt, starts the default command, then blocks in GetInput until the user responds.
// Failures before GetInput leave answered false, so GetPoint goes on to the macro.
AutomationPoint PointByInputQueue(const QString& prompt) {
  AutomationPoint out;
  const ObjectRef app = Zt().objects.app;
  if (app.IsNull()) return out;
  CallResult r = ztCall(app, QStringLiteral("ShowPrompt"), {prompt});
  if (!r.Ok()) return out;
  const ObjectRef state = ztGetObject(app, QStringLiteral("CommandState"));
  const ObjectRef queue = ztGetObject(app, QStringLiteral("CadInputQueue"));
  if (state.IsNull() || queue.IsNull()) return out;
  if (!ztCall(state, QStringLiteral("StartDefaultCommand")).Ok()) return out;
  r = family::InputCall(queue, QStringLiteral("GetInput"), {kDataPointInput, kResetInput, kResetInput, kResetInput});
  // The prompt is cleared before the result is looked at, so it does not stay on screen after a
  // failed or cancelled input.
  ztCall(app, QStringLiteral("ShowPrompt"), {QString()});
  if (!r.Ok()) {
    // A host that lacks or refuses GetInput leaves the request to the macro. Other errors count as
    // an answer without a point, so the user is not asked a second time.
    out.answered = !FallsBack(r);
    return out;
  }
  const ObjectRef message = r.Object();
  if (!r.IsObject() || message.IsNull()) return out;
  const CallResult type = ztGet(message, QStringLiteral("InputType"));
  if (!type.Ok()) return out;
  // The user has responded by now. Whatever goes wrong below gives an empty point instead of a
  // second request through the macro.
  out.answered = true;
  if (type.value.toInt() == kResetInput) return out;
  const CallResult point = ztGet(message, QStringLiteral("Point"));
  QList<double> d;
  if (!point.Ok() || !hostbus::ToDoubles(point.value, &d) || d.size() < 3) return out;
  // The message's point is x, y, z and ZtPoint wants north first: 500, 200, 10 becomes {1, 200,
  // 500, 10}.
  out.point = ZtPoint{1, d[1], d[0], d[2]};
  return out;
}

// Starts the point macro without waiting for its end, then watches for the status file. The macro
// text goes through the shared Zt().Macro, which ztRunMacroNoWait takes no argument for, so it
// must be set just before the run.
ZtPoint PointByMacro(const QString& prompt) {
  const QString base = ztUniqueTempName();
  if (base.isEmpty()) return {};
  // Two files are used because the macro writes the status after the data: once the status file is
  // there, the coordinates have been written too.
  const QString dataFile = base, statusFile = base + QLatin1Char('_');
  const auto macro = UstnPointMacro(prompt, dataFile, statusFile);
  if (!macro) return {};
  Zt().Macro = *macro;
  ztSleep(Automation() ? 100 : 300);
  if (ztRunMacroNoWait() != 1) return {};
  const int waited = ztWaitForFile(statusFile, 2, prompt, 1, 15,
                                   Msg(QStringLiteral("WaitForClickPoint"), QStringLiteral("Czekam na kliknięcie punktu.")));
  // No status file came, so the user or the time limit ended the wait. The default command is
  // started and both names are cleared, as the macro may have written one of the files already.
  if (waited < 1) {
    ztStartDefaultCommand();
    family::RemoveFile(statusFile);
    family::RemoveFile(dataFile);
    return {};
  }
  ZtPoint p;
  const auto status = family::TakeExchangeFile(statusFile);
  const QString first = status ? ExchangeLines(*status).value(0).trimmed() : QString();
  // The data file is taken before the status is judged, so it is also collected when the macro
  // reported a break.
  const auto data = family::TakeExchangeFile(dataFile);
  if (first == QLatin1String("ok") && data) {
    // No swap here, unlike the input queue: the macro already writes north, east, height in that
    // order. Any status but "ok", or unreadable numbers, leaves the point empty.
    if (const auto v = ReadUstnPointData(*data)) p = ZtPoint{1, (*v)[0], (*v)[1], (*v)[2]};
  }
  ztStartDefaultCommand();
  return p;
}

// Lets the fence command draw the rectangle while this code reads the clicks from the input queue
// and passes them on. Once NOECHO has been accepted, every path runs the closing steps at the end,
// whether or not two clicks came.
ZtRect RectByInputQueue(const QString& prompt) {
  const ObjectRef app = Zt().objects.app;
  const ObjectRef queue = ztGetObject(app, QStringLiteral("CadInputQueue"));
  const ObjectRef state = ztGetObject(app, QStringLiteral("CommandState"));
  if (queue.IsNull() || state.IsNull()) return {};
  auto keyin = [&](const QString& text) { return ztCall(queue, QStringLiteral("SendKeyin"), {text}).Ok(); };
  // The fence mode is set under two expression names, and both calls must succeed for the
  // preparation to go on.
  auto fenceMode = [&] {
    return ztCall(app, QStringLiteral("SetCExpressionValue"), {QStringLiteral("tcb->msToolSettings.fence.placeMode"), 0}).Ok() &&
           ztCall(app, QStringLiteral("SetCExpressionValue"), {QStringLiteral("msToolSettings.fence.placeMode"), 0}).Ok();
  };
  auto dataPoint = [&](double x, double y, double z) {
    return ztCall(queue, QStringLiteral("SendDataPoint"), {hostbus::PointValue(x, y, z), 1}).Ok();
  };
  // A click of the user, or nothing for anything else.
  auto click = [&]() -> std::optional<QList<double>> {
    // Commands are asked for as well as clicks and resets, so a user who starts another command
    // ends the wait instead of leaving it hanging. Such input fails the type test below and gives
    // nothing.
    const CallResult r = family::InputCall(queue, QStringLiteral("GetInput"), {kDataPointInput, kCommandInput, kResetInput});
    if (!r.Ok() || !r.IsObject()) return std::nullopt;
    if (ztGet(r.Object(), QStringLiteral("InputType")).value.toInt() != kDataPointInput) return std::nullopt;
    QList<double> d;
    // Two coordinates are enough for a corner. A missing third one is read later with value(2),
    // which gives 0.
    if (!hostbus::ToDoubles(ztGet(r.Object(), QStringLiteral("Point")).value, &d) || d.size() < 2) return std::nullopt;
    return d;
  };
  ZtRect result;
  if (!keyin(QStringLiteral("NOECHO"))) return {};
  // A small fence from 0,0 to 1,1 is placed first and the command then started afresh for the
  // user. The chain stops at the first failing step, which skips the clicks but not the closing
  // steps. The prompt comes last, so it is shown after the key-ins that start the command.
  bool ok = keyin(QStringLiteral("PLACE FENCE ICON")) && fenceMode() && dataPoint(0, 0, 0) && dataPoint(1, 1, 0) &&
            ztCall(queue, QStringLiteral("SendReset")).Ok() && keyin(QStringLiteral("PLACE FENCE ICON")) && fenceMode() &&
            ztCall(app, QStringLiteral("ShowPrompt"), {prompt}).Ok();
  if (ok) {
    if (const auto first = click()) {
      // GetInput has taken the click out of the queue, so it is sent again for the fence command
      // to have its first corner.
      dataPoint((*first)[0], (*first)[1], first->value(2));
      if (const auto second = click()) {
        dataPoint((*second)[0], (*second)[1], second->value(2));
        result = family::OrderedRect((*first)[0], (*first)[1], (*second)[0], (*second)[1]);
      }
    }
  }
  // The closing order matters: the fence command is started again and reset, the default command
  // follows, and ECHO comes last so that the key-in before it is still covered by NOECHO.
  keyin(QStringLiteral("PLACE FENCE ICON"));
  ztCall(queue, QStringLiteral("SendReset"));
  ztCall(state, QStringLiteral("StartDefaultCommand"));
  keyin(QStringLiteral("ECHO"));
  return result;
}

ZtRect RectByMacro(const QString& prompt) {
  const QString base = ztUniqueTempName();
  if (base.isEmpty()) return {};
  // The done file is the signal and the data file the content. The wait is on the done file, whose
  // text is not read.
  const QString dataFile = base + QStringLiteral(".tmp"), doneFile = base + QStringLiteral("_.tmp");
  const auto macro = UstnRectMacro(prompt, dataFile, doneFile);
  if (!macro) return {};
  Zt().Macro = *macro;
  ztSleep(Automation() ? 100 : 300);
  if (ztRunMacroNoWait() != 1) return {};
  const int waited = ztWaitForFile(doneFile, 2, prompt, 1, 20,
                                   Msg(QStringLiteral("WaitForClickRect"),
                                       QStringLiteral("Czekam na kliknięcie dwóch narożników prostokąta.")));
  if (waited == 0) {
    ztStartDefaultCommand();
    family::RemoveFile(doneFile);
    family::RemoveFile(dataFile);
    return {};
  }
  // The signal has served its purpose once the wait is over. The answer depends on the data file
  // alone: a missing file or fewer than four readable numbers gives an empty rectangle.
  family::RemoveFile(doneFile);
  const auto data = family::TakeExchangeFile(dataFile);
  if (!data) return {};
  const auto v = ReadUstnRectData(*data);
  if (!v) return {};
  return family::OrderedRect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
}


// Runs a query macro that writes one file (waiting for it) and gives its lines.
std::optional<QStringList> QueryByMacro(std::optional<QStringList> (*make)(const QString&)) {
  // The file name is made here and handed to the maker function, so the macro writes to the same
  // path that is read afterwards.
  const QString base = ztUniqueTempName();
  if (base.isEmpty()) return std::nullopt;
  const QString file = base + QStringLiteral(".tmp");
  const auto macro = make(file);
  if (!macro) return std::nullopt;
  // Queries keep their text in IMacro, apart from the Macro used for point and rectangle input.
  Zt().IMacro = *macro;
  const int r = ztRunBasicMacro(Zt().IMacro, true, ztCommunicationInfo(), Zt().notResponding, 12, 1);
  std::optional<QStringList> lines;
  if (r > 0)
    if (const auto text = family::TakeExchangeFile(file)) lines = ExchangeLines(*text);
  // The name is cleared on failure too, since a macro that did not end well may still have left a
  // file.
  family::RemoveFile(file);
  return lines;
}

}  // namespace

ZtPoint GetPoint(const QString& prompt) {
  // Blanks replace line breaks and double quotes before the route is chosen, so the input queue
  // and the macro show the same prompt.
  const QString text = UstnPromptText(prompt);
  ztBringCadToFront();
  ztSendCommandEx(QStringLiteral("nocommand"), false);
  // The input queue is tried for code 2 over automation. The macro takes over when that route gave
  // no answer, and serves the other cases directly.
  if (Zt().platform == cad::kUstn8 && Automation()) {
    const AutomationPoint a = PointByInputQueue(text);
    if (a.answered) return a.point;
  }
  return PointByMacro(text);
}

ZtRect GetRect(const QString& prompt) {
  const QString text = UstnPromptText(prompt);
  ztBringCadToFront();
  // Here the choice is final: from version 10 over automation an empty result of the input queue
  // is returned as it is, with no second try by macro.
  if (Automation() && Zt().cadVersion >= 10) return RectByInputQueue(text);
  return RectByMacro(text);
}

QString GetDrawingFileName() {
  if (Zt().platform == cad::kUstn8 && Automation()) {
    const ObjectRef dgn = ztGetObject(Zt().objects.app, QStringLiteral("ActiveDesignFile"));
    if (dgn.IsNull()) return {};
    return ztGetText(dgn, QStringLiteral("FullName")).value_or(QString());
  }
  const auto lines = QueryByMacro(&UstnFileNameMacro);
  if (!lines) return {};
  // Only the first line counts. Surrounding blanks and all double quotes go, so "C:\work\plan.dgn"
  // in quotes comes back without them.
  return lines->value(0).trimmed().remove(u'"');
}

void EndBatch() {
  // Declared first so that the link scope lasts through the redraw call and ends after it.
  ZtLinkScope link;
  ztCall(Zt().objects.app, QStringLiteral("RedrawAllViews"), {0});
}

}  // namespace rastrel::ustn

namespace rastrel {

using hostbus::CallResult;
using hostbus::ObjectRef;

namespace {

// MicroStation's object counts only with a design file open.
bool HasDesignFile(const ObjectRef& app) {
  if (Zt().platform == cad::kUstn8) {
    // A failed call counts as no open file, so an application that does not answer is not
    // accepted.
    const CallResult r = ztGet(app, QStringLiteral("HasActiveDesignFile"));
    return r.Ok() && r.value.toBool();
  }
  // Outside code 2 there is no such flag to ask, so a non-empty design file name stands for an
  // open file.
  const auto name = ztGetText(ztGetObject(app, QStringLiteral("MbeDgnInfo")), QStringLiteral("dgnFileName"));
  return name && !name->isEmpty();
}

std::optional<hostbus::WindowInfo> MainWindowByClass() {
  const QStringList classes = PlatformOf(Zt().platform).windowClasses;
  if (classes.isEmpty()) return std::nullopt;
  return hostbus::FindWindowByClass(classes.first());
}

// The version text by the BASIC macro (code 1, or code 2 over DDE).
double VersionByMacro() {
  ZtState& z = Zt();
  const QString base = ztUniqueTempName();
  const QString path = base + QStringLiteral(".tmp");
  const auto macro = UstnVersionMacro(path);
  // An empty base name would still give the path ".tmp", so the base itself is tested before
  // anything runs. The result 0 means the version could not be found.
  if (base.isEmpty() || !macro) return 0;
  z.IMacro = *macro;
  const int ran = ztRunBasicMacro(z.IMacro, true, ztCommunicationInfo(), z.notResponding, 12, 1);
  QString text;
  // The macro writes the version text and then the product number; the version is parsed from the
  // first line alone.
  if (ran > 0) text = ReadExchangeFirstLine(path).value_or(QString());
  QFile::remove(path);
  return ParseUstnVersion(text.trimmed());
}

// One stateless object serves both MicroStation codes. Its methods look at Zt().platform on each
// call and, where it matters, at whether automation is in use, so a change of platform takes
// effect without a new object.
class TUstnFamily : public TCadFamily {
 public:
  ObjectRef AppObject(const QString& progId) const override {
    const ZtState& z = Zt();
    const QString id = progId.isEmpty() ? PlatformOf(z.platform).progIds.first() : progId;
    ObjectRef app = ztGetRunningObject(id);
    // Creating the object is a second attempt, made when the setting allows it and a MicroStation
    // main window exists. A created object must still pass the design file test below.
    if (app.IsNull() && z.settings.getComObjMode == 1 && MainWindowByClass()) app = ztCreateAppObject(id);
    if (app.IsNull() || !HasDesignFile(app)) return {};
    return app;
  }
  QString DocumentMember() const override {
    return Zt().platform == cad::kUstn8 ? QStringLiteral("ActiveDesignFile") : QStringLiteral("ActiveDocument");
  }
  int AttachObjects(int result) const override {
    // Version 7's application object is all there is.
    if (Zt().platform == cad::kUstn7) return result;
    return TCadFamily::AttachObjects(result);
  }
  bool ConnectDde() const override {
    const PlatformInfo& p = PlatformOf(Zt().platform);
    return !p.ddeServices.isEmpty() && family::ConnectDdeTo(p.ddeServices.first(), p.ddeTopic);
  }
  std::optional<hostbus::WindowInfo> FindWindow() const override {
    if (Zt().platform == cad::kUstn7) return MainWindowByClass();
    // The application's own caption picks out the right window among several. The window class is
    // the substitute when no caption can be read, as over DDE without an application object.
    const QString caption = ztGetText(Zt().objects.app, QStringLiteral("Caption")).value_or(QString());
    return caption.isEmpty() ? MainWindowByClass() : family::WindowByTitlePrefix(caption);
  }
  std::optional<double> Version() const override {
    const ZtState& z = Zt();
    if (z.platform == cad::kUstn8 && ztUsesAutomation())
      return ParseUstnVersion(ztGetText(z.objects.app, QStringLiteral("Version")).value_or(QString()));
    return VersionByMacro();
  }
  CommandDialect Dialect() const override { return CommandDialect::Keyin; }
  int SendCommand(const QString& command, bool wait) const override { return ztSendKeyin(command, wait); }
  int CancelCommand(bool startDefault) const override {
    // Reports 1 on every path: the results of the calls are not passed on, so the caller cannot
    // tell from it whether the command really ended.
    ZtState& z = Zt();
    if (z.platform == cad::kUstn8 && ztUsesAutomation()) {
      if (startDefault)
        ztCall(ztGetObject(z.objects.app, QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand"));
      else
        ztCall(ztGetObject(z.objects.app, QStringLiteral("CadInputQueue")), QStringLiteral("SendCommand"),
               {QStringLiteral("null"), 0});
      return 1;
    }
    if (startDefault) {
      // Without automation the default command is reached through a macro, which overwrites
      // whatever text Zt().Macro held.
      z.Macro = {QStringLiteral("Sub main"), QStringLiteral("MbeStartDefaultCommand"), QStringLiteral("End Sub")};
      ztRunMacro();
    } else {
      ztSendCommandEx(QStringLiteral("null"), false);
    }
    return 1;
  }
  bool Setup() const override { return ztSetupMicroStation(); }
  bool HasPointInput() const override { return true; }
  ZtPoint GetPoint(const QString& prompt) const override { return ustn::GetPoint(prompt); }
  ZtRect GetRect(const QString& prompt) const override { return ustn::GetRect(prompt); }
  QString DrawingFileName() const override { return ustn::GetDrawingFileName(); }
  void EndBatch() const override {
    if (Zt().platform == cad::kUstn8 && ztUsesAutomation()) ustn::EndBatch();
  }
  void DefaultSettings(ZtSettings* s) const override { s->useAxAuto = Zt().platform != cad::kUstn7; }
  void ForcedSettings(ZtSettings* s) const override {
    // Applies to XM even against a stored choice, while DefaultSettings merely proposes automation
    // for all but version 7.
    if (Zt().platform == cad::kUstn8 && Zt().subVersion == cad::kUstnXm) s->useAxAuto = true;
  }
  QList<CplTab> SettingsTabs(TCadPlatform code) const override {
    // Goes by the code passed in and not by the current platform, so the tabs can be asked for
    // while another platform, or none, is set.
    if (code == cad::kUstn7) return {CplTab::Ustn7};
    return {CplTab::Ustn8, CplTab::UstnXm};
  }
  CplTab CurrentSettingsTab() const override {
    const ZtState& z = Zt();
    if (z.platform == cad::kUstn7) return CplTab::Ustn7;
    return z.subVersion == cad::kUstnXm ? CplTab::UstnXm : CplTab::Ustn8;
  }
};

}  // namespace

const TCadFamily& UstnFamily() {
  static const TUstnFamily family;
  return family;
}

}  // namespace rastrel

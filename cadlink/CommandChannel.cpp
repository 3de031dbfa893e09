/*
 * Sends commands, key-ins, LISP and macros to the running CAD program and can wait for them to
 * end. The link state in Zt() picks the road: DDE or automation, with CurrentFamily() deciding the
 * dialect. Command-line programs are watched through CMDACTIVE, while macros report by writing a
 * file that ztWaitForFile looks for. Many entry points hold a ZtLinkScope for the length of the
 * call, and these scopes nest. Results are mostly 1 for sent, 0 for failed and -100 where the
 * program does not speak the needed dialect.
 */
#include "cadlink/CommandChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "base/Log.h"
#include "base/Messages.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/ScriptEscape.h"
#include "cadlink/WaitModel.h"
#include "cadlink/family/CadFamily.h"
#include "platform/ExchangeFolder.h"
#include "platform/SpecialFolders.h"

namespace rastrel {

using hostbus::CallResult;
using hostbus::ObjectRef;

// Waits in an event loop, so timers and other events are still handled and other code may run
// before this returns. Callers must not assume that shared state is unchanged afterwards. Zero or
// less returns at once, without handling events.
void ztSleep(int ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

ZtLinkScope::ZtLinkScope() {
  ztEnsureInit();
  // Remembered so that the destructor disconnects just for a connect that returned true. Scopes
  // lie inside one another, as when ztRunLisp calls ztSendCommandEx, and each must undo no more
  // than its own connect.
  opened_ = ztConnect();
}

ZtLinkScope::~ZtLinkScope() {
  if (opened_) ztDisconnect();
}

QString ztCommunicationInfo() {
  return Msg(QStringLiteral("ZentrioconMsg"), QStringLiteral("Komunikacja z %s"))
             .replace(QStringLiteral("%s"), Zt().displayName) +
         QStringLiteral("...");
}

// The first regular file found wins, and the program's own folders come before the shared ones.
// The result is empty when no folder has the file.
QString ztFindSupportFile(const QString& name) {
  const QString program = ProgramFolder();
  QStringList folders{program + QStringLiteral("/Zentrio"), program,
                      QFileInfo(program).absolutePath() + QStringLiteral("/Zentrio")};
  for (const QString& shared : CommonAppDataFolders()) folders << shared + QStringLiteral("/Vorn Shared/Zentrio");
  for (const QString& f : folders) {
    const QString path = QDir::cleanPath(f + QLatin1Char('/') + name);
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

namespace {

// CMDACTIVE is a sum of bits: 1 a command, 2 a transparent command, 8 a dialog box. The 4 of a
// running script is left out, so 4 alone counts as idle, while 5 is busy because 5 & 11 = 1.
constexpr int kCmdBusyBits = 1 | 2 | 8;
const QChar kEsc(27);

bool Speaks(CommandDialect dialect) { return CurrentFamily().Dialect() == dialect; }

bool DdeSend(const QString& text, bool wait) {
  // Comes before the test of the DDE object, as the reconnect may change it. A waiting call gets
  // the longer-running command limit as its timeout, the others the plain call timeout.
  ztReconnect();
  const ZtState& z = Zt();
  if (!z.objects.dde) return false;
  return hostbus::DdeExecute(*z.objects.dde, text, wait, wait ? z.cmdActiveLimitMs : z.callTimeoutMs);
}

// A key-in to MicroStation, as the link's mode sends it.
bool UstnKeyin(const QString& text, bool wait) {
  const ZtState& z = Zt();
  if (!ztUsesAutomation()) return DdeSend(text, wait);
  // This platform takes key-ins on the application object, and wait makes no difference here. The
  // others go through the input queue, with SendKeyin for a waiting call and SendCommand
  // otherwise.
  if (z.platform == cad::kUstn7) return ztCall(z.objects.app, QStringLiteral("MbeSendCommand"), {text}).Ok();
  const ObjectRef queue = ztGetObject(z.objects.app, QStringLiteral("CadInputQueue"));
  if (queue.IsNull()) return false;
  if (wait) return ztCall(queue, QStringLiteral("SendKeyin"), {text}).Ok();
  return ztCall(queue, QStringLiteral("SendCommand"), {text, 0}).Ok();
}

// One command-line text through automation: RunCommand of the application
// for IntelliCAD without the send-command flag, else (or when that fails)
// the document's SendCommand.
bool AutomationSend(const QString& text) {
  const ZtState& z = Zt();
  if (z.platform == cad::kIcad && !z.sendCommandFlag &&
      ztCall(z.objects.app, QStringLiteral("RunCommand"), {text}).Ok())
    return true;
  return ztCall(z.objects.doc, QStringLiteral("SendCommand"), {text}).Ok();
}

// Empty when the call fails or the answer is not a number, so that callers can tell an unreadable
// variable from 0, which means idle.
std::optional<int> ReadCmdActive() {
  const CallResult r = ztCall(Zt().objects.doc, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")});
  bool ok = false;
  const int v = r.value.toInt(&ok);
  if (!r.Ok() || !ok || r.IsObject()) return std::nullopt;
  return v;
}

}  // namespace

int ztSendKeyin(QString command, bool wait) {
  QString continuation;
  // Key-ins of up to 255 characters go out as they are; a longer one is split so that the part
  // sent directly stays within that length.
  if (command.size() >= 256) {
    // The tail after the last ";" that fits goes to a file read with ";@".
    const QString base = ztUniqueTempName();
    if (base.isEmpty()) return 0;
    // The kept part, the two characters of ";@" and the file name must fit in 255. With a name of
    // 40 characters the cut lies at 213 or before, and 213 + 2 + 40 = 255. Cutting at a ";" keeps
    // single key-ins whole; without one in reach nothing is sent.
    const int cut = command.lastIndexOf(u';', 253 - int(base.size()));
    if (cut < 0) {
      WriteLog(QStringLiteral("Polecenie MicroStation zbyt długie do podziału: %1 znaków").arg(command.size()));
      return 0;
    }
    if (!WriteExchangeLines(base, {command.mid(cut + 1)})) return 0;
    continuation = base;
    command = command.left(cut) + QStringLiteral(";@") + base;
  }
  const bool sent = UstnKeyin(command, wait);
  // After a waiting send the tail file is deleted at once. Without waiting the program may still
  // have to read it, so it is registered as a temporary file instead.
  if (!continuation.isEmpty()) {
    if (wait)
      QFile::remove(continuation);
    else
      ztRegisterTempFile(continuation, 0);
  }
  return sent ? 1 : 0;
}

namespace {

// The CMDACTIVE wait after a command: a failing read counts as busy once a
// read has succeeded. The wait ends at the link's limit with false.
bool WaitCommandIdle(bool readOk, QDeadlineTimer& deadline) {
  for (;;) {
    const auto v = ReadCmdActive();
    if (v) readOk = true;
    // As long as no read has worked, a failing one counts as idle, so a program without this
    // variable is not waited for. After one success a failure is taken as a program too busy to
    // answer.
    const bool busy = v ? (*v & kCmdBusyBits) != 0 : readOk;
    if (!busy) return true;
    // Tested after the read, so the state is read at least once even when the time is already used
    // up.
    if (deadline.hasExpired()) {
      WriteLog(QStringLiteral("CMDACTIVE: przekroczono limit czasu oczekiwania"));
      return false;
    }
    ztSleep(700);
  }
}

}  // namespace

int ztSendDde(const QString& command, bool wait) { return DdeSend(command, wait) ? 1 : 0; }

int ztSendCommandLine(QString command, bool wait) {
  ZtState& z = Zt();
  // Nothing to send counts as success.
  if (command.isEmpty()) return 1;
  // nanoCAD gets LISP through its own command, so text starting with a bracket is wrapped. The
  // cancel prefix has to stay in front: prefix + "(f)" becomes prefix + "LSP", "E" and "(f)", each
  // on its own input line. Other commands pass unchanged.
  if (z.subVersion == cad::kNanocad) {
    const QString wrap = QStringLiteral("LSP\rE\r");
    if (command.startsWith(u'('))
      command = wrap + command;
    else if (!z.cancelPrefix.isEmpty() && command.startsWith(z.cancelPrefix + QLatin1Char('(')))
      command = z.cancelPrefix + wrap + command;
  }
  if (!ztUsesAutomation()) return DdeSend(command, wait) ? 1 : 0;

  // Started before the first look at CMDACTIVE, so the half second and the cancelling below count
  // towards the same limit as the final wait.
  QDeadlineTimer deadline(z.cmdActiveLimitMs);
  std::optional<int> state;
  if (wait) {
    // A command, a transparent command or a dialog box gets half a second
    // to end by itself; a command still active then is cancelled below, so
    // a pending input (a LISP getpoint, say) never stalls the command.
    state = ReadCmdActive();
    if (state && (*state & kCmdBusyBits) != 0) {
      ztSleep(500);
      // If this second read fails, the first answer stands and the command is still treated as
      // active.
      const auto again = ReadCmdActive();
      if (again) state = again;
    }
  }
  // Looks at bit 1 alone, so a state of 8, just a dialog box, is not cancelled. Without wait the
  // state was never read and no cancel is sent.
  if (state && (*state & 1) != 0 && !z.cancelPrefix.isEmpty()) AutomationSend(z.cancelPrefix);
  const bool sent = AutomationSend(command);
  if (!wait || !sent) return sent ? 1 : 0;
  // IntelliCAD gets 600 ms before CMDACTIVE is read, because an idle answer at the first read ends
  // the wait immediately.
  if (z.platform == cad::kIcad) ztSleep(600);
  // Whether the variable could be read before the command decides how a failing read is taken now.
  return WaitCommandIdle(state.has_value(), deadline) ? 1 : 0;
}

int ztSendCommandEx(const QString& command, bool wait) {
  ZtLinkScope scope;
  return CurrentFamily().SendCommand(command, wait);
}

int ztSendCommand(const QString& command) { return ztSendCommandEx(command, false); }

int ztRunLisp(const QString& text) {
  ZtLinkScope scope;
  ZtState& z = Zt();
  if (!Speaks(CommandDialect::CommandLine)) return -100;
  const bool automation = ztUsesAutomation();
  // The direct evaluation needs no file. When it fails, the text goes on to the file route below.
  if (automation && z.platform == cad::kIcad && !z.sendCommandFlag &&
      ztCall(z.objects.doc, QStringLiteral("EvaluateLispExpression"), {text}).Ok())
    return 1;
  // Over DDE a text of up to 99 characters is typed in directly and not waited for; from 100 on it
  // is loaded from a file.
  if (!automation && text.size() < 100) {
    QString inline_ = text;
    if (z.subVersion == cad::kAcadLtVba)
      inline_ = QStringLiteral("_LISP\r") + text + kEsc;
    else if (z.subVersion == cad::kNanocad)
      inline_ = QStringLiteral("LSP\rE\r") + text + QLatin1Char('\r');
    return DdeSend(z.cancelPrefix + inline_, false) ? 1 : 0;
  }
  const QString base = ztUniqueTempName();
  // The name is quoted without its extension, since the LISP load function finds the .lsp file by
  // itself.
  const auto quoted = LispString(base);
  if (base.isEmpty() || !quoted) return 0;
  const QString lsp = base + QStringLiteral(".lsp");
  // A carriage return separates lines in the text, so each piece becomes a line of the file.
  if (!WriteExchangeLines(lsp, text.split(u'\r'))) return 0;

  // The CAD program loads only from trusted folders: the exchange folder
  // joins them for the load and they are put back afterwards, whatever the
  // load did.
  std::optional<QString> trusted;
  if (automation && !z.sendCommandFlag) {
    const CallResult r = ztCall(z.objects.doc, QStringLiteral("GetVariable"), {QStringLiteral("TRUSTEDPATHS")});
    // If the variable cannot be read, it is left alone and there is nothing to put back later.
    if (r.Ok() && !r.IsObject()) {
      trusted = r.value.toString();
      ztCall(z.objects.doc, QStringLiteral("SetVariable"),
             {QStringLiteral("TRUSTEDPATHS"), *trusted + QLatin1Char(';') + ExchangeFolderPath() + QStringLiteral("/;")});
    }
  }
  const QString load = QStringLiteral("(load %1)").arg(*quoted);
  QString command;
  if (z.subVersion == cad::kAcadLtVba)
    command = QStringLiteral("_LISP\r") + load + QLatin1Char('\r') + kEsc;
  else if (z.subVersion == cad::kNanocad)
    command = QStringLiteral("LSP\rE\r") + load + QLatin1Char('\r');
  else
    command = load + QLatin1Char('\r');
  // Waits for the load to end, because the trusted folders are restored and the file is deleted
  // right after it.
  const int sent = ztSendCommandEx(z.cancelPrefix + command, true);
  if (trusted) ztCall(z.objects.doc, QStringLiteral("SetVariable"), {QStringLiteral("TRUSTEDPATHS"), *trusted});
  // Over DDE the program gets another half second to read the file before it is removed.
  if (!automation) ztSleep(500);
  QFile::remove(lsp);
  return sent == 1 ? 1 : 0;
}

int ztWaitForFile(const QString& file, int mode, const QString& info, int kind, int limit, const QString& limitText) {
  // The limit is in seconds and one is taken off: 12 gives 11 s. With 0 or 1 the deadline has
  // passed at once, leaving a single look at the file.
  QDeadlineTimer deadline(qint64(qMax(0, limit - 1)) * 1000);
  QElapsedTimer sinceAsked;
  sinceAsked.start();
  for (;;) {
    const int found = ProbeExchangeFile(file, mode);
    if (found > 0) return found;
    // Kind 0 skips the quiet waiting and goes on after one look. Kind 2 waits quietly and then
    // gives up with 0; other kinds pass to the wait window when the time is over.
    if (kind == 0 || deadline.hasExpired()) break;
    // Mode 1 looks every 10 ms, the other modes every 700 ms.
    ztSleep(mode == 1 ? 10 : 700);
    // A CAD program that left the bus writes nothing more. Asked about every
    // half second: each question is a round trip on the bus.
    if (sinceAsked.hasExpired(500)) {
      // Looks one last time, as the file may have been written just before the program left.
      if (!ztHostAlive()) return ProbeExchangeFile(file, mode);
      sinceAsked.restart();
    }
  }
  if (kind == 2) return 0;
  // Carries on with the same file and mode and gets ztHostAlive to ask whether the program is
  // still there. Without a wait function in the user interface the result is 0.
  TWaitModel model({file, mode, info, kind, limit, limitText, ztHostAlive});
  return ztUi().wait ? ztUi().wait(model) : 0;
}

namespace {

// Removes a file, once more after a second when it resists; false when it
// is still there.
bool RemoveStubborn(const QString& path) {
  if (!QFile::exists(path)) return true;
  QFile::remove(path);
  if (!QFile::exists(path)) return true;
  ztSleep(1000);
  QFile::remove(path);
  return !QFile::exists(path);
}

bool SendMacroKeyin(const QString& source, bool wait) {
  const auto arg = KeyinArgument(source);
  if (!arg) return false;
  const QString keyin = QStringLiteral("MACRO ") + *arg;
  if (!ztUsesAutomation()) {
    ztReconnect();
    ZtState& z = Zt();
    if (!z.objects.dde) return false;
    // Called on the DDE target directly, not through DdeSend, because the answer itself matters:
    // it tells a refused macro from a failed call. The wait argument plays no part on this road.
    const CallResult r = ztCall(z.objects.dde->target, QStringLiteral("Execute"), {keyin, false});
    if (r.Ok() && r.hasValue && !r.value.toBool()) {
      // Answered "not processed" (MicroStation 10 and later): no BASIC macro
      // will run in this program, so none is sent again. A failed call says
      // nothing of the kind.
      WriteLog(QStringLiteral("MicroStation odrzucił makro BASIC"));
      z.basicRefused = true;
      return false;
    }
    // A call that succeeds without returning a value counts as accepted.
    return r.Ok() && (!r.hasValue || r.value.toBool());
  }
  return ztSendCommandEx(keyin, wait) == 1;
}

}  // namespace

int ztRunBasicMacro(const QStringList& lines, bool wait, const QString& info, const QString& limitText, int limit,
                    int kind) {
  ZtLinkScope scope;
  ZtState& z = Zt();
  // Leaves before any file is touched when BASIC macros cannot run or were refused earlier.
  if (!Speaks(CommandDialect::Keyin) || z.cadVersion >= 10 || z.basicRefused) return 0;
  const QString folder = ztExchangeFolder();
  if (folder.isEmpty()) return 0;
  // Fixed names, so one macro can be under way at a time: vnustnc.bas is the source and
  // vnustnc.bab the marker. Files left from an earlier run are removed first.
  const QString base = folder + QStringLiteral("/vnustnc.ba");
  const QString source = base + QLatin1Char('s');
  const QString marker = base + QLatin1Char('b');
  QFile::remove(base);
  QFile::remove(source);
  if (QFile::exists(base) || QFile::exists(source)) {
    ztSleep(1000);
    QFile::remove(base);
    QFile::remove(source);
    if (QFile::exists(base) || QFile::exists(source)) return 0;  // another macro is running
  }
  // A marker from an earlier run must go, since its presence afterwards stands for a time-out of
  // this run.
  RemoveStubborn(marker);

  QStringList macro = lines;
  int result = 0;
  // The last six lines have to make up nothing but "End Sub", as one such line and five empty ones
  // do. These lines can be replaced by code that writes a file as the macro's last act.
  const bool tail = wait && macro.size() >= 6 &&
                    macro.mid(macro.size() - 6).join(QString()).toUpper() == QLatin1String("END SUB");
  if (tail) {
    const QString done = ztUniqueTempName();
    const auto quoted = BasicString(done);
    if (done.isEmpty() || !quoted) return 0;
    // Blanks the old ending; the lines added next write the done file and close the procedure
    // again, so the file appears after the macro's own work.
    for (int i = macro.size() - 6; i < macro.size(); ++i) macro[i] = QStringLiteral(" ");
    macro << QStringLiteral("Open %1 For Output As #9").arg(*quoted) << QStringLiteral("Print #9,123")
          << QStringLiteral("Close #9") << QStringLiteral("End Sub");
    // Detection is paused for the whole wait and resumed on success and failure alike.
    ztUi().pauseDetection(true);
    if (WriteExchangeLines(source, macro) && SendMacroKeyin(source, wait)) {
      result = 1;
      // The result stays 1 once the key-in was accepted. A wait that ends without the file is
      // recorded by the marker instead.
      if (ztWaitForFile(done, 2, info, kind, limit, limitText) == 0) WriteExchangeLines(marker, {QString()});
    }
    QFile::remove(done);
    ztUi().pauseDetection(false);
  } else if (wait) {
    // Without room for the added lines, a second small macro sent by ztSyncMacro follows this one.
    // Its result is not looked at.
    ztUi().pauseDetection(true);
    if (WriteExchangeLines(source, macro) && SendMacroKeyin(source, false)) {
      ztSyncMacro();
      result = 1;
    }
    ztUi().pauseDetection(false);
  } else {
    // MicroStation reads the source later; the next call removes it.
    return WriteExchangeLines(source, macro) && SendMacroKeyin(source, false) ? 1 : 0;
  }
  // The waiting branches clean up here; the branch without waiting has returned and leaves its
  // source in place.
  QFile::remove(source);
  QFile::remove(base);
  return result;
}

// Runs the lines a caller has put in Zt().Macro, with a limit of 12 and the wait window of kind 1.
int ztRunMacro() {
  return ztRunBasicMacro(Zt().Macro, true, ztCommunicationInfo(), Zt().notResponding, 12, 1);
}

int ztRunMacroNoWait() { return ztRunBasicMacro(Zt().Macro, false, QString(), QString(), 0, 1); }

// Sends a macro that writes a file and, over DDE, waits for that file. Sent after another macro,
// it shows by the file that MicroStation has come to it.
int ztSyncMacro() {
  ZtLinkScope scope;
  if (!Speaks(CommandDialect::Keyin)) return -100;
  const QString folder = ztExchangeFolder();
  if (folder.isEmpty()) return 0;
  const QString base = folder + QStringLiteral("/wait.ba");
  const QString source = base + QLatin1Char('s');
  const QString result = source + QStringLiteral(".tmp");
  const auto quoted = BasicString(result);
  if (!quoted) return 0;
  // An old result file would end the wait at once.
  QFile::remove(result);
  if (!QFile::exists(source))
    WriteExchangeLines(source, {QStringLiteral("Sub main"), QStringLiteral("Open %1 For Output As #1").arg(*quoted),
                                QStringLiteral("Print #1,123"), QStringLiteral("Close #1"), QStringLiteral("End Sub")});
  const auto arg = KeyinArgument(source);
  if (!arg) return 0;
  // Through automation the key-in is queued without waiting. The source is left for the program to
  // read, and the result is 0.
  if (ztUsesAutomation()) {
    UstnKeyin(QStringLiteral("MACRO ") + *arg, false);
    return 0;
  }
  int found = 0;
  if (DdeSend(QStringLiteral("MACRO ") + *arg, false))
    found = ztWaitForFile(result, 1, ztCommunicationInfo(), 1, 12, Zt().notResponding);
  QFile::remove(source);
  QFile::remove(result);
  return found > 0 ? 1 : 0;
}

int ztRunVbaMacro(const QString& procedure) {
  ZtLinkScope scope;
  ZtState& z = Zt();
  if (!z.settings.useVbaMacro) return 0;
  const bool automation = ztUsesAutomation();
  if (Speaks(CommandDialect::Keyin)) {
    const auto project = KeyinArgument(z.vbaProject);
    const auto proc = KeyinArgument(procedure);
    // Both names are checked before anything is sent, so a project is not loaded for a procedure
    // that cannot be named.
    if (!project || !proc) return 0;
    const QStringList keyins{QStringLiteral("VBA LOAD ") + *project, QStringLiteral("VBA RUN ") + *proc,
                             QStringLiteral("VBA UNLOAD ") + *project};
    if (automation && z.platform == cad::kUstn7) {
      for (const QString& k : keyins) ztCall(z.objects.app, QStringLiteral("MbeSendCommand"), {k});
    } else if (automation) {
      const ObjectRef queue = ztGetObject(z.objects.app, QStringLiteral("CadInputQueue"));
      ztCall(queue, QStringLiteral("SendKeyin"), {QStringLiteral("VBA LOAD \"%1\"").arg(*project)});
      ztCall(queue, QStringLiteral("SendKeyin"), {keyins[1]});
      ztCall(queue, QStringLiteral("SendKeyin"), {keyins[2]});
    } else {
      // Over DDE the three key-ins travel inside one BASIC macro.
      QStringList macro{QStringLiteral("Sub main")};
      for (const QString& k : keyins) macro << QStringLiteral("MbeSendCommand ") + *BasicString(k);
      macro << QStringLiteral("End Sub");
      // Overwrites the macro held there. It has 1 + 3 + 1 = 5 lines, fewer than the six
      // ztRunBasicMacro needs for its own ending, so the wait goes through ztSyncMacro.
      z.Macro = macro;
      ztRunMacro();
    }
    return 1;
  }
  // A program without automation (AutoCAD R14) has no VBA.
  if (!Speaks(CommandDialect::CommandLine) || PlatformOf(z.platform).progIds.isEmpty()) return 156;
  if (!automation) {
    const auto run = CommandLineQuoted(z.vbaProject + QLatin1Char('!') + procedure);
    const auto unload = CommandLineQuoted(z.vbaProject);
    // Both texts must be quotable before the first is sent, otherwise the run could go out without
    // its unload. The 1 below means the commands were handed over, not that the macro succeeded.
    if (!run || !unload) return 0;
    ztSendCommandEx(z.cancelPrefix + QStringLiteral("_-VBARUN %1\r").arg(*run), false);
    ztSendCommandEx(z.cancelPrefix + QStringLiteral("_VBAUNLOAD %1\r").arg(*unload), false);
    return 1;
  }
  const ObjectRef app = z.objects.app;
  auto ok = [&](const char* member, const QVariantList& args) {
    return ztCall(app, QLatin1String(member), args).Ok();
  };
  QString proc = procedure;
  if (z.subVersion == cad::kGstar2010 || z.subVersion == cad::kGstar2012) {
    // The name is typed on the command line below, where a carriage return would end the input and
    // an escape would cancel it.
    if (proc.contains(u'\r') || proc.contains(kEsc)) return 0;
    // Drops a copy that may still be loaded. Its failure does not matter, unlike that of the load
    // after it.
    ok("UnloadVBI", {z.vbaProject});
    if (!ok("LoadVBI", {z.vbaProject})) return 0;
    // The name is used without its qualifier here: "ThisDrawing.Main" becomes "Main".
    proc.remove(QStringLiteral("ThisDrawing."));
    if (z.subVersion == cad::kGstar2012) ztSleep(100);
    // Waits for the macro, because the project is unloaded next.
    const int sent = ztSendCommandEx(z.cancelPrefix + QStringLiteral("-vbarun\r") + proc + QLatin1Char('\r'), true);
    if (z.subVersion == cad::kGstar2012) ztSleep(100);
    ok("UnloadVBI", {z.vbaProject});
    return sent == 1 ? 1 : 0;
  }
  if (z.displayName == QLatin1String("ZwCAD")) {
    if (!ok("LoadZVB", {z.vbaProject})) return 0;
    // ZwCAD calls the document object differently, so "ThisDrawing.Main" becomes
    // "ThisDocument.Main".
    proc.replace(QStringLiteral("ThisDrawing."), QStringLiteral("ThisDocument."));
    const bool ran = ok("RunMacro", {proc});
    // Unloaded whether or not the macro ran; the result reports the run alone.
    ok("UnloadZVB", {z.vbaProject});
    return ran ? 1 : 0;
  }
  if (!ok("LoadDVB", {z.vbaProject})) return 0;
  if (z.platform == cad::kIcad) proc.remove(QStringLiteral("ThisDrawing."));
  const bool ran = ok("RunMacro", {proc});
  // In progeCAD the project stays loaded after the run.
  if (z.displayName != QLatin1String("progeCAD")) ok("UnloadDVB", {z.vbaProject});
  return ran ? 1 : 0;
}

int ztCancelCommand(bool startDefault) {
  ZtLinkScope scope;
  return CurrentFamily().CancelCommand(startDefault);
}

int ztStartDefaultCommand() { return ztCancelCommand(true); }

void ztCancelActiveCommand(const QString& caption, const QString& button, const QString& marker,
                           const QString& breakFile, bool flag) {
  // The name without an extension is tried first, then the .exe. If neither is found, or the user
  // interface cannot start programs, nothing happens.
  QString program = ztFindSupportFile(QStringLiteral("CancelActiveCommand"));
  if (program.isEmpty()) program = ztFindSupportFile(QStringLiteral("CancelActiveCommand.exe"));
  if (program.isEmpty() || !ztUi().startProgram) return;
  // The helper gets its values by position, so the order matters. The flag is passed as a fifth
  // argument that is present or absent.
  QStringList args{caption, button, marker, breakFile};
  if (flag) args << QStringLiteral("X");
  ztUi().startProgram(program, args);
}

void ztSendKeys(const hostbus::WindowInfo& window, const QString& keys) { hostbus::PostKeys(window, keys); }

}  // namespace rastrel

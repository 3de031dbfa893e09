// The AutoCAD family's set-up (codes 11 and 12): cancel prefix, VBA
// project and the one-time VBA check; and the registration fallback that
// makes a running host announce itself to the registration object.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "base/Log.h"
#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/ScriptEscape.h"

namespace rastrel {

namespace {

// Goes in front of a command: an AutoLISP (command) call without arguments cancels the active
// command, and \r enters the line.
const QString kCommandPrefix = QStringLiteral("(command)\r");
const QString kRegistrationServer = QStringLiteral("ZentrioSvr.ZtApplication");
// The VBA warnings stand at this place of the screen, clear of the CAD
// program's dialogs in the middle.
constexpr int kVbaWarningLeft = 100;
constexpr int kVbaWarningTop = 100;

// A property that cannot be read gives an empty text, which LeadingNumber turns into 0, so an
// unknown version fails each "at least" test.
QString AppText(const char* member) {
  return ztGetText(Zt().objects.app, QLatin1String(member)).value_or(QString());
}

// The number a version text starts with ("24.1s (LMS Tech)" -> 24.1).
double LeadingNumber(const QString& text) {
  // Takes one fraction part at most: "17.2.1" gives 17.2, and a text that does not start with a
  // digit gives 0.
  static const QRegularExpression number(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)"));
  const QRegularExpressionMatch m = number.match(text);
  return m.hasMatch() ? ParseLenientNumber(m.captured(1)) : 0;
}

void VbaOff() {
  Zt().settings.useVbaMacro = false;
  Zt().settings.preferVbaMacro = false;
}

// An empty result means no usable project, on which ztSetupAcad turns VBA off. 64-bit hosts and
// ZwCAD+ get none; Bricscad gets one only when its program path contains V11 or V12.
QString ChooseProject() {
  const ZtState& z = Zt();
  if (z.host64) return {};
  QString name = QStringLiteral("Zentrio_1_2.dvb");
  if (z.displayName == QLatin1String("Bricscad")) {
    const QString path = AppText("Path");
    name = path.contains(QLatin1String("V11"))   ? QStringLiteral("Zentrio_1_Brics11_2.dvb")
           : path.contains(QLatin1String("V12")) ? QStringLiteral("Zentrio_1_Brics12_2.dvb")
                                                 : QString();
  } else if (z.displayName == QLatin1String("ZwCAD+")) {
    name.clear();
  }
  return name.isEmpty() ? QString() : ztFindSupportFile(name);
}

// Runs the project's VbaCheck macro and takes the appearance of the exchange file as proof that
// macros work and can write. The pending flag is cleared first, so no way out of here leads to a
// second check.
void VbaCheck() {
  ZtState& z = Zt();
  z.vbaCheckPending = false;
  // Each way out below has to resume detection, the early return included.
  ztUi().pauseDetection(true);
  const QString check = ztExchangePath(QStringLiteral("Zentrio_chk.tmp"));
  const auto project = CommandLineQuoted(z.vbaProject);
  if (check.isEmpty() || !project) {
    ztUi().pauseDetection(false);
    return;
  }
  // A file left from an earlier run would pass for success.
  QFile::remove(check);
  const bool brics = z.displayName == QLatin1String("Bricscad");
  int sent = 0;
  if (!brics) {
    // Dereferenced without a test below: the path has already passed CommandLineQuoted and the
    // suffix adds neither quotes nor control characters, so there is always a value.
    const auto run = CommandLineQuoted(z.vbaProject + QStringLiteral("!ThisDrawing.VbaCheck"));
    sent = ztSendCommandEx(z.cancelPrefix + QStringLiteral("_-VBARUN %1\r").arg(*run), false);
  } else {
    // Bricscad gets the load and the run as two commands, the macro then being called by its bare
    // name.
    ztSendCommandEx(z.cancelPrefix + QStringLiteral("_-VBALOAD %1\r").arg(*project), true);
    sent = ztSendCommandEx(z.cancelPrefix + QStringLiteral("_-VBARUN VbaCheck\r"), true);
  }
  // Without a successful send there is no verdict, and the VBA settings stay as they are.
  if (sent == 1) {
    if (!QFile::exists(check)) {
      ztSleep(500);
      ztWaitForFile(check, 1, ztCommunicationInfo(), 2, 5, QString());
    }
    // Unloaded whether or not the file came; the file is looked for once more afterwards, so a
    // late one still counts.
    ztSendCommandEx(QStringLiteral("_VBAUNLOAD %1\r").arg(*project), false);
    if (!QFile::exists(check)) {
      QString lt;
      if (ztUsesAutomation())
        lt = AppText("FullName").toUpper();
      else if (hostbus::FindWindowByTitlePrefix(QStringLiteral("AutoCAD LT")))
        lt = QStringLiteral("LT");
      if (lt.contains(QLatin1String("LT"))) {
        // For an LT host the missing file only changes the sub-version: no warning appears and VBA
        // stays on.
        z.subVersion = cad::kAcadLtVba;
      } else {
        // Without automation the version counts as 0 and leads to the general warning. "17.2"
        // leads there too, while "18.1" gets the question that offers the support page.
        const double version = ztUsesAutomation() ? LeadingNumber(AppText("Version")) : 0;
        if (version <= 17.9 || brics) {
          ztUi().messageAt(
              {MessageKind::Warning,
               Msg(QStringLiteral("ZentrioacadVBAproblem"),
                   QStringLiteral("Wykryto prawdopodobne działanie programu zabezpieczającego, blokującego "
                                  "wykonywanie makr VBA niezbędnych do prawidłowego działania programu. "
                                  "Należy zmienić ustawienia programu zabezpieczającego tak,aby makra VBA "
                                  "mogły wykonywać operacje zapisu do pliku, lub uruchomić AutoCAD z "
                                  "uprawnieniami administratora."))},
              kVbaWarningLeft, kVbaWarningTop);
        } else {
          const QString text = Msg(QStringLiteral("Zentrioacad2010VBAproblem"),
                                   QStringLiteral("Wystąpił problem z uruchomieniem makr VBA potrzebnych do "
                                                  "prawidłowego działania programu.\rMożliwe przyczyny:\r-obsługa VBA "
                                                  "nie jest zainstalowana\r-program zabezpieczający blokuje działanie "
                                                  "makr VBA\r-zbyt niskie uprawnienia.\rCzy chcesz teraz pobrać i "
                                                  "zainstalować moduł Microsoft VBA?"));
          if (ztUi().messageAt({MessageKind::Question, text, MessageButtons::YesNo}, kVbaWarningLeft, kVbaWarningTop) ==
              MessageAnswer::Yes)
            ztUi().openSupportPage(QStringLiteral("/support/autocad2010vba"));
        }
        // VBA goes off whatever the answer was, even when the support page has been opened.
        VbaOff();
      }
    }
  }
  QFile::remove(check);
  ztUi().pauseDetection(false);
}

// The registration object's entry count (0 when it is not running).
int RegisteredCount(const hostbus::ObjectRef& server) {
  if (server.IsNull()) return 0;
  bool ok = false;
  const int n = ztGet(server, QStringLiteral("CadAppCount")).value.toInt(&ok);
  return ok ? n : 0;
}

// Takes the last registered host as the link's application object.
bool TakeLastRegistered(const hostbus::ObjectRef& server, int count0) {
  // Entries count from 0 and a new one is expected at the end: when count0 was 2 and the count is
  // now 3, entry 2 is taken. An unchanged count means that no host has registered.
  const int count = RegisteredCount(server);
  if (count <= count0) return false;
  const int i = count - 1;
  const hostbus::CallResult type = ztCall(server, QStringLiteral("CadAppItemType"), {i});
  const hostbus::CallResult ver = ztCall(server, QStringLiteral("CadAppItemVer"), {i});
  const hostbus::CallResult app = ztCall(server, QStringLiteral("CadAppItemIUnk"), {i});
  bool okType = false;
  const int code = type.value.toInt(&okType);
  // All tests come before the first change to the link state, so a refusal leaves it untouched. A
  // failed version call is not a reason to refuse; the sub-version is then 0.
  if (!type.Ok() || !okType || !app.Ok() || !app.IsObject() || app.Object().IsNull() || !IsKnownPlatform(code))
    return false;
  ZtState& z = Zt();
  z.platform = code;
  z.subVersion = ver.Ok() ? int(std::lround(ver.value.toDouble())) : 0;
  z.objects.supplied = app.Object();
  z.supplied = true;
  return true;
}

// AutoLISP that makes the host hand its own application object and the given platform code to the
// registration object. It is kept free of line breaks, so it can be one line of a file or, with \r
// added, one command.
QString RegistrationSnippet(TCadPlatform code) {
  return QStringLiteral("(vl-load-com) (setq ztapp (vlax-get-or-create-object \"ZentrioSvrConnector.ZtConApplication\")) "
                        "(vlax-invoke-method ztapp 'AddCadApp (vlax-get-Acad-Object) 0 %1) (vlax-release-object ztapp)")
      .arg(code);
}

}  // namespace

// Connects, chooses the VBA project, tries the other way in when the host did not answer, and
// checks VBA last. The result is that of the last ztConnect and stays false when the link was
// already open, as no connection is made then.
bool ztSetupAcad() {
  ZtState& z = Zt();
  z.cancelPrefix = kCommandPrefix;
  if (z.platform == cad::kAcadR14) return ztConnect();
  z.pointObjects = false;
  bool opened = false;
  if (z.linkOpen) {
    ztAttachAutomation();
    z.cadAnswered = true;
  } else {
    opened = ztConnect();
  }
  // Taken before the second attempt below, which may open the link without a project having been
  // chosen.
  const bool projectChosen = z.linkOpen;
  if (z.linkOpen) {
    z.host64 = false;  // no 32-bit hosts under a 64-bit system here
    // The version is read through the application object, so this needs automation: "20.0" empties
    // the prefix, "19.1" keeps it.
    if (ztUsesAutomation() && LeadingNumber(AppText("Version")) >= 20) z.cancelPrefix.clear();
    z.vbaProject = ChooseProject();
    if (z.vbaProject.isEmpty()) VbaOff();
  }
  if (!z.cadAnswered && z.settings.useAutoSettings && z.displayName != QLatin1String("Bricscad") &&
      z.displayName != QLatin1String("ZwCAD+")) {
    // Switches between automation and DDE for one more attempt. linkOpen is cleared so that the
    // connection starts afresh, and the switched setting stays in force even if this attempt fails
    // too.
    z.settings.useAxAuto = !z.settings.useAxAuto;
    z.linkOpen = false;
    opened = ztConnect();
  }
  if (z.cadAnswered && z.displayName == QLatin1String("Bricscad") &&
      LeadingNumber(AppText("Version").left(4)) >= 17)
    z.subVersion = cad::kBricscad17;
  if (z.cadAnswered && !projectChosen) {
    // Reached only by the second way in: no project was chosen, so there is
    // nothing to check and nothing to run.
    z.vbaProject.clear();
    VbaOff();
  }
  if (z.cadAnswered && z.settings.useVbaMacro && z.vbaCheckPending && !z.vbaProject.isEmpty()) VbaCheck();
  return opened;
}

// Finds a running host by its window, has it load a temporary LISP file that registers it, and
// takes the new entry as the link's application object. AutoCAD titles are tried first; IntelliCAD
// hosts are looked for only when none of those is found.
void ztRegisterHostViaServer() {
  QString snippet;
  bool loaderKind = false;
  std::optional<hostbus::WindowInfo> window;
  if (ztIsPlatformAllowed(cad::kAcad))
    for (const QString& title : AcadHostTitles())
      if ((window = hostbus::FindWindowByTitlePrefix(title))) break;
  if (window) {
    snippet = RegistrationSnippet(cad::kAcad);
  } else if (ztIsPlatformAllowed(cad::kIcad)) {
    const QString proge = ztFindSupportFile(QStringLiteral("Zentrio_Loader_proge_1.vbi"));
    const QString zw = ztFindSupportFile(QStringLiteral("Zentrio_Loader_1.zvb"));
    // Looked for only when the progeCAD loader file exists, as the snippet has nothing to load
    // without it.
    for (const char* year : {"2010", "2011", "2012", "2013"})
      if (!proge.isEmpty() && !window && (window = hostbus::FindWindowByTitlePrefix(QStringLiteral("progeCAD ") + QLatin1String(year))))
        break;
    if (window) {
      // LispString brings its own quotes, so the %1 in the snippet stands bare.
      const auto path = LispString(proge);
      if (!path) return;
      snippet = QStringLiteral("(command \"_-vbaload\" %1) (command \"_-vbarun\" \"AddCadApp\")").arg(*path);
      loaderKind = true;
    } else if (!zw.isEmpty() && (window = hostbus::FindWindowByClass(QStringLiteral("ZwCADApplicationWindow")))) {
      const auto path = LispString(zw);
      if (!path) return;
      snippet = QStringLiteral("(command \"_-vbaload\" %1 \"_-vbarun\" \"AddCadApp\")").arg(*path);
    } else if ((window = hostbus::FindWindowByClass(QStringLiteral("IntelliCADApplicationWindow"))) ||
               (window = hostbus::FindWindowByClass(QStringLiteral("ICADApplicationWindow")))) {
      snippet = RegistrationSnippet(cad::kIcad);
    }
  }
  if (!window || snippet.isEmpty()) return;
  WriteLog(QStringLiteral("Rejestracja CADa przez serwer: ") + window->title);

  const hostbus::ObjectRef server = hostbus::GetActiveObject(kRegistrationServer);
  // Must be counted before the host runs the snippet, or the new entry could not be told from the
  // old ones.
  const int count0 = RegisteredCount(server);
  const QString base = ztUniqueTempName();
  // The path is quoted without its extension, because the LISP load function adds .lsp itself.
  const auto quoted = LispString(base);
  if (base.isEmpty() || !quoted) return;
  const QString lsp = base + QStringLiteral(".lsp");
  if (!WriteExchangeLines(lsp, {snippet})) return;
  // The loader form carries no \r; its Enter follows as a key press below.
  const QString load = loaderKind ? QStringLiteral("(load %1)").arg(*quoted)
                                  : QStringLiteral("(load%1)\r").arg(*quoted);
  hostbus::CopyData(*window, 0, load);
  if (loaderKind) {
    ztSendKeys(*window, QStringLiteral("\r"));
    // Gives the host time to read the file, which is deleted below; the Escape that follows
    // cancels a command still open.
    ztSleep(1500);
    ztSendKeys(*window, QString(QChar(27)));
  } else {
    ztSleep(1500);
  }
  QFile::remove(lsp);
  // The server is looked up again, because it may have started only after count0 was taken.
  if (TakeLastRegistered(hostbus::GetActiveObject(kRegistrationServer), count0)) {
    ztInitLink();
    ztDisconnect();
  }
}

// Has a host that is already linked register itself: the snippet goes through ztRunLisp, with no
// window search and no temporary file. If no new entry appears after three seconds, it returns
// with the settings unchanged.
void ztUpgradeDdeToAutomation() {
  const hostbus::ObjectRef before = hostbus::GetActiveObject(kRegistrationServer);
  const int count0 = RegisteredCount(before);
  ztRunLisp(RegistrationSnippet(cad::kAcad) + QLatin1Char('\r'));
  ztSleep(3000);
  if (!TakeLastRegistered(hostbus::GetActiveObject(kRegistrationServer), count0)) return;
  // Set before ztInitLink, so that the new set-up already works with automation.
  Zt().settings.useAxAuto = true;
  ztInitLink();
  ztSendCommandEx(QStringLiteral("_CMDACTIVE\r"), false);
  ztDisconnect();
}

}  // namespace rastrel

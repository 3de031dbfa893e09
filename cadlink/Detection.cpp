/*
 * Settles which CAD program the link talks to and makes the first connection to it. ztInitLink is
 * the centre: with no platform set it asks the user or runs ztDetectPlatform, then hands over to
 * the family's Setup. Detection drives TZentriodetectModel, whose ticks call ztInitLink again with
 * a trial code already set, so that inner call skips detection and only connects. The current
 * trial lives in the shared state, so a failed search has to put platform back to 0.
 */
#include "cadlink/Detection.h"

#include <cmath>

#include "base/Log.h"
#include "base/Messages.h"
#include "cadlink/Connection.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/WaitModel.h"
#include "cadlink/family/CadFamily.h"

namespace rastrel {

QString ztConnectErrorText() {
  QString text = Msg(QStringLiteral("ZentriodetectFrmMsg3"),
                     QStringLiteral("Program %s w tej chwili nie jest uruchomiony#13lub nie jest otwarty żaden plik "
                                    "rysunkowy (projekt).#13Uruchom %s, otwórz plik rysunkowy#13i ponownie uruchom "
                                    "program %s.#13#13Problem może być również spowodowany zbyt niskimi uprawnieniami. "
                                    "Spróbuj uruchomić programy jako administrator."));
  // Placeholders are filled from left to right: the CAD name twice, then this application's title.
  // A translation with fewer of them ends the loop early.
  for (const QString& fill : {Zt().displayName, Zt().displayName, ztApplicationTitle()}) {
    const int at = text.indexOf(QStringLiteral("%s"));
    if (at < 0) break;
    text.replace(at, 2, fill);
  }
  return text;
}

QString ztCreationGuardQuestion() {
  return Msg(QStringLiteral("ZentriocoErrorDetected"),
             QStringLiteral("Wykryto problem podczas ostatniego uruchomienia.#13Kliknij Tak aby spróbować ponownie z "
                            "zachowaniem tych samych ustawień.#13Kliknij Nie, jeśli chcesz zmienić ustawienia na "
                            "bardziej kompatybilne - może to spowodować zmniejszenie wydajności."));
}

QList<TCadPlatform> ztOrderedAllowedPlatforms() {
  QList<TCadPlatform> out;
  for (TCadPlatform c : Zt().settings.order)
    if (ztIsPlatformAllowed(c) && !out.contains(c)) out << c;
  return out;
}

void ztEnsureInit() {
  ZtState& z = Zt();
  // The detecting flag matters while the detection window waits with platform still 0: without it,
  // a call arriving then would start a second detection inside the first.
  if (z.platform != 0 || z.detecting) return;
  if (ztInitLink()) ztDisconnect();
}

bool ztInitLink() {
  ZtState& z = Zt();
  WriteLog(QStringLiteral("Inicjalizacja Zentrio"));
  ztReadSettings();
  z.pointDefined = false;
  z.rectDefined = false;
  z.basicRefused = false;  // asked again of the program found now
  if (z.platform == 0) {
    if (!z.settings.autoDetectPlatform) {
      WriteLog(QStringLiteral("Okno wyboru CADa"));
      ztSelectPlatform();
      if (z.platform == 0) return false;
    } else {
      WriteLog(QStringLiteral("Rozpoczynam wykrywanie CADa"));
      z.detecting = true;
      const bool found = ztDetectPlatform();
      z.detecting = false;
      if (!found) {
        z.cadAnswered = false;
        WriteLog(QStringLiteral("Nie rozpoznano CADa"));
        z.displayName = QStringLiteral("CAD");
        ztShowConnectError();
        return false;
      }
      z.settings.useAutoSettings = false;
      if (z.linkOpen) return false;
    }
  }
  z.displayName = ztPlatformName(z.platform);
  z.notResponding = Msg(QStringLiteral("ZentrioNotResponding"), QStringLiteral("Program %s nie odpowiedział."))
                        .replace(QStringLiteral("%s"), z.displayName);
  WriteLog(QStringLiteral("Początkowe podłączanie do %1 %2").arg(z.displayName).arg(z.platform));
  if (z.settings.useAutoSettings) WriteLog(QStringLiteral("Włączony tryb Auto"));
  const bool opened = CurrentFamily().Setup();
  WriteLog(opened && Zt().cadAnswered ? QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem")
                                      : QStringLiteral("Początkowe podłączanie CAD zakończono niepowodzeniem"));
  return opened;
}

TZentriodetectModel::TZentriodetectModel()
    : label_(Msg(QStringLiteral("ZentriodetectFrmMsg1"), QStringLiteral("Wykrywanie platformy CAD..."))) {}

void TZentriodetectModel::Tick() {
  // A bus call inside a try runs the event loop, so the timer may tick again
  // before the try ends.
  if (closed_ || busy_ || paused_) return;
  busy_ = true;
  ZtState& z = Zt();
  const int places = int(z.settings.order.size());
  // Counter values from -9 to 0 only wait; 1 is the first place of the order. With 6 places the
  // progress is 59 at counter 0 and 99 at counter 6.
  if (counter_ >= 1 && counter_ <= places) {
    const TCadPlatform code = z.settings.order[counter_ - 1];
    if (ztIsPlatformAllowed(code)) {
      label_ = Msg(QStringLiteral("ZentriodetectFrmMsg2"), QStringLiteral("Wykrywanie")) + QLatin1Char(' ') +
               ztPlatformTitle(code) + QStringLiteral(" ...");
      z.platform = code;
      z.subVersion = 0;
      // Cleared for each try: a link flag left set would make ztConnect return at once, and an old
      // cadAnswered would pass for this platform's answer.
      z.linkOpen = false;
      z.cadAnswered = false;
      ztInitLink();
      if (z.cadAnswered) {
        ztDisconnect();
        closed_ = found_ = true;
      }
    }
  }
  // Nine waiting ticks, then one for each place of the order.
  progress_ = int(std::lround((counter_ + 9) * 99.0 / (9 + places)));
  // Reached one tick after the last place, so the code of the last failed try does not stay as the
  // platform.
  if (!closed_ && counter_ > places) {
    z.platform = 0;
    z.subVersion = 0;
    closed_ = true;
  }
  ++counter_;
  busy_ = false;
}

void TZentriodetectModel::ChooseByHand() {
  if (closed_) return;
  Zt().platform = 0;
  Zt().subVersion = 0;
  closed_ = true;
  ztSelectPlatform();
  found_ = Zt().platform != 0;
}

bool ztDetectPlatform() {
  ZtState& z = Zt();
  const bool showError = z.showError;
  // Failed tries are normal during the search, so their error dialog is held back; the caller's
  // setting returns at the end.
  z.showError = false;
  {
    TZentriodetectModel model;
    auto previousPause = ztUi().pauseDetection;
    // The callback refers to the local model, so the previous one must be put back before the
    // model is destroyed at the end of this block.
    ztUi().pauseDetection = [&model](bool paused) { model.SetPaused(paused); };
    ztUi().detect(model);
    ztUi().pauseDetection = previousPause;
    if (!model.Found()) z.platform = 0;
  }
  if (z.platform == 0) ztRegisterHostViaServer();
  CurrentFamily().AfterDetection();
  z.showError = showError;
  return z.platform != 0;
}

bool ztSelectPlatform() {
  const QList<TCadPlatform> codes = ztOrderedAllowedPlatforms();
  QStringList titles;
  for (TCadPlatform c : codes) titles << ztPlatformTitle(c);
  const int chosen = ztUi().select ? ztUi().select(titles) : -1;
  // The index counts in codes, not in settings.order, which may hold disallowed or repeated codes:
  // with order 5, 9, 5, 2 and 9 not allowed, index 1 means 2. A missing select callback gives -1
  // and changes nothing.
  if (chosen < 0 || chosen >= codes.size()) return false;
  ZtState& z = Zt();
  z.platform = codes[chosen];
  z.subVersion = 0;
  z.displayName = ztPlatformName(z.platform);
  ztReadSettings();
  return true;
}

}  // namespace rastrel

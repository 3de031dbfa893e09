#pragma once
// Deciding which CAD program the link talks to (command line, detection or
// the user's choice) and the first connection with its set-up.
#include <QString>

#include "cadlink/Platforms.h"

namespace rastrel {

// When no platform is set: ztInitLink, closing the link it opened.
void ztEnsureInit();
// Returns whether it opened the link (the caller closes it); whether the
// CAD program answered is Zt().cadAnswered.
bool ztInitLink();
bool ztDetectPlatform();
bool ztSelectPlatform();
bool ztProbeMicroStationV8(bool tryV7);
bool ztProbeMicroStationV7(bool tryV8);
// Makes a running host register itself with the registration object when
// ordinary detection found nothing.
void ztRegisterHostViaServer();

// The texts of the error dialog and of the creation guard's question.
QString ztConnectErrorText();
QString ztCreationGuardQuestion();

// The allowed codes in the preferred order, each once.
QList<TCadPlatform> ztOrderedAllowedPlatforms();

// What the detection window (TZentriodetectFrm) does, without the window:
// every 100 ms tick tries the next platform of the preferred order (the
// first nine ticks only wait), and closes when one answers or after the
// last.
class TZentriodetectModel {
 public:
  TZentriodetectModel();
  void Tick();
  // "Przerwij, samodzielnie wybiorę platformę CAD...": the user chooses.
  void ChooseByHand();
  bool Closed() const { return closed_; }
  bool Found() const { return found_; }
  QString Label() const { return label_; }
  int Progress() const { return progress_; }
  // The timer stops while the link asks a question.
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }

 private:
  int counter_ = -9;
  bool closed_ = false;
  bool found_ = false;
  bool busy_ = false;
  bool paused_ = false;
  int progress_ = 0;
  QString label_;
};

// The set-up of the first connection of each family (TCadFamily::Setup);
// each returns whether it opened the link.
bool ztSetupMicroStation();
bool ztSetupAcad();
bool ztSetupIcad();
bool ztSetupDesignCad();
bool ztSetupOther();
// The DDE-to-automation upgrade of an AutoCAD found over DDE.
void ztUpgradeDdeToAutomation();

}  // namespace rastrel

// Rastrel: fetches map images from WMS and tile servers and places them in
// the drawing of the CAD program running beside it.
#include <signal.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "acquisition/Workflows.h"
#include "app/RastrelMain.h"
#include "app/Wiring.h"
#include "base/Log.h"
#include "platform/StopSignals.h"

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG and is reported
  // like a full disk, instead of the signal ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  // The desktop's own look stands in for the program's visual style.
  QApplication::setApplicationName(QStringLiteral("rastrel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Rastrel"));
  app.setProperty("HelpFile", QStringLiteral("Rastrel.chm"));

  rastrel::StartLog();
  rastrel::WireProgram();
  // What a killed run left behind goes before anything else starts.
  rastrel::RemoveOrphanedWalkMarkers();
  // SIGTERM ends a walk as "Przerwij" does (its markers and the break
  // window go with it), then the program; one that does not end in a few
  // seconds (a CAD program that does not answer) is ended at once, and its
  // break window notices by the marker's lock.
  rastrel::WatchStopSignals(&app, [] {
    QApplication::quit();
    QTimer::singleShot(5000, [] { std::_Exit(128 + rastrel::StopSignalNumber()); });
  });

  int rc = 0;
  {
    rastrel::TRastrelFrm window;
    window.show();
    rc = app.exec();
  }
  if (const int sig = rastrel::StopSignalNumber()) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  return rc;
}

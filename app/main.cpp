// Rastrel: fetches map images from WMS and tile servers and places them in
// the drawing of the CAD program running beside it.
#include <signal.h>

#include <QApplication>

#include "app/RastrelMain.h"
#include "app/Wiring.h"
#include "base/Log.h"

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

  rastrel::TRastrelFrm window;
  window.show();
  return app.exec();
}

// Rastrel: fetches map images from WMS and tile servers and places them in
// the drawing of the CAD program running beside it.
#include <QApplication>

#include "app/RastrelMain.h"
#include "app/Wiring.h"
#include "base/Log.h"

int main(int argc, char** argv) {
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

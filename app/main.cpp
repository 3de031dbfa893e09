// Rastrel: fetches map images from WMS and tile servers and places them in
// the drawing of the CAD program running beside it.
#include <QApplication>

#include "acquisition/MemoInfo.h"
#include "base/DownloadSettings.h"
#include "gui/Lang.h"
#include "base/Log.h"
#include "gui/MessageBoxes.h"
#include "app/RastrelMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The desktop's own look stands in for the program's visual style.
  QApplication::setApplicationName(QStringLiteral("rastrel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Rastrel"));
  app.setProperty("HelpFile", QStringLiteral("Rastrel.chm"));

  rastrel::StartLog();
  rastrel::ApplyDownloadSettings();
  rastrel::InstallProgramMessageTranslator();
  rastrel::InstallMessageBoxPresenter();
  rastrel::InstallMemoInfoPresenter();

  rastrel::TRastrelFrm window;
  window.show();
  return app.exec();
}

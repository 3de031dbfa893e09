// The break window of long acquisition runs (the link's companion program).
#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <csignal>

#include "platform/OwnerLock.h"
#include "tools/breakwindow/BreakWindow.h"

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG and is reported
  // like a full disk, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // The window's output is its starter's, which may have died (a killed
  // walk): a warning written there must fail with EPIPE, not end the window
  // before it has cleared the dead walk's markers.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication app(argc, argv);
  QString error;
  const auto args = rastrel::ParseBreakArgs(QApplication::arguments().mid(1), &error);
  if (!args) {
    QTextStream(stderr) << error << Qt::endl;
    return 2;
  }
  rastrel::BreakArgs watched = *args;
  watched.starterPid = qEnvironmentVariableIntValue(rastrel::kStarterPidVariable);
  rastrel::BreakWindow window(watched);
  // A run shorter than this program's start is over before anyone listens.
  if (window.done()) return 0;
  QObject::connect(&window, &rastrel::BreakWindow::finished, &app, &QApplication::quit);
  window.show();
  return app.exec();
}

// The break window of long acquisition runs (the link's companion program).
#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

#include "tools/breakwindow/BreakWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString error;
  const auto args = rastrel::ParseBreakArgs(QApplication::arguments().mid(1), &error);
  if (!args) {
    QTextStream(stderr) << error << Qt::endl;
    return 2;
  }
  rastrel::BreakWindow window(*args);
  // A run shorter than this program's start is over before anyone listens.
  if (window.done()) return 0;
  QObject::connect(&window, &rastrel::BreakWindow::finished, &app, &QApplication::quit);
  window.show();
  return app.exec();
}

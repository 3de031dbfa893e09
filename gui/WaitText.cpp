/*
 * Keeps one shared label and a nesting depth across calls: the first show fills and paints it, and
 * the hide that brings the depth back to zero hides it.
 */
#include "gui/WaitText.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "base/Messages.h"

namespace rastrel {

void ShowImageConversionWait(bool show) {
  // Becomes null if the label is destroyed elsewhere, so the next outermost show builds a new one.
  static QPointer<QLabel> window;
  static int depth = 0;
  if (show) {
    if (depth++ > 0) return;
    if (!window) {
      window = new QLabel;
      window->setObjectName(QStringLiteral("ImageConversionWait"));
      window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
      window->setFrameStyle(QFrame::Box | QFrame::Plain);
      window->setMargin(12);
    }
    window->setText(Msg(QStringLiteral("VnImgCvtMsg1"), QStringLiteral("Proszę czekać, trwa konwersja obrazu...")));
    window->adjustSize();
    window->show();
    // The conversion blocks the event loop: paint the text before it starts.
    window->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else {
    // A hide without a matching show is ignored, which keeps the depth from going negative.
    if (depth == 0 || --depth > 0) return;
    if (window) window->hide();
  }
}

}  // namespace rastrel

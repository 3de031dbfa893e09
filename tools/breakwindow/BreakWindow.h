#pragma once
// The break window: stays while the marker file exists and the program that
// holds it lives, shows how long the run has been going and, when the run
// writes it, how many of its cells are done of all, the megabytes so far and
// the time left; creates the break file when its button is pressed.
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "tools/breakwindow/BreakArgs.h"

namespace rastrel {

class BreakWindow : public QWidget {
  Q_OBJECT
 public:
  explicit BreakWindow(BreakArgs args, int pollMs = 250, QWidget* parent = nullptr);
  QPushButton* button() const { return button_; }
  bool broke() const { return broke_; }
  // The marker is gone: the run ended (possibly before the window was made).
  bool done() const { return done_; }

 signals:
  void finished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Poll();
  void Break();

  BreakArgs args_;
  QLabel* elapsed_;
  QLabel* attribution_;  // the service's credit line, as the walk writes it
  QProgressBar* busy_;
  QPushButton* button_;
  QTimer poll_;
  QElapsedTimer clock_;
  bool broke_ = false;
  bool done_ = false;
  bool ownerSeen_ = false;  // the marker was held by a running program
};

}  // namespace rastrel

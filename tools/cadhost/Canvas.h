#pragma once
// The host's window: the drawing with its images at their place and
// rotation (pan with the middle button or drag, zoom with the wheel), a
// rubber band from the first corner, the prompt line and a command line.
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

namespace rastrel::cadhost {

class HostCore;
class Identity;

class DrawingView : public QGraphicsView {
  Q_OBJECT
 public:
  explicit DrawingView(HostCore& core, Identity& identity, QWidget* parent = nullptr);
  void Rebuild();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  HostCore& core_;
  Identity& identity_;
  QGraphicsLineItem* band_ = nullptr;
};

class HostWindow : public QMainWindow {
  Q_OBJECT
 public:
  HostWindow(HostCore& core, Identity& identity);

 private:
  void Sync();
  HostCore& core_;
  DrawingView* view_;
  QLabel* prompt_;
  QLineEdit* commandLine_;
};

}  // namespace rastrel::cadhost

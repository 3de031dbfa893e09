#pragma once
// The host's window: the drawing with its images at their place and
// rotation over a labelled grid (pan by dragging, zoom with the wheel about
// the cursor, zoom to extents, go to a typed point), the cursor's drawing
// coordinates, a rubber band from the first corner, the prompt line and a
// command line that also takes typed points ("x,y" or "x y") at a prompt.
#include <QGraphicsView>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <optional>
#include <vector>

#include "tools/cadhost/Drawing.h"
#include "tools/cadhost/ImageCache.h"

namespace rastrel::cadhost {

class HostCore;
class Identity;

// The grid spacing for at least `minUnits` drawing units: 1, 2 or 5 times a
// power of ten.
double GridStep(double minUnits);
// A grid label: no decimals for steps of a unit or more, else as many as the step needs.
QString GridLabel(double value, double step);

class DrawingView : public QGraphicsView {
  Q_OBJECT
 public:
  explicit DrawingView(HostCore& core, Identity& identity, QWidget* parent = nullptr);

  // Brings the view in line with the drawing: new images are added, gone or
  // moved ones dropped; images already shown are left alone, so an attach
  // costs the same however many images the drawing holds.
  void Rebuild();
  // Rebuild once the current call is done, however many changes it made.
  void ScheduleRebuild();
  void ZoomToExtents();
  // Centres (x, y); a width > 0 also zooms so that many units span the view.
  void CentreOn(double x, double y, double width = 0);
  double UnitsPerPixel() const;
  // Esc: cancels the waiting input request, else goes to the program's own Esc.
  void Escape();
  ImageCache& images() { return images_; }

 signals:
  void cursorMoved(double x, double y);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void drawBackground(QPainter* painter, const QRectF& rect) override;

 private:
  struct Shown {
    QString handle;
    QGraphicsItem* item = nullptr;
    ImagePlacement placement;
  };
  QGraphicsItem* AddItem(const ImagePlacement& image);
  void ZoomBy(double factor);
  void ApplyCentre();

  HostCore& core_;
  Identity& identity_;
  QGraphicsLineItem* band_ = nullptr;
  ImageCache images_;         // what the raster items draw
  std::vector<Shown> shown_;  // the images shown, in drawing order
  bool rebuildQueued_ = false;
  QRectF extents_;               // of every image shown so far
  bool placedByUser_ = false;    // a pan, zoom or go-to: new images no longer refit the view
  struct Centre {
    double x, y, width;
  };
  std::optional<Centre> centre_;  // kept through resizes until the user moves the view
};

class HostWindow : public QMainWindow {
  Q_OBJECT
 public:
  HostWindow(HostCore& core, Identity& identity);
  DrawingView* view() const { return view_; }
  QLineEdit* commandLine() const { return commandLine_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Sync();
  void CommandEntered();
  void AskGoTo();
  HostCore& core_;
  Identity& identity_;
  DrawingView* view_;
  QLabel* prompt_;
  QLabel* cursor_;
  QLineEdit* commandLine_;
};

}  // namespace rastrel::cadhost

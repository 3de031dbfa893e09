#include "tools/cadhost/Canvas.h"

#include <QGraphicsPixmapItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identity.h"

namespace rastrel::cadhost {

DrawingView::DrawingView(HostCore& core, Identity& identity, QWidget* parent)
    : QGraphicsView(parent), core_(core), identity_(identity) {
  setScene(new QGraphicsScene(this));
  // Drawing y grows upwards: flip the view once, keep the items in drawing units.
  scale(1, -1);
  setDragMode(QGraphicsView::ScrollHandDrag);
  setMouseTracking(true);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  Rebuild();
}

void DrawingView::Rebuild() {
  scene()->clear();
  band_ = nullptr;
  for (const Entity& e : core_.drawing().Entities()) {
    if (e.kind != Entity::Kind::Image) continue;
    const ImagePlacement& im = e.image;
    QPixmap pixmap(im.file);
    if (pixmap.isNull()) {
      pixmap = QPixmap(qMax(1, im.pixelWidth), qMax(1, im.pixelHeight));
      pixmap.fill(Qt::lightGray);
    }
    auto* item = scene()->addPixmap(pixmap);
    // Pixel row 0 is the image's top edge: it lies at the far end of v.
    const double h = pixmap.height();
    item->setTransform(QTransform(im.ux, im.uy, -im.vx, -im.vy, im.x + h * im.vx, im.y + h * im.vy));
  }
  if (!scene()->items().isEmpty()) fitInView(scene()->itemsBoundingRect(), Qt::KeepAspectRatio);
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && core_.input().Pending()) {
    const QPointF p = mapToScene(event->position().toPoint());
    core_.input().Deliver(InputAnswer{InputEvent::Kind::Point, p.x(), p.y(), 0});
    return;
  }
  if (event->button() == Qt::RightButton && core_.input().Pending()) {
    core_.input().Deliver(InputAnswer{InputEvent::Kind::Enter});
    return;
  }
  QGraphicsView::mousePressEvent(event);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
  const auto base = core_.input().RubberBandBase();
  if (base) {
    const QPointF p = mapToScene(event->position().toPoint());
    if (!band_) band_ = scene()->addLine(QLineF(), QPen(Qt::red, 0));
    band_->setLine(QLineF(QPointF(base->first, base->second), p));
  } else if (band_) {
    delete band_;
    band_ = nullptr;
  }
  QGraphicsView::mouseMoveEvent(event);
}

void DrawingView::wheelEvent(QWheelEvent* event) {
  const double f = event->angleDelta().y() > 0 ? 1.25 : 0.8;
  scale(f, f);
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (core_.input().Pending()) core_.input().Deliver(InputAnswer{InputEvent::Kind::Esc});
    else identity_.Escape();
    return;
  }
  QGraphicsView::keyPressEvent(event);
}

HostWindow::HostWindow(HostCore& core, Identity& identity) : core_(core) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  view_ = new DrawingView(core, identity, central);
  prompt_ = new QLabel(central);
  commandLine_ = new QLineEdit(central);
  layout->addWidget(view_, 1);
  layout->addWidget(prompt_);
  layout->addWidget(commandLine_);
  setCentralWidget(central);
  resize(900, 700);
  connect(commandLine_, &QLineEdit::returnPressed, this, [this, &identity] {
    const QString text = commandLine_->text();
    commandLine_->clear();
    identity.Keys(text + QLatin1Char('\r'));
  });
  connect(&core, &HostCore::drawingChanged, view_, &DrawingView::Rebuild);
  connect(&core, &HostCore::windowChanged, this, &HostWindow::Sync);
  connect(&core.input(), &InputQueue::RequestStarted, this, [this](const QString& p) { prompt_->setText(p); });
  connect(&core.input(), &InputQueue::RequestEnded, this, [this] { prompt_->clear(); });
  Sync();
}

void HostWindow::Sync() {
  setWindowTitle(core_.windowTitle);
  setVisible(core_.visible);
  if (core_.foreground) {
    raise();
    activateWindow();
  }
}

}  // namespace rastrel::cadhost

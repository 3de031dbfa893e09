#include "tools/cadhost/Canvas.h"

#include <QAction>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <vector>

#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identity.h"

namespace rastrel::cadhost {
namespace {
// The scene spans every national, UTM and Web Mercator coordinate; the
// zoom stays within what the view's integer scroll range can hold there.
constexpr double kWorld = 2.1e7;
constexpr double kMaxPixelsPerUnit = 20;
constexpr double kMinPixelsPerUnit = 1e-5;
constexpr int kGridPixels = 90;  // grid lines at least this far apart
// Decoded images kept for drawing: a screen full of tiles at full
// resolution several times over, whatever the number of rasters.
constexpr qint64 kImageBudgetBytes = 160ll << 20;

// The comparison is exact on purpose of reuse: the slightest change in a coordinate counts as a
// move and makes Rebuild replace the item.
bool SamePlacement(const ImagePlacement& a, const ImagePlacement& b) {
  return a.file == b.file && a.x == b.x && a.y == b.y && a.ux == b.ux && a.uy == b.uy && a.vx == b.vx && a.vy == b.vy &&
         a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight;
}

// One raster of the drawing: it keeps its file's name and pixel size, and
// takes its pixels from the view's cache each time it is drawn, at the
// resolution it has on screen then.
class RasterItem : public QGraphicsItem {
 public:
  RasterItem(ImageCache& cache, const ImagePlacement& im) : cache_(cache), file_(im.file) {
    const QFileInfo info(im.file);
    stamp_ = QStringLiteral("%1|%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    size_ = QImageReader(im.file).size();
    readable_ = size_.width() > 0 && size_.height() > 0;
    if (!readable_) size_ = QSize(qMax(1, im.pixelWidth), qMax(1, im.pixelHeight));
  }
  QSize PixelSize() const { return size_; }
  QRectF boundingRect() const override { return QRectF(QPointF(0, 0), QSizeF(size_)); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    const QRectF target = boundingRect();
    QImage image;
    if (readable_) {
      // The on-screen length of each side (turned images too).
      const QTransform& t = painter->worldTransform();
      const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
      const QSize wanted(int(std::ceil(size_.width() * sx)), int(std::ceil(size_.height() * sy)));
      image = cache_.Get(file_, stamp_, size_, ReductionFor(size_, wanted));
    }
    if (image.isNull()) {
      painter->fillRect(target, Qt::lightGray);
      return;
    }
    // An image that lies upright on screen is drawn into whole device
    // pixels. The painter's own scaled drawing rounds each image's edges on
    // its own and leaves thin background seams between neighbouring tiles
    // at some zooms; mapped here in double precision and rounded edge by
    // edge, an edge two tiles share lands on the same pixel for both.
    // Turned images keep the painter's drawing.
    const QTransform t = painter->worldTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) {
      painter->drawImage(target, image);
      return;
    }
    const QRectF device = t.mapRect(target);
    const int left = int(std::lround(device.left())), top = int(std::lround(device.top()));
    const QRect whole(left, top, int(std::lround(device.right())) - left, int(std::lround(device.bottom())) - top);
    if (whole.isEmpty()) return;
    painter->save();
    painter->resetTransform();
    painter->drawImage(whole, image);
    painter->restore();
  }

 private:
  ImageCache& cache_;
  QString file_;
  QString stamp_;
  QSize size_;
  bool readable_ = false;
};
}  // namespace

double GridStep(double minUnits) {
  // Written as a negated comparison so that NaN also ends up here, along with zero and negative
  // values.
  if (!(minUnits > 0) || !std::isfinite(minUnits)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(minUnits)));
  // For minUnits = 30 the power is 10 and the candidates 10, 20 and 50 are tried, giving 50; for
  // 70 the result is 100. The small tolerance keeps a value that rounding left just above 20 from
  // jumping to 50.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= minUnits * (1 - 1e-9)) return m * power;
  return 10 * power;
}

QString GridLabel(double value, double step) {
  // A step of 0.5 gives ceil(0.30) = 1 decimal and 0.05 gives 2. Subtracting 1e-9 keeps an exact
  // power of ten such as 0.001 from gaining a decimal through rounding in log10.
  const int decimals = step >= 1 ? 0 : qBound(0, int(std::ceil(-std::log10(step) - 1e-9)), 9);
  if (std::abs(value) < step * 1e-6) value = 0;  // no "-0"
  return QString::number(value, 'f', decimals);
}

DrawingView::DrawingView(HostCore& core, Identity& identity, QWidget* parent)
    : QGraphicsView(parent), core_(core), identity_(identity), images_(kImageBudgetBytes) {
  setScene(new QGraphicsScene(this));
  scene()->setSceneRect(-kWorld, -kWorld, 2 * kWorld, 2 * kWorld);
  scene()->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
  // Drawing y grows upwards: flip the view once, keep the items in drawing units.
  scale(1, -1);
  setDragMode(QGraphicsView::ScrollHandDrag);
  setMouseTracking(true);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  centerOn(0, 0);
  Rebuild();
}

double DrawingView::UnitsPerPixel() const { return 1.0 / std::abs(transform().m11()); }

QGraphicsItem* DrawingView::AddItem(const ImagePlacement& im) {
  auto* item = new RasterItem(images_, im);
  scene()->addItem(item);
  // Pixel row 0 is the image's top edge: it lies at the far end of v.
  const double h = item->PixelSize().height();
  item->setTransform(QTransform(im.ux, im.uy, -im.vx, -im.vy, im.x + h * im.vx, im.y + h * im.vy));
  extents_ = extents_.isNull() ? item->sceneBoundingRect() : extents_.united(item->sceneBoundingRect());
  return item;
}

void DrawingView::Rebuild() {
  // The images shown are kept in drawing order: walking both lists side by
  // side finds the new (usually the last) images without a lookup per
  // image; only a removal or an insertion in between looks images up.
  const QList<Entity>& entities = core_.drawing().Entities();
  size_t k = 0;
  qsizetype i = 0;
  bool added = false;
  // Deleting a graphics item also takes it out of the scene. A new entry has a null item, so it is
  // always loaded.
  const auto refresh = [&](Shown& s, const ImagePlacement& im) {
    if (s.item && SamePlacement(s.placement, im)) return;
    delete s.item;
    s.item = AddItem(im);
    s.placement = im;
    added = true;
  };
  for (; i < entities.size(); ++i) {
    const Entity& e = entities[i];
    // Other entities are passed over without advancing k, so they never count as a difference.
    if (e.kind != Entity::Kind::Image) continue;
    if (k == shown_.size()) shown_.push_back(Shown{e.handle, nullptr, {}});
    else if (shown_[k].handle != e.handle) break;
    refresh(shown_[k++], e.image);
  }
  if (i < entities.size()) {
    // With A, B, C shown and A, C in the drawing, the walk stops at C with k = 1. B and C go into
    // this table, C is taken back with its item, and B is left over and deleted.
    QHash<QString, Shown> rest;  // the shown images from the first difference on
    for (size_t j = k; j < shown_.size(); ++j) rest.insert(shown_[j].handle, shown_[j]);
    // Shown holds a plain pointer, so cutting the list deletes no item; the table now has the
    // remaining ones.
    shown_.resize(k);
    for (; i < entities.size(); ++i) {
      const Entity& e = entities[i];
      if (e.kind != Entity::Kind::Image) continue;
      // For an unknown handle, take returns an entry with a null item, which makes refresh create
      // one.
      Shown s = rest.take(e.handle);
      s.handle = e.handle;
      refresh(s, e.image);
      shown_.push_back(s);
    }
    for (const Shown& gone : std::as_const(rest)) delete gone.item;
  } else {
    // The drawing ran out without a difference, so whatever is still listed from k on has been
    // removed from its end.
    for (size_t j = k; j < shown_.size(); ++j) delete shown_[j].item;
    shown_.resize(k);
  }
  // Until the user places the view, it follows the drawing's extents.
  if (added && !placedByUser_) fitInView(extents_, Qt::KeepAspectRatio);
}

void DrawingView::ScheduleRebuild() {
  // A change of the drawing often comes as several signals in one call:
  // the view catches up once.
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the rebuild, so a change signalled during it queues another one. With the
        // view as context object, Qt drops the call if the view is destroyed first.
        rebuildQueued_ = false;
        Rebuild();
      },
      Qt::QueuedConnection);
}

void DrawingView::ZoomToExtents() {
  // Catches up at once so that images attached a moment ago are included; the queued call still
  // runs later and finds them in place.
  if (rebuildQueued_) Rebuild();
  QRectF box;
  for (const Shown& s : std::as_const(shown_))
    box = box.isNull() ? s.item->sceneBoundingRect() : box.united(s.item->sceneBoundingRect());
  // Otherwise the next resize would jump back to the earlier centre.
  centre_.reset();
  if (box.isNull()) {
    centerOn(0, 0);
    return;
  }
  extents_ = box;
  fitInView(box, Qt::KeepAspectRatio);
}

void DrawingView::CentreOn(double x, double y, double width) {
  placedByUser_ = true;
  centre_ = Centre{x, y, width};
  ApplyCentre();
}

void DrawingView::ApplyCentre() {
  if (!centre_) return;
  // A viewport without a real width yet cannot give a scale. At 900 pixels, a width of 450 units
  // gives 2 pixels per unit; a width of 10 would give 90 and is held to 20, so 45 units are seen.
  if (centre_->width > 0 && viewport()->width() > 1) {
    const double wanted = std::clamp(viewport()->width() / centre_->width, kMinPixelsPerUnit, kMaxPixelsPerUnit);
    setTransform(QTransform::fromScale(wanted, -wanted));
  }
  centerOn(centre_->x, centre_->y);
}

void DrawingView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // Until the user moves the view, a centred point stays centred (and its
  // width across) as the window takes its size.
  ApplyCentre();
}

void DrawingView::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  ApplyCentre();
}

void DrawingView::scrollContentsBy(int dx, int dy) {
  QGraphicsView::scrollContentsBy(dx, dy);
  // By default scrolling shifts the pixels already drawn and repaints just the exposed strip,
  // which would drag old labels along.
  viewport()->update();  // the grid's labels keep to the edges
}

void DrawingView::drawBackground(QPainter* painter, const QRectF& rect) {
  painter->fillRect(rect, Qt::white);
  // At 2 pixels per unit, 90 pixels are 45 units, so the step becomes 50 units, or 100 pixels.
  const double step = GridStep(kGridPixels * UnitsPerPixel());
  const QRectF r = rect.normalized();
  // Starting from a multiple of the step keeps lines at the same coordinates whichever part is
  // being repainted.
  const double x0 = std::floor(r.left() / step) * step, y0 = std::floor(r.top() / step) * step;
  if ((r.width() / step) > 500 || (r.height() / step) > 500) return;
  painter->save();
  // Width 0 makes a cosmetic pen, one pixel wide at any zoom.
  painter->setPen(QPen(QColor(225, 228, 235), 0));
  for (double x = x0; x <= r.right(); x += step) painter->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
  for (double y = y0; y <= r.bottom(); y += step) painter->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  // Labels upright in pixels: x along the bottom edge, y along the left one.
  const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
  // From here on the painter works in viewport pixels, which is what mapFromScene returns; in
  // drawing units the text would be scaled and upside down.
  painter->resetTransform();
  painter->setPen(QColor(120, 125, 140));
  QFont f = font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  painter->setFont(f);
  const int h = viewport()->height();
  for (double x = std::floor(visible.left() / step) * step; x <= visible.right(); x += step)
    painter->drawText(QPointF(mapFromScene(QPointF(x, 0)).x() + 3, h - 4), GridLabel(x, step));
  for (double y = std::floor(visible.top() / step) * step; y <= visible.bottom(); y += step)
    painter->drawText(QPointF(3, mapFromScene(QPointF(0, y)).y() - 3), GridLabel(y, step));
  painter->restore();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
  // While a request is pending the click is its answer and is kept from the base class, so no pan
  // starts.
  if (event->button() == Qt::LeftButton && core_.input().Pending()) {
    const QPointF p = mapToScene(event->position().toPoint());
    core_.input().Deliver(InputAnswer{InputEvent::Kind::Point, p.x(), p.y(), 0});
    return;
  }
  if (event->button() == Qt::RightButton && core_.input().Pending()) {
    core_.input().Deliver(InputAnswer{InputEvent::Kind::Enter});
    return;
  }
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
    // The press alone counts as placing the view, even if no drag follows.
    placedByUser_ = true;
    centre_.reset();
  }
  QGraphicsView::mousePressEvent(event);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = mapToScene(event->position().toPoint());
  emit cursorMoved(p.x(), p.y());
  const auto base = core_.input().RubberBandBase();
  // The line is created on the first move with a base point and deleted on the first move after
  // the base is gone.
  if (base) {
    if (!band_) band_ = scene()->addLine(QLineF(), QPen(Qt::red, 0));
    band_->setLine(QLineF(QPointF(base->first, base->second), p));
  } else if (band_) {
    delete band_;
    band_ = nullptr;
  }
  QGraphicsView::mouseMoveEvent(event);
}

void DrawingView::Escape() {
  if (core_.input().Pending()) core_.input().Deliver(InputAnswer{InputEvent::Kind::Esc});
  else identity_.Escape();
}

void DrawingView::ZoomBy(double factor) {
  const double now = std::abs(transform().m11());
  const double wanted = std::clamp(now * factor, kMinPixelsPerUnit, kMaxPixelsPerUnit);
  placedByUser_ = true;
  centre_.reset();
  // Scaling by the ratio keeps the y flip and the point under the cursor. At 18 pixels per unit a
  // factor of 1.25 would give 22.5; it is held to 20, so the ratio applied is 1.11.
  scale(wanted / now, wanted / now);
}

void DrawingView::wheelEvent(QWheelEvent* event) {
  if (event->angleDelta().y() == 0) return;
  // The two factors multiply to 1, so a step in and a step out cancel unless a zoom limit
  // intervenes.
  ZoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8);
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Escape();
    return;
  }
  QGraphicsView::keyPressEvent(event);
}

HostWindow::HostWindow(HostCore& core, Identity& identity) : core_(core), identity_(identity) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  view_ = new DrawingView(core, identity, central);
  prompt_ = new QLabel(central);
  commandLine_ = new QLineEdit(central);
  commandLine_->setPlaceholderText(QStringLiteral("Command; at a point prompt: x,y or x y"));
  layout->addWidget(view_, 1);
  layout->addWidget(prompt_);
  layout->addWidget(commandLine_);
  setCentralWidget(central);
  auto* tools = addToolBar(QStringLiteral("View"));
  tools->setObjectName(QStringLiteral("ToolBarView"));
  QAction* extents = tools->addAction(QStringLiteral("Zoom to extents"), view_, &DrawingView::ZoomToExtents);
  extents->setShortcut(Qt::Key_Home);
  QAction* goTo = tools->addAction(QStringLiteral("Go to..."), this, &HostWindow::AskGoTo);
  goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  cursor_ = new QLabel(this);
  cursor_->setObjectName(QStringLiteral("LabelCursor"));
  cursor_->setMinimumWidth(cursor_->fontMetrics().horizontalAdvance(QStringLiteral("-00000000.00, -00000000.00")));
  statusBar()->addPermanentWidget(cursor_);
  resize(900, 700);
  connect(view_, &DrawingView::cursorMoved, this, [this](double x, double y) {
    cursor_->setText(QStringLiteral("%1, %2").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2));
  });
  connect(commandLine_, &QLineEdit::returnPressed, this, &HostWindow::CommandEntered);
  commandLine_->installEventFilter(this);
  connect(&core, &HostCore::lineTyped, this, [this](const QString& text) {
    commandLine_->setText(text);
    CommandEntered();
  });
  connect(&core, &HostCore::drawingChanged, view_, &DrawingView::ScheduleRebuild);
  connect(&core, &HostCore::windowChanged, this, &HostWindow::Sync);
  connect(&core.input(), &InputQueue::RequestStarted, this, [this](const QString& p) {
    prompt_->setText(p);
    statusBar()->showMessage(QStringLiteral("Click in the drawing or type x,y and Enter; Esc cancels"));
  });
  connect(&core.input(), &InputQueue::RequestEnded, this, [this] {
    prompt_->clear();
    statusBar()->clearMessage();
  });
  const HostOptions& o = core.options();
  if (o.centre) view_->CentreOn(o.centreX, o.centreY, o.centreWidth);
  Sync();
}

void HostWindow::CommandEntered() {
  const QString text = commandLine_->text();
  const QString t = text.trimmed();
  // Emptied before the text is acted on, so whatever that sets off finds a clear line.
  commandLine_->clear();
  double x = 0, y = 0, z = 0;
  // A point typed at a prompt answers it, as a click would.
  if (core_.input().Pending() && ParseTypedPoint(t, &x, &y, &z)) {
    core_.input().Deliver(InputAnswer{InputEvent::Kind::Point, x, y, z});
    return;
  }
  // The window's own view commands: "goto x,y" and "zoom e" ("ze").
  const QString upper = t.toUpper();
  // "goto 500,200" matches in upper case, and mid(5) leaves "500,200". If the rest is not a point,
  // the line goes on to the identity like any other command.
  if (upper.startsWith(QLatin1String("GOTO ")) && ParseTypedPoint(t.mid(5), &x, &y, &z)) {
    view_->CentreOn(x, y);
    return;
  }
  if (upper == QLatin1String("ZE") || upper == QLatin1String("ZOOM E") || upper == QLatin1String("ZOOM EXTENTS")) {
    view_->ZoomToExtents();
    return;
  }
  // The untrimmed text is sent, since spaces can matter on a command line; an empty line still
  // sends the carriage return.
  identity_.Keys(text + QLatin1Char('\r'));
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
  // Esc in the command line ends picking as it does over the drawing (the
  // line edit itself would pass it to the window, which ignores it).
  if (watched == commandLine_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    commandLine_->clear();
    view_->Escape();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void HostWindow::AskGoTo() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, QStringLiteral("Go to"), QStringLiteral("Point to centre (x,y):"),
                                             QLineEdit::Normal, QString(), &ok);
  double x = 0, y = 0, z = 0;
  // Cancelling or typing something that is not a point leaves the view as it is.
  if (ok && ParseTypedPoint(text, &x, &y, &z)) view_->CentreOn(x, y);
}

void HostWindow::Sync() {
  setWindowTitle(core_.windowTitle);
  setVisible(core_.visible);
  // Raised only after the visibility is set, and only if the core asks for the foreground, so
  // other changes do not take the focus.
  if (core_.foreground) {
    raise();
    activateWindow();
  }
}

}  // namespace rastrel::cadhost

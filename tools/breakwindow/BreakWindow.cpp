#include "tools/breakwindow/BreakWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "base/PrintableText.h"
#include "base/WalkProgress.h"
#include "platform/OwnerLock.h"

namespace rastrel {

BreakWindow::BreakWindow(BreakArgs args, int pollMs, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
  setWindowTitle(args_.caption);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(args_.caption, this);
  elapsed_ = new QLabel(this);
  attribution_ = new QLabel(this);
  attribution_->setObjectName(QStringLiteral("Attribution"));
  // A definition's text, shown as it stands: never read as markup.
  attribution_->setTextFormat(Qt::PlainText);
  attribution_->setWordWrap(true);
  attribution_->hide();
  busy_ = new QProgressBar(this);
  busy_->setRange(0, 0);  // the files carry no progress figures: a busy bar
  button_ = new QPushButton(args_.buttonText, this);
  layout->addWidget(caption);
  layout->addWidget(busy_);
  layout->addWidget(elapsed_);
  layout->addWidget(attribution_);
  layout->addWidget(button_);
  connect(button_, &QPushButton::clicked, this, &BreakWindow::Break);
  connect(&poll_, &QTimer::timeout, this, &BreakWindow::Poll);
  clock_.start();
  poll_.start(pollMs);
  Poll();
}

void BreakWindow::Poll() {
  if (done_) return;
  // The program that runs the walk holds the marker; once it was seen
  // holding it and holds it no more, it died without ending the walk (a
  // kill): its markers go, and so does this window.
  const MarkerOwner owner = MarkerOwnerOf(args_.markerFile);
  if (owner == MarkerOwner::Running) ownerSeen_ = true;
  // The program that started the window is known: a marker nobody holds
  // once it has ended is a dead walk's, even when it died before the first
  // look.
  if (owner == MarkerOwner::Gone && (ownerSeen_ || (args_.starterPid > 0 && !ProcessRunning(args_.starterPid)))) {
    QFile::remove(args_.markerFile);
    QFile::remove(args_.breakFile);
    QFile::remove(WalkProgressFileOf(args_.markerFile));
  }
  if (!QFile::exists(args_.markerFile)) {
    done_ = true;
    poll_.stop();
    emit finished();
    return;
  }
  const qint64 s = clock_.elapsed() / 1000;
  QString text = QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  // A walk that writes its progress beside the marker: cells done of all.
  if (const auto progress = ReadWalkProgress(WalkProgressFileOf(args_.markerFile))) {
    if (progress->Total > 0 && progress->Total <= INT_MAX) {
      busy_->setRange(0, static_cast<int>(progress->Total));
      busy_->setValue(static_cast<int>(std::min(progress->Done, progress->Total)));
      text += QStringLiteral("   %1 / %2").arg(progress->Done).arg(progress->Total);
    } else {
      text += QStringLiteral("   %1").arg(progress->Done);
    }
    // Megabytes so far and the time left, as the walk words them.
    if (!progress->Figures.isEmpty()) text += QStringLiteral("   ") + progress->Figures;
    if (!progress->Note.isEmpty()) text += QStringLiteral("   ") + progress->Note;
    const QString attribution = PrintableServerText(progress->Attribution);
    if (attribution != attribution_->text()) attribution_->setText(attribution);
    attribution_->setVisible(!attribution.isEmpty());
  }
  elapsed_->setText(text);
}

void BreakWindow::Break() {
  if (broke_) return;
  // A failed write leaves broke_ unset and the button enabled, so the press can be repeated.
  if (!WriteBreakFile(args_)) {
    elapsed_->setText(QStringLiteral("%1: cannot write").arg(args_.breakFile));
    return;
  }
  broke_ = true;
  button_->setEnabled(false);
}

void BreakWindow::closeEvent(QCloseEvent* event) {
  if (done_) {
    event->accept();
    return;
  }
  // Without "X" the window stays while the run goes on.
  if (args_.closeBreaks) Break();
  event->ignore();
}

}  // namespace rastrel

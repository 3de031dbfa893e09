/*
 * Parses scripted input and hands it, one event per request, to whoever asked for a point. Request
 * stores the callback and posts Pump, which takes the next event or starts a wait; Deliver brings
 * in answers from outside the queue. Both end in Finish, which clears the request before calling
 * back. A set done_ marks a request as pending, so there is one at a time.
 */
#include "tools/cadhost/InputQueue.h"

#include <cmath>

#include <QEventLoop>
#include <QRegularExpression>
#include <QStringList>

namespace rastrel::cadhost {

bool ParseInputScript(const QString& text, QList<InputEvent>* events, QString* error) {
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r|;")));
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList w = line.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    // A line of separators alone ("," or ", ,") has no verb: refused below.
    const QString verb = w.isEmpty() ? QString() : w[0].toLower();
    InputEvent e;
    bool ok = true;
    if (verb == QLatin1String("point") && (w.size() == 3 || w.size() == 4)) {
      bool okx = false, oky = false, okz = true;
      e.x = w[1].toDouble(&okx);
      e.y = w[2].toDouble(&oky);
      // okz starts true, so a point with two coordinates passes and keeps z at 0.
      if (w.size() == 4) e.z = w[3].toDouble(&okz);
      ok = okx && oky && okz;
    } else if (verb == QLatin1String("esc") && w.size() == 1) {
      e.kind = InputEvent::Kind::Esc;
    } else if (verb == QLatin1String("enter") && w.size() == 1) {
      e.kind = InputEvent::Kind::Enter;
    } else if (verb == QLatin1String("reset") && w.size() == 1) {
      e.kind = InputEvent::Kind::Reset;
    } else if (verb == QLatin1String("wait") && w.size() == 2) {
      e.kind = InputEvent::Kind::Wait;
      e.waitMs = w[1].toInt(&ok);
      ok = ok && e.waitMs >= 0;
    } else {
      ok = false;
    }
    if (!ok) {
      if (error) *error = QStringLiteral("line %1: not an input event: %2").arg(i + 1).arg(line);
      return false;
    }
    events->append(e);
  }
  return true;
}

QString DescribeEvent(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Point:
      return QStringLiteral("point %1 %2 %3").arg(e.x, 0, 'f', 6).arg(e.y, 0, 'f', 6).arg(e.z, 0, 'f', 6);
    case InputEvent::Kind::Esc: return QStringLiteral("esc");
    case InputEvent::Kind::Enter: return QStringLiteral("enter");
    case InputEvent::Kind::Reset: return QStringLiteral("reset");
    case InputEvent::Kind::Wait: return QStringLiteral("wait %1").arg(e.waitMs);
  }
  return {};
}

InputQueue::InputQueue(QObject* parent) : QObject(parent) {
  timeout_.setSingleShot(true);
  wait_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    // Checked again on firing, since the host may have turned interactive after the timer started.
    if (done_ && !interactive_) Finish(InputAnswer{InputEvent::Kind::Esc});
  });
  connect(&wait_, &QTimer::timeout, this, &InputQueue::Pump);
}

void InputQueue::Append(const QList<InputEvent>& events) {
  events_ += events;
  // Posted and not called, so the callback can't run inside Append. During a wait nothing is
  // posted, because the end of wait_ pumps anyway.
  if (done_ && !wait_.isActive()) QTimer::singleShot(0, this, &InputQueue::Pump);
}

void InputQueue::Clear() {
  events_.clear();
  wait_.stop();
}

bool InputQueue::Request(const QString& prompt, std::function<void(const InputAnswer&)> done,
                         std::optional<QPair<double, double>> base) {
  if (done_) return false;
  done_ = std::move(done);
  prompt_ = prompt;
  base_ = base;
  emit RequestStarted(prompt);
  if (!interactive_) timeout_.start(timeoutMs_);
  QTimer::singleShot(0, this, &InputQueue::Pump);
  return true;
}

std::optional<InputAnswer> InputQueue::RequestAndWait(const QString& prompt,
                                                      std::optional<QPair<double, double>> base) {
  std::optional<InputAnswer> result;
  QEventLoop loop;
  if (!Request(prompt, [&](const InputAnswer& a) {
        result = a;
        loop.quit();
      }, base))
    return std::nullopt;
  // A slot of RequestStarted may have delivered the answer already. The quit() then came before
  // exec(), which would wait for good without this test.
  if (!result) loop.exec();
  return result;
}

bool ParseTypedPoint(const QString& text, double* x, double* y, double* z) {
  const QString t = text.trimmed();
  // With commas, empty parts are kept and fail as numbers, so "1,,2" is refused; with blanks, runs
  // of them collapse. The outputs are written only on success.
  QStringList parts = t.contains(u',') ? t.split(u',') : t.split(u' ', Qt::SkipEmptyParts);
  if (parts.size() < 2 || parts.size() > 3) return false;
  double v[3] = {0, 0, 0};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v[i])) return false;
  }
  *x = v[0];
  *y = v[1];
  *z = v[2];
  return true;
}

void InputQueue::Pump() {
  if (!done_ || wait_.isActive()) return;
  while (!events_.isEmpty()) {
    const InputEvent e = events_.takeFirst();
    if (e.kind == InputEvent::Kind::Wait) {
      // The wait event is already off the queue; when the timer fires, Pump goes on with the event
      // after it.
      wait_.start(e.waitMs);
      return;
    }
    Finish(InputAnswer{e.kind, e.x, e.y, e.z});
    return;
  }
  // Nothing queued: wait for a click, a queued event, or (non-interactive) the timeout.
  if (!interactive_ && !timeout_.isActive()) timeout_.start(timeoutMs_);
}

void InputQueue::Deliver(const InputAnswer& answer) {
  if (done_) Finish(answer);
}

void InputQueue::Finish(const InputAnswer& answer) {
  timeout_.stop();
  auto done = std::move(done_);
  // A moved-from std::function has an unspecified state, so it is emptied by hand. This must
  // precede the callback, or a Request made from there would be refused as busy.
  done_ = nullptr;
  const QString prompt = prompt_;
  prompt_.clear();
  base_.reset();
  InputEvent e;
  e.kind = answer.kind;
  e.x = answer.x;
  e.y = answer.y;
  e.z = answer.z;
  emit RequestEnded(prompt, DescribeEvent(e));
  if (done) done(answer);
}

}  // namespace rastrel::cadhost

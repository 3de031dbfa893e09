#pragma once
// User input of the host: a request (a prompt waiting for a point) is
// answered by the scripted queue when it holds events, else by a click in
// the canvas; with --no-interactive an empty queue waits the input timeout
// for events to arrive and then answers Esc, so no test hangs.
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace rastrel::cadhost {

struct InputEvent {
  enum class Kind { Point, Esc, Enter, Reset, Wait };
  Kind kind = Kind::Point;
  double x = 0, y = 0, z = 0;
  int waitMs = 0;
};

// "point X Y [Z]", "esc", "enter", "reset", "wait MS"; one per line or
// separated by ";". Empty lines and "#" comments are skipped. False and a
// reason ("line 3: ...") for anything else.
bool ParseInputScript(const QString& text, QList<InputEvent>* events, QString* error);
QString DescribeEvent(const InputEvent& event);

// A point typed at a prompt as CAD programs take it: "x,y[,z]" or "x y [z]",
// a point as the decimal separator. False for anything else.
bool ParseTypedPoint(const QString& text, double* x, double* y, double* z);

struct InputAnswer {
  InputEvent::Kind kind = InputEvent::Kind::Esc;  // Point, Esc, Enter or Reset
  double x = 0, y = 0, z = 0;
};

class InputQueue : public QObject {
  Q_OBJECT
 public:
  explicit InputQueue(QObject* parent = nullptr);

  void setInteractive(bool on) { interactive_ = on; }
  void setTimeoutMs(int ms) { timeoutMs_ = ms; }

  void Append(const QList<InputEvent>& events);
  void Clear();
  int QueuedCount() const { return int(events_.size()); }

  // Starts a request; false when one is already waiting (the host is busy).
  // A `base` asks for a second corner (rubber band from it).
  bool Request(const QString& prompt, std::function<void(const InputAnswer&)> done,
               std::optional<QPair<double, double>> base = std::nullopt);
  // The same, waiting in a local event loop (LISP getpoint).
  std::optional<InputAnswer> RequestAndWait(const QString& prompt,
                                            std::optional<QPair<double, double>> base = std::nullopt);
  bool Pending() const { return bool(done_); }
  QString PendingPrompt() const { return prompt_; }
  std::optional<QPair<double, double>> RubberBandBase() const { return base_; }

  // A click or key from the window, or Esc sent to the command line.
  void Deliver(const InputAnswer& answer);

 signals:
  void RequestStarted(const QString& prompt);
  void RequestEnded(const QString& prompt, const QString& answer);

 private:
  void Pump();
  void Finish(const InputAnswer& answer);

  QList<InputEvent> events_;
  std::function<void(const InputAnswer&)> done_;
  QString prompt_;
  std::optional<QPair<double, double>> base_;
  bool interactive_ = true;
  int timeoutMs_ = 10000;
  QTimer timeout_;
  QTimer wait_;
};

}  // namespace rastrel::cadhost

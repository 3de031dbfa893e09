#pragma once
// What the wait window (TWaitFrm) does, without the window: it waits for a
// file the CAD program writes, ticking once a second, shows a limit text
// when the time limit passes, and ends with 1 (the file exists), 2 (the file
// holds a line) or 0 ("Przerwij", or the CAD program gone).
#include <QString>
#include <functional>

namespace rastrel {

// 1 when mode 1 and the file exists, 2 when mode 2 and it holds a line (an
// unreadable file counts as empty), else 0.
int ProbeExchangeFile(const QString& file, int mode);

// Every member has an initializer: callers brace-initialise the first few.
struct WaitRequest {
  QString file{};
  int mode = 1;          // 1 existence, 2 a line
  QString info{};        // the label's text
  int kind = 1;          // 0 shown at once, 1 out of view until the limit, 2 no window
  int limit = 12;        // seconds
  QString limitText{};   // shown at the limit (kind 1)
  // Asked at every tick: a CAD program that left the bus will never write
  // the file, so the wait ends with 0 at once.
  std::function<bool()> hostAlive{};
};

class TWaitModel {
 public:
  explicit TWaitModel(WaitRequest request);
  // One tick of the one-second timer.
  void Tick();
  // "Przerwij".
  void Abort();

  bool Finished() const { return finished_; }
  int Result() const { return result_; }
  // True once the limit passed (counted in ticks).
  bool LimitReached() const { return ticks_ >= request_.limit; }
  // Kind 1 keeps the window out of view until the limit.
  bool OutOfView() const { return request_.kind == 1 && !LimitReached(); }
  // Caption and label as they stand: "Oczekiwanie..." and the info until
  // the limit of kind 1, then the program title and the limit text.
  QString Caption() const;
  QString Label() const;
  const WaitRequest& request() const { return request_; }

 private:
  WaitRequest request_;
  int ticks_ = 0;
  bool finished_ = false;
  int result_ = 0;
};

// The program's title, as the wait window shows it at the limit.
QString ztApplicationTitle();

}  // namespace rastrel

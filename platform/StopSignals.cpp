/*
 * The handler does only async-signal-safe work: it notes the signal and writes one byte into a
 * socket pair. A notifier on the pair's other end turns that byte into an ordinary event-loop
 * call, where onStop may lock, allocate and use Qt.
 */
#include "platform/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace rastrel {
namespace {

volatile std::sig_atomic_t stopSignal = 0;
int wakeFds[2] = {-1, -1};

void OnSignal(int sig) {
  stopSignal = sig;
  const char c = 1;
  // write() may change errno under the code the signal interrupted, so its value is put back.
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &c, 1);
  errno = saved;
}

}  // namespace

void WatchStopSignals(QObject* context, std::function<void()> onStop) {
  if (wakeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0) return;
  auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [onStop = std::move(onStop)] {
    char buffer[16];
    // Reads until the non-blocking socket is empty; a byte left behind would fire the notifier
    // again.
    while (::read(wakeFds[0], buffer, sizeof buffer) > 0) {}
    onStop();
  });
  // Handlers go in last, so OnSignal finds the socket pair already open.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

bool StopSignalled() { return stopSignal != 0; }

int StopSignalNumber() { return stopSignal; }

}  // namespace rastrel

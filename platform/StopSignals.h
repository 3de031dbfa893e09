#pragma once
// SIGTERM, SIGINT and SIGHUP turned into an orderly end: the handler only
// notes the signal; the program's event loop is woken and runs `onStop`,
// and long work that polls StopSignalled() (a walk) ends at its next look.
// The flag is process-wide because a signal is.
#include <functional>

class QObject;

namespace rastrel {

// Installs the handlers; `onStop` runs on the thread of `context` (the
// application object), once per signal.
void WatchStopSignals(QObject* context, std::function<void()> onStop);

// True once one of the signals came.
bool StopSignalled();

// The signal that came (0 before any): the program re-raises it with the
// default action at its end, so whoever sent it sees how it ended.
int StopSignalNumber();

}  // namespace rastrel

#pragma once
// The reference CAD host as the benchmarks start it: a process of its own on
// the private bus, waited for until its test object answers, with the link
// set up on it for one platform.
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include "cadlink/Zentrio.h"
#include "platform/hostbus/HostClient.h"

namespace rastrel::bench {

// True once the host on `busName` answers (at most about 10 s).
inline bool WaitForHost(const QString& busName) {
  for (int i = 0; i < 500; ++i) {
    if (hostbus::Invoke(hostbus::ObjectRef{busName, QStringLiteral("/test")}, QStringLiteral("PendingPrompt")).Ok())
      return true;
    QThread::msleep(20);
  }
  return false;
}

// Starts rastrel-cadhost with `args` (no window, no prompt) and waits for it
// on `busName`.
inline bool StartHost(QProcess& host, QStringList args, const QString& busName) {
  args << QStringLiteral("--no-window") << QStringLiteral("--no-interactive");
  host.start(QStringLiteral(CADHOST_PROGRAM), args);
  return WaitForHost(busName);
}

// The link's state as the program has it after finding `platform` running.
inline void SetUpLink(TCadPlatform platform) {
  ztResetState();
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  Zt().platform = platform;
  if (ztInitLink()) ztDisconnect();
}

// The host is killed: what it would save on quitting is of no use here.
inline void StopHost(QProcess& host) {
  if (host.processId() > 0) ::kill(pid_t(host.processId()), SIGKILL);
  host.waitForFinished(5000);
}

}  // namespace rastrel::bench

#pragma once
// Helpers for tests that talk over the private session bus of their run.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace rastrel::test {

// Fails the test unless it runs on the private bus of run_on_private_bus.sh
// (never on a user's bus). Also hands the sandbox environment (HOME, XDG
// folders, TMPDIR) to the bus, so hosts started by activation use it.
void RequirePrivateBus();

// Waits with an event loop until the bus name has an owner (or not).
bool WaitForBusName(const QString& name, bool owned, int timeoutMs);
bool BusNameHasOwner(const QString& name);
// Process id of a name's owner, 0 when none.
qint64 BusNameOwnerPid(const QString& name);

// Runs the event loop for a while.
void SpinFor(int ms);
// Runs the event loop until the condition holds (true) or the time is up.
bool WaitUntilTrue(const std::function<bool()>& condition, int timeoutMs = 10000);

// A host process started by the test and ended by its PID when the object
// goes (or at Kill).
class HostProcess {
 public:
  HostProcess(const QString& program, const QStringList& args);
  ~HostProcess();
  // Starts and waits until `readyName` is owned on the bus.
  bool Start(const QString& readyName, int timeoutMs = 15000);
  qint64 Pid() const;
  void Kill();
  // Waits for the process to end by itself.
  bool WaitForExit(int timeoutMs);
  QString Output() const;

 private:
  QString program_;
  QStringList args_;
  std::unique_ptr<QProcess> process_;
};

}  // namespace rastrel::test

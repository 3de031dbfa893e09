/*
 * Lets tests start host programs on a private D-Bus session bus and wait for them by the bus names
 * they own. The waits for names and for exit poll about every 20 ms while an event loop runs, so
 * that Qt can deliver bus messages and process state changes in the meantime.
 */
#include "tests/platform/hostbus/BusTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <signal.h>

namespace rastrel::test {

// The variable is checked before sessionBus() is called, so a run outside the private bus stops
// before it connects to the user's own. A failed assertion returns only from this function; a
// caller that must stop has to check for the fatal failure itself.
void RequirePrivateBus() {
  ASSERT_EQ(qEnvironmentVariable("RASTREL_PRIVATE_BUS"), QStringLiteral("1"))
      << "bus tests run only on a private bus (run_on_private_bus.sh)";
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected()) << "no private session bus";
  // Registered so that the map can be sent as a{ss}, the type UpdateActivationEnvironment takes.
  // Programs the bus starts afterwards then get the test's folders.
  qDBusRegisterMetaType<QMap<QString, QString>>();
  QMap<QString, QString> env;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS",
                           "XDG_RUNTIME_DIR", "TMPDIR", "QT_QPA_PLATFORM", "RASTREL_ANSI_CODEPAGE",
                           "RASTREL_EXCHANGE_DIR"})
    if (qEnvironmentVariableIsSet(name)) env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
  m << QVariant::fromValue(env);
  const QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

void SpinFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool WaitUntilTrue(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (condition()) return true;
    SpinFor(20);
  }
  // A last look after the deadline, for a condition that came true during the final wait or for a
  // timeout of 0.
  return condition();
}

bool BusNameHasOwner(const QString& name) {
  QDBusConnectionInterface* iface = QDBusConnection::sessionBus().interface();
  return iface && iface->isServiceRegistered(name).value();
}

qint64 BusNameOwnerPid(const QString& name) {
  QDBusConnectionInterface* iface = QDBusConnection::sessionBus().interface();
  if (!iface) return 0;
  const auto reply = iface->servicePid(name);
  return reply.isValid() ? qint64(reply.value()) : 0;
}

bool WaitForBusName(const QString& name, bool owned, int timeoutMs) {
  return WaitUntilTrue([&] { return BusNameHasOwner(name) == owned; }, timeoutMs);
}

HostProcess::HostProcess(const QString& program, const QStringList& args) : program_(program), args_(args) {}

HostProcess::~HostProcess() { Kill(); }

// Ready means that readyName has an owner, so the name must be free beforehand or another process
// would pass for this one. An early exit ends the wait at once; after a timeout the program keeps
// running until Kill or the destructor.
bool HostProcess::Start(const QString& readyName, int timeoutMs) {
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->start(program_, args_);
  if (!process_->waitForStarted(5000)) return false;
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (BusNameHasOwner(readyName)) return true;
    if (process_->state() == QProcess::NotRunning) return false;
    SpinFor(20);
  }
  return false;
}

qint64 HostProcess::Pid() const { return process_ ? process_->processId() : 0; }

void HostProcess::Kill() {
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  const qint64 pid = process_->processId();
  // SIGKILL gives the host no chance to tidy up; the wait then lets QProcess collect it.
  if (pid > 0) ::kill(pid_t(pid), SIGKILL);
  process_->waitForFinished(5000);
}

bool HostProcess::WaitForExit(int timeoutMs) {
  if (!process_) return true;
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (process_->state() == QProcess::NotRunning) return true;
    SpinFor(20);
  }
  return process_->state() == QProcess::NotRunning;
}

// readAll takes the text out of the buffer, so a second call returns only what came since.
QString HostProcess::Output() const {
  return process_ ? QString::fromLocal8Bit(process_->readAll()) : QString();
}

}  // namespace rastrel::test

#include "platform/hostbus/HostClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/Wire.h"

namespace rastrel::hostbus {
namespace {

QDBusConnection Bus() {
  // The wire types are registered before the connection is handed out, so no message is built on
  // it with types QtDBus does not know.
  wire::RegisterTypes();
  return QDBusConnection::sessionBus();
}

// Sends and waits in a local event loop: the caller's user interface and
// timers keep running, and calls into this process are still served.
QDBusMessage SendAndWait(QDBusMessage message, int timeoutMs) {
  // A call to a name nobody owns fails instead of launching a program; starting one is left to
  // CreateObject, which asks the daemon for it explicitly.
  message.setAutoStartService(false);
  QDBusConnection bus = Bus();
  if (!bus.isConnected())
    return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                     QStringLiteral("No session bus"));
  QDBusPendingCall pending = bus.asyncCall(message, timeoutMs);
  if (!pending.isFinished()) {
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // The second check skips the loop when the reply came while the watcher was being set up.
    if (!pending.isFinished()) loop.exec();
  }
  return pending.reply();
}

// Waits in an event loop rather than blocking the thread, so timers and incoming calls are served
// between attempts.
void Sleep(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

CallResult SendWithRetry(const QDBusMessage& message, const QString& peer, const CallOptions& options) {
  // One deadline covers all attempts together, so retries do not lengthen the caller's limit.
  QDeadlineTimer deadline = options.timeoutMs == kNoTimeout ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                            : QDeadlineTimer(qint64(options.timeoutMs));
  for (;;) {
    // Each attempt gets only the time left. It is at least 1 ms, because QtDBus reads a negative
    // limit as its own default.
    const qint64 left = deadline.isForever() ? kNoTimeout : qMax<qint64>(1, deadline.remainingTime());
    CallResult r = wire::DecodeReply(SendAndWait(message, int(left)), peer);
    if (r.error != CallError::Busy || !options.retryBusy) return r;
    // Another pause would use up what is left, so the busy answer is reported as a time-out. With
    // a limit of 250 ms and immediate busy answers, attempts run at about 0, 99 and 198 ms; then
    // some 52 ms remain and the loop gives up.
    if (!deadline.isForever() && deadline.remainingTime() <= 99) {
      r.error = CallError::Timeout;
      return r;
    }
    Sleep(99);
  }
}

QDBusMessage NewCall(const ObjectRef& target, const char* method) {
  return QDBusMessage::createMethodCall(target.service, target.path, QLatin1String(kDispatchInterface),
                                        QLatin1String(method));
}

bool TargetValid(const ObjectRef& target, CallResult* r) {
  if (!target.IsNull() && !target.service.isEmpty()) return true;
  // Reported as a result without touching the bus, so callers handle a null reference like any
  // failed call.
  r->error = CallError::NoObject;
  r->message = QStringLiteral("Null object reference");
  return false;
}
}  // namespace

bool BusAvailable() { return Bus().isConnected(); }

CallResult Invoke(const ObjectRef& target, const QString& member, const QVariantList& args,
                  const CallOptions& options) {
  CallResult r;
  if (!TargetValid(target, &r)) return r;
  QDBusMessage m = NewCall(target, "Call");
  QVariantList wireArgs;
  // Conversion gets the target's service as well as the value, as decoding a reply gets the peer
  // it came from.
  for (const QVariant& a : args) wireArgs << wire::ToWire(a, target.service);
  // The arguments travel as one list after the member name, so the message has two arguments
  // however many the member takes.
  m << member << QVariant::fromValue(wireArgs);
  return SendWithRetry(m, target.service, options);
}

CallResult GetProperty(const ObjectRef& target, const QString& name, const CallOptions& options) {
  CallResult r;
  if (!TargetValid(target, &r)) return r;
  QDBusMessage m = NewCall(target, "Get");
  m << name;
  return SendWithRetry(m, target.service, options);
}

CallResult PutProperty(const ObjectRef& target, const QString& name, const QVariant& value,
                       const CallOptions& options) {
  CallResult r;
  if (!TargetValid(target, &r)) return r;
  QDBusMessage m = NewCall(target, "Put");
  // The wrapper makes the value a D-Bus variant, so the method's signature is the same for a
  // number, a text or any other type.
  m << name << QVariant::fromValue(QDBusVariant(wire::ToWire(value, target.service)));
  return SendWithRetry(m, target.service, options);
}

bool NameHasOwner(const QString& name) {
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  m << name;
  const QDBusMessage reply = SendAndWait(m, 5000);
  // A failed or late query counts as no owner, so false does not prove that the name is free.
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toBool();
}

QString NameOwner(const QString& name) {
  QDBusMessage m =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
  m << name;
  const QDBusMessage reply = SendAndWait(m, 5000);
  // The daemon answers with an error when nobody owns the name; that and a failed query both give
  // an empty text.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().toString();
}

ObjectRef GetActiveObject(const QString& progId) {
  const QString name = ProgIdBusName(progId);
  if (!NameHasOwner(name)) return {};
  // The reference holds the well-known name, not the owner's unique one, so it reaches whichever
  // process owns the name at the time of a call.
  return ObjectRef{name, QLatin1String(kApplicationPath)};
}

ObjectRef CreateObject(const QString& progId, int timeoutMs, QString* error) {
  const QString name = ProgIdBusName(progId);
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
  // The daemon's method takes a text and an unsigned number of flags; a plain 0 would be sent as a
  // signed integer and not fit its signature.
  m << name << 0u;
  const QDBusMessage reply = SendAndWait(m, timeoutMs);
  // A program already running also gives a normal reply, so this serves both a fresh start and an
  // existing instance.
  if (reply.type() != QDBusMessage::ReplyMessage) {
    if (error) *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return {};
  }
  return ObjectRef{name, QLatin1String(kApplicationPath)};
}

std::optional<DdeConversation> DdeConnect(const QString& service, const QString& topic) {
  const QString name = DdeServiceBusName(service);
  if (!NameHasOwner(name)) return std::nullopt;
  // Only the service name has been checked; the topic is not contacted until the first call on it.
  return DdeConversation{service, topic, ObjectRef{name, DdeTopicPath(topic)}};
}

bool DdeExecute(const DdeConversation& conversation, const QString& text, bool wait, int timeoutMs) {
  CallOptions options;
  options.timeoutMs = timeoutMs;
  const CallResult r = Invoke(conversation.target, QStringLiteral("Execute"), {text, wait}, options);
  // A host that returns no value counts as having accepted the command; a returned false counts as
  // refusal.
  return r.Ok() && (!r.hasValue || r.value.toBool());
}

namespace {

// Windows whose host did not answer lately: a stopped or hung program keeps
// its names on the bus, and asking it again would cost the whole limit at
// every search. Such a window counts as not there for a while.
constexpr int kWindowAnswerMs = 2000;
constexpr int kSilentWindowMs = 10000;

QHash<QString, QDeadlineTimer>& SilentWindows() {
  // The table lives as long as the process and has no lock, so window searches must stay on one
  // thread.
  static QHash<QString, QDeadlineTimer> silent;
  return silent;
}

bool Silent(const QString& name) {
  auto& silent = SilentWindows();
  const auto it = silent.find(name);
  if (it == silent.end()) return false;
  if (!it->hasExpired()) return true;
  // The time is up, so the host is asked again; if it still hangs, the search enters it anew.
  silent.erase(it);
  return false;
}

// The windows whose bus names start with `prefix`; their properties are
// asked all at once, so the search costs one limit however many hosts hang.
// With an owner, only the windows whose names that connection owns are
// asked (the bus daemon tells the owners, the other programs hear nothing).
QList<WindowInfo> ListWindowsWithPrefix(const QString& prefix, const QString& owner = {}) {
  QList<WindowInfo> out;
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
  const QDBusMessage reply = SendAndWait(m, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
  const QStringList names = reply.arguments().first().toStringList();
  struct Asked {
    QString name;
    QList<QDBusPendingCall> calls;  // Class, Title, Visible, Pid
  };
  QList<Asked> asked;
  QDBusConnection bus = Bus();
  for (const QString& name : names) {
    if (!name.startsWith(prefix) || Silent(name)) continue;
    if (!owner.isEmpty() && NameOwner(name) != owner) continue;
    Asked a{name, {}};
    for (const char* property : {"Class", "Title", "Visible", "Pid"}) {
      QDBusMessage get = NewCall(ObjectRef{name, QLatin1String(kWindowPath)}, "Get");
      get << QString::fromLatin1(property);
      get.setAutoStartService(false);
      a.calls << bus.asyncCall(get, kWindowAnswerMs);
    }
    asked << a;
  }
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    for (const Asked& a : asked)
      for (const QDBusPendingCall& c : a.calls)
        if (!c.isFinished()) return;
    loop.quit();
  });
  poll.start();
  if (!asked.isEmpty()) loop.exec();
  for (const Asked& a : asked) {
    const CallResult cls = wire::DecodeReply(a.calls[0].reply(), a.name);
    if (cls.error == CallError::Timeout || cls.error == CallError::Disconnected) {
      SilentWindows().insert(a.name, QDeadlineTimer(kSilentWindowMs));
      continue;
    }
    if (!cls.Ok()) continue;  // gone meanwhile
    WindowInfo w;
    w.ref = ObjectRef{a.name, QLatin1String(kWindowPath)};
    w.windowClass = cls.value.toString();
    w.title = wire::DecodeReply(a.calls[1].reply(), a.name).value.toString();
    w.visible = wire::DecodeReply(a.calls[2].reply(), a.name).value.toBool();
    w.pid = wire::DecodeReply(a.calls[3].reply(), a.name).value.toLongLong();
    out << w;
  }
  return out;
}

}  // namespace

QList<WindowInfo> ListWindows() { return ListWindowsWithPrefix(QLatin1String(kWindowPrefix)); }

QList<WindowInfo> ListWindowsOf(const QString& owner) {
  if (owner.isEmpty()) return {};
  return ListWindowsWithPrefix(QLatin1String(kWindowPrefix), owner);
}

std::optional<WindowInfo> FindWindowByClass(const QString& windowClass) {
  // The class is part of the bus name: only those windows are asked.
  QString prefix = WindowBusName(windowClass, 0);
  prefix.chop(1);  // "...p0" -> "...p"
  // The host's own answer confirms the match. Case is ignored, as the bus name holds the class
  // only in lower case.
  for (const WindowInfo& w : ListWindowsWithPrefix(prefix))
    if (w.windowClass.compare(windowClass, Qt::CaseInsensitive) == 0) return w;
  return std::nullopt;
}

std::optional<WindowInfo> FindWindowByTitlePrefix(const QString& prefix) {
  // Asks every window that is not marked silent, then takes the first match in the order the bus
  // lists the names. The comparison is case-sensitive, and an empty prefix matches the first
  // window.
  for (const WindowInfo& w : ListWindows())
    if (w.title.startsWith(prefix)) return w;
  return std::nullopt;
}

std::optional<WindowInfo> FindWindowByTitlePart(const QString& part) {
  for (const WindowInfo& w : ListWindows())
    if (w.title.contains(part)) return w;
  return std::nullopt;
}

// True means that the host answered without an error; a value it may return is not looked at.
bool RaiseWindow(const WindowInfo& window) { return Invoke(window.ref, QStringLiteral("Raise")).Ok(); }
bool ShowWindow(const WindowInfo& window) { return Invoke(window.ref, QStringLiteral("Show")).Ok(); }
bool PostKeys(const WindowInfo& window, const QString& keys) {
  return Invoke(window.ref, QStringLiteral("PostKeys"), {EncodeKeys(keys)}).Ok();
}
bool CopyData(const WindowInfo& window, quint32 data, const QString& text) {
  // The Windows message carries a NUL-terminated text; the bus carries the text.
  QString t = text;
  while (t.endsWith(QChar(0))) t.chop(1);
  // The number is widened to a signed 64-bit type, so values above 2147483647 stay positive on the
  // way.
  return Invoke(window.ref, QStringLiteral("CopyData"), {qlonglong(data), t}).Ok();
}

}  // namespace rastrel::hostbus

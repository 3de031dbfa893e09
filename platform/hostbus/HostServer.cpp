#include "platform/hostbus/HostServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSet>
#include <QTimer>

#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/Wire.h"

namespace rastrel::hostbus {

// State shared by all copies of one HostCall. Dispatch fills in message and connection before a
// handler runs, so a kept copy has what it needs to answer after Dispatch has returned.
struct HostCall::Data {
  QDBusMessage message;
  QDBusConnection connection{QString()};
  bool answered = false;
  bool deferred = false;
  bool isGet = false;  // a Get answers with a bare variant
  bool wrongType = false;  // answer a text instead of the value
  // A bus call takes a single reply, so the first answer wins: a handler that calls Reply and then
  // Fail has sent the value, and the error is dropped.
  void Send(const QDBusMessage& m) {
    if (answered) return;
    answered = true;
    connection.send(m);
  }
};

HostCall::HostCall() : data(std::make_shared<Data>()) {}

QString HostCall::Sender() const { return data->message.service(); }

void HostCall::Reply(const QVariant& value) { ReplyWithByRef(value, {}); }

void HostCall::ReplyVoid() { ReplyWithByRef(QVariant(), {}); }

// The other value replies end here. An invalid value means "no result"; byRef maps argument
// positions to the values handed back for them.
void HostCall::ReplyWithByRef(const QVariant& value, const QMap<int, QVariant>& byRef) {
  if (data->answered) return;
  if (data->wrongType) {
    QMap<int, QVariant> texts;
    for (auto it = byRef.begin(); it != byRef.end(); ++it) texts.insert(it.key(), QStringLiteral("#garbage"));
    // Cleared before the recursion, which would otherwise never end. A result of 2.5 with byRef
    // {1: 7} goes out as "#garbage" with {1: "#garbage"}; a call without a result still has none.
    data->wrongType = false;
    return ReplyWithByRef(value.isValid() ? QVariant(QStringLiteral("#garbage")) : value, texts);
  }
  // The caller reads plain paths as objects of this host, so only ours go
  // as plain paths; a reference to the caller's own object keeps its name.
  const QString peer;
  QDBusMessage reply = data->message.createReply();
  if (data->isGet) {
    // A D-Bus variant cannot be empty, so a property without a value is sent as an empty string.
    reply << QVariant::fromValue(QDBusVariant(value.isValid() ? wire::ToWire(value, peer) : QVariant(QString())));
  } else {
    // The result travels as a list of no or one element, which lets the caller tell "no value"
    // from any value. The list itself does not go through ToWire: that would pack a lone 2.5 into
    // an array of doubles, where the introspection data promises an array of variants.
    QVariantList result;
    if (value.isValid()) result << wire::ToWire(value, peer);
    QMap<int, QDBusVariant> refs;
    for (auto it = byRef.begin(); it != byRef.end(); ++it)
      refs.insert(it.key(), QDBusVariant(wire::ToWire(it.value(), peer)));
    reply << QVariant::fromValue(result) << QVariant::fromValue(refs);
  }
  data->Send(reply);
}

void HostCall::Fail(CallError error, const QString& message) {
  data->Send(data->message.createErrorReply(CallErrorName(error), message));
}

// Only stops Dispatch from failing the call when the handler returns without an answer. The
// handler must keep a copy and answer through it, or the caller waits until its time limit.
void HostCall::Defer() { data->deferred = true; }
bool HostCall::Answered() const { return data->answered; }
bool HostCall::Deferred() const { return data->deferred; }

// Names come out in lower case, as the tables store them. A name that is both method and getter is
// listed once; one found only in setters is not listed.
QStringList DispatchObject::MemberNames() const {
  QStringList names = methods.keys() + getters.keys();
  names.sort();
  names.removeDuplicates();
  return names;
}

// Owns the DispatchObjects in objects_ and is itself owned by the HostServer, so owner_ is valid
// for its whole life.
class HostServer::Impl : public QDBusVirtualObject {
 public:
  explicit Impl(HostServer* owner) : owner_(owner) {}
  ~Impl() override { qDeleteAll(objects_); }

  HostServer* owner_;
  QHash<QString, DispatchObject*> objects_;
  QDBusConnection bus_ = QDBusConnection::sessionBus();
  QTimer busWatch_;
  bool started_ = false;

  bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection);

  QString introspect(const QString& path) const override {
    QString xml;
    if (objects_.contains(path))
      xml += QStringLiteral(
          "<interface name=\"%1\">"
          "<method name=\"Call\"><arg name=\"member\" type=\"s\" direction=\"in\"/>"
          "<arg name=\"args\" type=\"av\" direction=\"in\"/>"
          "<arg name=\"result\" type=\"av\" direction=\"out\"/>"
          "<arg name=\"byref\" type=\"a{iv}\" direction=\"out\"/></method>"
          "<method name=\"Get\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
          "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>"
          "<method name=\"Put\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
          "<arg name=\"value\" type=\"v\" direction=\"in\"/></method>"
          "<method name=\"Members\"><arg name=\"names\" type=\"as\" direction=\"out\"/></method>"
          "</interface>")
                 .arg(QLatin1String(kDispatchInterface));
    // Only the next path segment is a child: for "/App" the objects "/App/Docs" and "/App/Docs/1"
    // both give "Docs", which the set keeps once. A path without an object of its own still lists
    // its children, so a browser can walk down through it.
    QSet<QString> children;
    const QString prefix = path == QLatin1String("/") ? QStringLiteral("/") : path + QLatin1Char('/');
    for (auto it = objects_.begin(); it != objects_.end(); ++it)
      if (it.key().startsWith(prefix)) children.insert(it.key().mid(prefix.size()).section(QLatin1Char('/'), 0, 0));
    for (const QString& c : children) xml += QStringLiteral("<node name=\"%1\"/>").arg(c);
    return xml;
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) return HandleProperties(message, connection);
    // False hands the message back to QtDBus, which answers introspection requests itself with the
    // help of introspect().
    if (message.interface() != QLatin1String(kDispatchInterface)) return false;
    const QVariantList first = message.arguments();
    // A message without arguments, such as Members, has no member name to ask about and is never
    // delayed.
    const int delay = owner_->delayHook && !first.isEmpty() ? owner_->delayHook(message.path(), first[0].toString()) : 0;
    if (delay > 0) {
      message.setDelayedReply(true);
      // The server is the timer's context object: if it is destroyed during the wait, the call is
      // dropped instead of running on a deleted Impl. The object is looked up after the wait, so
      // one removed meanwhile gives NoObject.
      QTimer::singleShot(delay, owner_, [this, message, connection] { Dispatch(message, connection); });
      return true;
    }
    Dispatch(message, connection);
    return true;
  }

  void Dispatch(const QDBusMessage& message, const QDBusConnection& connection) {
    HostCall call;
    call.data->message = message;
    call.data->connection = connection;
    DispatchObject* object = objects_.value(message.path());
    if (!object) {
      call.Fail(CallError::NoObject, QStringLiteral("No object at %1").arg(message.path()));
      return;
    }
    const QVariantList a = message.arguments();
    const QString method = message.member();
    if (owner_->wrongTypeHook && !a.isEmpty() && owner_->wrongTypeHook(object->path, a[0].toString()))
      call.data->wrongType = true;
    // Checked before the method is examined, so a member made to fail reaches neither onCall nor
    // its handler. An error reply ignores wrongType, so failing wins when both hooks apply.
    if (owner_->failHook && !a.isEmpty() && owner_->failHook(object->path, a[0].toString())) {
      call.member = a[0].toString();
      if (method == QLatin1String("Get")) call.data->isGet = true;
      call.Fail(CallError::Failed, QStringLiteral("%1 failed").arg(call.member));
      return;
    }
    if (method == QLatin1String("Call") && a.size() == 2) {
      call.member = a[0].toString();
      call.args = wire::FromWire(a[1], QString()).toList();
      if (owner_->onCall) owner_->onCall(object->path, call.member, call.args);
      const QString key = call.member.toLower();
      // The function is copied out of the table, so a handler may remove or replace its own object
      // while it runs: its captured state lives on in the copy, and nothing after the call touches
      // object. A method takes precedence over a property of the same name.
      if (const MethodFn fn = object->methods.value(key)) {
        fn(call);
      } else if (call.args.isEmpty() && object->getters.contains(key)) {
        // A call without arguments of a property gives the property, as a
        // late-bound call on Windows does.
        call.Reply(object->getters.value(key)());
      } else if (call.args.size() == 1 && object->setters.contains(key) && !object->getters.contains(key)) {
        // A call with one argument assigns to a property that has a setter but no getter entry.
        // With a getter entry as well, the same call ends as UnknownMember, and writing goes
        // through Put.
        object->setters.value(key)(call.args[0]) ? call.ReplyVoid()
                                                 : call.Fail(CallError::BadArgs, QStringLiteral("Bad value"));
      } else {
        call.Fail(CallError::UnknownMember,
                  QStringLiteral("%1 has no member %2").arg(object->typeName, call.member));
      }
    } else if (method == QLatin1String("Get") && a.size() == 1) {
      // Must be set before Reply, which picks the shape of the answer by it: a bare variant here,
      // a list and a map for Call.
      call.data->isGet = true;
      call.member = a[0].toString();
      if (owner_->onCall) owner_->onCall(object->path, QStringLiteral("get:") + call.member, {});
      if (const GetterFn fn = object->getters.value(call.member.toLower()))
        call.Reply(fn());
      else
        call.Fail(CallError::UnknownMember,
                  QStringLiteral("%1 has no property %2").arg(object->typeName, call.member));
    } else if (method == QLatin1String("Put") && a.size() == 2) {
      call.member = a[0].toString();
      const QVariant value = wire::FromWire(a[1], QString());
      if (owner_->onCall) owner_->onCall(object->path, QStringLiteral("put:") + call.member, {value});
      const SetterFn fn = object->setters.value(call.member.toLower());
      if (!fn)
        call.Fail(CallError::UnknownMember,
                  QStringLiteral("%1 has no writable property %2").arg(object->typeName, call.member));
      else if (!fn(value))
        call.Fail(CallError::Failed, QStringLiteral("%1 refused the value").arg(call.member));
      else
        call.data->Send(message.createReply());
    } else if (method == QLatin1String("Members")) {
      call.data->Send(message.createReply(QVariant(object->MemberNames())));
    } else {
      call.Fail(CallError::BadArgs, QStringLiteral("Bad call %1").arg(method));
    }
    // A handler that returned without answering or deferring would leave the caller waiting for
    // its whole time limit, so the call is failed here.
    if (!call.Answered() && !call.Deferred())
      call.Fail(CallError::Failed, QStringLiteral("%1 gave no answer").arg(call.member));
  }
};

// "busctl get-property" and "gdbus introspect" read an object's properties
// through the standard interface: map it onto the getters (read-only).
bool HostServer::Impl::HandleProperties(const QDBusMessage& message, const QDBusConnection& connection) {
  // These reads go straight to the getters; the delay, fail and wrong-type hooks and onCall do not
  // see them.
  DispatchObject* object = objects_.value(message.path());
  const QVariantList a = message.arguments();
  if (!object) return false;
  if (message.member() == QLatin1String("Get") && a.size() == 2) {
    // The first argument, the interface name, is ignored; the second is the property, matched
    // without regard to case.
    const GetterFn fn = object->getters.value(a[1].toString().toLower());
    if (!fn) {
      connection.send(message.createErrorReply(CallErrorName(CallError::UnknownMember), a[1].toString()));
      return true;
    }
    const QVariant v = fn();
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(v.isValid() ? wire::ToWire(v, QString()) : QVariant(QString())))));
    return true;
  }
  if (message.member() == QLatin1String("GetAll")) {
    QVariantMap all;
    for (auto it = object->getters.begin(); it != object->getters.end(); ++it) {
      const QVariant v = it.value()();
      // Properties without a value are left out, while a single Get answers them with an empty
      // string. The names are the lower-case keys.
      if (v.isValid()) all.insert(it.key(), wire::ToWire(v, QString()));
    }
    connection.send(message.createReply(QVariant(all)));
    return true;
  }
  connection.send(message.createErrorReply(CallErrorName(CallError::Failed), QStringLiteral("Properties are read-only here")));
  return true;
}

HostServer::HostServer(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>(this)) {
  wire::RegisterTypes();
}

// The bus holds a plain pointer to the Impl, so the registration has to go before impl_ is
// destroyed.
HostServer::~HostServer() {
  if (impl_->started_) impl_->bus_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
}

bool HostServer::Start(QString* error) {
  if (!impl_->bus_.isConnected()) {
    if (error) *error = QStringLiteral("No session bus");
    return false;
  }
  // SubPath routes every path below the root to this one object, so objects added after Start are
  // served without a registration of their own.
  if (!impl_->bus_.registerVirtualObject(QStringLiteral("/"), impl_.get(), QDBusConnection::SubPath)) {
    if (error) *error = impl_->bus_.lastError().message();
    return false;
  }
  impl_->started_ = true;
  // QtDBus does not end a program whose bus went away: watch it.
  connect(&impl_->busWatch_, &QTimer::timeout, this, [this] {
    if (!impl_->bus_.isConnected()) {
      // Stopped first, so BusLost is emitted once and not on every tick.
      impl_->busWatch_.stop();
      emit BusLost();
    }
  });
  impl_->busWatch_.start(500);
  return true;
}

QString HostServer::UniqueName() const { return impl_->bus_.baseService(); }

// An object already at the path is deleted, which invalidates pointers that AddObject or Object
// returned for it earlier. The table keeps ownership of the new one; the caller fills it through
// Method and Property.
DispatchObject* HostServer::AddObject(const QString& path, const QString& typeName) {
  delete impl_->objects_.take(path);
  auto* object = new DispatchObject{path, typeName, {}, {}, {}};
  impl_->objects_.insert(path, object);
  return object;
}

DispatchObject* HostServer::Object(const QString& path) const { return impl_->objects_.value(path); }
bool HostServer::HasObject(const QString& path) const { return impl_->objects_.contains(path); }
void HostServer::RemoveObject(const QString& path) { delete impl_->objects_.take(path); }

NameClaim HostServer::ClaimName(const QString& busName, bool queue) {
  QDBusConnectionInterface* iface = impl_->bus_.interface();
  if (!iface) return NameClaim::Failed;
  const auto reply = iface->registerService(
      busName, queue ? QDBusConnectionInterface::QueueService : QDBusConnectionInterface::DontQueueService,
      // Nobody else may take a host's name while it runs.
      QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return NameClaim::Failed;
  switch (reply.value()) {
    case QDBusConnectionInterface::ServiceRegistered:
      return NameClaim::Owner;
    case QDBusConnectionInterface::ServiceQueued:
      return NameClaim::Queued;
    default:
      return NameClaim::Exists;
  }
}

void HostServer::ReleaseName(const QString& busName) {
  if (QDBusConnectionInterface* iface = impl_->bus_.interface()) iface->unregisterService(busName);
}

}  // namespace rastrel::hostbus

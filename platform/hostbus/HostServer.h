#pragma once
// The serving side of the host bus: a table of late-bound objects by path,
// each with methods and properties by case-insensitive name. Calls may be
// answered later (input members), while the host keeps serving other calls.
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

#include "platform/hostbus/HostValue.h"

namespace rastrel::hostbus {

// One incoming call. Copies share the call: keep one to answer later.
class HostCall {
 public:
  HostCall();
  QString member;
  QVariantList args;  // object references of this host have an empty service

  QString Sender() const;
  void Reply(const QVariant& value);
  void ReplyVoid();
  void ReplyWithByRef(const QVariant& value, const QMap<int, QVariant>& byRef);
  void Fail(CallError error, const QString& message);
  // Marks the call as answered later through a kept copy.
  void Defer();
  bool Answered() const;
  bool Deferred() const;

  struct Data;
  std::shared_ptr<Data> data;
};

using MethodFn = std::function<void(HostCall&)>;
using GetterFn = std::function<QVariant()>;
using SetterFn = std::function<bool(const QVariant&)>;

struct DispatchObject {
  QString path;
  QString typeName;
  QHash<QString, MethodFn> methods;  // keys lower-case
  QHash<QString, GetterFn> getters;
  QHash<QString, SetterFn> setters;
  void Method(const QString& name, MethodFn fn) { methods.insert(name.toLower(), std::move(fn)); }
  void Property(const QString& name, GetterFn get, SetterFn set = {}) {
    getters.insert(name.toLower(), std::move(get));
    if (set) setters.insert(name.toLower(), std::move(set));
  }
  QStringList MemberNames() const;
};

enum class NameClaim { Owner, Queued, Exists, Failed };

class HostServer : public QObject {
  Q_OBJECT
 public:
  explicit HostServer(QObject* parent = nullptr);
  ~HostServer() override;

  // Exports the object table on the session bus.
  bool Start(QString* error = nullptr);
  QString UniqueName() const;

  DispatchObject* AddObject(const QString& path, const QString& typeName);
  DispatchObject* Object(const QString& path) const;
  void RemoveObject(const QString& path);
  bool HasObject(const QString& path) const;

  // Running-object-table semantics: a second host with the same name waits
  // in the queue and takes over when the first ends.
  NameClaim ClaimName(const QString& busName, bool queue = true);
  void ReleaseName(const QString& busName);

  // Members made to fail on purpose (a host's failure knobs): checked
  // before every Call, Get and Put.
  std::function<bool(const QString& path, const QString& member)> failHook;

  // Calls answered late on purpose (a host's "slow" knobs): the milliseconds
  // a member's call waits before it is served; the host serves other calls
  // meanwhile. 0 serves at once.
  std::function<int(const QString& path, const QString& member)> delayHook;

  // Members that answer with a text where their value (and ByRef values)
  // would be (a host's "wrong type" knobs).
  std::function<bool(const QString& path, const QString& member)> wrongTypeHook;

  // Called for every call before dispatch (tracing, history).
  std::function<void(const QString& path, const QString& member, const QVariantList& args)> onCall;

 signals:
  // The bus connection is gone: a host ends with its bus.
  void BusLost();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rastrel::hostbus

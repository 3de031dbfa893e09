// The registration service "ZentrioSvr.ZtApplication" and its connector
// "ZentrioSvrConnector.ZtConApplication" (one process, --platform ztsvr):
// hosts register themselves with AddCadApp; the link reads the list.
#include <QTimer>

#include "platform/hostbus/HostClient.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identities.h"

namespace rastrel::cadhost {
namespace {

using hostbus::CallError;
using hostbus::HostCall;
using hostbus::ObjectRef;

// Entries stay in the order they registered. Only CadAppCount prunes the list; the item methods
// read it as it stands, so an index taken after a count stays good until the next count, even when
// AddCadApp appends in between.
class RegistrationIdentity : public Identity {
 public:
  void ApplyDefaults(HostOptions& o) override {
    // Ids already given in the options win; the two defaults go in only as a pair, when the list
    // is empty.
    if (o.progIds.isEmpty()) o.progIds << o.registrationProgId << o.connectorProgId;
    o.noDde = true;
    o.windowClass.clear();  // no window
    o.window = false;
  }

  bool Build(HostCore& core, QString* error) override {
    Q_UNUSED(error);
    core_ = &core;
    hostbus::DispatchObject* app = core.server().AddObject(QStringLiteral("/app"), QStringLiteral("ZtApplication"));
    app->Property(QStringLiteral("CadAppCount"), [this] {
      DropVanished();
      return int(entries_.size());
    });
    // Wraps a getter in the shared range check. Indexes start at 0: with two entries, 0 and 1
    // answer and 2 fails. A missing argument converts to 0 and reads the first entry.
    auto indexed = [this](std::function<QVariant(const Entry&)> get) {
      return [this, get](HostCall& c) {
        const int i = c.args.value(0).toInt();
        if (i < 0 || i >= entries_.size()) return c.Fail(CallError::Failed, QStringLiteral("Index out of range"));
        c.Reply(get(entries_[i]));
      };
    };
    app->Method(QStringLiteral("CadAppItemType"), indexed([](const Entry& e) { return QVariant(e.code); }));
    app->Method(QStringLiteral("CadAppItemVer"), indexed([](const Entry& e) { return QVariant(e.version); }));
    app->Method(QStringLiteral("CadAppItemIUnk"), indexed([](const Entry& e) { return QVariant::fromValue(e.app); }));
    app->Method(QStringLiteral("AddCadApp"), [this](HostCall& c) {
      if (c.args.size() != 3 || c.args[0].userType() != qMetaTypeId<ObjectRef>())
        return c.Fail(CallError::BadArgs, QStringLiteral("AddCadApp(application, version, code)"));
      ObjectRef ref = c.args[0].value<ObjectRef>();
      // A reference without a service gets the caller's, so DropVanished and the readers of the
      // list have a target to call.
      if (ref.service.isEmpty()) ref.service = c.Sender();
      entries_ << Entry{ref, c.args[1].toDouble(), c.args[2].toInt()};
      core_->Note(QStringLiteral("register"), QStringLiteral("%1 %2 code %3").arg(ref.service, ref.path).arg(c.args[2].toInt()));
      c.ReplyVoid();
    });
    return true;
  }

 private:
  struct Entry {
    ObjectRef app;
    double version = 0;
    int code = 0;
  };

  // A host that ended is no longer listed.
  void DropVanished() {
    hostbus::CallOptions quick;
    quick.timeoutMs = 2000;
    // Runs backwards, so that removing an entry shifts only those already checked.
    for (int i = int(entries_.size()) - 1; i >= 0; --i) {
      const hostbus::CallResult r = hostbus::GetProperty(entries_[i].app, QStringLiteral("Name"), quick);
      // Other errors, such as a slow answer, keep the entry: a busy host has not ended.
      if (r.error == CallError::NotRunning || r.error == CallError::Disconnected) entries_.removeAt(i);
    }
  }

  HostCore* core_ = nullptr;
  QList<Entry> entries_;
};

}  // namespace

std::unique_ptr<Identity> MakeRegistrationIdentity() { return std::make_unique<RegistrationIdentity>(); }

}  // namespace rastrel::cadhost

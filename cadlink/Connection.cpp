#include "cadlink/Connection.h"

#include <QDeadlineTimer>
#include <QHash>

#include "base/Log.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/family/CadFamily.h"

namespace rastrel {

using hostbus::CallResult;
using hostbus::ObjectRef;

namespace {
// How long a program that did not answer counts as not there.
constexpr int kSilentHostMs = 10000;

// The program left or another took its name: said once, and nothing more
// goes out on this link.
void LoseLink() {
  ZtState& z = Zt();
  if (z.objects.lost) return;
  WriteLog(QStringLiteral("Utracono połączenie z CAD: ") + z.objects.busName);
  z.objects.lost = true;
  z.objects.attached = false;
  ztShowConnectError();
}
}  // namespace

CallResult ztCall(const ObjectRef& target, const QString& member, const QVariantList& args) {
  return hostbus::Invoke(target, member, args, ztCallOptions());
}

CallResult ztGet(const ObjectRef& target, const QString& name) {
  return hostbus::GetProperty(target, name, ztCallOptions());
}

bool ztPut(const ObjectRef& target, const QString& name, const QVariant& value) {
  return hostbus::PutProperty(target, name, value, ztCallOptions()).Ok();
}

ObjectRef ztGetObject(const ObjectRef& target, const QString& name) {
  if (target.IsNull()) return {};
  const CallResult r = ztGet(target, name);
  if (!r.Ok() || !r.IsObject()) return {};
  return r.Object();
}

// An empty string is a valid text here; only a null target, a failed call, a missing value, an
// object or an unconvertible value gives nothing.
std::optional<QString> ztGetText(const ObjectRef& target, const QString& name) {
  if (target.IsNull()) return std::nullopt;
  const CallResult r = ztGet(target, name);
  if (!r.Ok() || !r.hasValue || r.IsObject() || !r.value.canConvert<QString>()) return std::nullopt;
  return r.value.toString();
}

bool ztAnswers(const ObjectRef& target) {
  if (target.IsNull()) return false;
  const QString owner = hostbus::NameOwner(target.service);
  if (owner.isEmpty()) return false;
  // Owners (one per process) that did not answer lately.
  static QHash<QString, QDeadlineTimer> silent;
  // The key is the owner's name on the bus, so a restarted program is asked at once although its
  // service name is unchanged.
  if (const auto it = silent.constFind(owner); it != silent.cend()) {
    if (!it->hasExpired()) return false;
    silent.remove(owner);
  }
  hostbus::CallOptions quick;
  quick.timeoutMs = Zt().connectTimeoutMs;
  quick.retryBusy = false;  // busy with input is an answer
  // Any answer counts, an error about the member too.
  const CallResult r = hostbus::GetProperty(target, QStringLiteral("Name"), quick);
  if (r.error != hostbus::CallError::Timeout && r.error != hostbus::CallError::Disconnected &&
      r.error != hostbus::CallError::NotRunning)
    return true;
  WriteLog(QStringLiteral("CAD nie odpowiada: ") + target.service);
  // Only a time-out is remembered, as the case where asking again could cost the full wait. Within
  // the next 10000 ms the same owner gets false without a call.
  if (r.error == hostbus::CallError::Timeout) silent.insert(owner, QDeadlineTimer(kSilentHostMs));
  return false;
}

void ztShowConnectError() {
  if (Zt().showError && ztUi().showError) ztUi().showError();
}

ObjectRef ztGetRunningObject(const QString& progId) {
  const ZtState& z = Zt();
  if (z.supplied) return z.objects.supplied;
  const ObjectRef app = hostbus::GetActiveObject(progId);
  return ztAnswers(app) ? app : ObjectRef{};
}

ObjectRef ztGetAppObject(const QString& progId) { return CurrentFamily().AppObject(progId); }

int ztAttachAutomation() {
  ztEnsureInit();
  ZtState& z = Zt();
  if (!ztUsesAutomation()) return -1;
  if (z.linkOpen && z.objects.lost) return 0;
  // Within one open link the objects stay as they were attached: a walk
  // asks for them once, not for every raster; only whether the program
  // still owns its name is asked (of the bus, not of the program).
  if (z.linkOpen && z.objects.attached && !z.objects.app.IsNull()) {
    if (ztHostAlive()) return 1;
    LoseLink();
    return 0;
  }
  const ObjectRef app = ztPinToOwner(ztGetAppObject());
  if (app.IsNull()) {
    ztShowConnectError();
    return 0;
  }
  const TCadFamily& family = CurrentFamily();
  const QString docMember = family.DocumentMember();
  const QString aux = family.AuxMember();
  // What the previous objects still answer.
  int result = 2;
  if (!z.objects.app.IsNull() && !ztGetObject(z.objects.app, docMember).IsNull()) result = 1;
  if (!aux.isEmpty() && (z.objects.doc.IsNull() || ztGetObject(z.objects.doc, aux).IsNull())) result = 3;

  z.objects.app = app;
  const int attached = family.AttachObjects(result);
  z.objects.attached = attached > 0 && z.linkOpen;
  return attached;
}

ObjectRef ztPinToOwner(const ObjectRef& target) {
  if (target.IsNull()) return {};
  // A unique name (":1.42") is its own owner.
  if (target.service.startsWith(u':')) return target;
  const QString owner = hostbus::NameOwner(target.service);
  if (owner.isEmpty()) return {};
  ZtObjects& o = Zt().objects;
  o.busName = target.service;
  o.owner = owner;
  ObjectRef pinned = target;
  pinned.service = owner;
  return pinned;
}

bool ztLinkLost() { return Zt().linkOpen && Zt().objects.lost; }

ObjectRef ztLibrary() {
  ZtState& z = Zt();
  // Kept only for the open link: outside one the program may be another.
  if (!z.linkOpen) return ztGetObject(z.objects.app, QStringLiteral("Library"));
  if (z.objects.library.IsNull()) z.objects.library = ztGetObject(z.objects.app, QStringLiteral("Library"));
  return z.objects.library;
}

bool ztConnect() {
  ZtState& z = Zt();
  if (z.platform == 0) return ztInitLink();
  // False here means an outer caller owns the link, so this caller must not close it.
  if (z.linkOpen) return false;
  z.linkOpen = true;
  if (z.supplied) {
    z.objects.app = z.objects.supplied;
    ztAttachAutomation();
    z.settings.useAxAuto = true;
    z.cadAnswered = true;
    return true;
  }
  WriteLog(QStringLiteral("Podłączanie do %1 %2").arg(z.displayName).arg(z.platform));
  if (ztUsesAutomation()) {
    WriteLog(QStringLiteral("OLE włączone"));
    z.cadAnswered = ztAttachAutomation() > 0;
    if (!z.cadAnswered) {
      WriteLog(QStringLiteral("Podłączenie do OLE nie powiodło się"));
      z.linkOpen = false;
    }
    return true;
  }
  WriteLog(QStringLiteral("DDE włączone"));
  if (z.objects.dde) WriteLog(QStringLiteral("ztDDEClientConv powinien być nil a nie jest"));
  z.cadAnswered = CurrentFamily().ConnectDde();
  if (!z.cadAnswered) {
    ztShowConnectError();
    WriteLog(QStringLiteral("Podłączenie do DDE nie powiodło się"));
  }
  return true;
}

void ztDisconnect() {
  ZtState& z = Zt();
  WriteLog(QStringLiteral("Zakończono połączenie z CAD"));
  z.linkOpen = false;
  z.objects.app = {};
  z.objects.utility = {};
  z.objects.modelSpace = {};
  z.objects.view = {};
  z.objects.entities = {};
  z.objects.dde.reset();
  z.objects.attached = false;
  z.objects.library = {};
  z.objects.collection = {};
  z.objects.matrix = {};
  z.objects.matrixSx = z.objects.matrixSy = 0;
  z.objects.indexBaseKnown = false;
  z.objects.lost = false;
  z.objects.busName.clear();
  z.objects.owner.clear();
}

void ztReconnect() {
  ztDisconnect();
  ztConnect();
}

std::optional<hostbus::WindowInfo> ztFindCadWindow() {
  // While the link knows its program, that program's own window: the other
  // programs on the bus are not asked, nor anyone once the program is lost.
  if (ztLinkLost()) return std::nullopt;
  const QList<hostbus::WindowInfo> own = hostbus::ListWindowsOf(Zt().objects.owner);
  if (!own.isEmpty()) return own.first();
  return CurrentFamily().FindWindow();
}

void ztBringCadToFront() {
  const auto w = ztFindCadWindow();
  if (!w) return;
  if (!w->visible) hostbus::ShowWindow(*w);
  hostbus::RaiseWindow(*w);
}

bool ztHostAlive() {
  const ZtState& z = Zt();
  if (z.linkOpen && z.objects.lost) return false;
  if (!z.objects.owner.isEmpty() && !z.objects.busName.isEmpty())
    return hostbus::NameOwner(z.objects.busName) == z.objects.owner;
  for (const hostbus::ObjectRef* ref : {&z.objects.app, &z.objects.supplied, &z.objects.doc})
    if (!ref->IsNull()) return hostbus::NameHasOwner(ref->service);
  if (z.objects.dde) return hostbus::NameHasOwner(z.objects.dde->target.service);
  return true;
}

void ztShutdown() {
  ZtState& z = Zt();
  if (z.linkOpen) ztDisconnect();
  z.objects = ZtObjects{};
}

}  // namespace rastrel

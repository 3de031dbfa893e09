#include "cadlink/Connection.h"

#include <QDeadlineTimer>
#include <QHash>

#include "base/Log.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"

namespace rastrel {

using hostbus::CallResult;
using hostbus::ObjectRef;

namespace {
// How long a program that did not answer counts as not there.
constexpr int kSilentHostMs = 10000;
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
  if (r.error == hostbus::CallError::Timeout) silent.insert(owner, QDeadlineTimer(kSilentHostMs));
  return false;
}

void ztShowConnectError() {
  if (Zt().showError && ztUi().showError) ztUi().showError();
}

namespace {

QString DocumentMember(TCadPlatform code) {
  if (code == cad::kUstn8) return QStringLiteral("ActiveDesignFile");
  if (code == cad::kTcad) return QStringLiteral("ActiveDrawing");
  return QStringLiteral("ActiveDocument");
}

bool IsAcadLike(TCadPlatform code) { return code == cad::kAcadR14 || code == cad::kAcad || code == cad::kIcad; }

// The auxiliary object a code asks the document for.
QString AuxMember(TCadPlatform code) {
  if (IsAcadLike(code)) return QStringLiteral("Utility");
  if (code == cad::kTcad) return QStringLiteral("ActiveView");
  if (code == cad::kDcad) return QStringLiteral("Entities");
  return {};
}

// MicroStation's object counts only with a design file open.
bool HasDesignFile(const ObjectRef& app, TCadPlatform code) {
  if (code == cad::kUstn8) {
    const CallResult r = ztGet(app, QStringLiteral("HasActiveDesignFile"));
    return r.Ok() && r.value.toBool();
  }
  const auto name = ztGetText(ztGetObject(app, QStringLiteral("MbeDgnInfo")), QStringLiteral("dgnFileName"));
  return name && !name->isEmpty();
}

ObjectRef RunningOrCreated(const QString& progId) {
  ObjectRef app = ztGetRunningObject(progId);
  if (app.IsNull()) app = ztCreateAppObject(progId);
  return app;
}

ObjectRef CorelObject() {
  auto byTitle = [](const QList<CorelTitle>& titles) -> QString {
    const QList<hostbus::WindowInfo> windows = hostbus::ListWindows();
    for (const CorelTitle& t : titles)
      for (const hostbus::WindowInfo& w : windows)
        if (w.title.contains(t.title)) return t.progId;
    return {};
  };
  const QString first = byTitle(CorelTitles());
  if (first.isEmpty()) return {};
  ObjectRef app = RunningOrCreated(first);
  if (!app.IsNull()) return app;
  const QString second = byTitle(CorelFallbackTitles());
  return second.isEmpty() ? ObjectRef{} : RunningOrCreated(second);
}

ObjectRef AcadObject(const QString& only) {
  ZtState& z = Zt();
  const QStringList ids = only.isEmpty() ? PlatformOf(cad::kAcad).progIds : QStringList{only};
  for (const QString& id : ids) {
    const ObjectRef app = ztGetRunningObject(id);
    if (app.IsNull()) continue;
    if (id.startsWith(QLatin1String("BricscadApp"), Qt::CaseInsensitive)) z.displayName = QStringLiteral("Bricscad");
    if (id.compare(QLatin1String("ZwCAD+.Application"), Qt::CaseInsensitive) == 0) z.displayName = QStringLiteral("ZwCAD+");
    const QString name = ztGetText(app, QStringLiteral("Name")).value_or(QString()).toLower();
    if (name.contains(QLatin1String("bricscad"))) z.displayName = QStringLiteral("Bricscad");
    if (name.contains(QLatin1String("autocad lt"))) z.subVersion = cad::kAcadLtDde;
    if (name.contains(QLatin1String("zwcad+")))
      z.displayName = QStringLiteral("ZwCAD+");
    else if (name.contains(QLatin1String("zwcad")))
      z.displayName = QStringLiteral("ZwCAD");
    return app;
  }
  return {};
}

ObjectRef IcadObject() {
  ZtState& z = Zt();
  const QString cls = z.settings.icadClassString;
  ObjectRef app = cls.isEmpty() ? ObjectRef{} : ztGetRunningObject(cls);
  const QString icad = QStringLiteral("ICAD.Application");
  if (app.IsNull() && cls.compare(icad, Qt::CaseInsensitive) != 0) app = ztGetRunningObject(icad);
  struct Next {
    const char* progId;
    const char* display;
    bool toAcad;
  };
  static const Next next[] = {{"ZWCAD.Application", nullptr, false},
                              {"ZwCAD+.Application", "ZwCAD+", true},
                              {"ZWCAD.Application.2017", "ZwCAD", false},
                              {"PCAD_AC_X.AcadApplication", "Ares", false},
                              {"Gcad.Application", nullptr, false},
                              {"Gcad.Application.13", nullptr, false},
                              {"Gcad.Application.15", nullptr, false},
                              {"GStarCAD.Application", nullptr, false}};
  for (const Next& n : next) {
    if (!app.IsNull()) break;
    app = ztGetRunningObject(QLatin1String(n.progId));
    if (app.IsNull()) continue;
    if (n.display) z.displayName = QLatin1String(n.display);
    if (n.toAcad) z.platform = cad::kAcad;
  }
  return app;
}

}  // namespace

ObjectRef ztGetRunningObject(const QString& progId) {
  const ZtState& z = Zt();
  if (z.supplied) return z.objects.supplied;
  const ObjectRef app = hostbus::GetActiveObject(progId);
  return ztAnswers(app) ? app : ObjectRef{};
}

ObjectRef ztGetAppObject(const QString& progId) {
  ZtState& z = Zt();
  switch (z.platform) {
    case cad::kUstn7:
    case cad::kUstn8: {
      const QString id = progId.isEmpty() ? PlatformOf(z.platform).progIds.first() : progId;
      ObjectRef app = ztGetRunningObject(id);
      if (app.IsNull() && z.settings.getComObjMode == 1 && hostbus::FindWindowByClass(QStringLiteral("MstnTop")))
        app = ztCreateAppObject(id);
      if (app.IsNull() || !HasDesignFile(app, z.platform)) return {};
      return app;
    }
    case cad::kAcad:
    case cad::kAcadR14:
      return AcadObject(progId);
    case cad::kIcad:
      return progId.isEmpty() ? IcadObject() : ztGetRunningObject(progId);
    case cad::kTcad:
      return ztGetRunningObject(progId.isEmpty() ? QStringLiteral("TurboCAD.Application") : progId);
    case cad::kDcad:
      return ztGetRunningObject(!progId.isEmpty()              ? progId
                                : z.subVersion == cad::kDcadExpress ? QStringLiteral("DesignCADExpress.Application")
                                                                    : QStringLiteral("DesignCAD.Application"));
    case cad::kCorel:
      return progId.isEmpty() ? CorelObject() : RunningOrCreated(progId);
    default:
      return {};
  }
}

int ztAttachAutomation() {
  ztEnsureInit();
  ZtState& z = Zt();
  if (!ztUsesAutomation()) return -1;
  const ObjectRef app = ztGetAppObject();
  if (app.IsNull()) {
    ztShowConnectError();
    return 0;
  }
  const TCadPlatform code = z.platform;
  const QString docMember = DocumentMember(code);
  const QString aux = AuxMember(code);
  // What the previous objects still answer.
  int result = 2;
  if (!z.objects.app.IsNull() && !ztGetObject(z.objects.app, docMember).IsNull()) result = 1;
  if (!aux.isEmpty() && (z.objects.doc.IsNull() || ztGetObject(z.objects.doc, aux).IsNull())) result = 3;

  z.objects.app = app;
  if (code != cad::kUstn7) {
    const ObjectRef doc = ztGetObject(app, docMember);
    if (doc.IsNull()) return -4;
    z.objects.doc = doc;
  }
  if (IsAcadLike(code)) {
    z.objects.utility = ztGetObject(z.objects.doc, QStringLiteral("Utility"));
    z.objects.modelSpace = ztGetObject(z.objects.doc, QStringLiteral("ModelSpace"));
    if (z.objects.utility.IsNull() || z.objects.modelSpace.IsNull()) return -4;
    const QString name = ztGetText(z.objects.doc, QStringLiteral("FullName")).value_or(QString());
    if (!name.isEmpty() && name == z.lastDrawingName) return result;
    z.pointDefined = false;
    z.rectDefined = false;
    if (!name.isEmpty()) {
      z.lastDrawingName = name;
      return 3;
    }
    return result;
  }
  if (code == cad::kTcad) {
    z.objects.view = ztGetObject(z.objects.doc, QStringLiteral("ActiveView"));
    if (z.objects.view.IsNull()) return -4;
  }
  if (code == cad::kDcad) {
    z.objects.entities = ztGetObject(z.objects.doc, QStringLiteral("Entities"));
    if (z.objects.entities.IsNull()) return -4;
  }
  return result;
}

namespace {

bool ConnectDde() {
  ZtState& z = Zt();
  const TCadPlatform code = z.platform;
  if (code == cad::kUstn7 || code == cad::kUstn8) {
    z.objects.dde = hostbus::DdeConnect(QStringLiteral("Ustn"), QStringLiteral("keyin"));
    if (z.objects.dde && !ztAnswers(z.objects.dde->target)) z.objects.dde.reset();
    return z.objects.dde.has_value();
  }
  if (code == cad::kAcad || code == cad::kAcadR14) {
    const QStringList services = PlatformOf(code).ddeServices;
    const QString topic = PlatformOf(code).ddeTopic;
    for (int i = 0; i < services.size(); ++i) {
      if (z.ddeServiceIndex != 0 && z.ddeServiceIndex != i + 1) continue;
      z.objects.dde = hostbus::DdeConnect(services[i], topic);
      if (z.objects.dde && !ztAnswers(z.objects.dde->target)) z.objects.dde.reset();
      if (!z.objects.dde) continue;
      if (z.ddeServiceIndex == 0 && i == 0) z.subVersion = cad::kAcadLtDde;
      z.ddeServiceIndex = i + 1;
      // "AutoCAD.R20.DDE" and later need no cancel prefix. Asked at every
      // connection: the set-up after detection puts the prefix back before
      // it connects again through the remembered service.
      if (services[i].startsWith(QLatin1String("AutoCAD.R")) && services[i].mid(9, 2).toInt() >= 20)
        z.cancelPrefix.clear();
      return true;
    }
  }
  return false;
}

}  // namespace

bool ztConnect() {
  ZtState& z = Zt();
  if (z.platform == 0) return ztInitLink();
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
  z.cadAnswered = ConnectDde();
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
}

void ztReconnect() {
  ztDisconnect();
  ztConnect();
}

std::optional<hostbus::WindowInfo> ztFindCadWindow() {
  const ZtState& z = Zt();
  const ObjectRef app = z.objects.app;
  auto caption = [&] { return ztGetText(app, QStringLiteral("Caption")).value_or(QString()); };
  auto byTitle = [](const QString& prefix) -> std::optional<hostbus::WindowInfo> {
    if (prefix.isEmpty()) return std::nullopt;
    return hostbus::FindWindowByTitlePrefix(prefix);
  };
  switch (z.platform) {
    case cad::kUstn7:
      return hostbus::FindWindowByClass(QStringLiteral("MstnTop"));
    case cad::kUstn8: {
      const QString c = caption();
      return c.isEmpty() ? hostbus::FindWindowByClass(QStringLiteral("MstnTop")) : byTitle(c);
    }
    case cad::kAcad:
    case cad::kAcadR14: {
      if (auto w = byTitle(caption())) return w;
      return byTitle(QStringLiteral("AutoCAD"));
    }
    case cad::kIcad: {
      if (auto w = byTitle(caption())) return w;
      const QString cls = z.displayName == QLatin1String("ZwCAD") ? QStringLiteral("ZwCADApplicationWindow")
                                                                  : QStringLiteral("IntelliCADApplicationWindow");
      if (auto w = hostbus::FindWindowByClass(cls)) return w;
      return hostbus::FindWindowByClass(QStringLiteral("ICADApplicationWindow"));
    }
    case cad::kTcad:
      return hostbus::FindWindowByTitlePart(QStringLiteral("TurboCAD"));
    case cad::kDcad:
      return hostbus::FindWindowByClass(z.subVersion == cad::kDcadExpress ? QStringLiteral("DesignCADExpress16")
                                                                          : QStringLiteral("DesignCAD3DMAX16"));
    case cad::kCorel:
      return hostbus::FindWindowByTitlePart(QStringLiteral("Corel"));
    default:
      return std::nullopt;
  }
}

void ztBringCadToFront() {
  const auto w = ztFindCadWindow();
  if (!w) return;
  if (!w->visible) hostbus::ShowWindow(*w);
  hostbus::RaiseWindow(*w);
}

bool ztHostAlive() {
  const ZtState& z = Zt();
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

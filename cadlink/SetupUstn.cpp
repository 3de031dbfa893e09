// MicroStation's set-up: which generation runs (V7, V8, XM) and through
// what (automation or DDE), then the VBA project.
#include "base/Log.h"
#include "cadlink/CadVersion.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"

namespace rastrel {

namespace {

const QString kV7 = QStringLiteral("MicroStation.Application");
const QString kV8 = QStringLiteral("MicroStationDGN.Application");

// Both probes ask this first and give up before any bus or DDE call when no such window exists, so
// a machine without MicroStation open pays nothing for them.
bool HasMstnWindow() { return hostbus::FindWindowByClass(QStringLiteral("MstnTop")).has_value(); }

// Connects over DDE as `code` with the error dialog off; the version when
// MicroStation answered, else nothing. The link is closed afterwards.
std::optional<double> DdeVersion(TCadPlatform code) {
  // Leaves `code` in z.platform and automation off on return, whatever the outcome. A caller that
  // goes on to fail must put the earlier platform back itself.
  ZtState& z = Zt();
  z.settings.useAxAuto = false;
  z.platform = code;
  const bool showError = z.showError;
  z.showError = false;
  // Drops the old conversation and the open mark, so that ztConnect has to build a new link as
  // `code` instead of reusing one made for another generation.
  z.linkOpen = false;
  z.objects.dde.reset();
  ztConnect();
  // Put back before the answer is looked at, so both ways out restore the caller's setting.
  z.showError = showError;
  if (!z.cadAnswered) {
    ztDisconnect();
    return std::nullopt;
  }
  // The version has to be asked while the link is still open, hence before ztDisconnect.
  const double v = ztGetCadVersion();
  ztDisconnect();
  return v;
}

// Creates `progId` (guarded) as `code`: settings read again, automation and
// creation mode 1 when it worked, automation off when not.
void CreateAs(const QString& progId, TCadPlatform code, const QString& failLog, bool guarded = true) {
  // The object serves as a test that creation works and is not stored. The platform is set before
  // the settings are read, and the automation choice is written after, so the reading cannot undo
  // it.
  ZtState& z = Zt();
  const hostbus::ObjectRef obj = guarded ? ztCreateAppObject(progId)
                                         : hostbus::CreateObject(progId, z.createTimeoutMs);
  z.platform = code;
  ztReadSettings();
  if (!obj.IsNull()) {
    z.settings.useAxAuto = true;
    z.settings.getComObjMode = 1;
  } else {
    WriteLog(failLog);
    z.settings.useAxAuto = false;
  }
}

// Registered and answering: a stopped MicroStation keeps its names.
bool Running(const QString& progId) { return ztAnswers(hostbus::GetActiveObject(progId)); }

}  // namespace

// Goes from the surest evidence to the weakest: a V8 that answers on the bus, then the version
// told over DDE, then creating an application. False means that no usable generation was found.
bool ztProbeMicroStationV8(bool tryV7) {
  ZtState& z = Zt();
  if (!HasMstnWindow()) return false;
  WriteLog(QStringLiteral("Próbuję ole dla Ustn v8"));
  if (Running(kV8)) {
    z.platform = cad::kUstn8;
    z.settings.useAxAuto = true;
    return true;
  }
  WriteLog(QStringLiteral("getobj dla Ustn v8 nie powiodło się"));
  const TCadPlatform previous = z.platform;
  WriteLog(QStringLiteral("Próbuję dde dla ustn"));
  const auto version = DdeVersion(cad::kUstn8);
  if (version) {
    WriteLog(QStringLiteral("dde powiodło się, sprawdzam wersję ustn"));
    // 8.01 is the border between the generations: 7.1 goes on to the V7 branch, 8.05 to the V8
    // creation below.
    if (*version < 8.01) {
      if (!tryV7) {
        // DdeVersion has overwritten the platform. Automation stays off here, and
        // ztSetupMicroStation reads the settings again when it gets false.
        z.platform = previous;
        return false;
      }
      WriteLog(QStringLiteral("Próbuję ole dla Ustn v7"));
      if (Running(kV7)) {
        z.platform = cad::kUstn7;
        z.settings.useAxAuto = true;
        return true;
      }
      WriteLog(QStringLiteral("getobj dla Ustn v7 nie powiodło się"));
      WriteLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v7"));
      CreateAs(kV7, cad::kUstn7, QStringLiteral("ole z użyciem CreateOleObject dla ustn v7 nie powiodło się"));
      // True even when the creation failed: MicroStation has answered over DDE, and CreateAs has
      // then left automation off, so the link can go that way.
      return true;
    }
    WriteLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v8"));
    CreateAs(kV8, cad::kUstn8, QStringLiteral("ole z użyciem CreateOleObject dla ustn v8 nie powiodło się"));
    return true;
  }
  WriteLog(QStringLiteral("dde dla ustn nie powiodło się"));
  WriteLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v8 (XM)"));
  // DDE was silent, so the creation alone decides, and a success is taken as XM. The mode and
  // automation flags follow ztReadSettings so that they have the last word.
  if (!hostbus::CreateObject(kV8, z.createTimeoutMs).IsNull()) {
    z.platform = cad::kUstn8;
    z.subVersion = cad::kUstnXm;
    ztReadSettings();
    z.settings.getComObjMode = 1;
    z.settings.useAxAuto = true;
    return true;
  }
  WriteLog(QStringLiteral("ole z użyciem CreateOleObject dla ustn v8 (XM) nie powiodło się"));
  z.platform = previous;
  return false;
}

// The mirror of the V8 probe, starting from the V7 name. `tryV8` says whether a newer generation
// may be accepted in place of V7.
bool ztProbeMicroStationV7(bool tryV8) {
  ZtState& z = Zt();
  if (!HasMstnWindow()) return false;
  WriteLog(QStringLiteral("Próbuję OLE dla Ustn v7"));
  if (Running(kV7)) {
    z.platform = cad::kUstn7;
    z.settings.useAxAuto = true;
    if (tryV8) {
      // The V7 name can be answered by a newer program, so the version decides. Platform and
      // automation are set above because the query runs on that link.
      if (ztGetCadVersion() < 8.01) return true;
      z.platform = cad::kUstn8;
      // Passing false keeps the V8 probe from turning back to V7.
      return ztProbeMicroStationV8(false);
    }
  } else {
    WriteLog(QStringLiteral("GetObj dla Ustn v7 nie powiodło się"));
  }
  const TCadPlatform previous = z.platform;
  WriteLog(QStringLiteral("Próbuję DDE dla ustn"));
  const auto version = DdeVersion(cad::kUstn7);
  if (version) {
    WriteLog(QStringLiteral("DDE powiodło się, sprawdzam wersję ustn"));
    if (*version < 8.01) {
      WriteLog(QStringLiteral("Próbuję jeszcze raz OLE z użyciem CreateOleObject dla ustn v7"));
      CreateAs(kV7, cad::kUstn7, QStringLiteral("OLE z użyciem CreateOleObject dla ustn v7 nie powiodło się"));
      return true;
    }
    // A newer MicroStation answered but the caller wants V7 alone: the old platform returns and
    // the probe fails.
    if (!tryV8) {
      z.platform = previous;
      return false;
    }
    if (Running(kV8)) {
      z.platform = cad::kUstn8;
      z.settings.useAxAuto = true;
      return true;
    }
    WriteLog(QStringLiteral("Próbuję jeszcze raz OLE z użyciem CreateOleObject dla ustn v8"));
    CreateAs(kV8, cad::kUstn8, QStringLiteral("OLE z użyciem CreateOleObject dla ustn v8 nie powiodło się"));
    return true;
  }
  WriteLog(QStringLiteral("DDE dla ustn nie powiodło się"));
  // The XM attempt below would yield code V8, so it is left out when V8 is not wanted.
  if (!tryV8) {
    z.platform = previous;
    return false;
  }
  WriteLog(QStringLiteral("Próbuję jeszcze raz OLE z użyciem CreateOleObject dla ustn v8 (XM)"));
  if (!ztCreateAppObject(kV8).IsNull()) {
    z.platform = cad::kUstn8;
    z.subVersion = cad::kUstnXm;
    ztReadSettings();
    z.settings.getComObjMode = 1;
    z.settings.useAxAuto = true;
    return true;
  }
  WriteLog(QStringLiteral("OLE z użyciem CreateOleObject dla ustn v8 (XM) nie powiodło się"));
  z.platform = previous;
  return false;
}

bool ztSetupMicroStation() {
  ZtState& z = Zt();
  const TCadPlatform code = z.platform;
  // Probing is for automatic settings that nobody supplied. The other generation is offered just
  // while detecting and when its platform is allowed.
  if (z.settings.useAutoSettings && !z.supplied) {
    const bool found = code == cad::kUstn7
                           ? ztProbeMicroStationV7(z.detecting && ztIsPlatformAllowed(cad::kUstn8))
                           : ztProbeMicroStationV8(z.detecting && ztIsPlatformAllowed(cad::kUstn7));
    // A failed probe may have switched automation off, so the stored settings are brought back
    // before connecting.
    if (!found) ztReadSettings();
  }
  const bool opened = ztConnect();
  if (code == cad::kUstn8 && z.cadAnswered) {
    const double version = ztGetCadVersion();
    // From version 10 on the project file is not looked for: 8.11 searches for it, 10.0 gets an
    // empty name. An empty name, also from a failed search, turns both macro settings off, so no
    // command relies on a project that is not there.
    z.vbaProject = version >= 10 ? QString() : ztFindSupportFile(QStringLiteral("Zentrio_1_2.mvba"));
    if (z.vbaProject.isEmpty()) {
      z.settings.useVbaMacro = false;
      z.settings.preferVbaMacro = false;
    }
  }
  return opened;
}

}  // namespace rastrel

/*
 * Holds the single ZtState that the link shares and answers questions drawn from it together with
 * the platform table, such as whether a code is allowed and whether to talk automation or DDE.
 */
#include "cadlink/LinkState.h"

namespace rastrel {

// Built on the first call, which also builds the platform table through the default order in
// ZtSettings. Code that builds that table must therefore not call Zt().
ZtState& Zt() {
  static ZtState state;
  return state;
}

void ztResetState() {
  ZtState& s = Zt();
  // Fields not copied below fall back to their initial values, so a new field that must survive a
  // restart has to be added here.
  ZtState fresh;
  fresh.allowed = s.allowed;
  fresh.applicationTitle = s.applicationTitle;
  fresh.callTimeoutMs = s.callTimeoutMs;
  fresh.connectTimeoutMs = s.connectTimeoutMs;
  fresh.createTimeoutMs = s.createTimeoutMs;
  fresh.cmdActiveLimitMs = s.cmdActiveLimitMs;
  s = fresh;
}

void ztSetAllowedPlatforms(const QList<TCadPlatform>& codes) {
  Zt().allowed.clear();
  for (TCadPlatform c : codes)
    if (IsKnownPlatform(c) && PlatformOf(c).detectionRank > 0) Zt().allowed.insert(c);
}

bool ztIsPlatformAllowed(TCadPlatform code) { return Zt().allowed.contains(code); }

bool ztUsesAutomation() {
  const PlatformInfo& p = PlatformOf(Zt().platform);
  const bool automation = !p.progIds.isEmpty();
  const bool dde = !p.ddeServices.isEmpty();
  // AutoCAD R14 has no automation object: DDE whatever the setting says.
  if (dde && !automation) return false;
  // AutoCAD (12) has both ways, so the setting decides. IntelliCAD (21) has ProgIDs and no DDE
  // service, so the answer is true even with useAxAuto off.
  return Zt().settings.useAxAuto || (automation && !dde);
}

hostbus::CallOptions ztCallOptions() {
  hostbus::CallOptions o;
  o.timeoutMs = Zt().callTimeoutMs;
  return o;
}

}  // namespace rastrel

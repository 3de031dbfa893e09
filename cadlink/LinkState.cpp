#include "cadlink/LinkState.h"

namespace rastrel {

ZtState& Zt() {
  static ZtState state;
  return state;
}

void ztResetState() {
  ZtState& s = Zt();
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
    if (c != cad::kVncad && IsKnownPlatform(c)) Zt().allowed.insert(c);
}

bool ztIsPlatformAllowed(TCadPlatform code) { return Zt().allowed.contains(code); }

bool ztUsesAutomation() {
  const TCadPlatform c = Zt().platform;
  // AutoCAD R14 has no automation object: DDE whatever the setting says.
  if (c == cad::kAcadR14) return false;
  return Zt().settings.useAxAuto || c == cad::kIcad || c == cad::kTcad || c == cad::kDcad || c == cad::kCorel;
}

hostbus::CallOptions ztCallOptions() {
  hostbus::CallOptions o;
  o.timeoutMs = Zt().callTimeoutMs;
  return o;
}

}  // namespace rastrel

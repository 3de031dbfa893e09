// The command-line options that preset the platform.
#include <cmath>

#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"

namespace rastrel {

namespace {

// The whole number after the prefix; nothing for junk.
std::optional<int> NumberAfter(const QString& argument, int prefixLength) {
  // Trimming lets "/cad: 7" give 7, while an empty rest or "7x" fails the conversion and gives
  // nothing, so a real zero stays distinct from junk.
  bool ok = false;
  const int n = argument.mid(prefixLength).trimmed().toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

// Each flag can only switch a setting off, whatever its letter case or place among the arguments;
// a setting without its flag keeps its value.
void ApplyFlags(const QStringList& arguments) {
  ZtSettings& s = Zt().settings;
  for (const QString& a : arguments) {
    if (a.compare(QLatin1String("/cadddde"), Qt::CaseInsensitive) == 0) s.useAxAuto = false;
    if (a.compare(QLatin1String("/cadnoprefervba"), Qt::CaseInsensitive) == 0) s.preferVbaMacro = false;
    if (a.compare(QLatin1String("/cadnousevba"), Qt::CaseInsensitive) == 0) s.useVbaMacro = false;
  }
}

}  // namespace

void ztParseCommandLine(const QStringList& arguments) {
  ZtState& z = Zt();
  for (const QString& a : arguments) {
    if (a.size() <= 5) continue;
    if (a.startsWith(QLatin1String("/cad:"), Qt::CaseInsensitive)) {
      const auto code = NumberAfter(a, 5);
      // Junk, a value below 1 or a code this program does not allow stop
      // the scan without any connection.
      if (!code || *code < 1 || !ztIsPlatformAllowed(*code)) return;
      z.platform = *code;
      z.subVersion = 0;
      if (ztInitLink()) ztDisconnect();
      if (z.linkOpen) ztDisconnect();
      // Applied after ztInitLink because that call reads the settings through ztReadSettings; the
      // flags are thus the last to write them.
      ApplyFlags(arguments);
      return;
    }
    if (a.startsWith(QLatin1String("/ztsvr:"), Qt::CaseInsensitive)) {
      const auto index = NumberAfter(a, 7);
      if (!index || *index < 0) return;
      const hostbus::ObjectRef server = hostbus::GetActiveObject(QStringLiteral("ZentrioSvr.ZtApplication"));
      if (server.IsNull()) return;
      const hostbus::CallResult type = ztCall(server, QStringLiteral("CadAppItemType"), {*index});
      const hostbus::CallResult ver = ztCall(server, QStringLiteral("CadAppItemVer"), {*index});
      const hostbus::CallResult app = ztCall(server, QStringLiteral("CadAppItemIUnk"), {*index});
      bool ok = false;
      const int code = type.value.toInt(&ok);
      if (!type.Ok() || !ok || !ver.Ok() || !app.Ok() || !app.IsObject() || app.Object().IsNull() ||
          !ztIsPlatformAllowed(code))
        return;
      // Nothing is stored until all three answers have passed the checks, so a refused entry
      // leaves the state as it was.
      z.platform = code;
      z.subVersion = int(std::lround(ver.value.toDouble()));
      // The supplied object must be set before ztInitLink, since ztConnect then takes it instead
      // of looking one up. ztDisconnect keeps it, so later connections use it again.
      z.objects.supplied = app.Object();
      z.supplied = true;
      ztInitLink();
      ztDisconnect();
      return;
    }
  }
}

}  // namespace rastrel

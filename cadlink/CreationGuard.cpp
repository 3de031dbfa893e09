// Creating an automation object, guarded against CAD programs that crash
// or hang while their object is created: the value "0" is written before
// the creation and "1" after it returns, so a value still "0" at the next
// creation tells that the last one never came back.
#include <QElapsedTimer>

#include "base/Log.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "platform/Registry.h"

namespace rastrel {

hostbus::ObjectRef ztCreateAppObject(const QString& progId) {
  ZtState& z = Zt();
  const RegistryRoot user = RegistryRoot::CurrentUser;
  if (z.settings.useAutoSettings) {
    const auto value = RegistryRead(user, kCoLogKey, progId);
    const QString last = value ? value->text : QString();
    if (last == QLatin1String("0")) {
      ztUi().pauseDetection(true);
      const bool retry = ztUi().askCreationRetry && ztUi().askCreationRetry();
      if (!retry) RegistryWriteString(user, kCoLogKey, progId, QStringLiteral("2"));
      ztUi().pauseDetection(false);
      if (!retry) return {};
    } else if (last == QLatin1String("2")) {
      return {};
    }
  }
  RegistryWriteString(user, kCoLogKey, progId, QStringLiteral("0"));
  QElapsedTimer clock;
  clock.start();
  QString error;
  const hostbus::ObjectRef obj = hostbus::CreateObject(progId, z.createTimeoutMs, &error);
  // A creation that ran into the time limit never came back: the "0" stays
  // for the next start to find.
  if (!obj.IsNull() || clock.elapsed() < z.createTimeoutMs)
    RegistryWriteString(user, kCoLogKey, progId, QStringLiteral("1"));
  if (obj.IsNull()) WriteLog(QStringLiteral("Utworzenie obiektu %1 nie powiodło się: %2").arg(progId, error));
  return obj;
}

}  // namespace rastrel

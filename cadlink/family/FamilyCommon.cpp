#include <QFile>

#include "cadlink/family/Families.h"
#include "platform/Codepage.h"

namespace rastrel::family {

hostbus::CallOptions InputCallOptions() {
  hostbus::CallOptions o;
  o.timeoutMs = hostbus::kNoTimeout;
  o.retryBusy = false;
  return o;
}

hostbus::CallResult InputCall(const hostbus::ObjectRef& target, const QString& member, const QVariantList& args) {
  return hostbus::Invoke(target, member, args, InputCallOptions());
}

std::optional<QString> TakeExchangeFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  f.close();
  f.remove();
  return FromAnsi(bytes);
}

void RemoveFile(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

std::optional<double> NumberOf(const QVariant& v) {
  if (v.userType() == QMetaType::QString || !v.isValid()) return std::nullopt;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

ZtRect OrderedRect(double x1, double y1, double x2, double y2) {
  ZtRect r;
  r.status = 1;
  r.northMin = std::min(y1, y2);
  r.northMax = std::max(y1, y2);
  r.eastMin = std::min(x1, x2);
  r.eastMax = std::max(x1, x2);
  return r;
}

}  // namespace rastrel::family

/*
 * Holds what the families have in common: helpers for input calls, exchange files, numbers,
 * windows and DDE, followed by the default bodies of TCadFamily and the lookup of a family by its
 * code. Link state lives in Zt(), not in the family objects, so the helpers read and write
 * Zt().objects directly. CurrentFamily() looks up Zt().platform anew on each call, so a change of
 * platform takes effect with the next call.
 */
#include <QFile>
#include <cmath>

#include "base/TextHelpers.h"
#include "cadlink/LinkSettings.h"

#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/family/CadFamily.h"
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

// The file is removed only after it was opened and read; one that cannot be opened stays on disk.
// An empty file still gives a value, so callers can tell it from an unreadable one.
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
  // Text is refused before the conversion because QVariant would turn a string such as "12" into
  // 12.
  if (v.userType() == QMetaType::QString || !v.isValid()) return std::nullopt;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

// x is east and y is north: corners (5, 9) and (2, 4) give east 2 to 5 and north 4 to 9.
ZtRect OrderedRect(double x1, double y1, double x2, double y2) {
  ZtRect r;
  r.status = 1;
  r.northMin = std::min(y1, y2);
  r.northMax = std::max(y1, y2);
  r.eastMin = std::min(x1, x2);
  r.eastMax = std::max(x1, x2);
  return r;
}

double TruncatedVersion(const QString& text) {
  const double v = ParseLenientNumber(text.trimmed());
  return std::isfinite(v) ? std::trunc(v) : 0;
}

hostbus::ObjectRef RunningOrCreated(const QString& progId) {
  hostbus::ObjectRef app = ztGetRunningObject(progId);
  if (app.IsNull()) app = ztCreateAppObject(progId);
  return app;
}

std::optional<hostbus::WindowInfo> WindowByTitlePrefix(const QString& prefix) {
  // Every title starts with an empty prefix, so without this test any window could match.
  // WindowOfCaption relies on it when no caption can be read.
  if (prefix.isEmpty()) return std::nullopt;
  return hostbus::FindWindowByTitlePrefix(prefix);
}

std::optional<hostbus::WindowInfo> WindowOfCaption() {
  return WindowByTitlePrefix(ztGetText(Zt().objects.app, QStringLiteral("Caption")).value_or(QString()));
}

bool ConnectDdeTo(const QString& service, const QString& topic) {
  ZtState& z = Zt();
  z.objects.dde = hostbus::DdeConnect(service, topic);
  // A conversation that opens but does not answer is dropped here, so the pinning below works on a
  // live target only.
  if (z.objects.dde && !ztAnswers(z.objects.dde->target)) z.objects.dde.reset();
  // Bound to the program that answered, as the automation objects are.
  if (z.objects.dde) {
    z.objects.dde->target = ztPinToOwner(z.objects.dde->target);
    if (z.objects.dde->target.IsNull()) z.objects.dde.reset();
  }
  return z.objects.dde.has_value();
}

}  // namespace rastrel::family

namespace rastrel {

hostbus::ObjectRef TCadFamily::AppObject(const QString& /*progId*/) const { return {}; }

int TCadFamily::AttachObjects(int result) const {
  ZtState& z = Zt();
  const hostbus::ObjectRef doc = ztGetObject(z.objects.app, DocumentMember());
  // On -4 the document held so far stays in place; it is replaced only once a new one is found.
  if (doc.IsNull()) return -4;
  z.objects.doc = doc;
  return result;
}

std::optional<hostbus::WindowInfo> TCadFamily::FindWindow() const { return std::nullopt; }

bool TCadFamily::Setup() const { return ztSetupOther(); }

QVariant TCadFamily::MakePoint(double x, double y, double z) const { return hostbus::PointValue(x, y, z); }

bool TCadFamily::PointFromVariant(const QVariant& value, double* x, double* y, double* z) const {
  QList<double> d;
  // The outputs are written only after this test, so a false result leaves the caller's variables
  // untouched.
  if (!hostbus::ToDoubles(value, &d) || d.size() < 3) return false;
  *x = d[0];
  *y = d[1];
  *z = d[2] < 1e-100 ? 0 : d[2];
  return true;
}

// Codes 0 and 50: nothing to talk to.
const TCadFamily& NoFamily() {
  static const TCadFamily family;
  return family;
}

const TCadFamily& FamilyOf(TCadPlatform code) {
  const TCadFamily* family = PlatformOf(code).family;
  return family ? *family : NoFamily();
}

const TCadFamily& CurrentFamily() { return FamilyOf(Zt().platform); }

}  // namespace rastrel

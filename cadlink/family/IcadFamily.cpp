// The IntelliCAD family (code 21): point objects, the first corner when
// GetPoint fails at once, the command-line form of insertion and the
// model-space index base.
#include <QElapsedTimer>

#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/Families.h"

namespace rastrel::icad {

using hostbus::CallResult;
using hostbus::ObjectRef;

QVariant MakePoint(double x, double y, double z) {
  const ObjectRef library = ztGetObject(Zt().objects.app, QStringLiteral("Library"));
  const CallResult r = ztCall(library, QStringLiteral("CreatePoint"), {x, y, z});
  if (r.Ok() && r.IsObject()) return r.value;
  return hostbus::PointValue(x, y, z);
}

bool PointFromVariant(const QVariant& value, double* x, double* y, double* z) {
  if (Zt().pointObjects && value.userType() == qMetaTypeId<ObjectRef>()) {
    const ObjectRef p = value.value<ObjectRef>();
    double c[3];
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      const CallResult r = ztGet(p, QString::fromLatin1(names[i]));
      bool ok = false;
      c[i] = r.Ok() && r.value.userType() != QMetaType::QString ? r.value.toDouble(&ok) : 0;
      if (!ok) return false;
    }
    *x = c[0];
    *y = c[1];
    *z = c[2];
    return true;
  }
  QList<double> d;
  if (!hostbus::ToDoubles(value, &d) || d.size() < 3) return false;
  *x = d[0];
  *y = d[1];
  *z = d[2] < 1e-100 ? 0 : d[2];
  return true;
}

CallResult FirstPoint(const ObjectRef& utility, const QVariant& zero) {
  // Some IntelliCAD versions refuse GetPoint at once; GetCorner from a zero
  // point stands in then. A GetPoint that failed after the user spent time
  // in it is a cancel, not a refusal.
  QElapsedTimer clock;
  clock.start();
  CallResult r = family::InputCall(utility, QStringLiteral("GetPoint"));
  if (r.Ok() || r.error == hostbus::CallError::Disconnected || r.error == hostbus::CallError::Busy ||
      clock.elapsed() >= 200)
    return r;
  return family::InputCall(utility, QStringLiteral("GetCorner"), {zero});
}

bool InsertWithLispForm() { return Zt().displayName != QLatin1String("GStarCAD") && Zt().subVersion != cad::kZwcad2017; }

void ModelSpaceIndexBase() {
  if (Zt().subVersion == cad::kGstar2010 || Zt().subVersion == cad::kGstar2012) return;
  ZtLinkScope link;
  const ObjectRef modelSpace = ztGetObject(Zt().objects.doc, QStringLiteral("ModelSpace"));
  const CallResult count = ztGet(modelSpace, QStringLiteral("Count"));
  if (!count.Ok() || count.value.toInt() == 0) return;
  const CallResult item = ztCall(modelSpace, QStringLiteral("Item"), {0});
  const QString handle =
      item.Ok() && item.IsObject() ? ztGetText(item.Object(), QStringLiteral("Handle")).value_or(QString()) : QString();
  ztBlockState().modelSpaceIndexBase = handle.isEmpty() ? 1 : 0;
}

}  // namespace rastrel::icad

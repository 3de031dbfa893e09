// The IntelliCAD family (code 21): point objects, the first corner when
// GetPoint fails at once, the command-line form of insertion and the
// model-space index base.
#include <QElapsedTimer>

#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/Families.h"

namespace rastrel::icad {

using hostbus::CallResult;
using hostbus::ObjectRef;

// Asks the library for a point object and falls back to the plain three-double value when the call
// fails or gives no object, so the caller gets a usable value either way.
QVariant MakePoint(double x, double y, double z) {
  const ObjectRef library = ztLibrary();
  const CallResult r = ztCall(library, QStringLiteral("CreatePoint"), {x, y, z});
  if (r.Ok() && r.IsObject()) return r.value;
  return hostbus::PointValue(x, y, z);
}

// Accepts both forms MakePoint can give: a point object, read member by member, or a list of three
// doubles. The coordinates of an object are collected in c first, so a failure at y or z leaves
// the outputs as they were.
bool PointFromVariant(const QVariant& value, double* x, double* y, double* z) {
  if (Zt().pointObjects && value.userType() == qMetaTypeId<ObjectRef>()) {
    const ObjectRef p = value.value<ObjectRef>();
    double c[3];
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      const CallResult r = ztGet(p, QString::fromLatin1(names[i]));
      bool ok = false;
      // ok stays false when the call failed or gave text, so the 0 chosen here is a placeholder
      // that never reaches the caller. Text is excluded because QVariant would convert a numeric
      // string.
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
  // A busy or vanished host would not be helped by a second call, so those errors are returned as
  // they are. For other errors the time decides: a failure after 50 ms counts as a refusal and
  // leads to GetCorner, one after 3000 ms as the user's cancel. Without the time test, a cancelled
  // pick would at once start another.
  if (r.Ok() || r.error == hostbus::CallError::Disconnected || r.error == hostbus::CallError::Busy ||
      clock.elapsed() >= 200)
    return r;
  return family::InputCall(utility, QStringLiteral("GetCorner"), {zero});
}

bool InsertWithLispForm() { return Zt().displayName != QLatin1String("GStarCAD") && Zt().subVersion != cad::kZwcad2017; }

void ModelSpaceIndexBase() {
  ZtState& z = Zt();
  // These two are not probed: the index base stays at the 0 that ztModelSpaceIndexBase sets before
  // calling here. The answer counts as known only while the link is open, since that function
  // skips its work on the strength of both flags.
  if (z.subVersion == cad::kGstar2010 || z.subVersion == cad::kGstar2012) {
    z.objects.indexBaseKnown = z.linkOpen;
    return;
  }
  ZtLinkScope link;
  const ObjectRef modelSpace =
      z.objects.modelSpace.IsNull() ? ztGetObject(z.objects.doc, QStringLiteral("ModelSpace")) : z.objects.modelSpace;
  const CallResult count = ztGet(modelSpace, QStringLiteral("Count"));
  // An empty model space tells nothing yet: asked again next time.
  if (!count.Ok() || count.value.toInt() == 0) return;
  // Item 0 is the probe. If it gives an object with a handle, numbering starts at 0; if the call
  // fails or no handle can be read, it is taken to start at 1.
  const CallResult item = ztCall(modelSpace, QStringLiteral("Item"), {0});
  const QString handle =
      item.Ok() && item.IsObject() ? ztGetText(item.Object(), QStringLiteral("Handle")).value_or(QString()) : QString();
  ztBlockState().modelSpaceIndexBase = handle.isEmpty() ? 1 : 0;
  // A failed Item call still sets the base to 1 but leaves it unconfirmed, so the next request
  // probes again.
  z.objects.indexBaseKnown = item.Ok() && z.linkOpen;
}

}  // namespace rastrel::icad

namespace rastrel {

using hostbus::ObjectRef;

namespace {

// Takes commands, version, drawing name and block insertion from the AutoCAD family and replaces
// what differs. ConnectDde and AfterDetection are overridden with empty answers on purpose:
// without them the AutoCAD versions would run for this code too.
class TIcadFamily : public TAcadFamily {
 public:
  ObjectRef AppObject(const QString& progId) const override {
    return progId.isEmpty() ? RunningIcad() : ztGetRunningObject(progId);
  }
  bool ConnectDde() const override { return false; }
  std::optional<hostbus::WindowInfo> FindWindow() const override {
    if (auto w = family::WindowOfCaption()) return w;
    // The classes: ZwCAD's, the other programs', the oldest.
    const QStringList classes = PlatformOf(cad::kIcad).windowClasses;
    // The code below uses at() up to index 2, which must not be called on a shorter list.
    if (classes.size() < 3) return std::nullopt;
    // displayName may have been set by RunningIcad, so the application has to be looked up before
    // the window for this choice to fit the program found.
    const QString cls = Zt().displayName == QLatin1String("ZwCAD") ? classes.at(0) : classes.at(1);
    if (auto w = hostbus::FindWindowByClass(cls)) return w;
    return hostbus::FindWindowByClass(classes.at(2));
  }
  bool Setup() const override { return ztSetupIcad(); }
  void AfterDetection() const override {}
  ZtPoint GetPoint(const QString& prompt) const override { return acad::GetPointUtility(prompt); }
  ZtRect GetRect(const QString& prompt) const override { return acad::GetRectUtility(prompt); }
  QVariant MakePoint(double x, double y, double z) const override {
    // The qualified call goes straight to the base version, which builds three doubles without
    // asking the CAD program.
    return Zt().pointObjects ? icad::MakePoint(x, y, z) : TCadFamily::MakePoint(x, y, z);
  }
  bool PointFromVariant(const QVariant& value, double* x, double* y, double* z) const override {
    return icad::PointFromVariant(value, x, y, z);
  }
  void ModelSpaceIndexBase() const override { icad::ModelSpaceIndexBase(); }
  QList<CplTab> SettingsTabs(TCadPlatform) const override { return {CplTab::Icad}; }
  CplTab CurrentSettingsTab() const override { return CplTab::Icad; }

 private:
  // The class string of the settings first, then ICAD.Application, then the
  // other ProgIDs of the table in their order; ZwCAD+ is an AutoCAD.
  static ObjectRef RunningIcad() {
    ZtState& z = Zt();
    const QString cls = z.settings.icadClassString;
    ObjectRef app = cls.isEmpty() ? ObjectRef{} : ztGetRunningObject(cls);
    const QStringList ids = PlatformOf(cad::kIcad).progIds;
    const QString icad = ids.value(0);
    // The comparison avoids asking twice for the same ProgID: when the settings already name it,
    // in whatever case, and it was not found, the search moves on to the table. An empty setting
    // differs from it, so it is asked for here.
    if (app.IsNull() && cls.compare(icad, Qt::CaseInsensitive) != 0) app = ztGetRunningObject(icad);
    struct Shown {
      const char* progId;
      const char* display;
      bool toAcad;
    };
    static const Shown shown[] = {{"ZwCAD+.Application", "ZwCAD+", true},
                                  {"ZWCAD.Application.2017", "ZwCAD", false},
                                  {"PCAD_AC_X.AcadApplication", "Ares", false}};
    // Starts at 1 because entry 0 was tried above, and stops at the first running program, so the
    // order of the table decides when several are running.
    for (qsizetype i = 1; i < ids.size() && app.IsNull(); ++i) {
      app = ztGetRunningObject(ids[i]);
      if (app.IsNull()) continue;
      for (const Shown& s : shown) {
        if (ids[i] != QLatin1String(s.progId)) continue;
        z.displayName = QLatin1String(s.display);
        // Changing the platform here makes CurrentFamily() return the family of that code from the
        // next call on, although this search was started by the IntelliCAD one. Callers should not
        // keep a family reference across the lookup.
        if (s.toAcad) z.platform = cad::kAcad;
      }
    }
    return app;
  }
};

}  // namespace

const TCadFamily& IcadFamily() {
  // One shared object, built at the first call. It can be const because its members keep their
  // state in Zt() and not in the object.
  static const TIcadFamily family;
  return family;
}

}  // namespace rastrel

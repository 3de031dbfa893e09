// FreeCAD (code 70): Rastrel's bridge inside FreeCAD (tools/freecad, started
// by scripts/freecad.sh) answers on the session bus from its application
// object, which stands for the active document too. Points are clicks on
// the working plane of the 3D view, already in drawing coordinates; the
// drawing's units (metres, or millimetres by the setting) are told to the
// bridge on every connection.
#include <QVersionNumber>

#include "cadlink/Connection.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/CadFamily.h"
#include "cadlink/family/Families.h"

namespace rastrel {

namespace {

using hostbus::CallResult;

// x, y and z of a point the bridge answered.
bool PointOf(const CallResult& r, double* x, double* y, double* z) {
  QList<double> d;
  if (!r.Ok() || !hostbus::ToDoubles(r.value, &d) || d.size() < 2) return false;
  *x = d[0];
  *y = d[1];
  *z = d.size() > 2 ? d[2] : 0;
  return true;
}

class TFreecadFamily : public TCadFamily {
 public:
  hostbus::ObjectRef AppObject(const QString& progId) const override {
    return ztGetRunningObject(progId.isEmpty() ? PlatformOf(cad::kFreecad).progIds.value(0) : progId);
  }
  int AttachObjects(int result) const override {
    ZtState& z = Zt();
    z.objects.doc = z.objects.app;
    const QString units = z.settings.freecadMillimetres ? QStringLiteral("mm") : QStringLiteral("m");
    return ztPut(z.objects.app, QStringLiteral("Units"), units) ? result : -4;
  }
  std::optional<hostbus::WindowInfo> FindWindow() const override {
    return hostbus::FindWindowByClass(PlatformOf(cad::kFreecad).windowClasses.value(0));
  }
  // "0.20.2" is 0.2: the major version and the minor one as hundredths.
  std::optional<double> Version() const override {
    const auto text = ztGetText(Zt().objects.app, QStringLiteral("Version"));
    if (!text) return std::nullopt;
    const QVersionNumber v = QVersionNumber::fromString(*text);
    if (v.isNull()) return std::nullopt;
    return v.majorVersion() + v.minorVersion() / 100.0;
  }

  bool HasPointInput() const override { return true; }
  // Points are typed in FreeCAD's own input as often as clicked.
  bool PointsTyped() const override { return true; }
  // FreeCAD comes to the front for the pick, as every CAD program does.
  ZtPoint GetPoint(const QString& prompt) const override {
    ztBringCadToFront();
    double x = 0, y = 0, z = 0;
    if (!PointOf(family::InputCall(Zt().objects.app, QStringLiteral("GetPoint"), {prompt}), &x, &y, &z)) return {};
    return ZtPoint{1, y, x, z};
  }
  // The second corner with a rubber band from the first.
  ZtRect GetRect(const QString& prompt) const override {
    const hostbus::ObjectRef app = Zt().objects.app;
    ztBringCadToFront();
    double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
    if (!PointOf(family::InputCall(app, QStringLiteral("GetPoint"), {prompt}), &x1, &y1, &z1)) return {};
    const CallResult corner =
        family::InputCall(app, QStringLiteral("GetCorner"), {hostbus::PointValue(x1, y1, z1), prompt});
    if (!PointOf(corner, &x2, &y2, &z2)) return {};
    return ZtRect{1, y1, x1, y2, x2};
  }
  QString DrawingFileName() const override {
    return ztGetText(Zt().objects.app, QStringLiteral("DrawingFileName")).value_or(QString());
  }
  // The planes of the batch are made now, in one go.
  void EndBatch() const override { ztCall(Zt().objects.app, QStringLiteral("EndBatch")); }

  QList<CplTab> SettingsTabs(TCadPlatform) const override { return {CplTab::Freecad}; }
  CplTab CurrentSettingsTab() const override { return CplTab::Freecad; }
};

}  // namespace

const TCadFamily& FreecadFamily() {
  static const TFreecadFamily family;
  return family;
}

}  // namespace rastrel

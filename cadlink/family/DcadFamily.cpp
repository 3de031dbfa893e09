// DesignCAD (code 41): the document's CmdPoints ask for points; the old
// interface takes (x, y) only.
#include "base/Messages.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/Families.h"

namespace rastrel::dcad {

namespace {
using hostbus::CallResult;
using hostbus::ObjectRef;

using family::NumberOf;

// One point: true and x, y, z when the user picked it.
std::optional<std::array<double, 3>> UserPoint(const ObjectRef& points, const QString& prompt) {
  // The prompt has to be set before GetUserPoint starts waiting for the user. Its result is not
  // looked at, so a refused prompt still lets the user pick a point.
  ztCall(points, QStringLiteral("Prompt"), {prompt});
  // The number of arguments must suit the interface, two or three. The picked coordinates come
  // back in byRef at the same positions.
  const QVariantList args = Zt().dcadOldInterface ? QVariantList{0.0, 0.0} : QVariantList{0.0, 0.0, 0.0};
  const CallResult r = family::InputCall(points, QStringLiteral("GetUserPoint"), args);
  if (!r.Ok() || r.value.userType() != QMetaType::Bool || !r.value.toBool()) return std::nullopt;
  const auto x = NumberOf(r.byRef.value(0)), y = NumberOf(r.byRef.value(1));
  // The old interface has no third position to read, so the height is a fixed 0 there; asking
  // NumberOf for it would give nothing and discard a good pick.
  const auto z = Zt().dcadOldInterface ? std::optional<double>(0.0) : NumberOf(r.byRef.value(2));
  if (!x || !y || !z) return std::nullopt;
  return std::array<double, 3>{*x, *y, *z};
}

ObjectRef CmdPoints() { return ztGetObject(Zt().objects.doc, QStringLiteral("CmdPoints")); }
}  // namespace

ZtPoint GetPoint(const QString& prompt) {
  const ObjectRef points = CmdPoints();
  if (points.IsNull()) return {};
  const auto p = UserPoint(points, prompt);
  if (!p) return {};
  // The array holds x, y, z while ZtPoint wants north before east: a pick at (10, 20, 3) becomes
  // north 20, east 10, height 3.
  return ZtPoint{1, (*p)[1], (*p)[0], (*p)[2]};
}

ZtRect GetRect(const QString& prompt) {
  const ObjectRef points = CmdPoints();
  if (points.IsNull()) return {};
  const auto a = UserPoint(points, prompt + u' ' + Msg(QStringLiteral("Click1Corner"), QStringLiteral("Określ narożnik prostokąta:")));
  // A cancel at the first corner ends the input here, before the second prompt appears.
  if (!a) return {};
  const auto b =
      UserPoint(points, prompt + u' ' + Msg(QStringLiteral("Click2Corner"), QStringLiteral("Określ przeciwległy narożnik:")));
  if (!b) return {};
  // The heights of the two picks are dropped, and the corners may come in either order.
  return family::OrderedRect((*a)[0], (*a)[1], (*b)[0], (*b)[1]);
}

}  // namespace rastrel::dcad

namespace rastrel {

namespace {

class TDcadFamily : public TCadFamily {
 public:
  // The ProgIDs and window classes of the table: Express first.
  hostbus::ObjectRef AppObject(const QString& progId) const override {
    if (!progId.isEmpty()) return ztGetRunningObject(progId);
    // Position 0 is Express and position 1 the other edition, as in FindWindow, so the sub-version
    // must be set before either is used. An index outside the table gives an empty ProgID.
    return ztGetRunningObject(PlatformOf(cad::kDcad).progIds.value(Express() ? 0 : 1));
  }
  QString AuxMember() const override { return QStringLiteral("Entities"); }
  int AttachObjects(int result) const override {
    // The base class attaches the document first because Entities is read from it. Both failures
    // report -4, but after the second one the document stays attached.
    if (TCadFamily::AttachObjects(result) < 0) return -4;
    ZtState& z = Zt();
    z.objects.entities = ztGetObject(z.objects.doc, QStringLiteral("Entities"));
    return z.objects.entities.IsNull() ? -4 : result;
  }
  std::optional<hostbus::WindowInfo> FindWindow() const override {
    return hostbus::FindWindowByClass(PlatformOf(cad::kDcad).windowClasses.value(Express() ? 0 : 1));
  }
  std::optional<double> Version() const override {
    // The result holds a number even when the program gives no version text; TruncatedVersion then
    // works on an empty string.
    return family::TruncatedVersion(ztGetText(Zt().objects.app, QStringLiteral("ProgramVersion")).value_or(QString()));
  }
  bool Setup() const override { return ztSetupDesignCad(); }
  bool HasPointInput() const override { return true; }
  ZtPoint GetPoint(const QString& prompt) const override { return dcad::GetPoint(prompt); }
  ZtRect GetRect(const QString& prompt) const override { return dcad::GetRect(prompt); }
  QList<CplTab> SettingsTabs(TCadPlatform) const override { return {CplTab::Dcad}; }
  CplTab CurrentSettingsTab() const override { return CplTab::Dcad; }

 private:
  static bool Express() { return Zt().subVersion == cad::kDcadExpress; }
};

}  // namespace

const TCadFamily& DcadFamily() {
  static const TDcadFamily family;
  return family;
}

}  // namespace rastrel

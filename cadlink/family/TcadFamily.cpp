// TurboCAD (code 31): points picked with PickInteractive, converted from
// view to world coordinates by the active view.
#include "cadlink/Connection.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/Families.h"

namespace rastrel::tcad {

namespace {
using hostbus::CallResult;
using hostbus::ObjectRef;

using family::NumberOf;

// Vertex i of the picked graphic in world coordinates.
std::optional<std::array<double, 3>> Vertex(const ObjectRef& vertices, int i, bool withHeight) {
  // Any failed step drops the whole vertex, so a caller gets three converted numbers or nothing.
  const CallResult item = ztCall(vertices, QStringLiteral("Item"), {i});
  if (!item.Ok() || !item.IsObject()) return std::nullopt;
  const auto x = NumberOf(ztGet(item.Object(), QStringLiteral("X")).value);
  const auto y = NumberOf(ztGet(item.Object(), QStringLiteral("Y")).value);
  // A rectangle corner is converted with height 0 and its Z is not read, so a vertex without a
  // usable Z still serves there.
  const auto z = withHeight ? NumberOf(ztGet(item.Object(), QStringLiteral("Z")).value) : std::optional<double>(0.0);
  if (!x || !y || !z) return std::nullopt;
  // ViewToWorld hands its results back through its by-reference arguments, so the world
  // coordinates come from byRef and not from the call's value. It runs on objects.view, which
  // AttachObjects fills.
  const CallResult w = ztCall(Zt().objects.view, QStringLiteral("ViewToWorld"), {*x, *y, *z});
  const auto wx = NumberOf(w.byRef.value(0)), wy = NumberOf(w.byRef.value(1)), wz = NumberOf(w.byRef.value(2));
  if (!w.Ok() || !wx || !wy || !wz) return std::nullopt;
  return std::array<double, 3>{*wx, *wy, *wz};
}

// GetPoint passes mode 0 and GetRect mode 1. A failed pick gives a null reference, which both
// callers turn into an empty answer.
ObjectRef Pick(int mode) {
  const CallResult r = family::InputCall(Zt().objects.doc, QStringLiteral("PickInteractive"), {mode, 0, 0, 0, 0, 0, 0});
  if (!r.Ok() || !r.IsObject()) return {};
  return ztGetObject(r.Object(), QStringLiteral("Vertices"));
}
}  // namespace

ZtPoint GetPoint(const QString& prompt) {
  Q_UNUSED(prompt);
  const ObjectRef vertices = Pick(0);
  if (vertices.IsNull()) return {};
  const auto p = Vertex(vertices, 0, true);
  if (!p) return {};
  // The vertex is x, y, z while a ZtPoint carries north before east, hence the swap: world 500,
  // 200, 10 becomes {1, 200, 500, 10}.
  return ZtPoint{1, (*p)[1], (*p)[0], (*p)[2]};
}

ZtRect GetRect(const QString& prompt) {
  Q_UNUSED(prompt);
  const ObjectRef vertices = Pick(1);
  if (vertices.IsNull()) return {};
  const auto a = Vertex(vertices, 0, false);
  // Vertices 0 and 2 are opposite corners in an outline numbered round its edge; 0 and 1 would
  // share a side and span no area.
  const auto b = Vertex(vertices, 2, false);
  if (!a || !b) return {};
  return family::OrderedRect((*a)[0], (*a)[1], (*b)[0], (*b)[1]);
}

}  // namespace rastrel::tcad

namespace rastrel {

namespace {

class TTcadFamily : public TCadFamily {
 public:
  hostbus::ObjectRef AppObject(const QString& progId) const override {
    return ztGetRunningObject(progId.isEmpty() ? PlatformOf(cad::kTcad).progIds.value(0) : progId);
  }
  QString DocumentMember() const override { return QStringLiteral("ActiveDrawing"); }
  QString AuxMember() const override { return QStringLiteral("ActiveView"); }
  int AttachObjects(int result) const override {
    if (TCadFamily::AttachObjects(result) < 0) return -4;
    ZtState& z = Zt();
    // The view is read from the document, so the base class has to attach first. Picked vertices
    // cannot be converted without a view, so a missing one fails the attach with -4, just as a
    // failure of the base does.
    z.objects.view = ztGetObject(z.objects.doc, QStringLiteral("ActiveView"));
    return z.objects.view.IsNull() ? -4 : result;
  }
  std::optional<hostbus::WindowInfo> FindWindow() const override {
    return hostbus::FindWindowByTitlePart(PlatformOf(cad::kTcad).windowTitlePart);
  }
  std::optional<double> Version() const override {
    return family::TruncatedVersion(ztGetText(Zt().objects.app, QStringLiteral("Version")).value_or(QString()));
  }
  bool HasPointInput() const override { return true; }
  ZtPoint GetPoint(const QString& prompt) const override { return tcad::GetPoint(prompt); }
  ZtRect GetRect(const QString& prompt) const override { return tcad::GetRect(prompt); }
  QList<CplTab> SettingsTabs(TCadPlatform) const override { return {CplTab::TcadCorel}; }
  CplTab CurrentSettingsTab() const override { return CplTab::TcadCorel; }
};

}  // namespace

const TCadFamily& TcadFamily() {
  static const TTcadFamily family;
  return family;
}

}  // namespace rastrel

// CorelDRAW and Corel DESIGNER (code 60): the document's GetUserClick and
// GetUserArea, or CorelScript's click in its own units when the document
// cannot ask.
#include "cadlink/Connection.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/Families.h"

namespace rastrel::corel {

namespace {
using hostbus::CallResult;
using hostbus::ObjectRef;

using family::NumberOf;

// A failed call or an answer that is not a Boolean gives nothing, so a number or a text is not
// read as yes or no. What true means is left to the caller: for CorelScript's click it is a pick,
// for the document's own calls a cancel.
std::optional<bool> Answer(const CallResult& r) {
  if (!r.Ok() || r.value.userType() != QMetaType::Bool) return std::nullopt;
  return r.value.toBool();
}

// CorelScript's click: units of 1/250000 from the page's centre.
ZtPoint ScriptClick() {
  const ObjectRef script = ztGetObject(Zt().objects.app, QStringLiteral("CorelScript"));
  const CallResult r = family::InputCall(script, QStringLiteral("GetUserClick"), {0.0, 0.0, 0, 10000, 0});
  const auto picked = Answer(r);
  const auto x = NumberOf(r.byRef.value(0)), y = NumberOf(r.byRef.value(1));
  if (!picked || !*picked || !x || !y) return {};
  const ObjectRef page = ztGetObject(Zt().objects.doc, QStringLiteral("ActivePage"));
  const auto width = NumberOf(ztGet(page, QStringLiteral("SizeWidth")).value);
  const auto height = NumberOf(ztGet(page, QStringLiteral("SizeHeight")).value);
  // The click is measured from the centre, so without the page size it cannot be placed and counts
  // as no point.
  if (!width || !height) return {};
  // Half the page size shifts the origin away from the centre: with a width of 8 and x = 500000
  // the east value is 4 + 2 = 6. ZtPoint takes the north value before the east one, hence y first.
  return ZtPoint{1, *height / 2 + *y / 250000, *width / 2 + *x / 250000, 0};
}
}  // namespace

ZtPoint GetPoint(const QString& prompt) {
  Q_UNUSED(prompt);
  const CallResult r = family::InputCall(Zt().objects.doc, QStringLiteral("GetUserClick"), {0.0, 0.0, 0, 10, 0, 2});
  if (!r.Ok()) {
    // These two errors lead to the second way of asking. After the others the user is not asked
    // again and the empty point goes back.
    if (r.error == hostbus::CallError::Failed || r.error == hostbus::CallError::UnknownMember) return ScriptClick();
    return {};
  }
  // False means the user clicked.
  const auto cancelled = Answer(r);
  const auto x = NumberOf(r.byRef.value(0)), y = NumberOf(r.byRef.value(1));
  if (!cancelled || *cancelled || !x || !y) return {};
  return ZtPoint{1, *y, *x, 0};
}

ZtRect GetRect(const QString& prompt) {
  Q_UNUSED(prompt);
  const CallResult r =
      family::InputCall(Zt().objects.doc, QStringLiteral("GetUserArea"), {0.0, 0.0, 0.0, 0.0, 0, 10, -1, 2});
  const auto cancelled = Answer(r);
  std::optional<double> c[4];
  // A position missing from byRef reads as an invalid variant, which NumberOf turns into nothing,
  // so after a failed call the loop does no harm and the test below refuses the result.
  for (int i = 0; i < 4; ++i) c[i] = NumberOf(r.byRef.value(i));
  if (!cancelled || *cancelled || !c[0] || !c[1] || !c[2] || !c[3]) return {};
  return family::OrderedRect(*c[0], *c[1], *c[2], *c[3]);
}

}  // namespace rastrel::corel

namespace rastrel {

namespace {

// The ProgID of the first title of `titles` that a window shows.
QString ProgIdByTitle(const QList<CorelTitle>& titles) {
  const QList<hostbus::WindowInfo> windows = hostbus::ListWindows();
  // The order of the titles decides, not that of the windows: when windows for the first and the
  // third title are both open, the first one's ProgID is returned.
  for (const CorelTitle& t : titles)
    for (const hostbus::WindowInfo& w : windows)
      if (w.title.contains(t.title)) return t.progId;
  return {};
}

class TCorelFamily : public TCadFamily {
 public:
  hostbus::ObjectRef AppObject(const QString& progId) const override {
    if (!progId.isEmpty()) return family::RunningOrCreated(progId);
    const QString first = ProgIdByTitle(CorelTitles());
    // With no known title on screen nothing is returned, so no new application object is created
    // for a program the user has not opened.
    if (first.isEmpty()) return {};
    hostbus::ObjectRef app = family::RunningOrCreated(first);
    if (!app.IsNull()) return app;
    // The fallback titles are tried when a window matched but its ProgID gave no object.
    const QString second = ProgIdByTitle(CorelFallbackTitles());
    return second.isEmpty() ? hostbus::ObjectRef{} : family::RunningOrCreated(second);
  }
  std::optional<hostbus::WindowInfo> FindWindow() const override {
    return hostbus::FindWindowByTitlePart(PlatformOf(cad::kCorel).windowTitlePart);
  }
  bool HasPointInput() const override { return true; }
  ZtPoint GetPoint(const QString& prompt) const override { return corel::GetPoint(prompt); }
  ZtRect GetRect(const QString& prompt) const override { return corel::GetRect(prompt); }
  QList<CplTab> SettingsTabs(TCadPlatform) const override { return {CplTab::TcadCorel}; }
  CplTab CurrentSettingsTab() const override { return CplTab::TcadCorel; }
};

}  // namespace

const TCadFamily& CorelFamily() {
  static const TCorelFamily family;
  return family;
}

}  // namespace rastrel

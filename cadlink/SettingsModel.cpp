/*
 * Holds the state of the CAD settings dialog and moves it to and from the store. The constructor
 * copies the running settings, then points the shared link state at each platform tab in turn and
 * reads that platform's settings into the tab's values; Accept makes the same round to write them.
 * Finish has to come last, because it puts the copy back over whatever the reads and writes left
 * in the shared settings. ztSettingsDialog runs this sequence around the dialog hook.
 */
#include "cadlink/SettingsModel.h"

#include <algorithm>

#include "base/Messages.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/WaitModel.h"

namespace rastrel {

// The pair is put into the shared state before a read or write and so selects whose settings are
// meant. V8 and XM share a platform code and differ only in the sub-version.
std::pair<TCadPlatform, int> TabPlatform(CplTab tab) {
  switch (tab) {
    case CplTab::Ustn7: return {cad::kUstn7, 0};
    case CplTab::Ustn8: return {cad::kUstn8, 0};
    case CplTab::UstnXm: return {cad::kUstn8, cad::kUstnXm};
    case CplTab::Acad: return {cad::kAcad, 0};
    case CplTab::Icad: return {cad::kIcad, 0};
    case CplTab::Dcad: return {cad::kDcad, 0};
    case CplTab::TcadCorel: return {cad::kTcad, 0};
    case CplTab::Freecad: return {cad::kFreecad, 0};
    default: return {0, 0};
  }
}

QString TZentriocplModel::TabCaption(CplTab tab) {
  switch (tab) {
    case CplTab::General: return QStringLiteral("Ogólne");
    case CplTab::Ustn7: return QStringLiteral("MicroStation 95/SE/V7/J");
    case CplTab::Ustn8: return QStringLiteral("MicroStation V8");
    case CplTab::UstnXm: return QStringLiteral("MicroStation XM");
    case CplTab::Acad: return QStringLiteral("AutoCAD");
    case CplTab::Icad: return QStringLiteral("IntelliCAD");
    case CplTab::Dcad: return QStringLiteral("DesignCAD");
    case CplTab::TcadCorel: return QStringLiteral("TurboCAD, CorelDRAW");
    case CplTab::Freecad: return QStringLiteral("FreeCAD");
  }
  return {};
}

namespace {

CplTab TabOfCurrent() { return CurrentFamily().CurrentSettingsTab(); }

CplValues FromSettings(const ZtSettings& s) {
  CplValues v;
  v.useOle = s.useAxAuto;
  v.lock = s.lock;
  // The mode is a number but the control is a tick: only 1 counts as ticked, and ToSettings writes
  // back 1 or 0.
  v.createOle = s.getComObjMode == 1;
  v.useVba = s.useVbaMacro;
  v.preferVba = s.preferVbaMacro;
  v.icadDxf = s.icadUseDxf;
  v.onlyTfw = s.icadOnlyTfw;
  v.classString = s.icadClassString;
  v.dcadNoMacros = s.dcadEx17DisableMacros;
  v.freecadMm = s.freecadMillimetres;
  return v;
}

// Overwrites only what a tab edits; the order and the general flags in s stay as Accept set them.
void ToSettings(const CplValues& v, ZtSettings* s) {
  s->useAxAuto = v.useOle;
  s->lock = v.lock;
  s->getComObjMode = v.createOle ? 1 : 0;
  s->useVbaMacro = v.useVba;
  s->preferVbaMacro = v.preferVba;
  s->icadUseDxf = v.icadDxf;
  s->icadOnlyTfw = v.onlyTfw;
  s->icadClassString = v.classString;
  s->dcadEx17DisableMacros = v.dcadNoMacros;
  s->freecadMillimetres = v.freecadMm;
}

int Num(bool b) { return b ? 1 : 0; }

}  // namespace

TZentriocplModel::TZentriocplModel(bool allPlatforms) {
  ZtState& z = Zt();
  // Copied before the reads below replace z.settings; Finish restores from it.
  running_ = z.settings;
  tabs_ << CplTab::General;
  if (allPlatforms) {
    // The tabs of the allowed codes' families, each once, in the dialog's order.
    QList<CplTab> found;
    for (const PlatformInfo& p : PlatformTable())
      if (ztIsPlatformAllowed(p.code))
        for (CplTab tab : FamilyOf(p.code).SettingsTabs(p.code))
          if (!found.contains(tab)) found << tab;
    std::sort(found.begin(), found.end());
    tabs_ << found;
  } else if (TabOfCurrent() != CplTab::General) {
    tabs_ << TabOfCurrent();
  }
  first_ = tabs_.contains(TabOfCurrent()) ? TabOfCurrent() : CplTab::General;
  const ZtSettings& s = z.settings;
  // Has to be built before the loop, because s refers to the shared settings and would show the
  // last tab's values afterwards.
  modeInfo_ = QStringLiteral("( %1,%2,%3,%4,%5,%6,%7 )")
                  .arg(z.platform)
                  .arg(z.subVersion)
                  .arg(Num(s.useAxAuto))
                  .arg(Num(z.supplied))
                  .arg(Num(s.useVbaMacro))
                  .arg(Num(s.preferVbaMacro))
                  .arg(Num(s.icadUseDxf));
  const TCadPlatform platform = z.platform;
  const int sub = z.subVersion;
  for (CplTab tab : tabs_) {
    if (tab == CplTab::General) continue;
    std::tie(z.platform, z.subVersion) = TabPlatform(tab);
    ztReadSettings();
    values_[tab] = FromSettings(z.settings);
  }
  // Back to the current platform and one more read, so that the general values below do not come
  // from the last tab's platform.
  z.platform = platform;
  z.subVersion = sub;
  ztReadSettings();
  autoDetect = z.settings.autoDetectPlatform;
  autoSettings = z.settings.useAutoSettings;
  for (TCadPlatform c : z.settings.order) OrderTitles << ztPlatformTitle(c);
}

// An index outside the list becomes -1, for which both CanMoveUp and CanMoveDown are false.
void TZentriocplModel::Select(int index) { selected_ = index >= 0 && index < OrderTitles.size() ? index : -1; }

void TZentriocplModel::MoveUp() {
  if (!CanMoveUp()) return;
  OrderTitles.swapItemsAt(selected_, selected_ - 1);
  // The selection follows the moved entry, so repeated calls carry the same one on: from 2 to 1 to
  // 0, where CanMoveUp stops it.
  --selected_;
  MarkChanged();
}

void TZentriocplModel::MoveDown() {
  if (!CanMoveDown()) return;
  OrderTitles.swapItemsAt(selected_, selected_ + 1);
  ++selected_;
  MarkChanged();
}

void TZentriocplModel::Accept() {
  ZtState& z = Zt();
  // The general values go in before the loop, which does not read between its writes, so they are
  // still in place at each write.
  z.settings.autoDetectPlatform = autoDetect;
  z.settings.useAutoSettings = autoSettings;
  for (int i = 0; i < z.settings.order.size() && i < OrderTitles.size(); ++i)
    z.settings.order[i] = PlatformOfTitle(OrderTitles[i]);
  const TCadPlatform platform = z.platform;
  const int sub = z.subVersion;
  for (CplTab tab : tabs_) {
    if (tab == CplTab::General) continue;
    std::tie(z.platform, z.subVersion) = TabPlatform(tab);
    ToSettings(values_[tab], &z.settings);
    ztWriteSettings();
  }
  // With the general tab alone the loop has written nothing, so the general values are written
  // once under platform 0.
  if (tabs_.size() == 1) {
    z.platform = 0;
    ztWriteSettings();
  }
  z.platform = platform;
  z.subVersion = sub;
  ztReadSettings();
}

void TZentriocplModel::Finish() {
  if (changed_)
    ShowMessage({MessageKind::Info,
                 Msg(QStringLiteral("Zentriomsg1"),
                     QStringLiteral("Zmiany w konfiguracji będą uwzględnione podczas ponownego uruchomienia programu %s"))
                     .replace(QStringLiteral("%s"), ztApplicationTitle())});
  // Needed after a cancel too, since the constructor's reads have already replaced the shared
  // settings.
  Zt().settings = running_;
}

void ztSettingsDialog(bool allPlatforms) {
  TZentriocplModel model(allPlatforms);
  if (ztUi().settings) ztUi().settings(model);
  model.Finish();
}

}  // namespace rastrel

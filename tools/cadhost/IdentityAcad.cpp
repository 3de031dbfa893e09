// AutoCAD family identities: "acad" (AutoCAD, AutoCAD LT, BricsCAD, ZwCAD+
// by their knobs; automation and DDE) and "acad-r14" (DDE only, code 11).
#include "tools/cadhost/AcadFamily.h"
#include "tools/cadhost/Identities.h"

namespace rastrel::cadhost {
namespace {

class AcadIdentity : public AcadFamily {
 public:
  AcadIdentity() : AcadFamily(AcadFamilyTraits{12, true, false}) {}
  // The lists are filled only when empty, so a single --progid or --dde replaces the default and
  // does not add to it.
  void ApplyDefaults(HostOptions& o) override {
    if (o.progIds.isEmpty()) o.progIds << QStringLiteral("AutoCAD.Application");
    if (o.ddeServices.isEmpty()) o.ddeServices << QStringLiteral("AutoCAD.R24.DDE");
    Fill(o.appName, QStringLiteral("AutoCAD"));
    Fill(o.version, QStringLiteral("24.1s (LMS Tech)"));
    Fill(o.caption, QStringLiteral("AutoCAD 2021 - [Drawing1.dwg]"));
    Fill(o.windowClass, QStringLiteral("AfxMDIFrame140u"));
    // Has to follow the caption: a --caption given alone then also becomes the window title.
    Fill(o.windowTitle, o.caption);
  }
};

class AcadR14Identity : public AcadFamily {
 public:
  AcadR14Identity() : AcadFamily(AcadFamilyTraits{11, false, false}) {}
  void ApplyDefaults(HostOptions& o) override {
    // Set outright and not filled in, so the command line cannot bring automation back for this
    // identity.
    o.noAutomation = true;
    if (o.ddeServices.isEmpty()) o.ddeServices << QStringLiteral("AutoCAD.R14.DDE");
    Fill(o.appName, QStringLiteral("AutoCAD"));
    Fill(o.version, QStringLiteral("14.0"));
    Fill(o.caption, QStringLiteral("AutoCAD R14 - [Drawing.dwg]"));
    Fill(o.windowClass, QStringLiteral("AfxFrameOrView42"));
    Fill(o.windowTitle, o.caption);
    // "on" is also the struct's initial value, so a given "on" looks the same as none and both
    // become "off"; "blocked" is kept.
    if (o.vba == QLatin1String("on")) o.vba = QStringLiteral("off");
  }
};

}  // namespace

std::unique_ptr<Identity> MakeAcadIdentity() { return std::make_unique<AcadIdentity>(); }
std::unique_ptr<Identity> MakeAcadR14Identity() { return std::make_unique<AcadR14Identity>(); }

}  // namespace rastrel::cadhost

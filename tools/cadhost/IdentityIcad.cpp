// IntelliCAD family identity "icad" (platform code 21): IntelliCAD,
// progeCAD, ZwCAD up to 2019, GstarCAD, nanoCAD, INTERsoft IntelliCAD, Ares,
// told apart by the knobs (ProgID, name, version, full name and its date,
// path, window class and title, point objects, VBA, index base).
#include "tools/cadhost/AcadFamily.h"
#include "tools/cadhost/Identities.h"

namespace rastrel::cadhost {
namespace {

class IcadIdentity : public AcadFamily {
 public:
  IcadIdentity() : AcadFamily(AcadFamilyTraits{21, true, false}) {}
  void ApplyDefaults(HostOptions& o) override {
    if (o.progIds.isEmpty()) o.progIds << QStringLiteral("ICAD.Application");
    // The IntelliCAD family has no DDE server.
    if (o.ddeServices.isEmpty()) o.noDde = true;
    Fill(o.appName, QStringLiteral("IntelliCAD"));
    Fill(o.version, QStringLiteral("7.0"));
    Fill(o.caption, QStringLiteral("IntelliCAD - [Drawing1.dwg]"));
    Fill(o.windowClass, QStringLiteral("IntelliCADApplicationWindow"));
    Fill(o.windowTitle, o.caption);
  }
};

}  // namespace

std::unique_ptr<Identity> MakeIcadIdentity() { return std::make_unique<IcadIdentity>(); }

}  // namespace rastrel::cadhost

// The IntelliCAD family's set-up (code 21): which program of the family it
// is (ZwCAD, GstarCAD, progeCAD, INTERsoft, nanoCAD, Ares), how commands
// reach it, its VBA project; and the set-up of the other families.
#include <QDateTime>
#include <QFileInfo>

#include "base/TextHelpers.h"
#include "cadlink/CadVersion.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/ZtInput.h"

namespace rastrel {

namespace {

const QString kEsc(QChar(27));

void Vba(bool on) {
  Zt().settings.useVbaMacro = on;
  Zt().settings.preferVbaMacro = on;
}

// Recognises the program from its upper-case name, or its path when FullName can be read; the
// first branch that fits wins. Ares is told by the display name already set, before the name is
// looked at.
void IcadRules() {
  ZtState& z = Zt();
  const hostbus::ObjectRef app = z.objects.app;
  const auto fullName = ztGetText(app, QStringLiteral("FullName"));
  const QString name = (fullName ? *fullName : ztGetText(app, QStringLiteral("Name")).value_or(QString())).toUpper();
  // A version that cannot be read counts as "ZwCAD 2017", so an unidentified ZwCAD gets the rules
  // of that release.
  const QString version = ztGetText(app, QStringLiteral("Version")).value_or(QStringLiteral("ZwCAD 2017"));

  if (fullName) {
    const QFileInfo file(*fullName);
    // A first value from the age of the program file; most branches below replace it.
    z.sendCommandFlag = file.isFile() && file.lastModified() > QDateTime(QDate(2016, 3, 1), QTime(0, 0));
  }
  if (z.displayName == QLatin1String("Ares")) {
    z.cancelPrefix.clear();
    z.sendCommandFlag = true;
  } else if (name.contains(QLatin1String("ZWCAD"))) {
    z.displayName = QStringLiteral("ZwCAD");
    z.sendCommandFlag = false;
    if (version.contains(QLatin1String("2007."))) z.subVersion = cad::kZwcad2007;
    else if (version.contains(QLatin1String("2008."))) z.subVersion = cad::kZwcad2008;
    else if (version.contains(QLatin1String("2009."))) {
      z.subVersion = cad::kZwcad2009;
      // ZwCAD 2009 numbers its model-space items from 0.
      ztBlockState().modelSpaceIndexBase = 0;
    }
    else if (version.contains(QLatin1String("2010.")) || version.contains(QLatin1String("2011.")) ||
             version.contains(QLatin1String("2012.")) || version.contains(QLatin1String("2015.")))
      z.subVersion = cad::kZwcad2010;
    bool isInt = false;
    // Succeeds only when the whole text is a number: "2021" gives 2021 and takes the 2017 rules
    // below.
    const int year = version.trimmed().toInt(&isInt);
    if (version.startsWith(QLatin1String("18.")) || version.startsWith(QLatin1String("19."))) {
      // Such a ZwCAD is handled as AutoCAD from here on: the platform code itself changes, not
      // just the sub-version.
      z.platform = cad::kAcad;
      z.cancelPrefix = kEsc;
      Vba(false);
    } else if (version.contains(QLatin1String("2017")) || (isInt && year > 2017)) {
      z.cancelPrefix = kEsc;
      Vba(false);
      z.settings.icadUseDxf = true;
      z.subVersion = cad::kZwcad2017;
    }
  } else if (name.contains(QLatin1String("GSTAR"))) {
    z.sendCommandFlag = false;
    z.displayName = QStringLiteral("GstarCAD");
    if (version.startsWith(QLatin1String("7.")) || version.startsWith(QLatin1String("12."))) {
      if (name.contains(QLatin1String("2010")) || name.contains(QLatin1String("2011"))) z.subVersion = cad::kGstar2010;
      else if (name.contains(QLatin1String("2012"))) z.subVersion = cad::kGstar2012;
    }
    if (name.contains(QLatin1String("GSTARCAD8")) ||
        (name.contains(QLatin1String("201")) && version.startsWith(QLatin1String("3.")))) {
      z.cancelPrefix = kEsc;
      z.displayName = QStringLiteral("GStarCAD");
    }
  } else if (name.contains(QLatin1String("PROGECAD"))) {
    z.displayName = QStringLiteral("progeCAD");
    if (name.contains(QLatin1String("2010")) || name.contains(QLatin1String("2011"))) z.subVersion = cad::kProge2010;
    else if (name.contains(QLatin1String("2013"))) z.subVersion = cad::kProge2013;
    else if (name.contains(QLatin1String("2017")) || name.contains(QLatin1String("2018"))) {
      z.subVersion = cad::kProge2017;
      z.sendCommandFlag = false;
    }
  } else if (name.contains(QLatin1String("INTERSOFT"))) {
    z.subVersion = cad::kIntersoft;
    if (version.contains(QLatin1String("10."))) z.sendCommandFlag = true;
  } else if (name.contains(QLatin1String("CAD")) && name.contains(QLatin1String("NANO"))) {
    z.sendCommandFlag = false;
    z.subVersion = cad::kNanocad;
  }

  // Tries out point objects: the host's library makes one and PolarPoint has to accept it. A
  // missing library or a failure of either call leaves pointObjects false.
  const hostbus::ObjectRef library = ztGetObject(app, QStringLiteral("Library"));
  const hostbus::CallResult point = ztCall(library, QStringLiteral("CreatePoint"), {0.0, 0.0, 0.0});
  z.pointObjects = point.Ok() && !library.IsNull() &&
                   ztCall(z.objects.utility, QStringLiteral("PolarPoint"), {point.value, 1.0, 1.0}).Ok();
}

}  // namespace

// Connects, lets IcadRules identify the program, then decides on DXF and VBA from the sub-version
// found. The ^C^C prefix is only the starting value, which IcadRules may replace.
bool ztSetupIcad() {
  ZtState& z = Zt();
  z.cancelPrefix = QStringLiteral("^C^C");
  const bool opened = ztConnect();
  if (z.linkOpen && z.cadAnswered) IcadRules();
  // VBA starts off for the whole family, whatever the settings said; only the sub-versions with a
  // project below turn it on again.
  Vba(false);
  if (z.subVersion == cad::kZwcad2007 || z.subVersion == cad::kZwcad2008) z.settings.icadUseDxf = false;
  if (hostbus::FindWindowByTitlePrefix(QStringLiteral("INTERsoft IntelliCAD 5.0"))) z.settings.icadUseDxf = false;
  // Leaves VBA on only if the project file is found.
  auto project = [&](const char* file) {
    Vba(true);
    z.vbaProject = ztFindSupportFile(QLatin1String(file));
    if (z.vbaProject.isEmpty()) Vba(false);
  };
  switch (z.subVersion) {
    case cad::kZwcad2010:
      z.settings.icadUseDxf = false;
      project("Zentrio_1_5.zvb");
      if (!z.vbaProject.isEmpty()) {
        // A trial load: the project is unloaded again either way, and VBA stays on only if the
        // host accepted it.
        const bool loaded = ztCall(z.objects.app, QStringLiteral("LoadZvb"), {z.vbaProject}).Ok();
        if (ztUi().raiseOwnWindow) ztUi().raiseOwnWindow();
        ztCall(z.objects.app, QStringLiteral("UnloadZvb"), {z.vbaProject});
        if (!loaded) Vba(false);
      }
      break;
    case cad::kGstar2010: project("Zentrio_1_3.vbi"); break;
    case cad::kGstar2012: project("Zentrio_1_gstar2012_3.vbi"); break;
    case cad::kProge2010: project("Zentrio_1_proge.vbi"); break;
    case cad::kProge2013: project("Zentrio_1_proge2013_2.vbi"); break;
    default: break;
  }
  return opened;
}

// Tries the Express version first and, if nothing answers, connects again with sub-version 0. The
// result is that of the last attempt.
bool ztSetupDesignCad() {
  ZtState& z = Zt();
  z.subVersion = cad::kDcadExpress;
  const bool showError = z.showError;
  // The first attempt may fail simply because another edition is running, so its errors are kept
  // quiet. The caller's setting is back before the second attempt.
  z.showError = false;
  bool opened = ztConnect();
  z.showError = showError;
  if (!z.cadAnswered) {
    z.linkOpen = false;
    z.subVersion = 0;
    opened = ztConnect();
  }
  if (z.cadAnswered) {
    // The call serves as a probe: a document that does not answer it has the old interface.
    z.dcadOldInterface = !ztCall(z.objects.doc, QStringLiteral("DrawingBoundingBox")).Ok();
    if (z.settings.dcadEx17DisableMacros) {
      const double version = ztGetCadVersion();
      // Version 17 counts only for Express, 19 for either sub-version: 17 with sub-version 0 gives
      // false, 19 gives true.
      z.dcadMacrosUnusable = (z.subVersion == cad::kDcadExpress && version == 17) || version == 19;
    }
  }
  return opened;
}

// The remaining families need nothing beyond the connection.
bool ztSetupOther() { return ztConnect(); }

}  // namespace rastrel

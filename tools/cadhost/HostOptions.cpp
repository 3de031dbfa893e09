#include "tools/cadhost/HostOptions.h"

#include <QCommandLineParser>
#include <climits>

namespace rastrel::cadhost {

bool ParseHostOptions(const QStringList& arguments, HostOptions* o, QString* error, QString* help) {
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Reference CAD host on the session bus"));
  p.addHelpOption();
  auto value = [&p](const char* name, const char* text, const char* valueName) {
    QCommandLineOption opt(QString::fromLatin1(name), QString::fromLatin1(text), QString::fromLatin1(valueName));
    p.addOption(opt);
    return opt;
  };
  auto flag = [&p](const char* name, const char* text) {
    QCommandLineOption opt(QString::fromLatin1(name), QString::fromLatin1(text));
    p.addOption(opt);
    return opt;
  };
  const auto platform = value("platform", "identity: acad, acad-r14, icad, ztsvr (and the other families)", "name");
  const auto progId = value("progid", "ProgID to register (repeatable; replaces the identity's)", "id");
  const auto dde = value("dde", "DDE service to serve (repeatable)", "service");
  const auto noDde = flag("no-dde", "serve no DDE service");
  const auto noAutomation = flag("no-automation", "register no ProgID");
  const auto appName = value("app-name", "Application.Name", "text");
  const auto version = value("version", "Application.Version", "text");
  const auto fullName = value("app-fullname", "Application.FullName", "path");
  const auto fullNameDate = value("app-fullname-date", "date of the FullName file (yyyy-MM-dd)", "date");
  const auto appPath = value("app-path", "Application.Path", "path");
  const auto caption = value("caption", "Application.Caption", "text");
  const auto windowClass = value("window-class", "window class", "class");
  const auto windowTitle = value("window-title", "window title", "text");
  const auto hidden = flag("hidden", "the window starts hidden");
  const auto drawing = value("drawing", "DXF drawing to open", "file");
  const auto drawingName = value("drawing-name", "Document.FullName of the open drawing", "path");
  const auto base = value("modelspace-base", "model-space index base 0|1", "n");
  const auto points = value("point-objects", "point objects on|off", "on|off");
  const auto vba = value("vba", "VBA on|off|blocked", "mode");
  const auto noScale = flag("no-scale-matrix", "Library.CreateScaleMatrix fails");
  const auto noAddImage = flag("no-add-image", "ModelSpace.AddImage fails (AddRaster works)");
  const auto noImport = flag("no-import", "Document.Import fails");
  const auto leavesBlock = flag("import-leaves-block", "Document.Import leaves a block definition behind");
  const auto trusted = flag("enforce-trusted", "load only from TRUSTEDPATHS");
  const auto vbaDegrees = flag("vba-degrees", "AttachRaster reads the rotation in degrees");
  const auto digits = value("lisp-real-digits", "significant digits of reals in print", "n");
  const auto tmpDir = value("tmpdir", "exchange folder (default: the private exchange folder, $RASTREL_EXCHANGE_DIR, $XDG_RUNTIME_DIR/rastrel or $TMPDIR/rastrel-UID)", "dir");
  const auto codepage = value("codepage", "code page of exchange files", "name");
  const auto input = value("input", "scripted input file", "file");
  const auto noInteractive = flag("no-interactive", "input only from the scripted queue");
  const auto timeout = value("input-timeout", "seconds an empty queue waits before Esc", "s");
  const auto fail = value("fail", "member that raises an error (repeatable)", "member");
  const auto noWindow = flag("no-window", "no canvas window");
  if (!p.parse(arguments)) {
    *error = p.errorText();
    return false;
  }
  if (p.isSet(QStringLiteral("help"))) {
    *help = p.helpText();
    return true;
  }
  o->platform = p.value(platform).toLower();
  if (o->platform.isEmpty()) o->platform = QStringLiteral("acad");
  o->progIds = p.values(progId);
  o->ddeServices = p.values(dde);
  o->noDde = p.isSet(noDde);
  o->noAutomation = p.isSet(noAutomation);
  o->appName = p.value(appName);
  o->version = p.value(version);
  o->appFullName = p.value(fullName);
  if (p.isSet(fullNameDate)) {
    o->appFullNameDate = QDate::fromString(p.value(fullNameDate), Qt::ISODate);
    if (!o->appFullNameDate.isValid()) {
      *error = QStringLiteral("--app-fullname-date wants yyyy-MM-dd");
      return false;
    }
  }
  o->appPath = p.value(appPath);
  o->caption = p.value(caption);
  o->windowClass = p.value(windowClass);
  o->windowTitle = p.value(windowTitle);
  o->hidden = p.isSet(hidden);
  o->drawing = p.value(drawing);
  o->drawingName = p.value(drawingName);
  if (p.isSet(base)) {
    bool ok = false;
    o->modelSpaceBase = p.value(base).toInt(&ok);
    if (!ok || (o->modelSpaceBase != 0 && o->modelSpaceBase != 1)) {
      *error = QStringLiteral("--modelspace-base wants 0 or 1");
      return false;
    }
  }
  if (p.isSet(points)) o->pointObjects = p.value(points).toLower() == QLatin1String("on");
  if (p.isSet(vba)) {
    o->vba = p.value(vba).toLower();
    if (o->vba != QLatin1String("on") && o->vba != QLatin1String("off") && o->vba != QLatin1String("blocked")) {
      *error = QStringLiteral("--vba wants on, off or blocked");
      return false;
    }
  }
  o->scaleMatrix = !p.isSet(noScale);
  o->addImage = !p.isSet(noAddImage);
  o->import = !p.isSet(noImport);
  o->importLeavesBlock = p.isSet(leavesBlock);
  o->enforceTrusted = p.isSet(trusted);
  o->vbaDegrees = p.isSet(vbaDegrees);
  if (p.isSet(digits)) o->lispRealDigits = qBound(1, p.value(digits).toInt(), 17);
  o->tmpDir = p.value(tmpDir);
  o->codepage = p.value(codepage);
  o->inputFile = p.value(input);
  o->interactive = !p.isSet(noInteractive);
  if (p.isSet(timeout)) {
    bool ok = false;
    const double s = p.value(timeout).toDouble(&ok);
    if (!ok || !(s >= 0 && s <= INT_MAX / 1000)) {  // also refuses "nan" and "inf"
      *error = QStringLiteral("--input-timeout wants seconds");
      return false;
    }
    o->inputTimeoutMs = int(s * 1000);
  }
  o->failMembers = p.values(fail);
  o->window = !p.isSet(noWindow);
  return true;
}

}  // namespace rastrel::cadhost

/*
 * Declares the options on one QCommandLineParser, parses the list, then copies each value into
 * HostOptions, stopping at the first one out of range. Texts not given stay empty and lists stay
 * without entries, which is how an identity's ApplyDefaults later sees what it may fill in. Most
 * numbers and modes are written only when their option is set, so the initial values in the struct
 * hold otherwise. The options have to be declared before parse runs, and nothing reaches the
 * struct before parse has accepted the whole line.
 */
#include "tools/cadhost/HostOptions.h"

#include <QCommandLineParser>
#include <climits>
#include <cmath>

namespace rastrel::cadhost {

// The first argument is taken as the program name and skipped. True also comes back for --help,
// with only the help text written, so the caller has to look at the help text before using the
// options. After false the struct may be half filled, since values copied before the failed check
// stay in it.
bool ParseHostOptions(const QStringList& arguments, HostOptions* o, QString* error, QString* help) {
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Reference CAD host on the session bus"));
  p.addHelpOption();
  // Registers the option and returns it; that object is the key for the isSet, value and values
  // calls below, so a name is spelled only once.
  auto value = [&p](const char* name, const char* text, const char* valueName) {
    QCommandLineOption opt(QString::fromLatin1(name), QString::fromLatin1(text), QString::fromLatin1(valueName));
    p.addOption(opt);
    return opt;
  };
  // Without a value name the option takes no value, so --hidden=1 is a parse error.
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
  const auto centre = value("centre", "the window starts centred on x,y, WIDTH drawing units across", "x,y[,width]");
  const auto failAfter = value("fail-after", "member answers N calls, then fails (repeatable)", "member=n");
  const auto slow = value("slow", "member's calls are served after ms (repeatable)", "member=ms");
  const auto wrongType = value("wrong-type", "member answers a text instead of its value (repeatable)", "member");
  const auto hangOnCreate = flag("hang-on-create", "claim no ProgID or DDE name: creating the object never completes");
  const auto cmdActive = value("cmdactive", "extra CMDACTIVE bits (2, 8), optionally only ms after each command", "bits[=ms]");
  const auto garble = value("garble-exchange", "exchange files written broken: half or garbage", "mode");
  // parse only reports, where process would print and end the program itself; an unknown option or
  // a missing value ends here.
  if (!p.parse(arguments)) {
    *error = p.errorText();
    return false;
  }
  // Tested before the values are checked, so --help works beside a bad number, though not beside
  // an unknown option.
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
  // Without the option the date stays null; a day that does not exist, such as 2021-02-30, is
  // refused.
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
    // toInt gives 0 for unreadable text, which would pass as a base, so ok has to be tested too.
    if (!ok || (o->modelSpaceBase != 0 && o->modelSpaceBase != 1)) {
      *error = QStringLiteral("--modelspace-base wants 0 or 1");
      return false;
    }
  }
  // Only "on", in upper or lower case, turns them on; another word means off.
  if (p.isSet(points)) o->pointObjects = p.value(points).toLower() == QLatin1String("on");
  if (p.isSet(vba)) {
    o->vba = p.value(vba).toLower();
    if (o->vba != QLatin1String("on") && o->vba != QLatin1String("off") && o->vba != QLatin1String("blocked")) {
      *error = QStringLiteral("--vba wants on, off or blocked");
      return false;
    }
  }
  // The switches say what is missing and the fields what is available, hence the negation.
  o->scaleMatrix = !p.isSet(noScale);
  o->addImage = !p.isSet(noAddImage);
  o->import = !p.isSet(noImport);
  o->importLeavesBlock = p.isSet(leavesBlock);
  o->enforceTrusted = p.isSet(trusted);
  o->vbaDegrees = p.isSet(vbaDegrees);
  // Clamped, not refused: 40 becomes 17, and unreadable text, read as 0, becomes 1. Seventeen
  // digits are enough to restore a double exactly.
  if (p.isSet(digits)) o->lispRealDigits = qBound(1, p.value(digits).toInt(), 17);
  o->tmpDir = p.value(tmpDir);
  o->codepage = p.value(codepage);
  o->inputFile = p.value(input);
  o->interactive = !p.isSet(noInteractive);
  if (p.isSet(timeout)) {
    bool ok = false;
    const double s = p.value(timeout).toDouble(&ok);
    // INT_MAX / 1000 is 2147483 in whole seconds, so the product with 1000 below still fits an
    // int. Zero is allowed.
    if (!ok || !(s >= 0 && s <= INT_MAX / 1000)) {  // also refuses "nan" and "inf"
      *error = QStringLiteral("--input-timeout wants seconds");
      return false;
    }
    // 1.5 becomes 1500; a fraction of a millisecond is cut off.
    o->inputTimeoutMs = int(s * 1000);
  }
  o->failMembers = p.values(fail);
  // "Member=n" pairs with a number of at least 0.
  auto pairs = [error](const QStringList& items, const char* name, QMap<QString, int>* out) {
    for (const QString& item : items) {
      // The last equals sign splits the pair: in "Document.Import=3" it is at 15, which gives the
      // key "document.import" and the number 3. At position 0 the name would be empty, so "=3" is
      // refused, as is an item without a sign.
      const int eq = item.lastIndexOf(u'=');
      bool ok = false;
      const int n = eq > 0 ? item.mid(eq + 1).toInt(&ok) : -1;
      if (!ok || n < 0) {
        *error = QStringLiteral("--%1 wants Member=number").arg(QLatin1String(name));
        return false;
      }
      // Keys are stored in lower case, so a lookup has to use lower case too. A member given twice
      // keeps its last number.
      out->insert(item.left(eq).toLower(), n);
    }
    return true;
  };
  // The second list is not read once the first has failed, so the error names the first bad
  // option.
  if (!pairs(p.values(failAfter), "fail-after", &o->failAfter) || !pairs(p.values(slow), "slow", &o->slowMembers))
    return false;
  o->wrongTypeMembers = p.values(wrongType);
  o->hangOnCreate = p.isSet(hangOnCreate);
  if (p.isSet(cmdActive)) {
    const QString v = p.value(cmdActive);
    // okMs starts true because the time may be left out: "10" sets bits 2 and 8 and leaves the
    // time at 0, while "2=500" sets bit 2 for 500 ms. "2=" is refused, as an empty text is no
    // number.
    bool okBits = false, okMs = true;
    o->cmdActiveBits = v.section(u'=', 0, 0).toInt(&okBits);
    if (v.contains(u'=')) o->cmdActiveMs = v.section(u'=', 1).toInt(&okMs);
    if (!okBits || !okMs || o->cmdActiveBits < 0 || o->cmdActiveBits > 0xffff || o->cmdActiveMs < 0) {
      *error = QStringLiteral("--cmdactive wants bits or bits=ms");
      return false;
    }
  }
  if (p.isSet(garble)) {
    o->garbleExchange = p.value(garble).toLower();
    if (o->garbleExchange != QLatin1String("half") && o->garbleExchange != QLatin1String("garbage")) {
      *error = QStringLiteral("--garble-exchange wants half or garbage");
      return false;
    }
  }
  o->window = !p.isSet(noWindow);
  if (p.isSet(centre)) {
    const QStringList parts = p.value(centre).split(u',');
    // The count is settled before the loop, which keeps the index inside v; the loop ends at the
    // first part that is no number.
    bool ok = parts.size() == 2 || parts.size() == 3;
    double v[3] = {0, 0, 0};
    for (int i = 0; ok && i < parts.size(); ++i) v[i] = parts[i].trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !(v[2] >= 0 && std::isfinite(v[2]))) {
      *error = QStringLiteral("--centre wants x,y or x,y,width");
      return false;
    }
    o->centre = true;
    o->centreX = v[0];
    o->centreY = v[1];
    o->centreWidth = v[2];
  }
  return true;
}

}  // namespace rastrel::cadhost

// The AutoCAD family (codes 11 and 12) and what the IntelliCAD family
// (code 21) shares with it: point and rectangle input through the LISP
// commands (over DDE) or the document's Utility (automation), the drawing
// query, block insertion and explosion.
#include <QFileInfo>
#include <cmath>

#include "base/Messages.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/Families.h"
#include "cadlink/family/InputScripts.h"

namespace rastrel::acad {

namespace {

using hostbus::CallResult;
using hostbus::ObjectRef;

const QChar kCr(u'\r');
const QChar kEscape(27);

// "LSP⏎E⏎" in front of a LISP command on nanoCAD, else the cancel prefix.
QString LispCommandText(const QString& command) {
  if (Zt().subVersion == cad::kNanocad) return QStringLiteral("LSP\rE\rC:") + command + kCr;
  return Zt().cancelPrefix + command + kCr;
}

// resultFile can be filled while started is false, when the command's sending was checked and
// failed; the caller then has a file to remove.
struct LispRun {
  bool started = false;
  QString resultFile;
};

// Defines the command when the drawing lacks it, sets the prompt and the
// result file, and starts the command.
LispRun StartLispCommand(const QString& prompt, const QString& command, const QStringList& definition, bool* defined,
                         bool checkSend) {
  // Any early return hands back started == false. The order matters: attach, check the command
  // line, load the LISP text, clear the old result, start the command.
  LispRun run;
  ztAttachAutomation();
  ztBringCadToFront();
  // An empty command tests whether the command line accepts input before anything is loaded into
  // the drawing.
  if (ztSendCommandEx(QString(), true) != 1) return run;
  // A backslash is an escape character in a LISP string, so the path goes in with forward slashes.
  const QString base = QString(ztUniqueTempName()).replace(u'\\', u'/');
  if (base.isEmpty()) return run;
  // Read after ztAttachAutomation, because attaching to another drawing clears these flags (see
  // AttachObjects). While the flag is set, just the prompt and the file name are sent.
  const bool define = !*defined;
  const auto text = LispInputText(prompt, base, define ? definition : QStringList());
  if (!text) return run;
  if (define) *defined = true;
  if (ztRunLisp(*text) != 1) {
    if (define) *defined = false;  // the definition may not have arrived
    return run;
  }
  // A result left under this name would be taken for the user's click, so it goes before the
  // command starts.
  family::RemoveFile(base);
  const int sent = ztSendCommandEx(LispCommandText(command), false);
  run.resultFile = base;
  // Without checkSend the command counts as started whatever the sending reported, and the wait
  // for the file decides.
  run.started = !checkSend || sent == 1;
  return run;
}

// The wait for the result file; the text of the file when it came.
std::optional<QString> WaitForLispResult(const LispRun& run, const QString& prompt, const QString& limitText) {
  // Mode 2 waits for a line, not mere existence, since the file can exist before its text is in
  // it. The window stays out of view for the first 15 seconds. The wait's own result is not used:
  // the file's content tells whether an answer came.
  ztWaitForFile(run.resultFile, 2, prompt, 1, 15, limitText);
  return family::TakeExchangeFile(run.resultFile);
}

// Prefers the object held since attaching; one fetched here is not stored.
ObjectRef Utility() {
  if (!Zt().objects.utility.IsNull()) return Zt().objects.utility;
  return ztGetObject(Zt().objects.doc, QStringLiteral("Utility"));
}

// The zero point matters to the IntelliCAD call alone; the others ask for a point without a base.
CallResult FirstCorner(const ObjectRef& utility, const QVariant& zero) {
  if (Zt().platform == cad::kIcad) return icad::FirstPoint(utility, zero);
  return family::InputCall(utility, QStringLiteral("GetPoint"));
}

// x, y and z are meaningful just when this gives true, so callers leave before reading them
// otherwise.
bool PointOf(const CallResult& r, double* x, double* y, double* z) {
  return r.Ok() && r.hasValue && ztPointFromVariant(r.value, x, y, z);
}

}  // namespace

ZtPoint GetPointLisp(const QString& prompt) {
  // The sending is checked here, so a refused command fails at once instead of leaving the user to
  // wait.
  const LispRun run = StartLispCommand(prompt, QStringLiteral("VN_GET_POINT2"), LispPointDefinition(), &Zt().pointDefined, true);
  if (!run.started) {
    family::RemoveFile(run.resultFile);
    return {};
  }
  const auto text = WaitForLispResult(
      run, prompt, Msg(QStringLiteral("WaitForClickPoint"), QStringLiteral("Czekam na kliknięcie punktu.")));
  if (!text) return {};
  const auto v = ReadLispPoint(*text);
  if (!v) return {};
  // LISP gives x, y, z and ZtPoint wants north first: 100, 200, 5 becomes north 200, east 100,
  // height 5.
  return ZtPoint{1, (*v)[1], (*v)[0], (*v)[2]};
}

ZtRect GetRectLisp(const QString& prompt) {
  // The sending is not checked for the rectangle: the wait goes ahead and a missing file ends as
  // status 0.
  const LispRun run = StartLispCommand(prompt, QStringLiteral("VN_GET_RECT"), LispRectDefinition(), &Zt().rectDefined, false);
  if (!run.started) return {};
  const auto text = WaitForLispResult(run, prompt,
                                      Msg(QStringLiteral("WaitForClickRect"),
                                          QStringLiteral("Czekam na kliknięcie dwóch narożników prostokąta.")));
  if (!text) return {};
  const auto v = ReadLispRect(*text);
  if (!v) return {};
  // The two corners may be clicked in any order; OrderedRect sorts them into minima and maxima.
  return family::OrderedRect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
}

ZtPoint GetPointUtility(const QString& prompt) {
  if (ztAttachAutomation() <= 0) return {};
  ztBringCadToFront();
  const ObjectRef utility = Utility();
  if (utility.IsNull()) return {};
  const QVariant zero = ztMakePoint(0, 0, 0);
  QString text = prompt;
  if (!text.endsWith(kCr)) text += QStringLiteral(" \r");
  // The prompt is written separately because GetPoint is called without one. A failure here does
  // not stop the pick.
  ztCall(utility, QStringLiteral("Prompt"), {text});
  double x, y, z;
  if (!PointOf(FirstCorner(utility, zero), &x, &y, &z)) return {};
  return ZtPoint{1, y, x, z};
}

// Two picks in a row: the second is asked as the corner opposite the first, and failing or
// cancelling either gives status 0.
ZtRect GetRectUtility(const QString& prompt) {
  if (ztAttachAutomation() <= 0) return {};
  ztBringCadToFront();
  const ObjectRef utility = Utility();
  if (utility.IsNull()) return {};
  const QVariant zero = ztMakePoint(0, 0, 0);
  ztCall(utility, QStringLiteral("Prompt"), {prompt + u' '});
  const CallResult first = FirstCorner(utility, zero);
  double x1, y1, z1, x2, y2, z2;
  if (!PointOf(first, &x1, &y1, &z1)) return {};
  const QString second = Msg(QStringLiteral("Click2Corner"), QStringLiteral("Określ przeciwległy narożnik:")) + u' ';
  // The first corner goes back as the raw value the program gave, not as x1, y1, z1, which may
  // already be in user coordinates.
  if (!PointOf(family::InputCall(utility, QStringLiteral("GetCorner"), {first.value, second}), &x2, &y2, &z2)) return {};
  return family::OrderedRect(x1, y1, x2, y2);
}

bool PointFromVariant(const QVariant& value, double* x, double* y, double* z) {
  // World to user coordinates; the value itself when that fails.
  QVariant v = value;
  // Uses the held object without fetching one, so a link that has none keeps the value
  // untranslated.
  const ObjectRef utility = Zt().objects.utility;
  if (!utility.IsNull()) {
    // 0 stands for world and 1 for user coordinates; the last 0 marks a point, not a displacement.
    // The answer replaces the value only if it reads as numbers.
    const CallResult r = ztCall(utility, QStringLiteral("TranslateCoordinates"), {value, 0, 1, 0});
    QList<double> d;
    if (r.Ok() && hostbus::ToDoubles(r.value, &d)) v = r.value;
  }
  QList<double> d;
  // The outputs are left untouched when the value has fewer than three numbers.
  if (!hostbus::ToDoubles(v, &d) || d.size() < 3) return false;
  *x = d[0];
  *y = d[1];
  *z = d[2] < 1e-100 ? 0 : d[2];
  return true;
}

QString GetDrawingFileName() { return ztGetText(Zt().objects.doc, QStringLiteral("FullName")).value_or(QString()); }

// Tries automation by block name, then by file, and falls back to the command line while the
// status is still 0. North comes before east in the parameters, but the drawing calls take east
// first, as x.
int InsertBlock(const QString& name, double north, double east, double height, double scale) {
  // A path given with doubled backslashes (a leading pair kept).
  QString path = name;
  // A name that exists as given is left alone. Otherwise D:\\blocks\\tree becomes D:\blocks\tree,
  // and \\srv\\blocks keeps its leading pair and becomes \\srv\blocks.
  if (!QFileInfo::exists(path)) {
    const bool unc = path.startsWith(QLatin1String("\\\\"));
    path = (unc ? QStringLiteral("\\\\") : QString()) + path.mid(unc ? 2 : 0).replace(QLatin1String("\\\\"), QLatin1String("\\"));
  }
  // Forward slashes let fileName() cut off the folders even where the system does not treat a
  // backslash as a separator.
  const QString blockName = QFileInfo(QString(path).replace(u'\\', u'/')).fileName();
  QString file;
  // The path itself goes first, then DWG before DXF, in both cases for file systems that tell them
  // apart. A folder of that name does not count. `file` stays empty when nothing fits.
  for (const QString& candidate : {path, path + QStringLiteral(".DWG"), path + QStringLiteral(".DXF"),
                                   path + QStringLiteral(".dwg"), path + QStringLiteral(".dxf")})
    if (QFileInfo(candidate).isFile()) {
      file = candidate;
      break;
    }
  const bool automation = ztUsesAutomation() && Zt().platform != cad::kAcadR14;
  const double rotation = ztBlockState().rotation;
  int status = 0;
  if (automation) {
    const ObjectRef modelSpace = !Zt().objects.modelSpace.IsNull()
                                     ? Zt().objects.modelSpace
                                     : ztGetObject(Zt().objects.doc, QStringLiteral("ModelSpace"));
    // Turns the rotation the other way round and into radians: 90 degrees becomes 270, that is
    // about 4.712.
    const double angle = (360.0 - rotation) * M_PI / 180.0;
    const QVariant point = ztMakePoint(east, north, height);
    auto insert = [&](const QString& what) {
      const CallResult r = ztCall(modelSpace, QStringLiteral("InsertBlock"), {point, what, scale, scale, scale, angle});
      return r.Ok() && r.IsObject() && ztCall(r.Object(), QStringLiteral("Update")).Ok();
    };
    // The bare name goes first, so a block already defined in the drawing needs no file.
    if (!modelSpace.IsNull() && insert(blockName)) {
      status = 1;
    } else if (!file.isEmpty()) {
      status = !modelSpace.IsNull() && insert(file) ? 1 : 0;
    } else {
      // With no file to load, a definition found in the drawing separates "known but not inserted"
      // (-1) from plain failure (0). The -1 is returned below without trying the command line.
      const ObjectRef blocks = ztGetObject(Zt().objects.doc, QStringLiteral("Blocks"));
      const CallResult item = ztCall(blocks, QStringLiteral("Item"), {blockName});
      if (item.Ok() && item.IsObject() && !ztGetText(item.Object(), QStringLiteral("Name")).value_or(QString()).isEmpty())
        status = -1;
    }
  }
  if (status != 0) return status;
  // The command line.
  const QString target = file.isEmpty() ? path : file;
  // Sending a command does not prove that a block appeared, so outside batch mode the model-space
  // items are counted before and after. In batch mode, or without automation, the result of the
  // sending stands.
  const bool counting = !ztBlockState().batch && automation;
  auto count = [](int fallback) {
    const ObjectRef modelSpace = ztGetObject(Zt().objects.doc, QStringLiteral("ModelSpace"));
    const CallResult r = ztGet(modelSpace, QStringLiteral("Count"));
    bool ok = false;
    const int n = r.Ok() ? r.value.toInt(&ok) : 0;
    // Text that happens to convert to a number is not accepted as a count.
    return ok && r.value.userType() != QMetaType::QString ? n : fallback;
  };
  // The fallbacks differ on purpose: 0 before and 1 after, so when neither count can be read the
  // insertion passes as done. With real counts, 41 then 42 gives 1, and 41 then 41 gives 0.
  const int before = counting ? count(0) : 0;
  const bool lispForm = Zt().platform == cad::kIcad && icad::InsertWithLispForm();
  const auto text = InsertCommandText(lispForm, Zt().cancelPrefix, target, scale, rotation, east, north, height);
  if (!text) return 0;
  status = ztSendCommandEx(*text, false);
  if (counting) {
    status = count(1) > before ? 1 : 0;
    // Nothing was added, so the command may still be waiting for input; the cancel prefix ends it.
    if (status == 0) ztSendCommandEx(Zt().cancelPrefix, false);
  }
  return status;
}

void ExplodeLast() {
  if (Zt().subVersion == cad::kGstar2010) {
    // Here the return that closes the selection is sent by itself after a pause of 200 ms,
    // followed by a cancel. The other branches send it with the command.
    ztSendCommandEx(QStringLiteral("_EXPLODE\r_L\r"), false);
    ztSleep(200);
    ztSendCommandEx(QStringLiteral("\r"), false);
    ztSendCommandEx(Zt().cancelPrefix, true);
  } else if (ztUsesAutomation() && Zt().platform != cad::kAcadR14) {
    ztSendCommandEx(QStringLiteral("_EXPLODE\r_L\r\r"), true);
  } else {
    // Over DDE or on R14 the command is wrapped in a cancel before and an Escape after, so that
    // neither an earlier command nor a leftover prompt interferes.
    ztSendCommandEx(Zt().cancelPrefix + QStringLiteral("_EXPLODE\r_L\r\r") + kEscape, false);
  }
}

}  // namespace rastrel::acad

namespace rastrel {

using hostbus::CallResult;
using hostbus::ObjectRef;

// The first running ProgID wins, so the order of the table is the order of preference. Besides
// returning the object it records display name and sub-version in the link's state.
ObjectRef TAcadFamily::AppObject(const QString& only) const {
  ZtState& z = Zt();
  const QStringList ids = only.isEmpty() ? PlatformOf(cad::kAcad).progIds : QStringList{only};
  for (const QString& id : ids) {
    const ObjectRef app = ztGetRunningObject(id);
    if (app.IsNull()) continue;
    if (id.startsWith(QLatin1String("BricscadApp"), Qt::CaseInsensitive)) z.displayName = QStringLiteral("Bricscad");
    if (id.compare(QLatin1String("ZwCAD+.Application"), Qt::CaseInsensitive) == 0) z.displayName = QStringLiteral("ZwCAD+");
    // The ProgID gives a first guess at the name; what the application calls itself is looked at
    // afterwards and overrides it.
    const QString name = ztGetText(app, QStringLiteral("Name")).value_or(QString()).toLower();
    if (name.contains(QLatin1String("bricscad"))) z.displayName = QStringLiteral("Bricscad");
    if (name.contains(QLatin1String("autocad lt"))) z.subVersion = cad::kAcadLtDde;
    // "zwcad+" must be tested before "zwcad", which it contains.
    if (name.contains(QLatin1String("zwcad+")))
      z.displayName = QStringLiteral("ZwCAD+");
    else if (name.contains(QLatin1String("zwcad")))
      z.displayName = QStringLiteral("ZwCAD");
    return app;
  }
  return {};
}

int TAcadFamily::AttachObjects(int result) const {
  ZtState& z = Zt();
  // The base class fetches the document, which the objects below are taken from.
  if (TCadFamily::AttachObjects(result) < 0) return -4;
  z.objects.utility = ztGetObject(z.objects.doc, QStringLiteral("Utility"));
  z.objects.modelSpace = ztGetObject(z.objects.doc, QStringLiteral("ModelSpace"));
  if (z.objects.utility.IsNull() || z.objects.modelSpace.IsNull()) return -4;
  const QString name = ztGetText(z.objects.doc, QStringLiteral("FullName")).value_or(QString());
  // The same named drawing keeps its loaded LISP commands. A drawing without a name cannot be
  // recognised again, so its flags are cleared at every attachment.
  if (!name.isEmpty() && name == z.lastDrawingName) return result;
  // LISP definitions belong to a drawing: in another one they have to be sent again before the
  // commands can run.
  z.pointDefined = false;
  z.rectDefined = false;
  if (!name.isEmpty()) {
    z.lastDrawingName = name;
    return 3;
  }
  return result;
}

// Tries the services in table order until one answers, and from then on uses that one alone.
bool TAcadFamily::ConnectDde() const {
  ZtState& z = Zt();
  const QStringList services = PlatformOf(z.platform).ddeServices;
  const QString topic = PlatformOf(z.platform).ddeTopic;
  for (int i = 0; i < services.size(); ++i) {
    if (z.ddeServiceIndex != 0 && z.ddeServiceIndex != i + 1) continue;
    if (!family::ConnectDdeTo(services[i], topic)) continue;
    // Just the first, unremembered find sets the sub-version; a later connection through the
    // remembered service leaves it as it is.
    if (z.ddeServiceIndex == 0 && i == 0) z.subVersion = cad::kAcadLtDde;
    // Stored from 1 so that 0 can mean "none chosen yet": the third service is kept as 3.
    z.ddeServiceIndex = i + 1;
    // "AutoCAD.R20.DDE" and later need no cancel prefix. Asked at every
    // connection: the set-up after detection puts the prefix back before
    // it connects again through the remembered service.
    if (services[i].startsWith(QLatin1String("AutoCAD.R")) && services[i].mid(9, 2).toInt() >= 20)
      z.cancelPrefix.clear();
    return true;
  }
  return false;
}

std::optional<hostbus::WindowInfo> TAcadFamily::FindWindow() const {
  if (auto w = family::WindowOfCaption()) return w;
  // The first title prefix without its blank: "AutoCAD" alone counts too.
  const QStringList titles = PlatformOf(Zt().platform).windowTitles;
  return family::WindowByTitlePrefix(titles.isEmpty() ? QString() : titles.first().trimmed());
}

std::optional<double> TAcadFamily::Version() const {
  // AutoCAD R14 and a link over DDE cannot tell.
  if (!ztUsesAutomation()) return std::nullopt;
  // The first two characters hold the main number: "24.1s" is passed on as "24".
  return family::TruncatedVersion(ztGetText(Zt().objects.app, QStringLiteral("Version")).value_or(QString()).left(2));
}

int TAcadFamily::SendCommand(const QString& command, bool wait) const {
  // AutoCAD R14 takes commands over DDE only.
  if (Zt().platform == cad::kAcadR14) return ztUsesAutomation() ? -100 : ztSendDde(command, wait);
  return ztSendCommandLine(command, wait);
}

int TAcadFamily::CancelCommand(bool /*startDefault*/) const {
  // The result is 1 whatever the sending gave, and there is no default command to start here.
  ztSendCommandEx(Zt().cancelPrefix, false);
  return 1;
}

bool TAcadFamily::Setup() const { return ztSetupAcad(); }

void TAcadFamily::AfterDetection() const {
  const ZtState& z = Zt();
  // Limited to code 12 found over DDE with automatic settings, so a user's own choice of DDE is
  // not overridden.
  if (z.platform == cad::kAcad && !z.settings.useAxAuto && z.settings.useAutoSettings) ztUpgradeDdeToAutomation();
}

ZtPoint TAcadFamily::GetPoint(const QString& prompt) const {
  // Decided at each call, since detection or set-up can switch the link between automation and
  // DDE.
  return ztUsesAutomation() ? acad::GetPointUtility(prompt) : acad::GetPointLisp(prompt);
}

ZtRect TAcadFamily::GetRect(const QString& prompt) const {
  return ztUsesAutomation() ? acad::GetRectUtility(prompt) : acad::GetRectLisp(prompt);
}

bool TAcadFamily::PointFromVariant(const QVariant& value, double* x, double* y, double* z) const {
  // World to user coordinates needs the automation of code 12.
  if (Zt().platform == cad::kAcad) return acad::PointFromVariant(value, x, y, z);
  return TCadFamily::PointFromVariant(value, x, y, z);
}

QString TAcadFamily::DrawingFileName() const { return ztUsesAutomation() ? acad::GetDrawingFileName() : QString(); }

int TAcadFamily::InsertBlock(const QString& name, double north, double east, double height, double scale) const {
  // The link is opened here because acad::InsertBlock reads the document and model-space objects
  // straight from the state; it must stay open until that returns.
  ZtLinkScope link;
  return acad::InsertBlock(name, north, east, height, scale);
}

void TAcadFamily::ExplodeLast() const { acad::ExplodeLast(); }

const TCadFamily& AcadFamily() {
  // One shared object, built at the first call. It needs no data of its own, as its members keep
  // what changes in Zt().
  static const TAcadFamily family;
  return family;
}

}  // namespace rastrel

// MicroStation: the rasters of the active model (automation, or the VBA
// project's list file) and the three ways to attach one: a BASIC macro
// that attaches interactively, the automation interface, or the VBA
// project's procedure fed by an exchange file.
#include <QFile>

#include "base/Rounding.h"
#include "base/TextHelpers.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "cadlink/ZtInput.h"
#include "placement/AttachScripts.h"
#include "placement/DrawingObjects.h"
#include "placement/Families.h"
#include "placement/PlacementFamilies.h"
#include "placement/RasterAttach.h"
#include "placement/RasterInventory.h"

namespace rastrel::placement::ustn {

using hostbus::CallResult;
using hostbus::ObjectRef;

namespace {

const QString kVbaExchange = QStringLiteral("Sorvelinka_out.tmp");

ObjectRef RasterCollection() {
  ZtObjects& o = Zt().objects;
  if (!o.collection.IsNull()) return o.collection;
  const ObjectRef model = ztGetObject(o.app, QStringLiteral("ActiveModelReference"));
  const ObjectRef rasters = model.IsNull() ? ObjectRef{} : ztGetObject(model, QStringLiteral("Rasters"));
  // Kept while the link is open, for the next raster of a walk.
  if (Zt().linkOpen) o.collection = rasters;
  return rasters;
}

bool Point(const ObjectRef& target, const QString& name, double* x, double* y) {
  const CallResult r = ztGet(target, name);
  QList<double> v;
  if (!r.Ok() || !hostbus::ToDoubles(r.value, &v) || v.size() < 2) return false;
  *x = v[0];
  *y = v[1];
  return true;
}

// Fills the record from one attachment; false when it cannot be read.
bool RasFromMicroStation(const ObjectRef& attachment, TRas& ras) {
  const ObjectRef info = ztGetObject(attachment, QStringLiteral("_RasterInformation"));
  const ObjectRef geo = ztGetObject(attachment, QStringLiteral("GeoReference"));
  if (info.IsNull() || geo.IsNull()) return false;
  ras.FileName = ras.AttachName = ztGetText(info, QStringLiteral("FileName")).value_or(QString());
  double pw = 0, ph = 0, x = 0, y = 0, w = 0, h = 0;
  if (!Point(info, QStringLiteral("PixelDimensions"), &pw, &ph) || !Point(geo, QStringLiteral("Origin"), &x, &y) ||
      !Point(geo, QStringLiteral("Extent"), &w, &h))
    return false;
  ras.PixelWidth = RoundHalfEvenToInt(pw);
  ras.PixelHeight = RoundHalfEvenToInt(ph);
  ras.X = x;
  ras.Y = y;
  ras.Width = w;
  ras.Height = h;
  ras.Rotation = ztGet(geo, QStringLiteral("Rotation")).value.toDouble();
  ras.SkewAngle = ztGet(geo, QStringLiteral("Affinity")).value.toDouble();
  return true;
}

// Writes the record's placement into the attachment.
bool RasToMicroStation(const ObjectRef& attachment, const TRas& ras) {
  const ObjectRef geo = ztGetObject(attachment, QStringLiteral("GeoReference"));
  return !geo.IsNull() &&
         ztPut(geo, QStringLiteral("Extent"), hostbus::PointValue(double(ras.Width), double(ras.Height), 0)) &&
         ztPut(geo, QStringLiteral("Origin"), hostbus::PointValue(double(ras.X), double(ras.Y), 0)) &&
         ztPut(geo, QStringLiteral("Rotation"), double(ras.Rotation)) &&
         ztPut(geo, QStringLiteral("Affinity"), double(ras.SkewAngle));
}

void UpdateViewUnlessBatch() {
  if (!ztBlockState().batch) ztSendCommand(QStringLiteral("UPDATE VIEW EXTENDED"));
}

}  // namespace

int ListRasters(QList<TRas>* found) {
  const ZtState& z = Zt();
  ZtLinkScope link;
  if (z.settings.useAxAuto) {
    const ObjectRef rasters = RasterCollection();
    const int n = ObjectCount(rasters).value_or(0);
    for (int m = 1; m <= n; ++m) {
      const CallResult item = ztCall(rasters, QStringLiteral("Item"), {m});
      TRas r;
      r.CadHandle = QString::number(m);
      // An attachment that cannot be read is left out rather than listed at 0, 0.
      if (!item.Ok() || !item.IsObject() || !RasFromMicroStation(item.Object(), r)) continue;
      r.InDrawing = true;
      *found << r;
    }
    return kInventoryDone;
  }
  if (!z.settings.useVbaMacro) return kInventoryFailed;
  const QString list = ztExchangePath(kVbaExchange);
  if (list.isEmpty()) return -1;
  // The attach procedure's exchange file has the same name: never read it as a list.
  QFile::remove(list);
  ztRunVbaMacro(QStringLiteral("RasterProc.GenerateRasterList3"));
  ztWaitForFile(list, 1, ztCommunicationInfo(), 2, 5, QString());
  const auto lines = ReadExchangeLines(list);
  QFile::remove(list);
  if (!lines) return -1;  // the project wrote no list
  *found = ParseUstnRasterList(*lines);
  return kInventoryDone;
}

int AttachBasic(TRas& ras) {
  // No short (8.3) names here: the long path goes to the key-in.
  const QString attachPath = ras.FileName;
  if (!AcceptAttachPath(attachPath, PathRoute::AnsiCodePage)) return kAttachFailed;
  int code = kAttached;
  {
    ZtLinkScope link;
    const QString base = ztUniqueTempName();
    if (base.isEmpty()) return kAttachFailed;
    const QString resultFile = base + QStringLiteral(".tmp");
    const auto macro = UstnBasicAttachMacro(ras, attachPath, resultFile);
    if (!macro) return kAttachFailed;  // a path the key-in cannot carry
    Zt().Macro = *macro;
    ztRunMacro();
    // A missing result file counts as attached: the macro may have stopped
    // after attaching.
    const QString text = ReadExchangeFirstLine(resultFile).value_or(QString()).remove(u' ');
    QFile::remove(resultFile);
    if (text == QLatin1String("0")) code = kNoAttachmentAdded;
  }
  ras.AttachName = attachPath;
  return code;
}

int AttachAutomation(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::Automation)) return kAttachFailed;
  ZtLinkScope link;
  const ObjectRef rasters = RasterCollection();
  const int before = ObjectCount(rasters).value_or(0);
  const CallResult added = ztCall(rasters, QStringLiteral("Add"), {ras.FileName, 255, 3, true, 0, 0});
  ObjectRef attachment = added.Ok() && added.IsObject() ? added.Object() : ObjectRef{};
  // The attachment the add returned is there; only without it does the
  // count tell whether one came.
  if (attachment.IsNull()) {
    const CallResult last = ztCall(rasters, QStringLiteral("Item"), {ObjectCount(rasters).value_or(0)});
    if (last.Ok() && last.IsObject()) attachment = last.Object();
    if (ObjectCount(rasters).value_or(before) == before) return kAttachFailed;
  }
  int code = kAttached;
  const ObjectRef info = ztGetObject(attachment, QStringLiteral("_RasterInformation"));
  if (!info.IsNull()) {
    const CallResult warning = ztGet(info, QStringLiteral("Warning"));
    if (warning.Ok() && warning.value.toBool()) code = kAttachedWithWarning;
  }
  // The placement is written also with the warning: the attachment is there.
  if (attachment.IsNull() || !RasToMicroStation(attachment, ras)) return kAttachFailed;
  UpdateViewUnlessBatch();
  return code;
}

int AttachVba(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::AnsiCodePage)) return kAttachFailed;
  const QString exchange = ztExchangePath(kVbaExchange);
  if (exchange.isEmpty() || !WriteExchangeLines(exchange, UstnVbaAttachLines(ras))) return kAttachFailed;
  // The procedure reads the file and attaches; the file stays for the next
  // call. It answers nothing, so the macro that runs it counts the raster
  // attachments before and after.
  const QString base = ztUniqueTempName();
  if (base.isEmpty()) return kAttachFailed;
  const QString resultFile = base + QStringLiteral(".tmp");
  const auto macro = UstnVbaAttachMacro(Zt().vbaProject, resultFile);
  if (!macro) return kAttachFailed;  // a project path the key-in cannot carry
  Zt().Macro = *macro;
  const int ran = ztRunMacro();
  const QString grown = ReadExchangeFirstLine(resultFile).value_or(QString()).remove(u' ');
  QFile::remove(resultFile);
  // No attachment added: MicroStation could not attach the file. A missing
  // result file counts as attached, as for the BASIC method.
  if (ran != 1 || grown == QLatin1String("0")) return kAttachFailed;
  UpdateViewUnlessBatch();
  return kAttached;
}

}  // namespace rastrel::placement::ustn

namespace rastrel::placement {

namespace {

int AttachV8(TRas& ras) {
  const ZtSettings& s = Zt().settings;
  if (s.useAxAuto) return ustn::AttachAutomation(ras);
  if (s.useVbaMacro) return ustn::AttachVba(ras);
  return ustn::AttachBasic(ras);
}

int InventoryV8(std::vector<TRas>& list, PixelCounts counts) {
  QList<TRas> found;
  const int result = ustn::ListRasters(&found);
  // The project wrote no list: nothing is known, the list stays as it is.
  if (result < 0) return kInventoryFailed;
  MergeInventory(list, std::move(found), counts);
  return result;
}

}  // namespace

// Version 7 attaches by the BASIC macro only, which places the image
// unturned, and keeps no inventory.
TPlacementFamily UstnRasters(TCadPlatform code) {
  if (code == cad::kUstn7) return {ustn::AttachBasic, nullptr, [] { return false; }, nullptr};
  return {AttachV8, InventoryV8, [] { return Zt().settings.useAxAuto || Zt().settings.useVbaMacro; }, nullptr};
}

}  // namespace rastrel::placement

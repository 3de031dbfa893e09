// The AutoCAD family (AutoCAD and compatibles, the IntelliCAD family): the
// LISP listing of IMAGE entities and four ways to attach a raster — the
// VBA project's procedure fed by a command file, the "_-image" command, the
// import of a one-image DXF drawing, and the object model.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "base/Rounding.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "cadlink/ScriptEscape.h"
#include "cadlink/ZtInput.h"
#include "placement/AttachScripts.h"
#include "placement/DrawingObjects.h"
#include "placement/Families.h"
#include "placement/PlacementFamilies.h"
#include "placement/RasterAttach.h"
#include "placement/RasterInventory.h"

namespace rastrel::placement::acad {

using hostbus::CallResult;
using hostbus::ObjectRef;

namespace {

ObjectRef ModelSpace() {
  const ObjectRef ms = Zt().objects.modelSpace;
  // The model space kept in the link state is preferred; the document is asked only when that one
  // is null.
  return ms.IsNull() ? ztGetObject(Zt().objects.doc, QStringLiteral("ModelSpace")) : ms;
}

QString DisplayText(const QString& key, const QString& text) {
  return Msg(key, text).replace(QStringLiteral("%s"), Zt().displayName);
}

// x, y of a point value: a point object's properties or an array.
bool PointXY(const CallResult& r, double* x, double* y) {
  // The outputs are written only on success, so a caller can tell a missing point from one at 0,0
  // by the result alone.
  if (!r.Ok()) return false;
  if (r.IsObject()) {
    const CallResult px = ztGet(r.Object(), QStringLiteral("x")), py = ztGet(r.Object(), QStringLiteral("y"));
    if (!px.Ok() || !py.Ok()) return false;
    *x = px.value.toDouble();
    *y = py.value.toDouble();
    return true;
  }
  QList<double> v;
  // Two numbers are enough; a z coordinate is ignored.
  if (!hostbus::ToDoubles(r.value, &v) || v.size() < 2) return false;
  *x = v[0];
  *y = v[1];
  return true;
}

// One listed image as a record; false when its object cannot be resolved.
bool RecordOf(const AcadListedImage& im, int collected, TRas* out) {
  // The listing carries geometry but no file name, so the handle is resolved to an object that can
  // be asked for it.
  const CallResult object = ztCall(Zt().objects.doc, QStringLiteral("HandleToObject"), {im.handle});
  if (!object.Ok() || !object.IsObject()) return false;
  TRas r;
  r.CadHandle = im.handle;
  // The vectors u and v each span one image pixel, so their length times the pixel count is the
  // size in the drawing: u = (0.3, 0.4) is 0.5 long, and 200 pixels make a width of 100.
  r.Width = std::hypot(im.ux, im.uy) * im.w;
  r.Height = std::hypot(im.vx, im.vy) * im.h;
  // Radians between -pi and pi, from the direction of u alone: u = (0, 0.5) gives pi/2.
  r.Rotation = std::atan2(im.uy, im.ux);
  r.SkewAngle = 0;
  // The listing is parsed into floating-point numbers, so the pixel counts are rounded back to
  // integers.
  r.PixelWidth = RoundHalfEvenToInt(im.w);
  r.PixelHeight = RoundHalfEvenToInt(im.h);
  const CallResult file = ztGet(object.Object(), QStringLiteral("ImageFile"));
  if (!file.Ok()) return false;
  r.FileName = r.AttachName = file.value.toString();
  // A record without a file name still needs one that differs from its neighbours; the number of
  // records collected so far supplies it. AttachName stays empty.
  if (r.FileName.isEmpty()) {
    r.FileName = QStringLiteral("icad error - temp raster name ") + QString::number(collected);
  } else if (!QFileInfo::exists(r.FileName)) {
    // An image moved next to the drawing: the drawing's folder and the file's own name.
    const QString drawing = ztGetText(Zt().objects.doc, QStringLiteral("FullName")).value_or(QString());
    if (!drawing.isEmpty()) {
      // Only FileName moves to the file found here; AttachName keeps the path as the drawing
      // stores it. Backslashes are turned first so that a Windows path such as "C:\maps\a.png"
      // yields "a.png" on other platforms as well.
      const QString beside = QFileInfo(drawing).absoluteDir().filePath(
          QFileInfo(QString(r.FileName).replace(u'\\', u'/')).fileName());
      if (QFileInfo::exists(beside)) r.FileName = beside;
    }
  }
  double x = 0, y = 0;
  // An image whose origin cannot be read is kept and placed at 0,0 rather than dropped.
  if (!PointXY(ztGet(object.Object(), QStringLiteral("Origin")), &x, &y)) x = y = 0;
  r.X = x;
  r.Y = y;
  r.InDrawing = true;
  *out = r;
  return true;
}

// Hands the raster to the VBA procedure through one exchange file and learns the outcome from a
// second one, which the procedure is expected to write when it has finished.
int AttachByCommandFile(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::AnsiCodePage)) return kAttachFailed;
  const ZtState& z = Zt();
  const QString in = ztExchangePath(QStringLiteral("Zentrio_in.tmp"));
  const QString end = ztExchangePath(QStringLiteral("Zentrio_end.tmp"));
  // This one subversion gets its rotation in degrees, the others in radians.
  if (in.isEmpty() || !WriteExchangeLines(in, AcadCommandFileLines(ras, z.subVersion == cad::kGstar2010)))
    return kAttachFailed;
  ras.AttachName = ras.FileName;
  // An answer left from an earlier run must go before the macro starts, or the wait would end at
  // once on the old result.
  QFile::remove(end);
  ztRunVbaMacro(QStringLiteral("ThisDrawing.AttachRaster"));
  ztWaitForFile(end, 1, DisplayText(QStringLiteral("msg30a"), QStringLiteral("Komunikacja z %s...")), 1, 10,
                DisplayText(QStringLiteral("msg30b"), QStringLiteral("Program %s nie odpowiedział.")));
  int code = kAttachFailed;
  if (const auto line = ReadExchangeFirstLine(end)) {
    QFile::remove(end);
    // The answer's first character is a marker. "_" alone means success, "_1" means the same
    // raster is already inserted, and anything else carries the error text from its second
    // character on.
    if (*line == QLatin1String("_")) {
      code = kAttached;
    } else if (line->mid(1) == QLatin1String("1")) {
      ShowInfo(Msg(QStringLiteral("ZentrioRasterExists"),
                   QStringLiteral("Nie wstawiono rastra do rysunku, ponieważ taki sam raster już jest wstawiony.")));
    } else {
      ShowError(Msg(QStringLiteral("ZentrioAttachRasterError"), QStringLiteral("Błąd podczas wstawiania rastra: %s"))
                    .replace(QStringLiteral("%s"), line->mid(1)));
    }
  } else {
    QFile::remove(end);
  }
  // Removed only after the wait, since the macro may read it at any moment until then.
  QFile::remove(in);
  return code;
}

// Sends the image command as LISP and judges success by comparing the drawing's last entity before
// and after it.
int AttachByLisp(const TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::AnsiCodePage)) return kAttachFailed;
  const auto lisp = AcadImageLisp(ras);
  if (!lisp) return kAttachFailed;
  // The image command answers nothing; a new last entity of the drawing
  // tells that it made the image. The LISP writes "ok" or "nil" into
  // `outcome`.
  const QString outcome = ztUniqueTempName();
  const auto outcomeFile = LispString(QString(outcome).replace(u'\\', u'/'));
  if (outcome.isEmpty() || !outcomeFile) return kAttachFailed;
  // The last entity is remembered before the image command is sent; the comparison after it has to
  // use the same variable.
  const QString text = QStringLiteral("(setq vn_e0 (entlast))\r") + *lisp +
                       QStringLiteral(
                           "(setq vn_f (open %1 \"w\"))\r(print (if (equal vn_e0 (entlast)) \"nil\" \"ok\") vn_f)\r"
                           "(close vn_f)\r")
                           .arg(*outcomeFile);
  int code = kAttachFailed;
  // The outcome is waited for only when the LISP was sent; otherwise no file would come.
  if (ztRunLisp(text) == 1) {
    ztWaitForFile(outcome, 2, ztCommunicationInfo(), 1, 10, Zt().notResponding);
    const auto lines = ReadExchangeLines(outcome);
    // LISP's print puts a line break before the value and keeps the quotes, so the word is looked
    // for with its quotes anywhere in the file instead of on the first line.
    if (lines && lines->join(u'\n').contains(QLatin1String("\"ok\""))) code = kAttached;
  }
  QFile::remove(outcome);
  return code;
}

// Brings the raster in as a small DXF drawing, by Import or by inserting it as a block, then
// checks the model space and clears away the block definition left over.
int AttachByDxfImport(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::AnsiCodePage)) return kAttachFailed;
  const ZtState& z = Zt();
  const QString dxf = WriteTemporaryRasterDxf(ras);
  if (dxf.isEmpty()) return kAttachFailed;
  const QVariant origin = ztMakePoint(0, 0, 0);
  const ObjectRef ms = ModelSpace();
  const ObjectRef blocks = ztGetObject(z.objects.doc, QStringLiteral("Blocks"));
  // Taken before anything is inserted: the later counts are compared with these. A count that
  // cannot be read is taken as 0.
  const int n1 = ObjectCount(ms).value_or(0), b1 = ObjectCount(blocks).value_or(0);
  int r = kAttachFailed;
  // Import is tried first except on this subversion; the block insertion below serves it, and also
  // any program whose Import call fails.
  if (z.subVersion != cad::kProge2013 && ztCall(z.objects.doc, QStringLiteral("Import"), {dxf, origin, 1}).Ok())
    r = kAttached;
  if (r == kAttachFailed) {
    ztBlockState().rotation = 0;
    if (ztInsertBlock(dxf, 0, 0, 0, 1) > 0) {
      r = kAttached;
      ztExplodeLast();
    }
  }
  const int n2 = ObjectCount(ms).value_or(0), b2 = ObjectCount(blocks).value_or(0);
  // The drawing has the last word: if the model space holds as many objects as before, nothing
  // came in, whatever the calls reported.
  if (n1 == n2) r = kAttachFailed;
  if (r == kAttached) {
    ztCall(z.objects.doc, QStringLiteral("Regen"), {0});
    // The old handle does not belong to the new image; Attach looks up the new one afterwards.
    ras.CadHandle.clear();
  }
  if (b2 > b1) {
    // The import left the drawing's block definition behind: remove it.
    const QString name = FileNameWithoutExt(dxf);
    ztModelSpaceIndexBase();
    // The newest definition is taken to be the last one. With 5 blocks its index is 4 when the
    // collection counts from 0 and 5 when it counts from 1.
    const CallResult item = ztCall(blocks, QStringLiteral("Item"), {ztBlockState().modelSpaceIndexBase + b2 - 1});
    bool removed = false;
    if (item.Ok() && item.IsObject()) {
      const auto itemName = ztGetText(item.Object(), QStringLiteral("Name"));
      // The block is named after the DXF file. A last block with a different name is left alone
      // and ends the cleanup; one whose name cannot be read, or whose deletion fails, goes on to
      // the purge command.
      removed = itemName && (*itemName != name || ztCall(item.Object(), QStringLiteral("Delete")).Ok());
    }
    if (!removed)
      ztSendCommandEx(z.cancelPrefix + QStringLiteral("_-purge\r_B\r") + name + QStringLiteral("\r_N\r"), false);
  }
  QFile::remove(dxf);
  return r;
}

// The library's scale matrix (kept for the next raster of the same size),
// else a 4 × 4 array for programs without a library.
QVariant ScaleMatrix(double sx, double sy) {
  ZtObjects& o = Zt().objects;
  if (o.matrix.isValid() && o.matrixSx == sx && o.matrixSy == sy) return o.matrix;
  const ObjectRef library = ztLibrary();
  const CallResult made = library.IsNull() ? CallResult{hostbus::CallError::Failed, {}, false, {}, {}}
                                           : ztCall(library, QStringLiteral("CreateScaleMatrix"), {sx, sy, 1.0});
  if (!made.Ok() || !made.hasValue)
    return QVariant::fromValue(QList<QList<double>>{{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  o.matrix = made.value;
  o.matrixSx = sx;
  o.matrixSy = sy;
  return made.value;
}

// Pixels as wide as high: a turn before the scaling gives the same image as
// one after it.
bool SquarePixels(double sx, double sy) { return std::fabs(sx - sy) <= 1e-9 * std::max(std::fabs(sx), std::fabs(sy)); }

int AttachByObjectModel(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::Automation)) return kAttachFailed;
  const ZtState& z = Zt();
  const ObjectRef ms = ModelSpace();
  const double rotation = double(ras.Rotation);
  // With the pixel counts known, the image goes in where the scaling about
  // the origin takes it to the insertion point, and with square pixels
  // already turned about it: adding, scaling and updating are all it takes.
  double pw = ras.PixelWidth, ph = ras.PixelHeight;
  const bool known = pw > 0 && ph > 0 && double(ras.Width) != 0 && double(ras.Height) != 0;
  double sx = known ? double(ras.Width) / pw : 1, sy = known ? double(ras.Height) / ph : 1;
  const bool turnedOnAdding = known && SquarePixels(sx, sy);
  const QVariant at = known ? ztMakePoint(double(ras.X) / sx, double(ras.Y) / sy, 0) : ztMakePoint(0, 0, 0);
  const QVariantList addArgs{ras.FileName, at, 1.0, turnedOnAdding ? rotation : 0.0};
  CallResult added = ztCall(ms, QStringLiteral("AddImage"), addArgs);
  if (!added.Ok() || !added.IsObject()) added = ztCall(ms, QStringLiteral("AddRaster"), addArgs);
  if (!added.Ok() || !added.IsObject()) {
    ras.CadHandle.clear();
    return kAttachFailed;
  }
  const ObjectRef image = added.Object();
  if (!known) {
    pw = ztGet(image, QStringLiteral("ImageWidth")).value.toDouble();
    ph = ztGet(image, QStringLiteral("ImageHeight")).value.toDouble();
    if (pw <= 0 || ph <= 0) {
      ras.CadHandle.clear();
      return kAttachFailed;
    }
    sx = double(ras.Width) / pw;
    sy = double(ras.Height) / ph;
  }
  bool ok = ztCall(image, QStringLiteral("TransformBy"), {ScaleMatrix(sx, sy)}).Ok();
  const QVariant insertion = known ? QVariant() : ztMakePoint(double(ras.X), double(ras.Y), 0);
  // A turn by 0 changes nothing and is not sent.
  if (ok && !turnedOnAdding && rotation != 0)
    ok = ztCall(image, QStringLiteral("Rotate"), {known ? ztMakePoint(double(ras.X), double(ras.Y), 0) : at, rotation})
             .Ok();
  if (ok && !known) ok = ztCall(image, QStringLiteral("Move"), {at, insertion}).Ok();
  ok = ok && ztCall(image, QStringLiteral("Update")).Ok();
  if (ok && z.displayName == QLatin1String("ZwCAD")) ztCall(z.objects.doc, QStringLiteral("Regen"), {0});
  if (!ok) {
    ras.CadHandle.clear();
    return kAttachFailed;
  }
  // The handle of the image just added, from its own object.
  ras.CadHandle = ztGetText(image, QStringLiteral("Handle")).value_or(QString());
  return kAttached;
}

// The handle of the last model-space object when it is an image.
void TakeLastImageHandle(TRas& ras) {
  // Cleared first, so that each early return leaves no stale handle behind.
  ras.CadHandle.clear();
  ztModelSpaceIndexBase();
  const ObjectRef ms = ModelSpace();
  const auto n = ObjectCount(ms);
  if (!n || *n == 0) return;
  const CallResult last = ztCall(ms, QStringLiteral("Item"), {*n + ztBlockState().modelSpaceIndexBase - 1});
  if (!last.Ok() || !last.IsObject()) return;
  QString name = ztGetText(last.Object(), QStringLiteral("ObjectName")).value_or(QString());
  if (name.isEmpty()) name = ztGetText(last.Object(), QStringLiteral("EntityName")).value_or(QString());
  // The last object need not be the image, so its class name is checked; "AcDbRasterImage", for
  // one, passes.
  if (name.contains(QLatin1String("Raster")) || name.contains(QLatin1String("Image")))
    ras.CadHandle = ztGetText(last.Object(), QStringLiteral("Handle")).value_or(QString());
}

}  // namespace

// Runs a LISP listing in the CAD program, reads the file it leaves and resolves each handle
// through the object model. Records are appended to the caller's list.
int ListRasters(QList<TRas>* found) {
  const ZtState& z = Zt();
  ZtLinkScope link;
  const bool automation = ztUsesAutomation();
  if (automation) {
    if (ztAttachAutomation() <= 0) return kInventoryFailed;
    // An error while counting is no reason to skip the listing.
    if (ObjectCount(ModelSpace()) == 0) return kInventoryFailed;
  }
  // Two files, because the listing grows while it is written: f2 is created only after f1 is
  // closed, so waiting for f2 keeps a half-written listing from being read.
  const QString f1 = ztUniqueTempName(), f2 = ztUniqueTempName();
  if (f1.isEmpty() || f2.isEmpty() || f1 == f2) return kInventoryFailed;
  const auto lisp = AcadListingLisp(f1, f2);
  if (!lisp) return kInventoryFailed;
  ztRunLisp(*lisp);
  const int waited =
      ztWaitForFile(f2, 1, Msg(QStringLiteral("msg48"), QStringLiteral("Generowanie listy rastrów...")), 1, 15, z.notResponding);
  if (waited > 0 && QFileInfo::exists(f1)) {
    const auto lines = ReadExchangeLines(f1);
    const QList<AcadListedImage> images = lines ? ParseAcadListing(lines->join(u'\n')) : QList<AcadListedImage>{};
    for (const AcadListedImage& im : images) {
      TRas r;
      // An image that cannot be resolved is skipped, and the others are still listed.
      if (RecordOf(im, found->size(), &r)) *found << r;
    }
  }
  QFile::remove(f1);
  QFile::remove(f2);
  // Over DDE alone the listed handles have no objects to name their files:
  // the listing tells nothing, and the caller's list must stay as it is.
  return automation ? kInventoryDone : kNoInventory;
}

int Attach(TRas& ras) {
  const ZtState& z = Zt();
  ZtLinkScope link;
  const bool automation = ztUsesAutomation();
  if (automation && ztAttachAutomation() <= 0) return kAttachFailed;
  const bool icad = z.platform == cad::kIcad;
  const int sub = z.subVersion;
  const bool vbaBlocked = icad && (sub == cad::kProge2010 || sub == cad::kZwcad2010 || sub == cad::kGstar2012 ||
                                   sub == cad::kProge2013);
  int code;
  if (z.settings.useVbaMacro && (z.settings.preferVbaMacro || !automation) &&
      !(z.platform == cad::kAcad && automation) && !vbaBlocked) {
    code = AttachByCommandFile(ras);
  } else if (!automation || (icad && sub == cad::kZwcad2010)) {
    code = AttachByLisp(ras);
  } else if (icad && z.settings.icadUseDxf) {
    code = AttachByDxfImport(ras);
  } else {
    code = AttachByObjectModel(ras);
    return code;
  }
  if (code == kAttached && automation) TakeLastImageHandle(ras);
  return code;
}

}  // namespace rastrel::placement::acad

namespace rastrel::placement {

namespace {

int Inventory(std::vector<TRas>& list, PixelCounts counts) {
  // Collected apart from the caller's list, so that a failed listing cannot leave it half changed.
  QList<TRas> found;
  const int result = acad::ListRasters(&found);
  // The early exits leave the caller's list as it is.
  if (result != kInventoryDone) return result;
  MergeInventory(list, std::move(found), counts);
  return result;
}

}  // namespace

// IntelliCAD with point objects reports pixel counts only roughly; nothing
// is sent to AutoCAD R14.
TPlacementFamily AcadRasters(TCadPlatform code) {
  // An empty family: no function is set, so there is nothing to call for this platform.
  if (code == cad::kAcadR14) return {};
  // The choice is a function rather than a fixed value because pointObjects belongs to the link
  // state and is read when the inventory asks.
  if (code == cad::kIcad)
    return {acad::Attach, Inventory, nullptr,
            [] { return Zt().pointObjects ? PixelCounts::Ignore : PixelCounts::Compare; }};
  return {acad::Attach, Inventory, nullptr, nullptr};
}

}  // namespace rastrel::placement

// DesignCAD: a generated macro loads the image between two points, or, where
// macros are not allowed, a generated symbol file carries it.
#include <QFile>

#include "base/TextHelpers.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "placement/AttachScripts.h"
#include "placement/Families.h"
#include "placement/PlacementFamilies.h"
#include "placement/RasterAttach.h"

namespace rastrel::placement::dcad {

using hostbus::CallResult;
using hostbus::ObjectRef;

namespace {

// Macros are given up only when the setting and the link's state both say so; either one alone
// keeps the macro route.
bool MacrosAllowed() {
  const ZtState& z = Zt();
  return !(z.settings.dcadEx17DisableMacros && z.dcadMacrosUnusable);
}

}  // namespace

// Both routes write a temporary file, have DesignCAD load it and set code; the common end then
// looks up the new entity to fill CadObject.
int Attach(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::AnsiCodePage)) return kAttachFailed;
  ZtLinkScope link;
  const ZtState& z = Zt();
  // A quote in the path would end the file's text early.
  if (ras.FileName.contains(u'"')) return kAttachFailed;
  const QString base = ztUniqueTempName();
  if (base.isEmpty()) return kAttachFailed;
  int code = kAttachFailed;
  if (MacrosAllowed()) {
    const QString macro = base + QStringLiteral(".d3m");
    // Success needs both the written file and an accepted call; when writing fails, the macro is
    // not run.
    if (WriteExchangeLines(macro, DcadMacroLines(ras)) &&
        ztCall(z.objects.doc, QStringLiteral("RunBasicCAD"), {macro}).Ok())
      code = kAttached;
    QFile::remove(macro);
  } else {
    const QString symbol = base + QStringLiteral(".dc3");
    if (WriteExchangeLines(symbol, DcadSymbolLines(ras))) {
      const DiagonalBox b = DiagonalOf(ras);
      const ObjectRef points = ztGetObject(z.objects.doc, QStringLiteral("CmdPoints"));
      const ObjectRef file = ztGetObject(z.objects.doc, QStringLiteral("File"));
      // The insertion point has to be set before LoadSymbol. The minima give the box's lower-left
      // corner even when the diagonal runs backwards: corners (10, 5) and (4, 9) give (4, 5).
      if (ztCall(points, QStringLiteral("SetCommandPoint"), {std::min(b.x1, b.x2), std::min(b.y1, b.y2), 0.0}).Ok()) {
        const CallResult loaded = ztCall(file, QStringLiteral("LoadSymbol"), {symbol, 0, -1, -1});
        // The call can go through and still return false, so its value is checked as well.
        if (loaded.Ok() && loaded.value.toBool()) code = kAttached;
      }
    }
    QFile::remove(symbol);
  }
  // Cleared first, so that a record attached earlier does not keep its old entity's id.
  ras.CadObject = 0;
  const ObjectRef entities = !z.objects.entities.IsNull() ? z.objects.entities
                                                          : ztGetObject(z.objects.doc, QStringLiteral("Entities"));
  const CallResult count = ztGet(entities, QStringLiteral("Count"));
  if (!count.Ok()) return kAttachFailed;
  // Item counts from 1, so the count itself names the last entity: with 7 entities, Item(7). If
  // the count or that entity cannot be read, the result is kAttachFailed whatever code holds.
  const CallResult last = ztCall(entities, QStringLiteral("Item"), {count.value.toInt()});
  if (!last.Ok() || !last.IsObject()) return kAttachFailed;
  // A last entity of another type leaves CadObject at 0, but the result is still kAttached.
  if (code == kAttached && ztGet(last.Object(), QStringLiteral("EntityType")).value.toInt() == 200)
    ras.CadObject = ztGet(last.Object(), QStringLiteral("EntityID")).value;
  return code;
}

}  // namespace rastrel::placement::dcad

namespace rastrel::placement {

TPlacementFamily DcadRasters(TCadPlatform) {
  return {dcad::Attach, nullptr, [] { return false; }, nullptr};
}

}  // namespace rastrel::placement

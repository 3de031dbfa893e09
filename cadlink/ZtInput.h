#pragma once
// What the link asks of the drawing: a point or a rectangle clicked by the
// user, the CAD program's version and drawing file, block insertion and
// batch mode. Each entry point opens the link for its own work (reusing an
// open one) and hands the work to the family of the platform code
// (cadlink/family/CadFamily.h), one file per family.
//
// Points are returned in the surveying order: north (the drawing's y),
// east (its x), height.
#include <QString>
#include <QVariant>

namespace rastrel {

struct ZtPoint {
  int status = 0;  // 1 picked, 0 cancelled or failed, -100 no point input on this platform
  double north = 0, east = 0, height = 0;
};

struct ZtRect {
  int status = 0;  // as ZtPoint; on success the minima are not above the maxima
  double northMin = 0, eastMin = 0, northMax = 0, eastMax = 0;
};

ZtPoint ztGetPoint(const QString& prompt);
ZtRect ztGetRect(const QString& prompt);
// True where points are typed at the host's own prompt as often as clicked
// (FreeCAD's input): prompts there say where points are recognised.
bool ztPointsTyped();

// A CAD point value: an IntelliCAD point object where those are usable,
// else three doubles.
QVariant ztMakePoint(double x, double y, double z);
// x, y, z of a CAD point value (code 12: translated from world to user
// coordinates first); false when the value is no point.
bool ztPointFromVariant(const QVariant& value, double* x, double* y, double* z);

// The full path of the active drawing; empty when none is known.
QString ztGetDrawingFileName();

// Block insertion (codes 11, 12, 21): 1 inserted, 0 failed, -1 the block is
// in the drawing but could not be inserted, -100 other codes.
int ztInsertBlock(const QString& name, double north, double east, double height, double scale);
void ztExplodeLast();
// Sets how the raster code numbers model-space items (0 or 1).
void ztModelSpaceIndexBase();
void ztSetBatchMode(bool on);

// Insertion rotation in degrees (raster attachment sets 0), the batch flag
// and the model-space index base.
struct ZtBlockState {
  double rotation = 0;
  bool batch = false;
  int modelSpaceIndexBase = 1;
};
ZtBlockState& ztBlockState();

}  // namespace rastrel

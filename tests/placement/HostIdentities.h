#pragma once
// The reference host's identities as the placement and workflow tests reach
// them, and the images of its drawing as its test object reports them.
#include <QList>
#include <QString>
#include <QStringList>
#include <cmath>
#include <functional>
#include <string>

#include "cadlink/Zentrio.h"
#include "raster/RasterRecord.h"
#include "tests/cadlink/LinkBusSupport.h"
#include "tests/support/HostProgIds.h"

namespace rastrel::test {

// An image of the host's drawing, as /test Drawing() reports it.
struct HostImage {
  QString handle, file;
  double x = 0, y = 0, ux = 0, uy = 0, vx = 0, vy = 0;
  int pw = 0, ph = 0;
  double x2() const { return x + ux * pw + vx * ph; }
  double y2() const { return y + uy * pw + vy * ph; }
  double width() const { return std::hypot(ux, uy) * pw; }
  double height() const { return std::hypot(vx, vy) * ph; }
  double rotation() const { return std::atan2(uy, ux); }
};

// How an identity is reached and set up.
struct Identity {
  const char* name;
  TCadPlatform code;
  QStringList args;
  QString ready;
  std::function<void(ZtState&)> tweak;  // settings after the set-up
  bool rotates;    // the program turns images; else an unrotated box on the diagonal
  // The platform's inventory: kLists finds the raster again; kBlind runs the
  // listing over DDE but has no objects to resolve the handles with, so it
  // reports no inventory.
  enum Inventory { kNone, kLists, kBlind } inventory;
  // FreeCAD with Rastrel's bridge (tests/freecad) rather than the reference host.
  bool freecad = false;
};


// Every identity with its way in: automation, DDE with VBA or LISP, the
// IntelliCAD routes, MicroStation V8 and V7, TurboCAD, DesignCAD, CorelDRAW.
// Built with RASTREL_FREECAD_IDENTITIES (the tests of tests/freecad): FreeCAD
// alone, so the same tests run against it.
const QList<Identity>& Identities();

// A link test that reaches one identity: its host started, the link set up
// as detection would and closed again, the identity's settings applied.
class IdentityBusTest : public LinkBusTest {
 protected:
  bool Open(const Identity& id);
};

// The name of a test case for the identity at `index` (letters and digits).
std::string IdentityTestName(int index);

// The IMAGE entities of the host's drawing (its /test Drawing()).
QList<HostImage> HostImages(const QString& readyName);

// A 64 × 64 PNG at `path` (made when missing) and its record: the place a
// 1992 cell of 500 m takes in a 2000/6 drawing, moved `east` metres east.
TRas CellRaster(const QString& path, long double east = 0);

}  // namespace rastrel::test

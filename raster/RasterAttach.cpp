/*
 * Holds two replaceable callbacks in function-local statics, so they exist before their first use;
 * with none installed, handing over a raster answers false and the question about rotation answers
 * true.
 */
#include "raster/RasterAttach.h"

#include <utility>

namespace rastrel {
namespace {
RasterAttacher& Attacher() {
  static RasterAttacher attacher;
  return attacher;
}
RotationSupport& Rotation() {
  static RotationSupport support;
  return support;
}
}  // namespace

RotationSupport SetRotationSupport(RotationSupport support) { return std::exchange(Rotation(), std::move(support)); }

bool AttachedRastersRotate() { return Rotation() ? Rotation()() : true; }

RasterAttacher SetRasterAttacher(RasterAttacher attacher) { return std::exchange(Attacher(), std::move(attacher)); }

bool HandRasterToCad(TRas& ras) { return Attacher() ? Attacher()(ras) : false; }

}  // namespace rastrel

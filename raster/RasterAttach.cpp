#include "raster/RasterAttach.h"

#include <utility>

namespace rastrel {
namespace {
RasterAttacher& Attacher() {
  static RasterAttacher attacher;
  return attacher;
}
}  // namespace

RasterAttacher SetRasterAttacher(RasterAttacher attacher) { return std::exchange(Attacher(), std::move(attacher)); }

bool AttachRasterToDrawing(TRas& ras) { return Attacher() ? Attacher()(ras) : false; }

}  // namespace rastrel

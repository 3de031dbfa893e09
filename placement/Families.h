#pragma once
// The per-family halves of the inventory and the attachment; the dispatch
// (RasterAttach.cpp, RasterInventory.cpp) chooses once by the platform code.
#include <QList>

#include "raster/RasterRecord.h"

namespace rastrel::placement {

namespace ustn {  // MicroStation, codes 1 and 2
int ListRasters(QList<TRas>* found);
int AttachBasic(TRas& ras);
int AttachAutomation(TRas& ras);
int AttachVba(TRas& ras);
}  // namespace ustn

namespace acad {  // the AutoCAD family, codes 12 and 21
int ListRasters(QList<TRas>* found);
int Attach(TRas& ras);
}  // namespace acad

namespace tcad {  // TurboCAD, code 31
int Attach(TRas& ras);
}
namespace dcad {  // DesignCAD, code 41
int Attach(TRas& ras);
}
namespace corel {  // CorelDRAW, code 60
int Attach(TRas& ras);
}

}  // namespace rastrel::placement

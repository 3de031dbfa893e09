#pragma once
// The insides of the family files: what each XxxRasters.cpp shares with
// its neighbours. The rows of the table are in PlacementFamilies.h.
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

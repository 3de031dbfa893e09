#pragma once
// What the families' attachments share: the number of objects in a
// collection of the CAD program's object model, and the raster handed over
// as a one-image DXF drawing in the exchange folder.
#include <QString>
#include <optional>

#include "platform/hostbus/HostValue.h"
#include "raster/RasterRecord.h"

namespace rastrel::placement {

// The collection's "Count"; nothing when the CAD program gives no number.
std::optional<int> ObjectCount(const hostbus::ObjectRef& collection);

// Writes the raster as a one-image DXF drawing under a new name in the
// exchange folder and returns its path (the caller removes the file), or
// an empty text when no file could be written.
QString WriteTemporaryRasterDxf(const TRas& ras);

}  // namespace rastrel::placement

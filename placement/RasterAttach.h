#pragma once
// Attaching one raster to the drawing open in the connected CAD program, at
// the record's corner, size and rotation, each platform in its own way.
#include "raster/RasterRecord.h"

namespace rastrel::placement {

enum AttachResult : int {
  kAttached = 1,     // attached (or, where the program cannot tell, the commands were sent)
  kAttachFailed = 0,  // failed, or the platform has no way to attach
  kNotAdded = -2,    // MicroStation: no attachment was added, or it carries a warning
};

// Opens the link when it is not open and closes it again when it opened it.
int AttachRasterToDrawing(TRas& ras);

// False for the ways of attaching that place an image unturned: the
// MicroStation BASIC macro, DesignCAD and CorelDRAW.
bool PlatformRotatesRasters();

// Plugs the attachment into the download pipeline: a raster counts as
// attached (and goes to the list of attached rasters) only on result 1.
void InstallRasterAttacher();

}  // namespace rastrel::placement

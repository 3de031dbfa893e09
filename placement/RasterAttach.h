#pragma once
// Attaching one raster to the drawing open in the connected CAD program, at
// the record's corner, size and rotation, each family in its own way
// (placement/PlacementFamilies.h).
#include <QString>

#include "raster/RasterAttach.h"
#include "raster/RasterRecord.h"

namespace rastrel::placement {

// The numbers are what callers and the download pipeline compare with.
enum AttachResult : int {
  kAttached = 1,      // attached (or, where the program cannot tell, the commands were sent)
  kAttachFailed = 0,  // failed, or the platform has no way to attach
  // MicroStation, both -2: the BASIC macro saw no attachment added, or the
  // automation attached the raster with a warning.
  kNoAttachmentAdded = -2,
  kAttachedWithWarning = -2,
};

// Attaches the raster to the drawing open in the connected CAD program, as
// its family does (placement/PlacementFamilies.h); an AttachResult. Opens
// the link when it is not open and closes it again when it opened it.
int AttachToOpenDrawing(TRas& ras);

// False for the ways of attaching that place an image unturned: the
// MicroStation BASIC macro, DesignCAD and CorelDRAW.
bool PlatformRotatesRasters();

// The attachment the download pipeline is given: a raster counts as
// attached on result 1; the pipeline lists it whatever the result.
RasterAttacher CadRasterAttacher();

// How an attachment hands the raster's path to the CAD program: inside
// scripts, macros, command files and DXF files, all in the ANSI code page,
// or as an automation call's argument, which carries any character.
enum class PathRoute { AnsiCodePage, Automation };

// Why the path cannot be sent by that route (a line break or another
// control character, or a character the code page lacks), for the user;
// empty when it can.
QString AttachPathRefusal(const QString& path, PathRoute route);

// True when the path can be sent; otherwise the refusal is shown and the
// caller sends nothing.
bool AcceptAttachPath(const QString& path, PathRoute route);

}  // namespace rastrel::placement

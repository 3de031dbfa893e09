#pragma once
// What the MicroStation, TurboCAD, DesignCAD and Corel identities share on
// top of the core: rasters into and out of the drawing, object references
// and points as bus values.
#include <QString>
#include <QVariant>

#include "tools/cadhost/Drawing.h"
#include "tools/cadhost/FamilyRaster.h"

namespace rastrel::cadhost {

class HostCore;
struct HostOptions;

// "--fail CreateObject": the host started by CreateObject never registers
// its automation object or DDE service (its window does appear), so the
// creation never returns, the case the link's creation guard is for.
void ApplyHangingCreation(HostOptions& options);

// A raster as the drawing's IMAGE keeps it, and back. An image whose pixel
// size is unknown counts as one pixel, so its placement is still kept.
ImagePlacement ImageFromRaster(const PlacedRaster& raster);
PlacedRaster RasterFromImage(const ImagePlacement& image);

// Puts the raster into the drawing (pixel size from the image file when the
// raster has none) and tells the canvas; the new entity's handle.
QString AddRaster(HostCore& core, PlacedRaster raster);

// A reference to an object of this host.
QVariant HostObject(const QString& path);
// A point argument: three (or two) doubles.
bool PointArgument(const QVariant& value, double* x, double* y, double* z);

// Numeric id of an entity (its handle read as hexadecimal).
int EntityNumber(const QString& handle);

}  // namespace rastrel::cadhost

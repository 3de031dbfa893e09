/*
 * Writes the companion files of each raster a run hands over. Accept turns the output record into
 * the arguments of the world file, coordinate system or DXF writer, calls it, and returns the
 * writer's reason in an error text when it fails. Nothing is carried from one raster to the next.
 */
#include "raster/RasterFileOutputs.h"

#include "base/FileHelpers.h"
#include "raster/RasterDxf.h"
#include "raster/WorldFile.h"

namespace rastrel {

// Fields not copied here keep the defaults of TRas, such as a SkewAngle of 0 and InDrawing false.
TRas RasterRecordOfOutput(const TOutputRaster& raster) {
  TRas r;
  r.FileName = raster.FileName;
  r.X = raster.X;
  r.Y = raster.Y;
  r.Width = raster.Width;
  r.Height = raster.Height;
  r.Rotation = raster.Rotation;
  r.PixelWidth = raster.PixelWidth;
  r.PixelHeight = raster.PixelHeight;
  r.ServiceTitle = raster.ServiceTitle;
  return r;
}

bool WorldFileOutput::Accept(const TOutputRaster& raster, QString* error) {
  QString why;
  // Unchanged (2) passes as well as written (1), so a second run over the same placement succeeds.
  if (WriteWorldFile(RasterRecordOfOutput(raster), &why) != kWorldFileFailed) return true;
  if (error) *error = QStringLiteral("cannot write the world file ") + why;
  return false;
}

bool SystemFilesOutput::Accept(const TOutputRaster& raster, QString* error) {
  QString why;
  // The .prj is tried only once the .aux.xml is written; if it then fails, the .aux.xml stays on
  // disk although the raster is reported as failed.
  if (WriteAuxXml(raster.FileName, srs_, &why) && (!prj_ || WritePrj(raster.FileName, srs_, &why))) return true;
  if (error) *error = QStringLiteral("cannot write the coordinate system beside the raster: ") + why;
  return false;
}

bool RasterDxfOutput::Accept(const TOutputRaster& raster, QString* error) {
  QString why;
  if (WriteRasterDxf(PathWithoutExt(raster.FileName) + QStringLiteral(".dxf"), raster.FileName, raster.PixelWidth,
                     raster.PixelHeight, static_cast<double>(raster.X), static_cast<double>(raster.Y),
                     static_cast<double>(raster.Width), static_cast<double>(raster.Height),
                     static_cast<double>(raster.Rotation), &why))
    return true;
  if (error) *error = why.isEmpty() ? QStringLiteral("cannot write the DXF file") : why;
  return false;
}

}  // namespace rastrel

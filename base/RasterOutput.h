#pragma once
// What a run hands its outputs (world files, DXF files, north-up copies,
// the mosaic, the CAD program): every raster of the run in plan order,
// between one Begin and one End. Any step may fail the run with a message.
#include <QString>

namespace rastrel {

// One raster of a run, with what every output needs.
struct TOutputRaster {
  QString FileName;  // full path of the image
  // Placement in drawing units: lower-left corner, size along the raster's
  // own axes, counter-clockwise rotation in radians.
  long double X = 0;
  long double Y = 0;
  long double Width = 0;
  long double Height = 0;
  long double Rotation = 0;
  int PixelWidth = 0;
  int PixelHeight = 0;
  QString DrawingCrs;  // catalogue name of the placement's system
  QString DrawingWkt;  // its WKT where the caller has it, else empty
  // The raster's own north-up rectangle in the service's system (lower
  // left, size); valid when HasMapRect.
  bool HasMapRect = false;
  double MapMinX = 0;
  double MapMinY = 0;
  double MapWidth = 0;
  double MapHeight = 0;
  QString ServiceCrs;  // catalogue name of the service's system
  QString ServiceWkt;  // its WKT where the caller has it, else empty
  QString ServiceTitle;
};

class IRasterOutput {
 public:
  virtual ~IRasterOutput() = default;
  // False with `error` set stops the run before any raster.
  virtual bool Begin(QString* error) = 0;
  virtual bool Accept(const TOutputRaster& raster, QString* error) = 0;
  // After the last raster of a run that did not fail.
  virtual bool End(QString* error) = 0;
};

}  // namespace rastrel

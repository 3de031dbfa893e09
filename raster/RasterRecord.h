#pragma once
// One raster placed (or to be placed) in the drawing.
#include <QImage>
#include <QString>
#include <QVariant>

namespace rastrel {

// Corners in drawing coordinates: lower-left (X, Y); lower-right
// (X + Width·cos Rotation, Y + Width·sin Rotation); upper-left
// (X − Height·sin Rotation, Y + Height·cos Rotation). Placement values are
// kept in extended precision (80-bit long double on x86-64).
struct TRas {
  int TcadGraphicId = 0;          // TurboCAD graphic id of the attachment
  long double Y = 0;              // lower-left corner
  long double X = 0;
  long double Height = 0;         // along the raster's own y axis, drawing units
  long double Width = 0;          // along its own x axis
  long double Rotation = 0;       // counter-clockwise, radians
  long double SkewAngle = 0;      // MicroStation's second angle; 0 for ours
  QImage Bitmap;                  // decoded image, only a source of the pixel size
  QString CadHandle;              // entity handle, or the attachment index as text
  QVariant CadObject;             // automation object or entity id
  int PixelHeight = 0;
  int PixelWidth = 0;
  QString FileName;               // full path of the image
  QString AttachName;             // the name as the CAD program knows it
  bool InDrawing = false;         // found in the drawing by the inventory
  QString ServiceTitle;           // the map service it came from; CAD programs that group rasters use it
};

}  // namespace rastrel

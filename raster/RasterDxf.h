#pragma once
// A complete small DXF drawing (Release 13) whose model space holds one
// IMAGE entity referencing a raster file at its place, size and rotation.
#include <QByteArray>
#include <QString>

namespace rastrel {

// The file's bytes: CR LF lines, text in the ANSI code page. The drawing's
// extents and its opening view are the raster's; the image is named by
// `imagePath` as given.
QByteArray RasterDxfContent(const QString& imagePath, int pixelWidth, int pixelHeight, double x, double y,
                            double width, double height, double rotation);

// Creates or replaces the file atomically, naming the image by its file
// name alone when it lies in the DXF's folder (absolute otherwise); false
// with `error` set when it
// cannot be written, when a pixel count or a size is not positive, or when
// the image's path holds a line break or another control character (the
// file is then left as it was).
bool WriteRasterDxf(const QString& dxfPath, const QString& imagePath, int pixelWidth, int pixelHeight, double x,
                    double y, double width, double height, double rotation, QString* error = nullptr);

}  // namespace rastrel

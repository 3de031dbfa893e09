#pragma once
// A complete small DXF drawing (Release 13) whose model space holds one
// IMAGE entity referencing a raster file at its place, size and rotation.
#include <QByteArray>
#include <QString>

namespace rastrel {

// The file's bytes: CR LF lines, text in the ANSI code page.
QByteArray RasterDxfContent(const QString& imagePath, int pixelWidth, int pixelHeight, double x, double y,
                            double width, double height, double rotation);

// Creates or replaces the file atomically; false with `error` set when it
// cannot be written, or when a pixel count is below 1 or the width or height
// is 0 or not finite (then nothing is written).
bool WriteRasterDxf(const QString& dxfPath, const QString& imagePath, int pixelWidth, int pixelHeight, double x,
                    double y, double width, double height, double rotation, QString* error = nullptr);

}  // namespace rastrel

#pragma once
// ZSoft PCX files: 128-byte header, run-length encoded scan lines, and for
// 256 colours a palette at the end of the file.
#include <QImage>
#include <QString>

namespace rastrel {

// Decodes the file into `bitmap` (resized to the image, with its pixel
// format and palette). On failure returns false and, when `error` is given,
// a short English text of what went wrong; `bitmap` is then unspecified.
bool ReadPcx(const QString& path, QImage* bitmap, QString* error = nullptr);

}  // namespace rastrel

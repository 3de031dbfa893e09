#pragma once
#include <QImage>
#include <QString>

namespace rastrel {

// Decodes a JPEG file with libjpeg-turbo: colour images become 24-bit,
// grey ones 8-bit with a grey palette. False on any decoder error.
bool DecodeJpegFile(const QString& path, QImage* bitmap);

}  // namespace rastrel

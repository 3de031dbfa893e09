#pragma once
// Width and height of an image in pixels read from a few fixed places of
// its header, without decoding pixels. Five formats, chosen by extension:
// TIFF, JPEG, PNG, GIF, BMP. Readers deliberately keep their historic
// simplifications (little-endian TIFF only, baseline JPEG frames only,
// 16-bit PNG sizes); the caller decodes the image when this gives nothing.
#include <QString>

namespace rastrel {

// True only when the header was read without error and both sizes are
// positive; otherwise false with both sizes 0.
bool ProbeImageSize(const QString& path, int* width, int* height);

}  // namespace rastrel

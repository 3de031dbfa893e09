#pragma once
// Turns an image file into a bitmap, choosing the decoder by extension:
// Windows bitmaps and JPEG directly, PCX through ReadPcx, CIT through the
// external converter library, everything else through the image readers
// of the platform (Qt's readers and plugins). Callers test only for 0.
#include <QImage>
#include <QString>
#include <functional>

namespace rastrel {

enum ImageDecodeCode : int {
  kImageDecoded = 0,
  kImageFileMissing = 2,
  kImageBmpFailed = 12,
  kImageJpegFailed = 32,
  kImageReaderMissing = 40,    // no reader for the format is installed
  kImageConvertSaveFailed = 41,
  kImageConvertSetupFailed = 42,
  kImageReaderLoadFailed = 44,  // the reader could not read the file
  kImageConvertedLoadFailed = 46,
  kImagePcxFailed = 52,
  kImageCitLibraryMissing = 80,
  kImageCitNoOutput = 81,
  kImageCitFailed = 82,
  kImageNoDecoder = 100,
};

// Decodes `path` into `bitmap` (may be null when only the outcome counts).
// On a non-zero code `bitmap` is left as it was.
int DecodeImage(QImage* bitmap, const QString& path);

// Reads any format the platform's image readers know: 0, 40 (no reader
// installed for the format) or 44 (the file could not be read).
int ConvertWithImageReaders(const QString& source, QImage* bitmap);

// The CIT converter: a shared library exporting
//   int32_t C2BConvert(const char16_t* source, const char16_t* target)
// (UTF-16 paths, negative result on failure) that writes a Windows bitmap.
// Looked for as "libcit2bmp.so" beside the program, then at the path of
// setting "image_converter"/"cit2bmp"; the last one present is used.
QString FindCitConverterLibrary();

// Shows (true) or hides (false) the text "VnImgCvtMsg1" while a slow
// conversion runs. The GUI installs it; it is called only on the GUI thread.
using ImageWaitIndicator = std::function<void(bool show)>;
void SetImageWaitIndicator(ImageWaitIndicator indicator);

}  // namespace rastrel

/*
 * Decodes a JPEG held in memory through libjpeg, row by row into a QImage. libjpeg reports fatal
 * errors through OnError, which must not return, so it jumps back to the setjmp point in
 * DecodeJpegFile, where everything is released. The caller's bitmap is assigned only after the
 * last row.
 */
#include "imaging/JpegDecoder.h"

#include <QFile>
#include <QVector>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace rastrel {
namespace {

struct ErrorManager {
  // Must stay the first member: OnError casts libjpeg's pointer to it back to the whole
  // ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr) {}  // warnings are not printed

}  // namespace

bool DecodeJpegFile(const QString& path, QImage* bitmap) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = file.readAll();
  if (data.isEmpty()) return false;

  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.output_message = OnMessage;
  // Everything that longjmp may skip lives outside this frame's locals that
  // change after setjmp, or is volatile.
  QImage* volatile result = nullptr;
  // Zero on the direct call, non-zero after OnError jumps. It has to precede the first libjpeg
  // call that can fail, with the error handlers already set.
  if (setjmp(errors.jump)) {
    delete result;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // libjpeg reads from this buffer without copying it, so data must outlive the decoding.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  // The output size is known only after jpeg_start_decompress.
  result = new QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                      grey ? QImage::Format_Indexed8 : QImage::Format_RGB888);
  if (result->isNull()) {
    delete result;
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (grey) {
    QVector<QRgb> palette;
    for (int i = 0; i < 256; ++i) palette << qRgb(i, i, i);
    result->setColorTable(palette);
  }
  while (info.output_scanline < info.output_height) {
    // Asking for each row's address allows for the padding QImage may put at row ends.
    // jpeg_read_scanlines advances output_scanline, which ends the loop.
    JSAMPROW row = result->scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  *bitmap = std::move(*result);
  delete result;
  return true;
}

}  // namespace rastrel

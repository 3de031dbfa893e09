#include "imaging/PcxReader.h"

#include <QVector>
#include <algorithm>
#include <vector>

#include "imaging/BufferedFileReader.h"

namespace rastrel {
namespace {

const char kNotPcx[] = "Not a PCX file, or header read error.";
const char kInvalidPcx[] = "Not a valid PCX file!";
const char kReadError[] = "PCX file read error.";
const char kTooLarge[] = "PCX image too large.";

struct PcxHeader {
  uint8_t raw[128];
  int version() const { return raw[1]; }
  int bitsPerPixel() const { return raw[3]; }
  int xmin() const { return raw[4] | (raw[5] << 8); }
  int ymin() const { return raw[6] | (raw[7] << 8); }
  int xmax() const { return raw[8] | (raw[9] << 8); }
  int ymax() const { return raw[10] | (raw[11] << 8); }
  const uint8_t* palette16() const { return raw + 16; }
  int planes() const { return raw[65]; }
  int bytesPerLine() const { return raw[66] | (raw[67] << 8); }
};

bool Fail(QString* error, const char* text) {
  if (error) *error = QString::fromLatin1(text);
  return false;
}

// Entries are kept as 6-bit components, as the file's 8-bit value / 4.
QVector<QRgb> HeaderPalette(const PcxHeader& h) {
  uint8_t components[48];
  std::copy(h.palette16(), h.palette16() + 48, components);
  if (h.version() == 2)
    for (int i = 0; i < 4; ++i) components[i] = static_cast<uint8_t>(components[i] * 85);
  QVector<QRgb> colours;
  for (int i = 0; i < 16; ++i) {
    const int r = components[3 * i] / 4, g = components[3 * i + 1] / 4, b = components[3 * i + 2] / 4;
    colours << qRgb(4 * r + 3, 4 * g + 3, 4 * b + 3);
  }
  colours << qRgb(0, 0, 0);  // the 17th entry, unused
  return colours;
}

// The 256-colour palette lies in the last 769 bytes: a marker byte 12 and
// 768 bytes. A missing marker is tolerated; the bytes are taken anyway.
bool TrailingPalette(BufferedFileReader& in, QVector<QRgb>* colours) {
  const qint64 resume = in.Position();
  const qint64 at = in.Size() - 769;
  uint8_t data[769];
  if (at < 0 || !in.Seek(at) || !in.Read(data, 769)) return false;
  for (int i = 0; i < 256; ++i) {
    const int r = data[1 + 3 * i] / 4, g = data[2 + 3 * i] / 4, b = data[3 + 3 * i] / 4;
    *colours << qRgb(4 * r, 4 * g, 4 * b);
  }
  return in.Seek(resume);
}

// One scan line of all planes. A run that would go past the line end is
// cut there.
bool DecodeLine(BufferedFileReader& in, uint8_t* line, int length) {
  int produced = 0;
  while (produced < length) {
    uint8_t b = 0;
    if (!in.ReadByte(&b)) return false;
    int count = 1;
    if ((b & 0xC0) == 0xC0) {
      count = b & 0x3F;
      if (!in.ReadByte(&b)) return false;
    }
    const int n = std::min(count, length - produced);
    std::fill(line + produced, line + produced + n, b);
    produced += n;
  }
  return true;
}

}  // namespace

bool ReadPcx(const QString& path, QImage* bitmap, QString* error) {
  BufferedFileReader in(path);
  PcxHeader h{};
  if (!in.IsOpen() || !in.Read(h.raw, 1) || h.raw[0] != 10 || !in.Read(h.raw + 1, 127))
    return Fail(error, kNotPcx);
  const int bpp = h.bitsPerPixel();
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return Fail(error, kInvalidPcx);
  const int width = h.xmax() - h.xmin() + 1;
  const int height = h.ymax() - h.ymin() + 1;
  const int planes = h.planes();
  const int lineLength = h.bytesPerLine() * planes;
  if (width <= 0 || height <= 0) return Fail(error, kInvalidPcx);
  // Each plane's line must carry the width, or the header lies about it.
  if (lineLength <= 0 || static_cast<qint64>(h.bytesPerLine()) * 8 < static_cast<qint64>(width) * bpp)
    return Fail(error, kInvalidPcx);
  // A run of at most 63 bytes takes 2 bytes of the file: a file too short
  // for the lines it claims is refused before the bitmap is allocated.
  if ((in.Size() - 128) * 63 / 2 < static_cast<qint64>(lineLength) * height) return Fail(error, kReadError);

  enum class Layout { Mono, Planes16, Indexed256, Rgb, SizeOnly } layout;
  QImage::Format format;
  if (bpp == 1 && planes == 1) {
    layout = Layout::Mono;
    format = QImage::Format_Mono;
  } else if (bpp == 1) {
    layout = Layout::Planes16;
    format = QImage::Format_Indexed8;
  } else if (bpp == 8 && planes == 1) {
    layout = Layout::Indexed256;
    format = QImage::Format_Indexed8;
  } else if (bpp == 8 && planes == 3) {
    layout = Layout::Rgb;
    format = QImage::Format_BGR888;
  } else {
    // Other combinations get a bitmap of the right size; their pixels are
    // decoded but not kept.
    layout = Layout::SizeOnly;
    format = QImage::Format_Grayscale8;
  }

  QImage image(width, height, format);
  if (image.isNull()) return Fail(error, kTooLarge);
  switch (layout) {
    case Layout::Mono:
      image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
      break;
    case Layout::Planes16:
      image.setColorTable(HeaderPalette(h));
      break;
    case Layout::Indexed256: {
      QVector<QRgb> colours;
      if (!TrailingPalette(in, &colours)) return Fail(error, kReadError);
      image.setColorTable(colours);
      break;
    }
    default:
      break;
  }

  std::vector<uint8_t> line(static_cast<size_t>(std::max(lineLength, 1)));
  const int bpl = h.bytesPerLine();
  for (int y = 0; y < height; ++y) {
    if (!DecodeLine(in, line.data(), lineLength)) return Fail(error, kReadError);
    // Rows are cleared only as they are reached, so a header that claims a
    // huge image over a short file costs no more than the file.
    uchar* row = image.scanLine(y);
    std::fill_n(row, image.bytesPerLine(), uchar(0));
    switch (layout) {
      case Layout::Mono:
      case Layout::Indexed256:
        std::copy_n(line.data(), std::min<qsizetype>(bpl, image.bytesPerLine()), row);
        break;
      case Layout::Planes16:
        // Bit planes combine into colour indexes, lowest plane first.
        for (int x = 0; x < width && x / 8 < bpl; ++x) {
          int index = 0;
          for (int p = 0; p < planes && p < 4; ++p)
            if (line[p * bpl + x / 8] & (0x80 >> (x % 8))) index |= 1 << p;
          row[x] = static_cast<uchar>(index);
        }
        break;
      case Layout::Rgb:
        for (int x = 0; x < width && x < bpl; ++x) {
          row[3 * x] = line[2 * bpl + x];
          row[3 * x + 1] = line[bpl + x];
          row[3 * x + 2] = line[x];
        }
        break;
      case Layout::SizeOnly:
        break;
    }
  }
  *bitmap = std::move(image);
  return true;
}

}  // namespace rastrel

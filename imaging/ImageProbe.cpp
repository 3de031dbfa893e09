/*
 * Finds an image's pixel size by reading header fields through a BufferedFileReader.
 * ProbeImageSize picks one probe by extension and runs it on a freshly opened file. A probe
 * returns false on a read error, but may return true without having found a size; its values are
 * then zero or negative. The range check in ProbeImageSize therefore makes the final decision, and
 * the outputs stay 0 unless it passes.
 */
#include "imaging/ImageProbe.h"

#include <QFileInfo>
#include <cstdlib>

#include "imaging/BufferedFileReader.h"

namespace rastrel {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t Le32s(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The byte-order mark is not looked at: a big-endian file is misread.
bool ProbeTiff(BufferedFileReader& in, long long* w, long long* h) {
  *w = -1;
  *h = -1;
  uint8_t header[8];
  if (!in.Read(header, 8)) return false;
  const uint32_t ifd = static_cast<uint32_t>(Le32s(header + 4));
  if (!in.Seek(ifd)) return false;
  uint16_t count = 0;
  if (!in.ReadLe16(&count)) return false;
  // Negative means not yet found, so the loop ends once both tags are seen. An entry is 12 bytes
  // with the tag in bytes 0 and 1 and the value in 8 to 11; tag 256 is the width, 257 the height.
  for (int i = 0; i < count && (*w < 0 || *h < 0); ++i) {
    uint8_t entry[12];
    if (!in.Read(entry, 12)) return false;
    const uint16_t tag = Le16(entry);
    const uint32_t value = static_cast<uint32_t>(Le32s(entry + 8));
    if (tag == 256) *w = value;
    if (tag == 257) *h = value;
  }
  return true;
}

// Sizes are read as signed 16-bit values, so 32768 and more fail.
bool ProbeJpeg(BufferedFileReader& in, long long* w, long long* h) {
  uint8_t soi[2];
  if (!in.Read(soi, 2)) return false;
  if (soi[0] != 0xFF || soi[1] != 0xD8) return true;  // nothing found
  uint8_t b = 0;
  if (!in.ReadByte(&b)) return false;
  // b holds the lead-in byte and m the marker code. Each pass must leave the next lead-in in b;
  // any other byte there ends the search with no size found.
  while (b == 0xFF) {
    uint8_t m = 0;
    if (!in.ReadByte(&m)) return false;
    if (m == 0xFF) continue;  // fill byte: it is the lead-in of the next marker
    if (m == 0xC0 || m == 0xC1) {
      uint16_t height = 0, width = 0;
      // Skips the two length bytes and the sample precision; height comes before width.
      if (!in.Skip(3) || !in.ReadBe16(&height) || !in.ReadBe16(&width)) return false;
      *h = static_cast<int16_t>(height);
      *w = static_cast<int16_t>(width);
      return true;
    }
    // These markers stand alone without a length field, so reading one would swallow the next
    // marker.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      if (!in.ReadByte(&b)) return false;
      continue;
    }
    uint16_t length = 0;
    if (!in.ReadBe16(&length)) return false;
    // The length counts its own two bytes: a segment of length 16 has 14 more to skip.
    if (length < 2 || !in.Skip(length - 2)) return false;
    if (!in.ReadByte(&b)) return false;
  }
  return true;
}

// The low halves of the header chunk's 32-bit sizes.
bool ProbePng(BufferedFileReader& in, long long* w, long long* h) {
  static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t head[24];
  if (!in.Read(head, 8)) return false;
  for (int i = 0; i < 8; ++i)
    if (head[i] != kSignature[i]) return true;
  // Chunk length and type fill bytes 8 to 15, then big-endian width and height follow at 16 and
  // 20. A width of 640 has 02 80 in bytes 18 and 19.
  if (!in.Read(head + 8, 16)) return false;
  *w = (head[18] << 8) | head[19];
  *h = (head[22] << 8) | head[23];
  return true;
}

// The first 2C byte after the colour table is taken for the image
// separator; the block structure is not followed.
bool ProbeGif(BufferedFileReader& in, long long* w, long long* h) {
  uint8_t header[13];
  if (!in.Read(header, 13)) return false;
  if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F') return false;
  if (header[10] & 0x80) {
    // The table has 2^(k+1) colours of 3 bytes: k = 7 gives 3 << 8 = 768 bytes.
    const int k = header[10] & 7;
    if (!in.Skip(3LL << (k + 1))) return false;
  }
  uint8_t b = 0;
  while (in.ReadByte(&b)) {
    if (b != 0x2C) continue;
    uint8_t descriptor[9];
    if (!in.Read(descriptor, 9)) return false;
    *w = Le16(descriptor + 4);
    *h = Le16(descriptor + 6);
    return true;
  }
  return true;
}

bool ProbeBmp(BufferedFileReader& in, long long* w, long long* h) {
  uint8_t fileHeader[14];
  if (!in.Read(fileHeader, 14)) return false;
  // 19778 is 0x4D42, the letters "BM" read as a little-endian number.
  if (Le16(fileHeader) != 19778) return false;
  uint8_t info[40];
  if (!in.Read(info, 40)) return false;
  *w = Le32s(info + 4);
  *h = std::llabs(static_cast<long long>(Le32s(info + 8)));
  return true;
}

}  // namespace

bool ProbeImageSize(const QString& path, int* width, int* height) {
  *width = 0;
  *height = 0;
  const QString ext = QFileInfo(path).suffix().toUpper();
  bool (*probe)(BufferedFileReader&, long long*, long long*) = nullptr;
  if (ext == u"TIF" || ext == u"TIFF") probe = ProbeTiff;
  else if (ext == u"JPG" || ext == u"JPEG") probe = ProbeJpeg;
  else if (ext == u"PNG") probe = ProbePng;
  else if (ext == u"GIF") probe = ProbeGif;
  else if (ext == u"BMP") probe = ProbeBmp;
  else return false;

  BufferedFileReader in(path);
  if (!in.IsOpen()) return false;
  long long w = 0, h = 0;
  if (!probe(in, &w, &h)) return false;
  // Also rejects unsigned 32-bit TIFF sizes that would not fit an int.
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace rastrel

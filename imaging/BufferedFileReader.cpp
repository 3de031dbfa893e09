/*
 * Serves reads from a window of the file held in memory. Seek and Skip only move position_; the
 * file is touched again when Read finds position_ outside the window and calls Fill. position_
 * stays within 0 and size_, which the remaining-byte checks rely on.
 */
#include "imaging/BufferedFileReader.h"

#include <cstring>

namespace rastrel {

BufferedFileReader::BufferedFileReader(const QString& path, qint64 bufferSize)
    : file_(path), bufferSize_(bufferSize > 0 ? bufferSize : 8192) {
  open_ = file_.open(QIODevice::ReadOnly);
  if (open_) size_ = file_.size();
  buffer_.resize(bufferSize_);
}

bool BufferedFileReader::Fill() {
  if (!open_ || position_ >= size_) return false;
  if (!file_.seek(position_)) return false;
  const qint64 got = file_.read(buffer_.data(), bufferSize_);
  if (got <= 0) return false;
  bufferStart_ = position_;
  bufferFill_ = got;
  return true;
}

bool BufferedFileReader::Read(void* target, qint64 count) {
  if (count < 0 || !open_) return false;
  // Comparing with the bytes left avoids the overflow that position_ + count could have.
  if (count > size_ - position_) {
    position_ = size_;
    return false;
  }
  auto* out = static_cast<char*>(target);
  while (count > 0) {
    const qint64 offset = position_ - bufferStart_;
    // The window is empty at first, so the first read also comes here. With 8192-byte windows, 4
    // bytes at 8190 are copied as 2, then Fill loads from 8192 and the other 2 follow.
    if (offset < 0 || offset >= bufferFill_) {
      if (!Fill()) return false;
      continue;
    }
    const qint64 n = std::min(count, bufferFill_ - offset);
    std::memcpy(out, buffer_.constData() + offset, static_cast<size_t>(n));
    out += n;
    count -= n;
    position_ += n;
  }
  return true;
}

bool BufferedFileReader::ReadByte(uint8_t* value) {
  const qint64 offset = position_ - bufferStart_;
  if (offset >= 0 && offset < bufferFill_) {
    *value = static_cast<uint8_t>(buffer_.at(offset));
    ++position_;
    return true;
  }
  // Outside the window Read does the refill and the end check.
  return Read(value, 1);
}

bool BufferedFileReader::ReadLe16(uint16_t* value) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  *value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool BufferedFileReader::ReadBe16(uint16_t* value) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  *value = static_cast<uint16_t>((b[0] << 8) | b[1]);
  return true;
}

// Bytes are widened to unsigned before shifting, since a top byte of 0x80 or more shifted by 24
// would overflow int.
bool BufferedFileReader::ReadLe32(uint32_t* value) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  *value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool BufferedFileReader::Skip(qint64 count) {
  if (count < 0) return false;
  if (count > size_ - position_) {
    position_ = size_;
    return false;
  }
  position_ += count;
  return true;
}

bool BufferedFileReader::Seek(qint64 position) {
  if (!open_ || position < 0 || position > size_) return false;
  position_ = position;
  return true;
}

}  // namespace rastrel

#pragma once
// Reads a file through a fixed buffer, byte by byte or in blocks, and tells
// a short read apart from a complete one: the image readers stop at the
// first read that runs past the end, whatever the header claims.
#include <QFile>
#include <QString>
#include <cstdint>

namespace rastrel {

class BufferedFileReader {
 public:
  explicit BufferedFileReader(const QString& path, qint64 bufferSize = 8192);

  bool IsOpen() const { return open_; }
  qint64 Size() const { return size_; }
  qint64 Position() const { return position_; }

  // False when fewer than `count` bytes are left (nothing is consumed then
  // beyond the end of the file).
  bool Read(void* target, qint64 count);
  bool ReadByte(uint8_t* value);
  bool ReadLe16(uint16_t* value);
  bool ReadLe32(uint32_t* value);
  bool ReadBe16(uint16_t* value);
  // Moves forward; false when that passes the end of the file.
  bool Skip(qint64 count);
  // Absolute position; false outside [0, size].
  bool Seek(qint64 position);
  bool AtEnd() const { return position_ >= size_; }

 private:
  bool Fill();

  QFile file_;
  bool open_ = false;
  qint64 size_ = 0;
  qint64 position_ = 0;     // of the next byte to deliver
  QByteArray buffer_;
  qint64 bufferStart_ = 0;  // file position of buffer_[0]
  qint64 bufferFill_ = 0;
  qint64 bufferSize_;
};

}  // namespace rastrel

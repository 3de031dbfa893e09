#pragma once
// Whether a downloaded reply is the image asked for or an error: servers
// answer with an OGC exception report or an HTML page (often with HTTP
// status 200), with nothing at all, or with bytes that are no image.
#include <QByteArray>
#include <QString>

namespace rastrel {

struct TReplyCheck {
  bool Ok = false;
  // For a failed check: the server's document, each line after a carriage
  // return ("\rline1\rline2"), or a carriage return and our own reason.
  QString ErrorText;
  // What is wrong, in the log's words, when the check says more than the text.
  QString Reason;
};

// `head` is the start of the reply (at least its first 64 KiB, or all of
// it when shorter), `size` the whole reply's size.
TReplyCheck CheckReplyBytes(const QByteArray& head, qint64 size);

// The same for a file, and an image must also be whole: its structure
// walked to its end (PNG chunks to IEND, JPEG to EOI, GIF to its trailer,
// TIFF strips and tiles, JPEG 2000 boxes and code stream, the sizes a
// bitmap or WebP file declares), so a reply cut short fails with the
// reason. A file that cannot be read fails with its reason.
TReplyCheck CheckReplyFile(const QString& path);

// True when the image in `bytes` (a format CheckReplyBytes takes) ends where
// its structure says; otherwise false with what is missing in `why`.
// Formats without such a structure (PCX, TGA) count as whole.
bool ImageIsWhole(const uchar* bytes, qint64 size, QString* why = nullptr);

// How many bytes of a reply CheckReplyBytes looks at.
constexpr qint64 kReplyHeadBytes = 64 * 1024;

}  // namespace rastrel

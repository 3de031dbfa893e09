#include "acquisition/ReplyCheck.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>

#include "base/Messages.h"

namespace rastrel {
namespace {

// "BM" alone is two bytes that one reply in 65536 of any kind starts with;
// a bitmap also names the size of its info header, one of a few values.
bool StartsLikeABitmap(const QByteArray& b) {
  if (b.size() < 18 || !b.startsWith("BM")) return false;
  const auto byte = [&](int i) { return quint32(quint8(b[i])); };
  const quint32 infoSize = byte(14) | byte(15) << 8 | byte(16) << 16 | byte(17) << 24;
  for (const quint32 known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (infoSize == known) return true;
  return false;
}

// PCX has no magic number beyond its first byte: the manufacturer byte,
// one of the known versions, run-length or no encoding and a known pixel
// depth together leave a random reply no real chance.
bool StartsLikeAPcx(const QByteArray& b) {
  if (b.size() < 128 || b[0] != '\x0a') return false;
  const int version = quint8(b[1]), encoding = quint8(b[2]), bits = quint8(b[3]);
  return (version == 0 || (version >= 2 && version <= 5)) && encoding <= 1 &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

// TGA has no magic number at all: its header is checked instead. Without
// a colour map, the map's description is all zero; the image kinds are
// the uncompressed and run-length true-colour and grey ones, and the
// depth and size are sensible.
bool StartsLikeATga(const QByteArray& b) {
  if (b.size() < 18) return false;
  const auto byte = [&](int i) { return int(quint8(b[i])); };
  const int mapType = byte(1), kind = byte(2), depth = byte(16), descriptor = byte(17);
  const int width = byte(12) | byte(13) << 8, height = byte(14) | byte(15) << 8;
  const bool noMap = mapType == 0 && byte(3) == 0 && byte(4) == 0 && byte(5) == 0 && byte(6) == 0 && byte(7) == 0;
  const bool mapped =
      mapType == 1 && (kind == 1 || kind == 9) && (byte(7) == 15 || byte(7) == 16 || byte(7) == 24 || byte(7) == 32);
  const bool plain = noMap && (kind == 2 || kind == 3 || kind == 10 || kind == 11);
  return (plain || mapped) && width > 0 && height > 0 && (descriptor & 0xC0) == 0 &&
         (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

// Signatures of the image formats map and tile servers send, and of every
// other format the program reads and writes world files for.
bool StartsLikeAnImage(const QByteArray& b) {
  const auto starts = [&](const char* magic, int n, int at = 0) {
    return b.size() >= at + n && std::equal(magic, magic + n, b.constData() + at);
  };
  return starts("\x89PNG\r\n\x1a\n", 8) || starts("\xff\xd8\xff", 3) || starts("GIF87a", 6) || starts("GIF89a", 6) ||
         starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4) || StartsLikeABitmap(b) ||
         (starts("RIFF", 4) && starts("WEBP", 4, 8)) || starts("\0\0\0\x0cjP  ", 8) || starts("\xff\x4f\xff\x51", 4) ||
         StartsLikeAPcx(b) || starts("\xb1\x68\xde\x3a", 4) || StartsLikeATga(b);
}

// A document rather than binary data: no NUL byte in its start.
bool LooksLikeText(const QByteArray& b) { return !b.left(4096).contains('\0'); }

// "\rline1\rline2..." from the reply's text (UTF-8 byte-order mark dropped,
// line ends CR LF, LF or CR).
QString DocumentText(const QByteArray& head, qint64 size) {
  QByteArray bytes = head;
  if (bytes.startsWith("\xef\xbb\xbf")) bytes.remove(0, 3);
  QString text = QString::fromUtf8(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  if (text.endsWith(u'\n')) text.chop(1);
  QString out;
  for (const QString& line : text.split(u'\n')) out += u'\r' + line;
  if (size > head.size()) out += QStringLiteral("\r...");
  return out;
}

// Readers of fixed-width numbers that never pass the end.
struct Bytes {
  const uchar* p;
  qint64 n;
  bool Has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= n && count <= n - at; }
  quint32 Be32(qint64 at) const {
    return quint32(p[at]) << 24 | quint32(p[at + 1]) << 16 | quint32(p[at + 2]) << 8 | p[at + 3];
  }
  quint16 Be16(qint64 at) const { return quint16(p[at] << 8 | p[at + 1]); }
  quint32 Le32(qint64 at) const {
    return quint32(p[at]) | quint32(p[at + 1]) << 8 | quint32(p[at + 2]) << 16 | quint32(p[at + 3]) << 24;
  }
  quint16 Le16(qint64 at) const { return quint16(p[at] | p[at + 1] << 8); }
};

bool Missing(QString* why, const char* what) {
  if (why) *why = QString::fromLatin1(what);
  return false;
}

bool PngWhole(const Bytes& b, QString* why) {
  // Chunks of length, type, data and CRC follow the signature up to IEND.
  qint64 at = 8;
  while (b.Has(at, 12)) {
    const qint64 length = b.Be32(at);
    if (!b.Has(at + 8, length + 4)) break;
    if (std::equal(b.p + at + 4, b.p + at + 8, "IEND")) return true;
    at += 12 + length;
  }
  return Missing(why, "PNG ends before its IEND chunk");
}

bool JpegWhole(const Bytes& b, QString* why) {
  // Marker segments up to the first scan; the entropy-coded data escapes
  // every 0xFF, so the end-of-image marker after it is the only FF D9.
  qint64 at = 2;
  for (;;) {
    while (b.Has(at, 1) && b.p[at] == 0xff && b.Has(at + 1, 1) && b.p[at + 1] == 0xff) ++at;
    if (!b.Has(at, 4) || b.p[at] != 0xff) return Missing(why, "JPEG ends in its headers");
    const uchar marker = b.p[at + 1];
    if (marker == 0xd9) return true;
    const qint64 length = b.Be16(at + 2);
    if (length < 2 || !b.Has(at + 2, length)) return Missing(why, "JPEG ends in its headers");
    at += 2 + length;
    if (marker == 0xda) break;
  }
  for (qint64 i = b.n - 2; i >= at; --i)
    if (b.p[i] == 0xff && b.p[i + 1] == 0xd9) return true;
  return Missing(why, "JPEG ends before its end-of-image marker");
}

bool GifWhole(const Bytes& b, QString* why) {
  const auto subBlocks = [&](qint64* at) {
    while (b.Has(*at, 1)) {
      const int n = b.p[*at];
      ++*at;
      if (n == 0) return true;
      *at += n;
    }
    return false;
  };
  if (!b.Has(0, 13)) return Missing(why, "GIF ends in its header");
  qint64 at = 13;
  if (b.p[10] & 0x80) at += 3LL << ((b.p[10] & 7) + 1);
  while (b.Has(at, 1)) {
    const uchar kind = b.p[at];
    if (kind == 0x3b) return true;
    if (kind == 0x21) {
      at += 2;
      if (!subBlocks(&at)) break;
    } else if (kind == 0x2c) {
      if (!b.Has(at, 10)) break;
      const uchar flags = b.p[at + 9];
      at += 10;
      if (flags & 0x80) at += 3LL << ((flags & 7) + 1);
      at += 1;  // the LZW code size
      if (!subBlocks(&at)) break;
    } else {
      return Missing(why, "GIF holds an unknown block");
    }
  }
  return Missing(why, "GIF ends before its trailer");
}

bool TiffWhole(const Bytes& b, QString* why) {
  const bool le = b.p[0] == 'I';
  const auto u16 = [&](qint64 at) { return le ? b.Le16(at) : b.Be16(at); };
  const auto u32 = [&](qint64 at) { return le ? b.Le32(at) : b.Be32(at); };
  if (b.p[2] == '+' || b.p[3] == '+') return true;  // BigTIFF: taken as it is
  if (!b.Has(0, 8)) return Missing(why, "TIFF ends in its header");
  // The first image: every strip or tile it names must lie in the file.
  const qint64 ifd = u32(4);
  if (!b.Has(ifd, 2)) return Missing(why, "TIFF ends before its directory");
  const int count = u16(ifd);
  if (!b.Has(ifd + 2, qint64(count) * 12 + 4)) return Missing(why, "TIFF ends in its directory");
  struct Field {
    int type = 0;
    qint64 count = 0, value = 0;  // the offset of the values, or the value itself
  } offsets, sizes;
  for (int i = 0; i < count; ++i) {
    const qint64 e = ifd + 2 + qint64(i) * 12;
    const int tag = u16(e);
    Field f{u16(e + 2), u32(e + 4), e + 8};
    if (tag == 273 || tag == 324) offsets = f;
    if (tag == 279 || tag == 325) sizes = f;
  }
  if (offsets.count == 0 || offsets.count != sizes.count) return Missing(why, "TIFF names no image data");
  const auto values = [&](const Field& f, qint64 i, quint32* v) {
    const int width = f.type == 3 ? 2 : 4;
    qint64 at = f.value;
    if (f.count * width > 4) {
      at = u32(f.value);
      if (!b.Has(at, f.count * width)) return false;
    }
    at += i * width;
    *v = width == 2 ? u16(at) : u32(at);
    return true;
  };
  for (qint64 i = 0; i < offsets.count; ++i) {
    quint32 offset = 0, size = 0;
    if (!values(offsets, i, &offset) || !values(sizes, i, &size)) return Missing(why, "TIFF ends in its directory");
    if (!b.Has(offset, size)) return Missing(why, "TIFF ends before its image data");
  }
  return true;
}

bool Jpeg2000Whole(const Bytes& b, QString* why) {
  const auto codeStreamEnds = [&](qint64 from, qint64 to) {
    return to - from >= 2 && b.p[to - 2] == 0xff && b.p[to - 1] == 0xd9;
  };
  if (b.p[0] == 0xff) {
    if (codeStreamEnds(0, b.n)) return true;
    return Missing(why, "JPEG 2000 code stream ends before its end marker");
  }
  // Boxes of length and type, the last of them the code stream.
  qint64 at = 0;
  bool codeStream = false;
  while (b.Has(at, 8)) {
    qint64 length = b.Be32(at), head = 8;
    if (length == 1) {
      if (!b.Has(at, 16)) break;
      const quint64 large = quint64(b.Be32(at + 8)) << 32 | b.Be32(at + 12);
      if (large > quint64(b.n)) break;
      length = qint64(large);
      head = 16;
    } else if (length == 0) {
      length = b.n - at;
    }
    if (length < head || !b.Has(at, length)) break;
    if (std::equal(b.p + at + 4, b.p + at + 8, "jp2c")) {
      if (!codeStreamEnds(at + head, at + length))
        return Missing(why, "JPEG 2000 code stream ends before its end marker");
      codeStream = true;
    }
    at += length;
    if (at == b.n && codeStream) return true;
  }
  return Missing(why, "JPEG 2000 ends in a box");
}

bool BitmapWhole(const Bytes& b, QString* why) {
  const qint64 declared = b.Le32(2);
  if (declared > b.n) return Missing(why, "bitmap shorter than its header says");
  // Uncompressed pixels: rows of whole 32-bit words from the data offset.
  const qint64 offset = b.Le32(10), info = b.Le32(14);
  if (info >= 40 && b.Has(14, 40) && b.Le32(30) == 0) {
    const qint64 width = qint32(b.Le32(18)), height = qint32(b.Le32(22)), bits = b.Le16(28);
    const qint64 stride = (std::abs(width) * bits + 31) / 32 * 4;
    const qint64 rows = std::abs(height);
    if (stride > 0 && (rows > b.n / stride || !b.Has(offset, stride * rows)))
      return Missing(why, "bitmap ends before its last row");
  }
  return true;
}

bool WebpWhole(const Bytes& b, QString* why) {
  if (qint64(b.Le32(4)) + 8 > b.n) return Missing(why, "WebP shorter than its header says");
  return true;
}

}  // namespace

bool ImageIsWhole(const uchar* data, qint64 size, QString* why) {
  const Bytes b{data, size};
  const auto starts = [&](const char* magic, int n) {
    return size >= n && std::equal(magic, magic + n, reinterpret_cast<const char*>(data));
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return PngWhole(b, why);
  if (starts("\xff\xd8\xff", 3)) return JpegWhole(b, why);
  if (starts("GIF8", 4)) return GifWhole(b, why);
  if (starts("II", 2) || starts("MM", 2)) return size < 4 || TiffWhole(b, why);
  if (starts("\0\0\0\x0cjP  ", 8) || starts("\xff\x4f\xff\x51", 4)) return Jpeg2000Whole(b, why);
  if (starts("BM", 2) && size >= 18) return BitmapWhole(b, why);
  if (starts("RIFF", 4) && size >= 12) return WebpWhole(b, why);
  return true;
}

TReplyCheck CheckReplyBytes(const QByteArray& head, qint64 size) {
  TReplyCheck r;
  if (size <= 0 || head.isEmpty()) {
    r.ErrorText = u'\r' + Msg(QStringLiteral("FetchEmptyReply"), QStringLiteral("Serwer przysłał pustą odpowiedź."));
    return r;
  }
  // An XML exception report or an HTML page: its first line is longer
  // than 10 characters and starts with "<".
  QByteArray first = head.left(head.indexOf('\n') < 0 ? head.size() : head.indexOf('\n'));
  if (first.endsWith('\r')) first.chop(1);
  if (first.startsWith("\xef\xbb\xbf")) first.remove(0, 3);
  const bool document = QString::fromUtf8(first).size() > 10 && first.startsWith('<');
  if (!document && StartsLikeAnImage(head)) {
    r.Ok = true;
    return r;
  }
  if (document || LooksLikeText(head)) {
    r.ErrorText = DocumentText(head, size);
    return r;
  }
  r.ErrorText = u'\r' + Msg(QStringLiteral("FetchNotImage"), QStringLiteral("Serwer nie przysłał obrazu."));
  return r;
}

TReplyCheck CheckReplyFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    TReplyCheck r;
    r.ErrorText = u'\r' + f.errorString();
    return r;
  }
  TReplyCheck r = CheckReplyBytes(f.read(kReplyHeadBytes), f.size());
  if (!r.Ok) return r;
  // Mapped, not read: an image may be hundreds of megabytes.
  const qint64 size = f.size();
  const uchar* bytes = f.map(0, size);
  if (!bytes) {
    r.Ok = false;
    r.ErrorText = u'\r' + f.errorString();
    return r;
  }
  QString why;
  if (!ImageIsWhole(bytes, size, &why)) {
    r.Ok = false;
    r.ErrorText =
        u'\r' + Msg(QStringLiteral("FetchImageCutShort"),
                    QStringLiteral("Obraz od serwera jest niepełny: odpowiedź urwała się przed jego końcem."));
    r.Reason = why;
  }
  f.unmap(const_cast<uchar*>(bytes));
  return r;
}

}  // namespace rastrel

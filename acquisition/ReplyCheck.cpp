#include "acquisition/ReplyCheck.h"

#include <QFile>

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

}  // namespace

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
  return CheckReplyBytes(f.read(kReplyHeadBytes), f.size());
}

}  // namespace rastrel

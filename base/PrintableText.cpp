/*
 * Makes a server's reply fit to show. The byte version first sorts out images by their leading
 * bytes and other data by its NUL bytes, then decodes the rest and passes it to the text version,
 * which escapes control characters. IsBinaryReply applies the same two tests, so both must change
 * together.
 */
#include "base/PrintableText.h"

#include <QStringDecoder>

#include "base/ControlCharacters.h"
#include "base/Messages.h"
#include "platform/Codepage.h"

namespace rastrel {

QString PrintableServerText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'\n' || c == u'\r' || c == u'\t' || !IsControlCharacter(c)) {
      out += c;
      continue;
    }
    // Padded to two digits: the escape character gives "\x1B", a bell "\x07".
    out += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
  }
  return out;
}

QString ImageKindOf(const QByteArray& r) {
  if (r.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("PNG");
  if (r.startsWith("\xFF\xD8\xFF")) return QStringLiteral("JPEG");
  if (r.startsWith("GIF87a") || r.startsWith("GIF89a")) return QStringLiteral("GIF");
  if (r.startsWith("II*\0") || r.startsWith("MM\0*") || r.startsWith("II+\0") || r.startsWith("MM\0+"))
    return QStringLiteral("TIFF");
  if (r.startsWith("BM") && r.size() >= 14) return QStringLiteral("BMP");
  // RIFF also holds sound and video; the four bytes after the length field tell which.
  if (r.startsWith("RIFF") && r.mid(8, 4) == "WEBP") return QStringLiteral("WebP");
  // The length is given because the signature starts with NUL bytes, where a plain literal would
  // end.
  if (r.startsWith(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)) || r.startsWith("\xFF\x4F\xFF\x51"))
    return QStringLiteral("JPEG 2000");
  return {};
}

namespace {
bool IsUtf16(const QByteArray& r) { return r.startsWith("\xFF\xFE") || r.startsWith("\xFE\xFF"); }
}  // namespace

// A text has no NUL bytes (UTF-16 replies start with a byte-order mark).
bool IsBinaryReply(const QByteArray& reply) {
  return !ImageKindOf(reply).isEmpty() || (!IsUtf16(reply) && reply.contains('\0'));
}

QString PrintableServerText(const QByteArray& reply) {
  const QString size = QString::number(reply.size());
  if (const QString kind = ImageKindOf(reply); !kind.isEmpty())
    return Msg(QStringLiteral("PrintableMsg1"), QStringLiteral("obraz %1, %2 bajtów")).arg(kind, size);
  const bool utf16 = IsUtf16(reply);
  if (!utf16 && reply.contains('\0'))
    return Msg(QStringLiteral("PrintableMsg2"), QStringLiteral("dane binarne, %1 bajtów")).arg(size);
  QString text;
  if (utf16) {
    text = QStringDecoder(QStringDecoder::Utf16).decode(reply);
  } else {
    // Stateless, so that a sequence cut off at the end counts as an error too and the whole reply
    // is read as ANSI.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(reply);
    if (utf8.hasError()) text = FromAnsi(reply);
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return PrintableServerText(text);
}

}  // namespace rastrel

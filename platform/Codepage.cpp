#include "platform/Codepage.h"

#include <iconv.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <mutex>

namespace rastrel {
namespace {

std::mutex g_mutex;
QString g_name;

QString CurrentName() {
  std::lock_guard lock(g_mutex);
  if (g_name.isEmpty()) {
    const QByteArray env = qgetenv("RASTREL_ANSI_CODEPAGE");
    g_name = env.isEmpty() ? QStringLiteral("CP1250") : QString::fromLatin1(env);
  }
  return g_name;
}

// One iconv conversion of a whole buffer; false when a byte or character
// has no mapping, so the caller can fall back one unit at a time.
bool Convert(const char* to, const char* from, const QByteArray& in, QByteArray* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.constData());
  size_t srcLeft = static_cast<size_t>(in.size());
  char* dst = out->data();
  size_t dstLeft = static_cast<size_t>(out->size());
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return false;
  out->resize(out->size() - static_cast<qsizetype>(dstLeft));
  return true;
}

}  // namespace

QString AnsiCodePageName() { return CurrentName(); }

void SetAnsiCodePageName(const QString& name) {
  std::lock_guard lock(g_mutex);
  g_name = name;
}

QString FromAnsi(const QByteArray& bytes) {
  const QByteArray cp = CurrentName().toLatin1();
  QByteArray utf16;
  if (Convert("UTF-16LE", cp.constData(), bytes, &utf16))
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
  // Slow path: byte by byte, undefined bytes kept as U+00xx.
  QString result;
  result.reserve(bytes.size());
  for (char c : bytes) {
    const QByteArray one(1, c);
    if (static_cast<unsigned char>(c) < 0x80) {
      result += QChar(static_cast<unsigned char>(c));
    } else if (Convert("UTF-16LE", cp.constData(), one, &utf16) && utf16.size() == 2) {
      result += QString(reinterpret_cast<const QChar*>(utf16.constData()), 1);
    } else {
      result += QChar(static_cast<unsigned char>(c));
    }
  }
  return result;
}

QByteArray ToAnsi(const QString& text) {
  const QByteArray cp = CurrentName().toLatin1();
  const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QByteArray out;
  if (Convert(cp.constData(), "UTF-16LE", utf16, &out)) return out;
  QByteArray result;
  result.reserve(text.size());
  for (QChar ch : text) {
    const ushort u = ch.unicode();
    if (u < 0x80) {
      result += static_cast<char>(u);
      continue;
    }
    const QByteArray one(reinterpret_cast<const char*>(&u), 2);
    if (Convert(cp.constData(), "UTF-16LE", one, &out) && out.size() == 1) {
      result += out;
    } else if (u <= 0xFF) {
      // Round trip of a byte the code page leaves undefined.
      QByteArray back;
      const QByteArray b(1, static_cast<char>(u));
      if (!Convert("UTF-16LE", cp.constData(), b, &back)) result += static_cast<char>(u);
      else result += '?';
    } else {
      result += '?';
    }
  }
  return result;
}

QString DecodeText(const QByteArray& bytes, TextEncoding* found) {
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    if (found) *found = TextEncoding::Utf8Bom;
    return QString::fromUtf8(bytes.mid(3));
  }
  if (bytes.startsWith("\xFF\xFE")) {
    if (found) *found = TextEncoding::Utf16LeBom;
    QStringDecoder dec(QStringConverter::Utf16LE);
    return dec.decode(bytes.mid(2));
  }
  if (found) *found = TextEncoding::Ansi;
  return FromAnsi(bytes);
}

QByteArray EncodeText(const QString& text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8Bom:
      return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16LeBom: {
      QStringEncoder enc(QStringConverter::Utf16LE);
      return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
    }
    case TextEncoding::Ansi:
      break;
  }
  return ToAnsi(text);
}

}  // namespace rastrel

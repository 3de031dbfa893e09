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

// One conversion of a whole buffer with one iconv handle. A unit that has
// no mapping (or is cut off at the end) is handed to `unmapped`, which
// appends its stand-in to the output and says how many input bytes it
// used; the conversion then goes on after it. False only when the code page
// is unknown to iconv.
template <typename Unmapped>
bool ConvertAll(const char* to, const char* from, const QByteArray& in, QByteArray* out, Unmapped unmapped) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  out->resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.constData());
  size_t srcLeft = static_cast<size_t>(in.size());
  size_t used = 0;
  for (;;) {
    char* dst = out->data() + used;
    size_t dstLeft = static_cast<size_t>(out->size()) - used;
    const size_t rc = iconv(cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
    used = static_cast<size_t>(out->size()) - dstLeft;
    if (rc != static_cast<size_t>(-1)) {
      if (srcLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out->resize(out->size() * 2 + 16);
      continue;
    }
    // EILSEQ or EINVAL: the unit at src has no mapping or is incomplete.
    out->resize(static_cast<qsizetype>(used));
    const size_t skip = unmapped(src, srcLeft, out);
    src += skip;
    srcLeft -= skip;
    used = static_cast<size_t>(out->size());
    if (out->size() < static_cast<qsizetype>(used + srcLeft * 2 + 16)) out->resize(static_cast<qsizetype>(used + srcLeft * 2 + 16));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  iconv_close(cd);
  out->resize(static_cast<qsizetype>(used));
  return true;
}

void AppendUtf16(QByteArray* out, char16_t unit) {
  out->append(static_cast<char>(unit & 0xFF));
  out->append(static_cast<char>(unit >> 8));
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
  const auto keepByte = [](const char* at, size_t, QByteArray* out) {
    AppendUtf16(out, static_cast<unsigned char>(*at));  // undefined bytes kept as U+00xx
    return size_t{1};
  };
  if (ConvertAll("UTF-16LE", cp.constData(), bytes, &utf16, keepByte))
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
  // A code page iconv does not know: every byte as U+00xx.
  return QString::fromLatin1(bytes);
}

QByteArray ToAnsi(const QString& text) {
  const QByteArray cp = CurrentName().toLatin1();
  const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  // The bytes the code page leaves undefined, found once per call: a
  // character U+0080..U+00FF standing for such a byte goes back to it.
  bool undefined[256] = {};
  bool tableMade = false;
  const auto makeTable = [&] {
    // Every high byte alone, each followed by a blank so that no two of
    // them form one character: one decoding marks the undefined ones.
    QByteArray probe, decoded;
    for (int b = 0x80; b <= 0xFF; ++b) probe.append(static_cast<char>(b)).append(' ');
    ConvertAll("UTF-16LE", cp.constData(), probe, &decoded, [&](const char* at, size_t, QByteArray*) {
      const qsizetype offset = at - probe.constData();
      if (offset % 2 == 0) undefined[0x80 + offset / 2] = true;
      return size_t{1};
    });
    tableMade = true;
  };
  QByteArray out;
  const auto standIn = [&](const char* at, size_t left, QByteArray* o) {
    const char16_t u = static_cast<unsigned char>(at[0]) | (left > 1 ? static_cast<unsigned char>(at[1]) << 8 : 0);
    if (u >= 0x80 && u <= 0xFF) {
      if (!tableMade) makeTable();
      o->append(undefined[u] ? static_cast<char>(u) : '?');
    } else {
      o->append('?');
    }
    return left >= 2 ? size_t{2} : left;  // one UTF-16 unit at a time, as the Windows API counts
  };
  if (ConvertAll(cp.constData(), "UTF-16LE", utf16, &out, standIn)) return out;
  QByteArray latin;
  latin.reserve(text.size());
  for (QChar ch : text) latin += ch.unicode() <= 0xFF ? static_cast<char>(ch.unicode()) : '?';
  return latin;
}

bool AnsiCanCarry(const QString& text) { return FromAnsi(ToAnsi(text)) == text; }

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

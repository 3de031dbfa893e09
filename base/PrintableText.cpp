#include "base/PrintableText.h"

#include "base/ControlCharacters.h"
#include "base/Messages.h"

#include <QStringDecoder>

namespace rastrel {
namespace {

// "1 340" in Polish, "1,340" in English: the separator is a text of the
// language file.
QString GroupedNumber(qint64 n) {
  const QString digits = QString::number(n);
  const QString separator = Msg(QStringLiteral("DigitGroupSeparator"), QStringLiteral(" "));
  QString out;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

bool LooksLikeImage(const QByteArray& b) {
  static const QByteArray magics[] = {QByteArray("\x89PNG", 4),      QByteArray("\xff\xd8\xff", 3),
                                      QByteArray("GIF8", 4),         QByteArray("II*\0", 4),
                                      QByteArray("MM\0*", 4),        QByteArray("BM", 2),
                                      QByteArray("\0\0\0\x0cjP", 6), QByteArray("\xff\x4f\xff\x51", 4)};
  for (const QByteArray& magic : magics)
    if (b.startsWith(magic)) return true;
  return b.startsWith("RIFF") && b.mid(8, 4) == "WEBP";
}

}  // namespace

QString PrintableServerText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'\n' || !IsControlCharacter(c)) out += c;
    else out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
  }
  return out;
}

QString PrintableServerText(const QByteArray& reply) {
  const QString size = GroupedNumber(reply.size());
  if (LooksLikeImage(reply))
    return Msg(QStringLiteral("ServerTextImage"), QStringLiteral("obraz o wielkości %1 bajtów")).arg(size);
  // Text has no NUL and is valid UTF-8; anything else is binary data.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(reply);
  if (reply.contains('\0') || utf8.hasError())
    return Msg(QStringLiteral("ServerTextBinary"), QStringLiteral("dane binarne o wielkości %1 bajtów")).arg(size);
  return PrintableServerText(text);
}

}  // namespace rastrel

/*
 * Converts names of programs, DDE services, topics and windows into bus names and object paths,
 * and back for ProgIDs. The dotted functions split at the dots and apply the element functions to
 * each part, so dots stay separators; the builders then put a fixed prefix in front.
 */
#include "platform/hostbus/BusNames.h"

#include <QStringList>

namespace rastrel::hostbus {
namespace {
bool IsLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

QString EscapeNameElement(const QString& element) {
  if (element.isEmpty()) return QStringLiteral("_");
  const QByteArray utf8 = element.toLower().toUtf8();
  QString out;
  // Works on UTF-8 bytes, not characters, so "é" becomes "_c3_a9".
  for (int i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const bool leadingDigit = i == 0 && c >= '0' && c <= '9';
    // The underscore is itself escaped, as "_5f", so a bare one in the result can only start an
    // escape or stand for an empty element.
    if (IsLowerAlnum(c) && !leadingDigit)
      out += QLatin1Char(c);
    else
      out += QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
  }
  return out;
}

QString UnescapeNameElement(const QString& element) {
  if (element == QLatin1String("_")) return {};
  const QByteArray in = element.toLatin1();
  QByteArray out;
  for (int i = 0; i < in.size(); ++i) {
    // An underscore without two hex digits after it is copied as it is: "a_2" stays "a_2".
    if (in[i] == '_' && i + 2 < in.size()) {
      const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return QString::fromUtf8(out);
}

QString EscapeDottedName(const QString& dotted) {
  QStringList parts = dotted.split(QLatin1Char('.'));
  // An empty part becomes "_", so "a..b" gives "a._.b".
  for (QString& p : parts) p = EscapeNameElement(p);
  return parts.join(QLatin1Char('.'));
}

QString UnescapeDottedName(const QString& escaped) {
  QStringList parts = escaped.split(QLatin1Char('.'));
  for (QString& p : parts) p = UnescapeNameElement(p);
  return parts.join(QLatin1Char('.'));
}

QString ProgIdBusName(const QString& progId) {
  return QLatin1String(kRotPrefix) + EscapeDottedName(progId);
}

QString DdeServiceBusName(const QString& service) {
  return QLatin1String(kDdePrefix) + EscapeDottedName(service);
}

QString DdeTopicPath(const QString& topic) {
  return QStringLiteral("/dde/") + EscapeNameElement(topic);
}

QString WindowBusName(const QString& windowClass, qint64 pid) {
  // The process number comes last, so cutting it off leaves a prefix shared by all windows of the
  // class.
  return QLatin1String(kWindowPrefix) + EscapeNameElement(windowClass) + QStringLiteral(".p") +
         QString::number(pid);
}

QString ProgIdOfBusName(const QString& busName) {
  if (!busName.startsWith(QLatin1String(kRotPrefix))) return {};
  // Lower-casing is not undone: "zwcad_2b.application" gives "zwcad+.application".
  return UnescapeDottedName(busName.mid(int(qstrlen(kRotPrefix))));
}

}  // namespace rastrel::hostbus

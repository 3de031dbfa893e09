#include "base/TextHelpers.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rastrel {

double ParseLenientNumber(QStringView input) {
  // The clean-up works on Latin-1 bytes: every character it keeps is ASCII.
  // Short texts (every coordinate) stay on the stack.
  constexpr qsizetype kOnStack = 64;
  char stack[kOnStack];
  QByteArray heap;
  char* t = stack;
  if (input.size() > kOnStack) {
    heap.resize(input.size());
    t = heap.data();
  }
  qsizetype n = 0;
  qsizetype comma = -1;  // the first separator, the decimal sign
  for (const QChar c : input) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
      t[n++] = char(u);
    } else if (u == u'-') {
      t[n++] = '-';
    } else if (u == u'E' || u == u'e') {
      // Letters E before anything else are dropped.
      if (n > 0) t[n++] = char(u);
    } else if (u == u'.' || u == u',') {
      // Later separators are dropped.
      if (comma < 0) {
        comma = n;
        t[n++] = '.';
      }
    }
  }
  if (n == 0) return 0.0;
  // What is still no number ("1-2", "5e", "--") reads as 0.
  bool ok = false;
  const double v = QByteArrayView(t, n).toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

QString FormatFixed(double value, int decimals) {
  // Every double is exact within 1074 decimals (the smallest subnormal,
  // 2^-1074, needs them all); more would only pad zeros, and the formatter
  // cannot take an unbounded count.
  constexpr int kMaxDecimals = 1074;
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  QString s = QString::number(value, 'f', decimals);
  if (s.startsWith(u'-')) {
    bool allZero = true;
    for (qsizetype i = 1; i < s.size(); ++i)
      if (s.at(i) != u'0' && s.at(i) != u'.') allZero = false;
    if (allZero) s.remove(0, 1);
  }
  return s;
}

QString AsciiUpper(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - 'a' + 'A');
  return out;
}

QString ReplaceAll(const QString& text, const QString& search, const QString& replacement) {
  if (search.isEmpty()) return text;
  QString result = text;
  if (replacement.contains(search)) {
    // Replace through a marker that occurs in neither text, so each
    // occurrence present at the start is replaced exactly once.
    QString marker;
    for (ushort u = 0xE000; u <= 0xF8FF && marker.isEmpty(); ++u) {
      const QChar m(u);
      if (!result.contains(m) && !replacement.contains(m) && !search.contains(m)) marker = m;
    }
    if (marker.isEmpty()) return result;
    result = ReplaceAll(result, search, marker);
    return ReplaceAll(result, marker, replacement);
  }
  // Leftmost first, again and again: occurrences formed by joining the text
  // around a replacement are replaced too.
  qsizetype at = result.indexOf(search);
  while (at >= 0) {
    result.replace(at, search.size(), replacement);
    at = result.indexOf(search, at > 0 ? at - qMin(at, search.size() - 1) : 0);
  }
  return result;
}

QStringList SplitFields(const QString& line, unsigned flags) {
  constexpr int kMaxFields = 1000;
  QStringList fields;
  QString current;
  bool inQuotes = false;
  const auto isSeparator = [flags](QChar c) {
    const ushort u = c.unicode();
    if (u == u' ') return (flags & kSplitNoSpace) == 0;
    if (u <= 30) return true;
    if (u == u'|') return true;
    if ((flags & kSplitHighChars) && u > 124) return true;
    return false;
  };
  for (QChar c : line) {
    if (c == u'"') {
      inQuotes = !inQuotes;
      continue;
    }
    const bool sep = isSeparator(c) && (!inQuotes || (flags & kSplitInsideQuotes));
    if (!sep) {
      current += c;
      continue;
    }
    if (!current.isEmpty() || (flags & kSplitKeepEmpty)) {
      fields << current;
      current.clear();
      if (fields.size() >= kMaxFields) return fields;
    }
  }
  if (!current.isEmpty() && fields.size() < kMaxFields) fields << current;
  return fields;
}

QString FieldOf(const QString& line, unsigned flags, int n) {
  const QStringList f = SplitFields(line, flags);
  return (n >= 1 && n <= f.size()) ? f.at(n - 1) : QString();
}

int FieldCount(const QString& line, unsigned flags) {
  return static_cast<int>(SplitFields(line, flags).size());
}

}  // namespace rastrel

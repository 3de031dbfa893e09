#include "raster/FixedNotation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rastrel {
namespace {

constexpr int kSignificant = 18;

// Drops the sign of a text whose digits are all zero.
QByteArray WithoutNegativeZero(QByteArray text) {
  if (text.startsWith('-')) {
    bool zero = true;
    for (int i = 1; i < text.size(); ++i)
      if (text[i] != '0' && text[i] != '.') zero = false;
    if (zero) text.remove(0, 1);
  }
  return text;
}

}  // namespace

QByteArray FormatFixedSignificant(long double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return value != value ? QByteArray("NAN") : QByteArray(value < 0 ? "-INF" : "INF");
  char buffer[512];
  if (value == 0) {
    std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, 0.0L);
    return QByteArray(buffer);
  }
  // The power of ten of the first significant digit decides whether the
  // field holds more than 18 significant digits.
  std::snprintf(buffer, sizeof buffer, "%.*Le", kSignificant - 1, value);
  const char* e = std::strchr(buffer, 'e');
  const int exponent = std::atoi(e + 1);
  if (exponent + 1 + decimals <= kSignificant) {
    std::string text(static_cast<size_t>(exponent > 0 ? exponent + decimals + 8 : decimals + 8), '\0');
    std::snprintf(text.data(), text.size(), "%.*Lf", decimals, value);
    return WithoutNegativeZero(QByteArray(text.c_str()));
  }
  // Lay the 18 rounded digits out in the fixed field.
  const bool negative = buffer[0] == '-';
  QByteArray digits;
  for (const char* p = buffer + (negative ? 1 : 0); p < e; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  // Digit of the power 10^power, or "0" beyond the 18 produced.
  const auto digitAt = [&](int power) {
    const int index = exponent - power;
    return (index >= 0 && index < digits.size()) ? digits.at(index) : '0';
  };
  QByteArray text = negative ? QByteArray("-") : QByteArray();
  if (exponent < 0) text += '0';
  for (int power = exponent; power >= 0; --power) text += digitAt(power);
  if (decimals > 0) {
    text += '.';
    for (int k = 1; k <= decimals; ++k) text += digitAt(-k);
  }
  return WithoutNegativeZero(text);
}

}  // namespace rastrel

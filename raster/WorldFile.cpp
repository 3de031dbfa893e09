/*
 * Turns a raster's placement into the six lines of a world file and back. Writing first reads the
 * existing file into a scratch record and compares it, so a file that already says the same is not
 * touched. Reading finds the pixel counts if they are missing, parses the text and computes the
 * lower-left corner, size and angle. WorldFileText and ReadWorldFile are inverses, so a change to
 * one formula needs the matching change in the other.
 */
#include "raster/WorldFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cmath>

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageProbe.h"
#include "platform/AtomicFile.h"
#include "raster/FixedNotation.h"

namespace rastrel {
namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// Brings an angle into one turn counted from 0, so that -90 and 270 degrees compare equal. modf
// keeps the sign: -pi/2 gives the fraction -0.25, which becomes -pi/2 again and, after adding a
// turn, 3*pi/2.
long double ReduceAngle(long double r) {
  long double whole = 0;
  long double fraction = std::modf(r / kTwoPi, &whole);
  long double reduced = kTwoPi * fraction;
  if (reduced < 0) reduced += kTwoPi;
  return reduced;
}

// CR is not listed because ParseWorldFileText drops it before splitting.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Plain notation: optional sign, digits, optional point and decimals,
// optional exponent. The whole token must be such a number.
bool ParsePlainNumber(const QByteArray& token, long double* value) {
  int i = 0;
  const int n = static_cast<int>(token.size());
  if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
  int digits = 0;
  while (i < n && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "-" do not.
  if (digits == 0) return false;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    int expDigits = 0;
    while (i < n && token[i] >= '0' && token[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Checking the form first keeps out "inf", "nan" and hexadecimal numbers, which strtold would
  // accept by itself.
  if (i != n) return false;
  char* end = nullptr;
  const std::string text = token.toStdString();
  *value = std::strtold(text.c_str(), &end);
  // A number too large for a long double comes back infinite and is refused here.
  return end && *end == '\0' && std::isfinite(*value);
}

}  // namespace

// Looks only at the last dot of the file name, so a dot in a folder name does not count. The
// extension is matched in upper case: "a.b.jpeg" is found as ".JPEG" and gets ".jgw".
QString WorldFileName(const QString& imagePath) {
  const QString name = QFileInfo(imagePath).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return {};
  static const QHash<QString, QString> kExtensions = {
      {QStringLiteral(".TIF"), QStringLiteral(".tfw")}, {QStringLiteral(".TIFF"), QStringLiteral(".tfw")},
      {QStringLiteral(".BMP"), QStringLiteral(".bpw")}, {QStringLiteral(".XIF"), QStringLiteral(".xfw")},
      {QStringLiteral(".GIF"), QStringLiteral(".gfw")}, {QStringLiteral(".JPG"), QStringLiteral(".jgw")},
      {QStringLiteral(".JPEG"), QStringLiteral(".jgw")}, {QStringLiteral(".PCX"), QStringLiteral(".pxw")},
      {QStringLiteral(".DCX"), QStringLiteral(".dxw")}, {QStringLiteral(".PNG"), QStringLiteral(".pgw")},
      {QStringLiteral(".RS"), QStringLiteral(".rsw")},  {QStringLiteral(".TGA"), QStringLiteral(".taw")},
      {QStringLiteral(".P"), QStringLiteral(".pw")},    {QStringLiteral(".A"), QStringLiteral(".aw")},
  };
  const auto it = kExtensions.constFind(name.mid(dot).toUpper());
  if (it == kExtensions.constEnd()) return {};
  return PathWithoutExt(imagePath) + *it;
}

// Divides by the pixel counts, so the caller must make sure they are not zero. The last two values
// are the centre of the upper-left pixel. For X 1000, Y 2000, width 100 over 50 pixels, height 60
// over 30 pixels and no rotation, p and q are 2 and the values are 2, 0, 0, -2, 1001, 2059.
QByteArray WorldFileText(const TRas& ras) {
  const long double p = ras.Width / ras.PixelWidth;
  const long double q = ras.Height / ras.PixelHeight;
  const long double c = std::cos(ras.Rotation), s = std::sin(ras.Rotation);
  const long double values[6] = {
      p * c, p * s, q * s, -q * c,
      ras.X + (p / 2) * c - (ras.Height - q / 2) * s,
      ras.Y + (p / 2) * s + (ras.Height - q / 2) * c,
  };
  QByteArray text;
  for (int i = 0; i < 6; ++i) text += FormatFixedSignificant(values[i], i < 4 ? 30 : 10) + "\r\n";
  return text;
}

int WriteWorldFile(const TRas& ras, QString* error) {
  const QString path = WorldFileName(ras.FileName);
  if (path.isEmpty()) {
    if (error) *error = ras.FileName + QStringLiteral(": no world file for this kind of image");
    return kWorldFileFailed;
  }
  // No pixels or no extent give no pixel size: nothing is written.
  if (ras.PixelWidth < 1 || ras.PixelHeight < 1 || !(ras.Width > 0) || !(ras.Height > 0) || !std::isfinite(ras.Width) ||
      !std::isfinite(ras.Height)) {
    if (error) *error = path + QStringLiteral(": the raster has no pixel size");
    return kWorldFileFailed;
  }
  if (QFileInfo::exists(path)) {
    TRas scratch;
    // With the name and pixel counts copied, ReadWorldFile has no need to open the image. An old
    // file that cannot be parsed does not return 1 and is simply replaced.
    scratch.FileName = ras.FileName;
    scratch.PixelWidth = ras.PixelWidth;
    scratch.PixelHeight = ras.PixelHeight;
    if (ReadWorldFile(scratch) == 1 && SamePlacement(ras, scratch)) return kWorldFileUnchanged;
  }
  return WriteFileAtomic(path, WorldFileText(ras), error) ? kWorldFileWritten : kWorldFileFailed;
}

// The first line is read leniently with its spaces removed; the others give their first token and
// the rest of the line is ignored. On false, some of the values may already have been overwritten.
bool ParseWorldFileText(const QByteArray& raw, long double values[6]) {
  // Lines end at LF or CR LF; a CR on its own is dropped.
  QByteArray text;
  text.reserve(raw.size());
  for (char c : raw)
    if (c != '\r') text += c;
  const int n = static_cast<int>(text.size());
  int at = 0;
  const int firstEnd = text.indexOf('\n') < 0 ? n : static_cast<int>(text.indexOf('\n'));
  QByteArray first = text.left(firstEnd);
  first.replace(' ', "");
  values[0] = ParseLenientNumber(QString::fromLatin1(first));
  at = firstEnd < n ? firstEnd + 1 : n;
  for (int k = 1; k < 6; ++k) {
    if (at >= n) return false;
    while (at < n && IsSpace(text[at])) ++at;
    long double v = 0;
    if (at < n) {
      const int start = at;
      while (at < n && !IsSpace(text[at])) ++at;
      if (!ParsePlainNumber(text.mid(start, at - start), &v)) return false;
      while (at < n && text[at] != '\n') ++at;  // rest of the line
      if (at < n) ++at;
    }
    values[k] = v;
  }
  return true;
}

int ReadWorldFile(TRas& ras) {
  const QString path = WorldFileName(ras.FileName);
  if (path.isEmpty() || !QFileInfo::exists(path)) return 0;
  if (ras.PixelWidth < 1 || ras.PixelHeight < 1) {
    int w = 0, h = 0;
    if (!ras.Bitmap.isNull()) {
      w = ras.Bitmap.width();
      h = ras.Bitmap.height();
    } else if (!ProbeImageSize(ras.FileName, &w, &h)) {
      QImage decoded;
      if (DecodeImage(&decoded, ras.FileName) != kImageDecoded) return 0;
      w = decoded.width();
      h = decoded.height();
    }
    // The counts stay filled in even if the world file then proves unreadable.
    ras.PixelWidth = w;
    ras.PixelHeight = h;
  }
  QByteArray text;
  if (!ReadWholeFile(path, &text, nullptr, kMaxWorldFileBytes)) return 0;
  // Parsed into a local array, so the placement in ras changes only once the whole text is
  // accepted.
  long double v[6];
  if (!ParseWorldFileText(text, v)) return 0;
  const long double A = v[0], D = v[1], B = v[2], E = v[3], C = v[4], F = v[5];
  const long double h = ras.PixelHeight, w = ras.PixelWidth;
  ras.Width = w * std::sqrt(A * A + D * D);
  ras.Height = h * std::sqrt(B * B + E * E);
  // Goes from the centre of the upper-left pixel down h - 0.5 rows and back half a column to the
  // lower-left corner. With A 2, E -2, 30 rows, C 1001 and F 2059, X is 1001 - 1 = 1000 and Y is
  // 2059 - 59 = 2000.
  ras.X = C + (h - 0.5L) * B - A / 2;
  ras.Y = F + (h - 0.5L) * E - D / 2;
  // B and -E are the pixel height times the sine and cosine of the angle. The result lies between
  // -pi and pi, which is why SamePlacement reduces angles before comparing.
  ras.Rotation = std::atan2(B, -E);
  ras.SkewAngle = 0;
  return 1;
}

// Each test is written as "not less than", so a NaN counts as different. Sizes are compared per
// pixel: heights 60 and 62 over 30 rows differ by 0.067 and pass, 60 and 64 differ by 0.133 and
// fail.
bool SamePlacement(const TRas& a, const TRas& b, PixelCounts counts) {
  if (!(std::fabs(a.Y - b.Y) < 1e-6L && std::fabs(a.X - b.X) < 1e-6L)) return false;
  if (counts == PixelCounts::Compare && (a.PixelWidth != b.PixelWidth || a.PixelHeight != b.PixelHeight)) return false;
  // A pixel count of 0 makes the scaled tests fail (infinity or NaN).
  if (!(std::fabs(a.Height - b.Height) / a.PixelHeight < 0.1L &&
        std::fabs(a.Width - b.Width) / a.PixelWidth < 0.1L))
    return false;
  // Weights the angle by the raster's pixel extent, so larger images need closer angles. For 50 by
  // 30 pixels the scale is 80 and the angles must differ by less than 0.00125 radians.
  const long double scale = a.PixelWidth + a.PixelHeight;
  if (!(std::fabs(ReduceAngle(a.Rotation) - ReduceAngle(b.Rotation)) * scale < 0.1L)) return false;
  if (!(std::fabs(ReduceAngle(a.SkewAngle) - ReduceAngle(b.SkewAngle)) * scale < 0.1L)) return false;
  return true;
}

}  // namespace rastrel

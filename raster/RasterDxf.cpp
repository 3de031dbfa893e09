#include "raster/RasterDxf.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/ControlCharacters.h"
#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "raster/FixedNotation.h"
#include "raster/RasterDxfTemplate.h"

namespace rastrel {
namespace {

QByteArray RightAligned(const QByteArray& value, int width) {
  return value.size() >= width ? value : QByteArray(width - value.size(), ' ') + value;
}

// Width over height of the template's active viewport (its group 41).
constexpr long double kViewAspect = 2.307125307125307L;
// The view shows the raster with a little room around it.
constexpr long double kViewMargin = 1.05L;

// The path the drawing names its image by: relative (the bare file name)
// when the image lies in the drawing's folder, so the folder can be moved
// or sent; absolute otherwise.
QString ImagePathFrom(const QString& dxfPath, const QString& imagePath) {
  const QFileInfo dxf(dxfPath), image(imagePath);
  if (dxf.absolutePath() == image.absolutePath()) return image.fileName();
  return image.absoluteFilePath();
}

}  // namespace

QByteArray RasterDxfContent(const QString& imagePath, int pixelWidth, int pixelHeight, double x, double y,
                            double width, double height, double rotation) {
  const long double p = static_cast<long double>(width) / pixelWidth;
  const long double q = static_cast<long double>(height) / pixelHeight;
  const long double t = -static_cast<long double>(rotation);
  const auto f12 = [](long double v) { return FormatFixedSignificant(v, 12); };
  const auto f1 = [](long double v) { return FormatFixedSignificant(v, 1); };
  // The drawing's extents and its opening view are the raster's own: its
  // corners from the insertion point along the width and the height.
  const long double cr = std::cos(static_cast<long double>(rotation)),
                    sr = std::sin(static_cast<long double>(rotation));
  const long double cornersX[] = {x + 0.0L, x + width * cr, x + width * cr - height * sr, x - height * sr};
  const long double cornersY[] = {y + 0.0L, y + width * sr, y + width * sr + height * cr, y + height * cr};
  const long double minX = *std::min_element(std::begin(cornersX), std::end(cornersX));
  const long double maxX = *std::max_element(std::begin(cornersX), std::end(cornersX));
  const long double minY = *std::min_element(std::begin(cornersY), std::end(cornersY));
  const long double maxY = *std::max_element(std::begin(cornersY), std::end(cornersY));
  const long double viewHeight = std::max(maxY - minY, (maxX - minX) / kViewAspect) * kViewMargin;
  const QHash<QByteArray, QByteArray> values = {
      {"X", f12(x)},
      {"Y", f12(y)},
      {"UX", f12(p * std::cos(t))},
      {"UY", f12(-p * std::sin(t))},
      {"VX", f12(q * std::sin(t))},
      {"VY", f12(q * std::cos(t))},
      {"PW", f1(pixelWidth)},
      {"PH", f1(pixelHeight)},
      {"PW5", f1(pixelWidth - 0.5L)},
      {"PH5", f1(pixelHeight - 0.5L)},
      {"RX", f12(static_cast<long double>(pixelWidth) / width)},
      {"RY", f12(static_cast<long double>(pixelHeight) / height)},
      {"PATH", ToAnsi(imagePath)},
      {"KEY", ToAnsi(FileNameWithoutExt(imagePath).toUpper())},
      {"EXMINX", f12(minX)},
      {"EXMINY", f12(minY)},
      {"EXMAXX", f12(maxX)},
      {"EXMAXY", f12(maxY)},
      {"VCX", f12((minX + maxX) / 2)},
      {"VCY", f12((minY + maxY) / 2)},
      {"VH", f12(viewHeight)},
  };

  QByteArray out;
  out.reserve(40000);
  const QByteArray pairs(RasterDxfTemplate());
  for (const QByteArray& line : pairs.split('\n')) {
    if (line.isEmpty()) continue;
    const int eq = static_cast<int>(line.indexOf('='));
    const int code = line.left(eq).toInt();
    QByteArray value = line.mid(eq + 1);
    if (value.size() > 2 && value.startsWith('@') && value.endsWith('@')) {
      value = values.value(value.mid(1, value.size() - 2));
    } else if (value.startsWith('[')) {
      const int close = static_cast<int>(value.indexOf(']'));
      const int fieldWidth = value.mid(1, close - 1).toInt();
      value = RightAligned(value.mid(close + 1), fieldWidth);
    }
    out += RightAligned(QByteArray::number(code), 3) + "\r\n" + value + "\r\n";
  }
  return out;
}

bool WriteRasterDxf(const QString& dxfPath, const QString& imagePath, int pixelWidth, int pixelHeight, double x,
                    double y, double width, double height, double rotation, QString* error) {
  // Without pixels or size the pixel vectors would be NAN or infinite: the
  // CAD program would get a broken image, so nothing is written; a
  // negative size is refused the same way.
  if (pixelWidth < 1 || pixelHeight < 1 || !(width > 0) || !(height > 0) || !std::isfinite(width) ||
      !std::isfinite(height)) {
    if (error)
      *error = Msg(QStringLiteral("RasterDxfNoSize"), QStringLiteral("Raster bez rozmiaru nie może być zapisany w pliku DXF:")) +
               QStringLiteral(" \"") + imagePath + u'"';
    return false;
  }
  // Every value is one line of the file: a line break in the image's path
  // (or in the key made of its name) would end the value and let the rest
  // be read as group codes of their own.
  if (HasControlCharacter(imagePath)) {
    if (error)
      *error = Msg(QStringLiteral("RasterDxfControl"),
                   QStringLiteral("Ścieżka rastra z końcem wiersza lub innym znakiem sterującym nie może być zapisana "
                                  "w pliku DXF:")) +
               QStringLiteral(" \"") + ControlCharactersShown(imagePath) + u'"';
    return false;
  }
  return WriteFileAtomic(
      dxfPath,
      RasterDxfContent(ImagePathFrom(dxfPath, imagePath), pixelWidth, pixelHeight, x, y, width, height, rotation),
      error);
}

}  // namespace rastrel

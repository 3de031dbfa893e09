/*
 * Turns a zoom level into a power-of-two reduction and serves decoded images by reduction, stamp
 * and file, decoding from disk only when the cache holds no such copy.
 */
#include "tools/cadhost/ImageCache.h"

#include <QImageReader>

namespace rastrel::cadhost {

int ReductionFor(QSize full, QSize onScreen) {
  int r = 1;
  // 4000x3000 shown at 900x700 gives 4: quarter size is 1000x750 and still covers it, an eighth
  // would not.
  while (r < (1 << 20) && full.width() / (2 * r) >= qMax(1, onScreen.width()) &&
         full.height() / (2 * r) >= qMax(1, onScreen.height()))
    r *= 2;
  return r;
}

ImageCache::ImageCache(qint64 budgetBytes) : cache_(budgetBytes) {}

QImage ImageCache::Get(const QString& file, const QString& stamp, QSize full, int reduction) {
  const QString key = QString::number(reduction) + QLatin1Char('|') + stamp + QLatin1Char('|') + file;
  if (const QImage* hit = cache_.object(key)) return *hit;
  QImageReader reader(file);
  if (reduction > 1 && full.isValid())
    reader.setScaledSize(QSize(qMax(1, full.width() / reduction), qMax(1, full.height() / reduction)));
  QImage image = reader.read();
  ++decodes_;
  // A failed decode is not kept, so the next Get tries the file again.
  if (image.isNull()) return image;
  // The format the window's painter draws fastest; an image bigger than the
  // whole budget is drawn, just not kept.
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  const qint64 cost = image.sizeInBytes();
  if (cost <= cache_.maxCost()) cache_.insert(key, new QImage(image), cost);
  return image;
}

}  // namespace rastrel::cadhost

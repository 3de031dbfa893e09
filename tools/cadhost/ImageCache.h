#pragma once
// Decoded images of the host's window, kept by size: each image is decoded
// at the resolution it takes on screen (halved as often as the screen
// allows, so a zoomed-out view of thousands of tiles holds tiny copies) and
// the least recently drawn copies go when the cache holds more than its
// budget. A copy that went is decoded again when it is drawn next.
#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>

namespace rastrel::cadhost {

// How many times an image of `full` pixels can be halved and still cover
// `onScreen` pixels: 1, 2, 4 ... (1 when the screen needs every pixel).
int ReductionFor(QSize full, QSize onScreen);

class ImageCache {
 public:
  explicit ImageCache(qint64 budgetBytes);

  // The image of `file` (`full` pixels, read from its header) reduced by
  // `reduction`; a null image when the file cannot be decoded. `stamp`
  // tells versions of the file apart (its size and time).
  QImage Get(const QString& file, const QString& stamp, QSize full, int reduction);
  qint64 Bytes() const { return cache_.totalCost(); }
  qint64 Budget() const { return cache_.maxCost(); }
  void SetBudget(qint64 bytes) { cache_.setMaxCost(bytes); }
  int Decodes() const { return decodes_; }

 private:
  QCache<QString, QImage> cache_;
  int decodes_ = 0;
};

}  // namespace rastrel::cadhost

/*
 * Answers whether a raster's file is listed by first indexing the records added since the last
 * look-up, then probing a set of folderless, upper-cased names.
 */
#include "acquisition/AttachedIndex.h"

#include <QFileInfo>

#include "base/TextHelpers.h"

namespace rastrel {

QString AttachedNameKey(const QString& fileName) { return AsciiUpper(QFileInfo(fileName).fileName()); }

void TAttachedIndex::Forget() {
  names_.clear();
  indexed_ = 0;
  last_.clear();
}

void TAttachedIndex::Follow(const std::vector<TRas>& list) {
  // With three records indexed, a list of two, or another name at list[2], starts the index
  // afresh.
  if (list.size() < indexed_ || (indexed_ > 0 && list[indexed_ - 1].FileName != last_)) Forget();
  for (; indexed_ < list.size(); ++indexed_) names_.insert(AttachedNameKey(list[indexed_].FileName));
  if (indexed_ > 0) last_ = list[indexed_ - 1].FileName;
}

bool TAttachedIndex::Contains(const std::vector<TRas>& list, const QString& fileName) {
  Follow(list);
  return names_.contains(AttachedNameKey(fileName));
}

}  // namespace rastrel

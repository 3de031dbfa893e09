#pragma once
// The file names of the rasters listed as attached (AttachedRasters),
// upper-cased and without their folders, for a look-up in constant time:
// a second walk over the same area skips each cell at the same cost
// whatever the length of the list. The index follows the list as records
// are added at its end; a list replaced as a whole is read again (after
// Forget, or when it is shorter or its last indexed record changed).
#include <QSet>
#include <QString>
#include <vector>

#include "raster/RasterRecord.h"

namespace rastrel {

class TAttachedIndex {
 public:
  // True when a record of `list` names the same file (the name without its
  // folder, compared after ASCII upper-casing), as IsRasterAttached.
  bool Contains(const std::vector<TRas>& list, const QString& fileName);
  // The list was replaced: read it again at the next look-up.
  void Forget();

 private:
  void Follow(const std::vector<TRas>& list);

  QSet<QString> names_;
  size_t indexed_ = 0;
  QString last_;  // FileName of the last record indexed
};

// The key of a file name: without its folder, ASCII upper-cased.
QString AttachedNameKey(const QString& fileName);

}  // namespace rastrel

/*
 * Brackets the link's life: the start fills an empty allowed set and purges both registers, and
 * the end shuts the link down before purging the new files.
 */
#include "cadlink/Zentrio.h"

namespace rastrel {

void ztStartModule() {
  if (Zt().allowed.isEmpty()) ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  ztPurgeTempFiles(kOldTmpFiles);
  ztPurgeTempFiles(kNewTmpFiles);
}

void ztEndModule() {
  ztShutdown();
  ztPurgeTempFiles(kNewTmpFiles);
}

}  // namespace rastrel

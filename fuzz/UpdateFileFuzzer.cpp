// The update file of the support server ("rastrel1.<language>.upd"): three
// lines read, the version judged against the program's own and against the
// second line taken as a version too. Whatever the bytes, no crash.
#include "app/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const rastrel::TUpdateFile file = rastrel::ParseUpdateFile(bytes);
  rastrel::JudgeUpdate(file.version, rastrel::OwnVersion());
  if (!rastrel::VersionComponents(file.version).isEmpty() && !rastrel::VersionComponents(file.infoUrl).isEmpty())
    rastrel::CompareVersions(file.version, file.infoUrl);
  return 0;
}

#pragma once
// What tells one version of a file on disk from another, so a reader that
// keeps what it read can learn with one stat() whether to read again.
#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <optional>

namespace rastrel {

struct TFileVersion {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};

  bool operator==(const TFileVersion& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// Nothing when the path is empty or the file cannot be looked at.
inline std::optional<TFileVersion> FileVersionOf(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return TFileVersion{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

}  // namespace rastrel

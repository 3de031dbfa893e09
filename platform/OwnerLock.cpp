#include "platform/OwnerLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

namespace rastrel {
namespace {

int OpenForLock(const QString& path) {
  // O_CLOEXEC: a program started during the walk (the break window itself)
  // must not keep the lock alive after this one has died.
  return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
}

}  // namespace

bool TOwnerLock::Hold(const QString& path) {
  Release();
  const int fd = OpenForLock(path);
  if (fd < 0) return false;
  int rc;
  do rc = ::flock(fd, LOCK_SH);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void TOwnerLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

MarkerOwner MarkerOwnerOf(const QString& path) {
  const int fd = OpenForLock(path);
  if (fd < 0) return errno == ENOENT ? MarkerOwner::NoMarker : MarkerOwner::Running;
  // An exclusive lock is refused while any holder keeps its shared one.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free ? MarkerOwner::Gone : MarkerOwner::Running;
}

bool ProcessRunning(qint64 pid) {
  if (pid <= 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  // "pid (name) S ...": the state follows the name's closing parenthesis.
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

}  // namespace rastrel

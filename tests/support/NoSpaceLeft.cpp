/*
 * Makes writes fail for lack of room, in one of two ways. As root, the constructor mounts a 256 KB
 * tmpfs on a temporary folder and Fill writes it full. Without that mount, Fill sets the process's
 * own file size limit to 0, and LimitChild does the same in a child process. The destructor lifts
 * the limit or detaches the mount.
 */
#include "tests/support/NoSpaceLeft.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <csignal>

#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

// Writes past the limit fail with EFBIG instead of killing the process.
void LimitFileSize() {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // The hard limit is left alone, so the destructor can raise the soft one again.
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

NoSpaceLeft::NoSpaceLeft() {
  folder_ = MakeTempFolder(QStringLiteral("full"));
  if (geteuid() == 0)
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       "size=256k,mode=0700") == 0;
}

NoSpaceLeft::~NoSpaceLeft() {
  if (limited_) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

void NoSpaceLeft::Fill() {
  if (!mounted_) {
    std::signal(SIGXFSZ, SIG_IGN);
    LimitFileSize();
    limited_ = true;
    return;
  }
  // Block by block until the file system refuses more.
  QFile filler(folder_ + QStringLiteral("/.filler"));
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  const QByteArray block(4096, 'x');
  while (filler.write(block) == block.size()) {}
  // Single bytes use up a remainder smaller than a block.
  const QByteArray byte(1, 'x');
  while (filler.write(byte) == 1) {}
}

void NoSpaceLeft::LimitChild(QProcess& process) const {
  if (mounted_) return;
  process.setChildProcessModifier([] { LimitFileSize(); });
}

}  // namespace rastrel::test

/*
 * Replaces files by filling a temporary in the target's folder and renaming it over the target,
 * and reads whole files under a size limit. WriteFileAtomic drives the sequence: Open,
 * permissions, Write, then Commit, which syncs and closes before the rename and syncs the folder
 * after it. TempFileBeside holds the descriptor, the temporary's path and the first write error
 * between these calls, and its destructor discards what is still held. Failures come back as
 * false, with the reason in an optional string.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rastrel {

namespace {

// Reads errno, so it has to run before any other system call can overwrite the value.
QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool Fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// lstat looks at the link itself, where stat would report what it points to. A path that does not
// exist gives false.
bool IsSymbolicLink(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool RenameOverFile(const QString& from, const QString& to, QString* error) {
  // rename(2) replaces a link rather than following it; refusing it says
  // plainly that somebody put one there.
  if (IsSymbolicLink(to)) return Fail(error, QStringLiteral("%1: is a symbolic link; not written").arg(to));
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    return Fail(error, QStringLiteral("%1: %2").arg(to, ErrnoText()));
  // The new file is in place; a folder that cannot be synced (some file
  // systems refuse it) does not undo that.
  SyncFolderOf(to);
  return true;
}

bool IsTemporaryName(const QString& fileName) {
  // The name part is greedy and may hold dots itself: ".map.tif.0012abcd.tmp" matches,
  // ".map.tif.tmp" does not. The hex digits must be lower case, as TempNameBeside writes them.
  static const QRegularExpression ours(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.(download|part|tmp)$"));
  return ours.match(fileName).hasMatch();
}

int RemoveLeftoverTemporaries(const QString& folder, int minAgeSeconds) {
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAgeSeconds);
  int removed = 0;
  // The names begin with a dot, so without the Hidden flag the listing would leave them out.
  const QFileInfoList entries =
      QDir(folder).entryInfoList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !IsTemporaryName(entry.fileName())) continue;
    // With 300 seconds, a file changed 299 seconds ago stays and one changed 301 seconds ago goes.
    if (entry.lastModified().toUTC() > before) continue;
    if (QFile::remove(entry.filePath())) ++removed;
  }
  return removed;
}

bool SyncFile(const QString& path, QString* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(error, QStringLiteral("%1: %2").arg(path, ErrnoText()));
  const bool synced = ::fsync(fd) == 0;
  // The reason is put together before the close, which may set errno anew.
  const QString why = synced ? QString() : QStringLiteral("%1: %2").arg(path, ErrnoText());
  ::close(fd);
  return synced || Fail(error, why);
}

bool SyncFolderOf(const QString& path) {
  // absolutePath resolves a bare file name against the current folder, so there is always a folder
  // to open.
  const QString folder = QFileInfo(path).absolutePath();
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

QString TempNameBeside(const QString& target, const QString& suffix) {
  constexpr qsizetype kMaxNameBytes = 255;
  const QFileInfo info(target);
  const QString tail =
      QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) + suffix;
  // Counted in UTF-8 bytes, not characters. With ".tmp" the tail takes 13 bytes and the leading
  // dot 1, which leaves 241 for the name.
  const qsizetype room = kMaxNameBytes - 1 - tail.toUtf8().size();
  QString name = info.fileName();
  while (!name.isEmpty() && name.toUtf8().size() > room) {
    name.chop(1);
    // Chopping one unit can split a surrogate pair; the half left behind goes too, so the name
    // ends at a whole character.
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
  }
  return info.path() + QStringLiteral("/.") + name + tail;
}

TempFileBeside::~TempFileBeside() { Discard(); }

bool TempFileBeside::Open(const QString& target, const QString& suffix, QString* error) {
  // An object can be opened again: the temporary it still holds is closed and removed first.
  Discard();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString candidate = TempNameBeside(target, suffix);
    // O_EXCL makes a link at the name fail instead of being followed.
    const int fd =
        ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      path_ = candidate;
      target_ = target;
      writeError_.clear();
      return true;
    }
    // Only a name already taken is worth another draw. Other errors, such as a missing folder,
    // would repeat for each name.
    if (errno != EEXIST) return Fail(error, QStringLiteral("%1: %2").arg(candidate, ErrnoText()));
  }
  return Fail(error, QStringLiteral("%1: no free temporary name beside it").arg(target));
}

bool TempFileBeside::Write(const char* data, qint64 size) {
  // After one failure later writes are refused, so the file cannot continue past a gap and the
  // first reason is kept.
  if (fd_ < 0 || !writeError_.isEmpty()) return false;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    // write may take part of the data: of 10 bytes it may accept 6, and the next round sends the
    // other 4. A result of 0 counts as failure, since repeating it might never end.
    if (n <= 0) {
      writeError_ = QStringLiteral("%1: %2").arg(target_, n < 0 ? ErrnoText() : QStringLiteral("nothing written"));
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

bool TempFileBeside::Close(QString* error) {
  if (fd_ < 0) return Fail(error, QStringLiteral("%1: not open").arg(target_));
  QString why = writeError_;
  // A full disk may show only at the sync or the close.
  if (why.isEmpty() && ::fsync(fd_) != 0) why = QStringLiteral("%1: %2").arg(target_, ErrnoText());
  if (::close(fd_) != 0 && why.isEmpty()) why = QStringLiteral("%1: %2").arg(target_, ErrnoText());
  // The descriptor is given up even when close reported an error, so Discard does not close the
  // number a second time.
  fd_ = -1;
  if (why.isEmpty()) return true;
  QFile::remove(path_);
  path_.clear();
  return Fail(error, why);
}

bool TempFileBeside::Release(QString* error) {
  if (!Close(error)) return false;
  path_.clear();
  return true;
}

bool TempFileBeside::Commit(QString* error) {
  // Copied first, because path_ is cleared before the rename and the temporary's name is still
  // needed then.
  const QString temp = path_;
  if (!Close(error)) return false;
  path_.clear();
  if (!RenameOverFile(temp, target_, error)) {
    QFile::remove(temp);
    return false;
  }
  return true;
}

void TempFileBeside::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.isEmpty()) QFile::remove(path_);
  path_.clear();
}

bool WriteFileAtomic(const QString& path, const QByteArray& content, QString* error) {
  if (IsSymbolicLink(path)) return Fail(error, QStringLiteral("%1: is a symbolic link; not written").arg(path));
  TempFileBeside file;
  if (!file.Open(path, QStringLiteral(".tmp"), error)) return false;
  // The replaced file's permissions stay (a private settings file stays private).
  struct stat old {};
  // Done on the descriptor before the rename, so the file never appears under its final name with
  // other permissions. When nothing is there to replace, the mode from Open stays.
  if (::stat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(file.Descriptor(), old.st_mode & 07777);
  // The result needs no check here: a failed write is remembered and makes Commit fail before the
  // rename.
  file.Write(content.constData(), content.size());
  return file.Commit(error);
}

bool ReadWholeFile(const QString& path, QByteArray* content, QString* error, qint64 maxBytes) {
  content->clear();
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    content->clear();
    return false;
  };
  // Opened without blocking, so a pipe with no writer does not hang the
  // open; what is opened is then checked, not the name.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(QStringLiteral("%1: not a regular file").arg(path));
  }
  const auto tooLarge = [&] {
    return fail(QStringLiteral("%1: larger than %2 bytes, not read").arg(path).arg(maxBytes));
  };
  if (st.st_size > maxBytes) {
    ::close(fd);
    return tooLarge();
  }
  // Read up to the limit and one byte more: a file that grew since the
  // check stops at the limit all the same.
  content->resize(std::min<qint64>(st.st_size, maxBytes) + 1);
  qint64 got = 0;
  for (;;) {
    // A full buffer must grow before the next read, because a read of 0 bytes would look like the
    // end of the file. With a limit of 100 the buffer stops at 101: a file of 100 bytes ends with
    // one byte spare, while a 101st byte proves it too large.
    if (got == content->size()) {
      if (got > maxBytes) break;
      content->resize(std::min<qint64>(2 * got, maxBytes + 1));
    }
    const ssize_t n = ::read(fd, content->data() + got, static_cast<size_t>(content->size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A read that broke off is no whole file.
      const QString why = QString::fromLocal8Bit(std::strerror(errno));
      ::close(fd);
      return fail(QStringLiteral("%1: %2").arg(path, why));
    }
    if (n == 0) break;
    got += n;
  }
  ::close(fd);
  if (got > maxBytes) return tooLarge();
  content->resize(got);
  return true;
}

QStringList SplitTextLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == u'\r' || c == u'\n') {
      lines << text.mid(start, i - start);
      // Steps over the LF of a CR LF pair, so "a\r\nb" gives "a" and "b" with no empty line
      // between them.
      if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

// The last line gets an ending too, so text split and joined again gains one if it had none; an
// empty list gives empty text.
QString JoinCrLf(const QStringList& lines) {
  QString out;
  for (const QString& line : lines) {
    out += line;
    out += QStringLiteral("\r\n");
  }
  return out;
}

}  // namespace rastrel

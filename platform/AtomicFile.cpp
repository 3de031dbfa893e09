#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rastrel {

bool WriteFileAtomic(const QString& path, const QByteArray& content, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  if (file.write(content) != content.size()) {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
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
      if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

QString JoinCrLf(const QStringList& lines) {
  QString out;
  for (const QString& line : lines) {
    out += line;
    out += QStringLiteral("\r\n");
  }
  return out;
}

}  // namespace rastrel

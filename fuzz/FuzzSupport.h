#pragma once
// Fuzz inputs are written to a file of a chosen extension in a private
// temporary folder, since the readers work on files.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace rastrel::fuzz {

inline QString WriteInput(const QString& name, const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.path() + u'/' + name;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  return path;
}

}  // namespace rastrel::fuzz

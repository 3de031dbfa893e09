#pragma once
// File access of the MicroStation, TurboCAD and DesignCAD stand-ins: the
// macros and procedures write and read exchange files only through this,
// so a test can give them a folder of its own.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace rastrel::cadhost {

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // Whole file, or nothing when it cannot be read.
  virtual std::optional<QByteArray> Read(const QString& path) = 0;
  // Creates or truncates; false when the file cannot be written.
  virtual bool Write(const QString& path, const QByteArray& bytes) = 0;
  virtual bool Exists(const QString& path) = 0;
};

// The real disk. Relative paths are taken below `root` (the host's
// exchange folder); the link itself always sends absolute paths.
class DiskFiles : public FileAccess {
 public:
  explicit DiskFiles(QString root = {}) : root_(std::move(root)) {}
  std::optional<QByteArray> Read(const QString& path) override;
  bool Write(const QString& path, const QByteArray& bytes) override;
  bool Exists(const QString& path) override;
  QString Resolve(const QString& path) const;

 private:
  QString root_;
};

// Text lines of an exchange file in the ANSI code page; line ends CR LF,
// LF or CR. A last empty line (after the final line end) is not counted.
std::optional<QStringList> ReadAnsiLines(FileAccess& files, const QString& path);
// The lines in the ANSI code page, each ended by CR LF.
QByteArray AnsiLines(const QStringList& lines);

}  // namespace rastrel::cadhost

#pragma once
// A folder where writing fails for want of space, as on a full disk. Where
// the tests run as root it is a small tmpfs mounted for the test and filled
// up; elsewhere writes are stopped by a file-size limit (RLIMIT_FSIZE) of
// the test process or of the programs it starts. Files put in before
// Fill() are there whole afterwards.
#include <QProcess>
#include <QString>

namespace rastrel::test {

class NoSpaceLeft {
 public:
  NoSpaceLeft();
  ~NoSpaceLeft();
  NoSpaceLeft(const NoSpaceLeft&) = delete;
  NoSpaceLeft& operator=(const NoSpaceLeft&) = delete;

  const QString& Folder() const { return folder_; }
  // True on a real full file system (tmpfs), false under the size limit.
  bool RealFileSystem() const { return mounted_; }

  // No more space from now on: the tmpfs is filled; or the limit is set
  // for this process (until the object goes) and for LimitChild's programs.
  void Fill();
  // Makes a program started by `process` meet the same limit (a no-op on
  // the tmpfs, which is full for everybody).
  void LimitChild(QProcess& process) const;

 private:
  QString folder_;
  bool mounted_ = false;
  bool limited_ = false;
};

}  // namespace rastrel::test

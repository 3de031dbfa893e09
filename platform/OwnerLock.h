#pragma once
// A marker file of a running operation (the walk's "Zentrio_op.tmp") is held
// by its program under a lock for as long as the operation runs. The lock
// goes with the process however it ends — kill -9 included — so a marker
// that nobody holds is what a killed run left behind, and whoever finds it
// (the break window, the next start of the program) may remove it.
#include <QString>

namespace rastrel {

class TOwnerLock {
 public:
  TOwnerLock() = default;
  ~TOwnerLock() { Release(); }
  TOwnerLock(const TOwnerLock&) = delete;
  TOwnerLock& operator=(const TOwnerLock&) = delete;

  // Holds the existing file at `path` (a shared lock on it; not handed to
  // programs started later). False when it cannot be opened or locked.
  bool Hold(const QString& path);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class MarkerOwner {
  NoMarker,  // no file at the path
  Running,   // a program holds it
  Gone,      // the file is there and nobody holds it
};

MarkerOwner MarkerOwnerOf(const QString& path);

// True while the process `pid` runs (one that has ended but was not reaped
// yet counts as ended).
bool ProcessRunning(qint64 pid);

// The variable in which the link hands the programs it starts (the break
// window) the process id of the program that started them.
inline const char kStarterPidVariable[] = "RASTREL_STARTER_PID";

}  // namespace rastrel

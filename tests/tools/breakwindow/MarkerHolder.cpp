// Stands in for the program of a walk: holds the marker named on its
// command line as the walk does, says so on its output and waits to be
// killed.
#include <unistd.h>

#include <QString>
#include <cstdio>

#include "platform/OwnerLock.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  rastrel::TOwnerLock lock;
  if (!lock.Hold(QString::fromLocal8Bit(argv[1]))) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) ::pause();
}

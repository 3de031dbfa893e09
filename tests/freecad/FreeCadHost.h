#pragma once
// FreeCAD with Rastrel's bridge for the link's tests: one for the whole test
// program, on an Xvfb of its own and the program's private bus, started at
// the first use and ended with the program.
#include <QString>

namespace rastrel::test {

inline constexpr char kFreeCadProgId[] = "FreeCAD.Application";

// True when FreeCAD is installed.
bool FreeCadInstalled();
// The test program's FreeCAD, started when it is not running, with a new
// empty document, drawing units in metres and no input queued; false (and
// why) when it does not come up.
bool FreshFreeCad(QString* error = nullptr);
// Its process id; 0 when none runs.
qint64 FreeCadPid();
// Ends it at once (SIGKILL); the next FreshFreeCad starts another.
void KillFreeCad();

}  // namespace rastrel::test

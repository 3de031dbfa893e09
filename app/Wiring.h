#pragma once
// Where the program plugs its seams: what each command of the main window
// runs (DefaultRastrelFrmHooks, declared in RastrelMain.h) and the
// process-wide functions of the lower layers (messages, boxes, the image
// wait text, the drawing file of the CAD link). Read Wiring.cpp to see what
// is connected to what.
namespace rastrel {

// Plugs the process-wide seams; main() calls it once, before the window is
// made. Tests leave the seams unplugged or plug their own.
void WireProgram();

}  // namespace rastrel

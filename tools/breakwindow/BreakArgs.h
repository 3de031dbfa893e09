#pragma once
// The command line of the break window (the Linux stand-in of the link's
// companion "CancelActiveCommand"): caption, button text, marker file,
// break file, and optionally "X". File names without a folder are in the
// temporary folder the program and the link share.
#include <QString>
#include <QStringList>
#include <optional>

namespace rastrel {

struct BreakArgs {
  QString caption;
  QString buttonText;
  QString markerFile;  // full path
  QString breakFile;   // full path
  // "X": closing the window counts as pressing the button.
  bool closeBreaks = false;
  // The program that started the window (its walk's), when the starter
  // said; 0: not known.
  qint64 starterPid = 0;
};

// Arguments after the program name; nothing and a reason when they are not
// four or five, or the fifth is not "X".
std::optional<BreakArgs> ParseBreakArgs(const QStringList& arguments, QString* error);

// Creates the break file (a single "." line); false when it cannot be written.
bool WriteBreakFile(const BreakArgs& args);

}  // namespace rastrel

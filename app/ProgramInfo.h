#pragma once
// Program-wide values set when the main window is created.
#include <QString>

namespace rastrel {

inline QString ProgramTitleBase() { return QStringLiteral("Rastrel v1.2"); }
inline QString ProgramReleaseSuffix() { return QStringLiteral(".6"); }
// "Rastrel v1.2.6": the title of the main window and the application.
inline QString ProgramTitle() { return ProgramTitleBase() + ProgramReleaseSuffix(); }
// Names the program's files on the support server.
inline QString ProgramIdentifier() { return QStringLiteral("rastrel1"); }

}  // namespace rastrel

#pragma once
// Diagnostic log of the CAD link's connection attempts, for support cases.
// Off unless "DEBUG"/"log" is set in the settings file; the file lies beside
// the settings file with the extension ".log".
#include <QString>

namespace rastrel {

// Reads the switch (once per call, normally once at program start). When on,
// creates the file with a title line if it is missing and appends the start
// entries. Returns whether the log is on.
bool StartLog();

// Appends "<short date and time> <text>" when the log is on; otherwise does
// nothing. Write errors are ignored.
void WriteLog(const QString& text);

bool LogEnabled();
QString LogFilePath();

}  // namespace rastrel

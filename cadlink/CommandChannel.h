#pragma once
// Commands into the CAD program and answers back out: command-line text,
// MicroStation key-ins and BASIC macros, LISP, VBA procedures, posted keys,
// and the wait for the files the CAD side writes. Results: 1 done, 0 failed
// (or cancelled), -100 a platform or mode without a command line, 156 a
// platform without VBA or a cancel command.
#include <QString>
#include <QStringList>

#include "platform/hostbus/HostClient.h"

namespace rastrel {

int ztSendCommand(const QString& command);
int ztSendCommandEx(const QString& command, bool wait);
// The dialects' ways of sending one command, for the families: a
// MicroStation key-in (a long one continues in a file), an AutoCAD
// command line (waiting for CMDACTIVE when `wait`), plain DDE.
int ztSendKeyin(QString command, bool wait);
int ztSendCommandLine(QString command, bool wait);
int ztSendDde(const QString& command, bool wait);
int ztRunLisp(const QString& text);
int ztRunBasicMacro(const QStringList& lines, bool wait, const QString& info, const QString& limitText, int limit,
                    int kind);
// The hidden form's Macro lines, with waiting ("Komunikacja z ..."), or not.
int ztRunMacro();
int ztRunMacroNoWait();
int ztSyncMacro();
int ztRunVbaMacro(const QString& procedure);
int ztCancelCommand(bool startDefault);
int ztStartDefaultCommand();
void ztCancelActiveCommand(const QString& caption, const QString& button, const QString& marker,
                           const QString& breakFile, bool flag);
void ztSendKeys(const hostbus::WindowInfo& window, const QString& keys);
// 1 the file exists (mode 1), 2 it holds a line (mode 2), 0 timed out or
// "Przerwij". Kind 0 shows the wait window at once, kind 1 after the limit,
// kind 2 never (0 at the limit).
int ztWaitForFile(const QString& file, int mode, const QString& info, int kind, int limit, const QString& limitText);

// "Komunikacja z <display name>..."
QString ztCommunicationInfo();

// The first existing of: folder "Zentrio" in the program's folder, the
// program's folder, "Zentrio" in its parent, "Vorn Shared/Zentrio" in each
// shared data folder. Empty when not found.
QString ztFindSupportFile(const QString& name);

// Pauses with the event loop running (bus answers and timers go on).
void ztSleep(int ms);

// Opens the link for one operation and closes it at the end when this
// operation opened it.
class ZtLinkScope {
 public:
  ZtLinkScope();
  ~ZtLinkScope();
  ZtLinkScope(const ZtLinkScope&) = delete;
  ZtLinkScope& operator=(const ZtLinkScope&) = delete;

 private:
  bool opened_ = false;
};

}  // namespace rastrel

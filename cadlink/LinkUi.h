#pragma once
// The link's dialogs, seen from the link: it depends on no window. The
// dialog library (cadlink/gui) installs the real dialogs; without it each
// hook has a plain default (messages through Msg/ShowMessage, waits that end
// at their time limit, no choice of platform), which tests replace.
#include <QString>
#include <QStringList>
#include <functional>

#include "base/Messages.h"

namespace rastrel {

class TWaitModel;
class TZentriocplModel;
class TZentriodetectModel;

struct ZtUi {
  // TZentriorunerrFrm: the platform is not running or has no drawing.
  std::function<void()> showError;
  // The creation guard's question; true for "Tak" (try again).
  std::function<bool()> askCreationRetry;
  // TWaitFrm, modal: runs the model until it finishes; returns its result.
  std::function<int(TWaitModel& model)> wait;
  // TZentriodetectFrm, modal: ticks the model every 100 ms until it closes.
  std::function<void(TZentriodetectModel& model)> detect;
  // TZentrioselectFrm: the long names offered; returns the chosen index or -1.
  std::function<int(const QStringList& titles)> select;
  // TZentriocplFrm, modal: OK calls the model's Accept.
  std::function<void(TZentriocplModel& model)> settings;
  // Starts a companion program (shown normally); false when it cannot start.
  std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
  // Brings the program's own main window to the front.
  std::function<void()> raiseOwnWindow;
  // Opens a page of the maker's support server by its path.
  std::function<void(const QString& path)> openSupportPage;
  // A message box standing at a given place of the screen (left, top).
  std::function<MessageAnswer(const MessageRequest& request, int left, int top)> messageAt;
  // The detection dialog's timer pauses while the link asks a question.
  std::function<void(bool paused)> pauseDetection;
};

// The installed hooks (defaults until a GUI or a test replaces them).
ZtUi& ztUi();
// Back to the defaults.
void ztResetUi();

}  // namespace rastrel

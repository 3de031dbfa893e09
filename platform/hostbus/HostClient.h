#pragma once
// The calling side of the host bus: what the CAD link needs from COM, DDE and
// the window manager. Every call waits with a local event loop, so the
// caller's windows keep painting and timers keep running while a host thinks
// or waits for a click; every call has a time limit.
#include <QList>
#include <QString>
#include <QVariantList>
#include <climits>
#include <optional>

#include "platform/hostbus/HostValue.h"

namespace rastrel::hostbus {

inline constexpr int kDefaultTimeoutMs = 10000;
// For input calls (GetPoint and the like): the caller bounds them itself.
inline constexpr int kNoTimeout = INT_MAX;

struct CallOptions {
  int timeoutMs = kDefaultTimeoutMs;
  // A busy host (input in progress) is asked again every 99 ms until the
  // time limit, as the message filter did on Windows.
  bool retryBusy = true;
};

// True when a session bus is reachable.
bool BusAvailable();
// True while a process owns the bus name: a host that ended or crashed has
// left its names.
bool NameHasOwner(const QString& name);
// The unique name of the connection that owns a name; empty when none does.
// Names owned by one process share it.
QString NameOwner(const QString& name);

// Late-bound calls by member name; names are case-insensitive.
CallResult Invoke(const ObjectRef& target, const QString& member, const QVariantList& args = {},
                  const CallOptions& options = {});
CallResult GetProperty(const ObjectRef& target, const QString& name, const CallOptions& options = {});
CallResult PutProperty(const ObjectRef& target, const QString& name, const QVariant& value,
                       const CallOptions& options = {});

// The running host registered under the ProgID, or a null reference. Starts nothing.
ObjectRef GetActiveObject(const QString& progId);
// Starts a host for the ProgID (bus activation) and returns its application
// object; a null reference when nothing can be started within the limit.
ObjectRef CreateObject(const QString& progId, int timeoutMs = 30000, QString* error = nullptr);

// A DDE conversation: service and topic. Connecting only checks that a
// server owns the service.
struct DdeConversation {
  QString service;
  QString topic;
  ObjectRef target;
};
std::optional<DdeConversation> DdeConnect(const QString& service, const QString& topic);
// ExecuteMacro: with `wait` the answer comes when the host has run the text.
bool DdeExecute(const DdeConversation& conversation, const QString& text, bool wait,
                int timeoutMs = kDefaultTimeoutMs);

// Top-level windows of hosts.
struct WindowInfo {
  ObjectRef ref;
  QString windowClass;
  QString title;
  bool visible = false;
  qint64 pid = 0;
};
// Windows whose host does not answer within two seconds are left out, and
// for a while after that not asked again.
QList<WindowInfo> ListWindows();
// The windows of the program on the bus connection `owner` (a unique name).
QList<WindowInfo> ListWindowsOf(const QString& owner);
std::optional<WindowInfo> FindWindowByClass(const QString& windowClass);
std::optional<WindowInfo> FindWindowByTitlePrefix(const QString& prefix);
std::optional<WindowInfo> FindWindowByTitlePart(const QString& part);
// Top of the Z order and foreground, without moving or sizing.
bool RaiseWindow(const WindowInfo& window);
// A hidden window is shown and told so (the WM_USER case).
bool ShowWindow(const WindowInfo& window);
// Posted keystrokes in the ztSendKeys encoding (characters 0 and 1 take
// the next character as a virtual-key code for key down / key up only).
bool PostKeys(const WindowInfo& window, const QString& keys);
// WM_COPYDATA with a text (a final NUL, as Windows wants it, is dropped).
bool CopyData(const WindowInfo& window, quint32 data, const QString& text);

}  // namespace rastrel::hostbus

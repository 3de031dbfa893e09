#pragma once
// Opening and closing the link to the CAD program of the current code: the
// automation objects or the DDE conversation, whether the CAD program
// answered, bringing its window to the front, shutting everything down.
// Callers follow one pattern:
//   const bool opened = ztConnect(); ...work...; if (opened) ztDisconnect();
// and read success from Zt().cadAnswered.
#include <QString>
#include <QVariantList>
#include <optional>

#include "platform/hostbus/HostClient.h"

namespace rastrel {

bool ztConnect();
void ztDisconnect();
void ztReconnect();
// -1 no automation, 0 no application object, -4 no document, else 1, 2 or
// 3 (3: a drawing other than the last one seen).
int ztAttachAutomation();
// The application object for the current code (empty progId: the
// platform's own ProgIDs), as its family finds it; a null reference when
// none is found.
hostbus::ObjectRef ztGetAppObject(const QString& progId = {});
// The supplied object when there is one, else the running object.
hostbus::ObjectRef ztGetRunningObject(const QString& progId);
void ztBringCadToFront();
void ztShutdown();
// False once the CAD program the link holds has left the bus (ended or
// crashed) or another program took its name; true while it is there or when
// the link holds nothing yet.
bool ztHostAlive();
// True once the open link found that its CAD program left or another took
// its name: nothing more is sent until the link is closed.
bool ztLinkLost();
// The reference bound to the unique name that owns its bus name now,
// remembered as the link's program; a null reference when nobody owns it.
hostbus::ObjectRef ztPinToOwner(const hostbus::ObjectRef& target);

// True when the program behind the object answers a call within the
// connection time-out. A program that did not answer is not asked again for
// a while: every later question about it is answered false at once.
bool ztAnswers(const hostbus::ObjectRef& target);

// The error dialog, when the show-error flag allows it.
void ztShowConnectError();

// Late-bound calls with the link's time limit.
hostbus::CallResult ztCall(const hostbus::ObjectRef& target, const QString& member, const QVariantList& args = {});
hostbus::CallResult ztGet(const hostbus::ObjectRef& target, const QString& name);
bool ztPut(const hostbus::ObjectRef& target, const QString& name, const QVariant& value);
// An object-valued property or call; a null reference when it failed or gave
// no object.
hostbus::ObjectRef ztGetObject(const hostbus::ObjectRef& target, const QString& name);
// The application's Library, asked for once while the link is open; a null
// reference for programs without one.
hostbus::ObjectRef ztLibrary();
// A text-valued property; nothing when it failed or gave no text.
std::optional<QString> ztGetText(const hostbus::ObjectRef& target, const QString& name);

// The CAD program's main window, found by its family from the window
// classes and titles of the platform table.
std::optional<hostbus::WindowInfo> ztFindCadWindow();

}  // namespace rastrel

#pragma once
// The link's one process-wide state: the platform it talks to, its
// sub-version, the user's settings, the open link and its automation
// objects. Detection and connection fill it; every operation reads it.
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "cadlink/Platforms.h"
#include "platform/hostbus/HostClient.h"

namespace rastrel {

// The settings kept in the registry store (see LinkSettings.h).
struct ZtSettings {
  bool useAxAuto = true;           // "useaxauto": automation instead of DDE
  int getComObjMode = 1;           // "ztGetComObjMode": 1 may create MicroStation's object
  bool useVbaMacro = true;         // "ztUseVbaMacro"
  bool preferVbaMacro = true;      // "ztPreferVbaMacro"
  bool lock = false;               // "ztlock": kept and shown only
  bool icadUseDxf = true;          // "icadUseDXF"
  bool icadTestRasterObjBug = false;  // "icadTestRasterObjBug": kept only
  bool icadOnlyTfw = false;        // "icadOnlyTFW": kept and shown only
  QString icadClassString = QStringLiteral("ICAD.Application");  // "ztIcadClassString"
  bool dcadEx17DisableMacros = true;  // "ztDcadEx17DisableMacros"
  bool freecadMillimetres = false;    // "ztFreecadMillimetres": FreeCAD's drawing units are millimetres, else metres
  bool useAutoSettings = true;     // "ztUseAutoSettings"
  bool autoDetectPlatform = true;  // "ztAutoDetectPlatform"
  // "ztPlatform1", "ztPlatform2", ...: one for each place of the default order.
  QList<TCadPlatform> order = DefaultPlatformOrder();
};

// Objects of an open link.
struct ZtObjects {
  hostbus::ObjectRef app;
  hostbus::ObjectRef doc;
  hostbus::ObjectRef utility;
  hostbus::ObjectRef modelSpace;
  hostbus::ObjectRef view;
  hostbus::ObjectRef entities;
  hostbus::ObjectRef supplied;  // given by the registration object
  std::optional<hostbus::DdeConversation> dde;
  // Kept while the link is open, so that a walk asks for each only once:
  // the objects above were attached in this link, the application's
  // Library, the last scale matrix it made, the model-space index base.
  // The collection a family's rasters go into (MicroStation's raster
  // attachments, TurboCAD's graphics) is kept the same way.
  bool attached = false;
  hostbus::ObjectRef library;
  hostbus::ObjectRef collection;
  double matrixSx = 0, matrixSy = 0;
  QVariant matrix;
  bool indexBaseKnown = false;
  // The program the link talks to: the bus name it was found by and the
  // unique name that owned it then. Calls go to the unique name, so a
  // program that takes the name later never receives them; a change of
  // owner while the link is open loses the link until it is closed.
  QString busName;
  QString owner;
  bool lost = false;
};

struct ZtState {
  TCadPlatform platform = 0;
  int subVersion = 0;
  ZtSettings settings;
  QSet<TCadPlatform> allowed;

  QString displayName = QStringLiteral("CAD");
  QString applicationTitle = QStringLiteral("Rastrel");  // the host program's title
  double cadVersion = 0;
  bool linkOpen = false;
  bool cadAnswered = false;
  QString vbaProject;
  QString cancelPrefix = QStringLiteral("(command)\r");
  bool sendCommandFlag = false;   // IntelliCAD: the document's SendCommand instead of RunCommand
  bool supplied = false;          // the application object came from the registration object
  bool vbaCheckPending = false;   // set by the host program before the first connection
  bool detecting = false;
  bool showError = true;          // the error dialog may be shown
  bool pointDefined = false;      // the LISP point command is defined in the drawing
  bool rectDefined = false;       // the LISP rectangle command is defined in the drawing
  bool pointObjects = false;      // IntelliCAD point objects usable
  bool host64 = false;
  bool dcadOldInterface = false;
  bool dcadMacrosUnusable = false;
  QString lastDrawingName;
  bool basicRefused = false;      // MicroStation refused a MACRO key-in: it runs no BASIC macros
  int ddeServiceIndex = 0;        // 1-based index of the AutoCAD DDE service that answered, 0 none

  ZtObjects objects;

  // The hidden form's line buffers and the not-responding text.
  QStringList Macro;
  QStringList IMacro;
  QString notResponding;

  // Limits of this system (milliseconds): the bus calls of the link, the
  // first answer of a connection, the creation of an automation object, and
  // the CMDACTIVE wait after a command.
  int callTimeoutMs = 10000;
  // A CAD program counts as found only when it answers a first call within
  // this time: a stopped or hung program still owns its names on the bus.
  int connectTimeoutMs = 3000;
  int createTimeoutMs = 30000;
  int cmdActiveLimitMs = 60000;
};

// The process-wide state.
ZtState& Zt();
// Back to a fresh state (allowed set and limits kept); for the host program's
// restart of the link and for tests.
void ztResetState();

// Codes outside the table or without a detection rank are left out.
void ztSetAllowedPlatforms(const QList<TCadPlatform>& codes);
bool ztIsPlatformAllowed(TCadPlatform code);

// True when the link talks through automation (else DDE) for the current
// code: the setting, or what the platform table leaves (a code with ProgIDs
// and no DDE service talks automation, one with DDE only talks DDE).
bool ztUsesAutomation();

// Options for the link's ordinary bus calls.
hostbus::CallOptions ztCallOptions();

}  // namespace rastrel

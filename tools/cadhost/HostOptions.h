#pragma once
// The command line of rastrel-cadhost: which identity to present and the
// knobs the CAD link branches on. Identities fill in what the user left out.
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include "tools/cadhost/TestHooks.h"

namespace rastrel::cadhost {

struct HostOptions {
  QString platform;          // acad, acad-r14, icad, ztsvr, ... (identity modules)
  QStringList progIds;       // running-object-table names
  QStringList ddeServices;   // DDE services (topic SYSTEM for the AutoCAD family)
  bool noDde = false;
  bool noAutomation = false;  // no ProgID at all (DDE only)
  QString appName;            // Application.Name
  QString version;            // Application.Version
  QString appFullName;        // Application.FullName (program file)
  QDate appFullNameDate;      // date of that file (the file is created with it)
  QString appPath;            // Application.Path
  QString caption;            // Application.Caption
  QString windowClass;
  QString windowTitle;
  bool hidden = false;
  QString drawing;            // DXF to open, or "none"
  QString drawingName;        // Document.FullName when no DXF is given
  int modelSpaceBase = 0;     // 1: Item(0) has no handle (index base probe)
  bool pointObjects = false;  // Library.CreatePoint and point objects
  QString vba = QStringLiteral("on");  // on, off, blocked
  bool scaleMatrix = true;    // Library.CreateScaleMatrix available
  bool addImage = true;       // ModelSpace.AddImage (else only AddRaster)
  bool import = true;         // Document.Import available (IntelliCAD)
  bool importLeavesBlock = false;
  bool enforceTrusted = false;  // (load) outside TRUSTEDPATHS fails
  bool vbaDegrees = false;    // AttachRaster reads the rotation in degrees (GstarCAD 2010/2011)
  int lispRealDigits = 6;     // significant digits of reals written by print
  QString tmpDir;             // exchange folder
  QString codepage;           // exchange files' code page
  QString inputFile;
  bool interactive = true;
  int inputTimeoutMs = 10000;
  QStringList failMembers;    // members that raise an error
  QMap<QString, int> failAfter;   // member (lower-case) -> calls answered before it fails
  QMap<QString, int> slowMembers; // member (lower-case) -> ms before its calls are served
  QStringList wrongTypeMembers;   // members answering a text instead of their value
  bool hangOnCreate = false;  // claims no ProgID or DDE name: a creation never completes
  int cmdActiveBits = 0;      // extra CMDACTIVE bits (2 transparent command, 8 dialog box)
  int cmdActiveMs = 0;        // > 0: the bits hold that long after each command text
  QString garbleExchange;     // "half" or "garbage": exchange files written broken
  bool window = true;         // show the canvas window
  bool testHooks = TestHooksRequested();  // publish /test (only for tests)
  bool centre = false;        // --centre: the window starts centred on a point
  double centreX = 0, centreY = 0;
  double centreWidth = 0;  // drawing units across the view; 0 keeps the scale
  QString registrationProgId = QStringLiteral("ZentrioSvr.ZtApplication");
  QString connectorProgId = QStringLiteral("ZentrioSvrConnector.ZtConApplication");
};

// False and a reason for a bad command line; `help` set for --help.
bool ParseHostOptions(const QStringList& arguments, HostOptions* options, QString* error, QString* help);

}  // namespace rastrel::cadhost

#pragma once
// The CAD platforms the link knows, in one table that every look-up reads:
// code, registry key, names, automation ProgIDs, DDE services and topic, the
// windows that show the program runs, its place in detection and the family
// (cadlink/family/CadFamily.h) that does the work for it.
#include <QString>
#include <QStringList>
#include <utility>

namespace rastrel {

// The platform code: the key of the platform table, of the link's family
// table and of placement's (placement/PlacementFamilies.h).
using TCadPlatform = int;

class TCadFamily;

namespace cad {
inline constexpr TCadPlatform kNone = 0;
inline constexpr TCadPlatform kUstn7 = 1;       // MicroStation 95/V7/SE/J
inline constexpr TCadPlatform kUstn8 = 2;       // MicroStation V8/XM
inline constexpr TCadPlatform kAcadR14 = 11;    // AutoCAD R14 (DDE only)
inline constexpr TCadPlatform kAcad = 12;       // AutoCAD and compatibles
inline constexpr TCadPlatform kIcad = 21;       // the IntelliCAD family
inline constexpr TCadPlatform kTcad = 31;       // TurboCAD
inline constexpr TCadPlatform kDcad = 41;       // DesignCAD
inline constexpr TCadPlatform kVncad = 50;      // a key only, never allowed
inline constexpr TCadPlatform kCorel = 60;      // CorelDRAW / Corel DESIGNER
inline constexpr TCadPlatform kFreecad = 70;    // FreeCAD with Rastrel's bridge (tools/freecad)

// Sub-versions.
inline constexpr int kUstnXm = 201;
inline constexpr int kAcadLtVba = 121;
inline constexpr int kAcadLtDde = 122;
inline constexpr int kBricscad17 = 126;
inline constexpr int kProge2010 = 210;
inline constexpr int kProge2013 = 233;
inline constexpr int kProge2017 = 237;
inline constexpr int kZwcad2007 = 212;
inline constexpr int kZwcad2008 = 213;
inline constexpr int kZwcad2009 = 214;
inline constexpr int kZwcad2010 = 215;
inline constexpr int kZwcad2017 = 216;
inline constexpr int kGstar2010 = 222;
inline constexpr int kGstar2012 = 223;
inline constexpr int kNanocad = 250;
inline constexpr int kIntersoft = 260;
inline constexpr int kDcadExpress = 411;
}  // namespace cad

// A Corel window title and the ProgID it leads to.
struct CorelTitle {
  QString title;
  QString progId;
};

struct PlatformInfo {
  TCadPlatform code = 0;
  QString key;            // registry key name below the link's key
  QString name;           // short name
  QString title;          // long name
  QStringList progIds;    // in the order they are tried
  QStringList ddeServices;
  QString ddeTopic;
  QStringList windowClasses;
  QStringList windowTitles;  // title prefixes
  QString windowTitlePart;   // a part of the main window's title (Corel, TurboCAD)
  // Registry keys of sub-versions with settings of their own.
  QList<std::pair<int, QString>> subVersionKeys;
  // Place in the default detection order (1 first); 0: never detected nor
  // allowed by default. A new family takes the next rank after the last:
  // a stored order of fewer places gains the default of each missing place.
  int detectionRank = 0;
  // What the link does for this code; the family of code 0 does nothing.
  const TCadFamily* family = nullptr;
};

// Every code of the table (0 and 50 included).
const QList<PlatformInfo>& PlatformTable();
// The entry of a code; the entry of 0 for codes not in the table.
const PlatformInfo& PlatformOf(TCadPlatform code);
bool IsKnownPlatform(TCadPlatform code);

QString ztPlatformKey(TCadPlatform code, int subVersion = 0);
QString ztPlatformName(TCadPlatform code);
QString ztPlatformTitle(TCadPlatform code);
// The code whose long name is `title`, 0 for none.
TCadPlatform PlatformOfTitle(const QString& title);

// The codes the host program allows and the default preferred order, both
// the codes of the table that have a detection rank. The settings keep one
// "ztPlatformN" value for each place of the order.
const QList<TCadPlatform>& DefaultAllowedPlatforms();
const QList<TCadPlatform>& DefaultPlatformOrder();
int PlatformOrderLength();

// The Corel titles in the order they are sought, each with its ProgID, and
// the fallback pair of the second attempt.
const QList<CorelTitle>& CorelTitles();
const QList<CorelTitle>& CorelFallbackTitles();

// Titles that mark an AutoCAD-based host for the registration fallback; the
// third title is a setting of the host program (default "ZWCAD ").
QStringList AcadHostTitles();

}  // namespace rastrel

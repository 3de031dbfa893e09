/*
 * Holds the fixed table of CAD platforms and derives the other look-ups from it. The table is
 * built once, on first use, and lives until the program ends, so references and pointers into it
 * stay valid. Keys, names, titles and families come from a row found by its code, while the
 * allowed codes and the default order come from the rows with a detection rank above 0. A new
 * platform is therefore mainly a new row, and its rank decides whether it takes part in detection.
 */
#include "cadlink/Platforms.h"

#include <algorithm>

#include "base/Settings.h"

namespace rastrel {

// The families, one for each kind of CAD program (cadlink/family/).
const TCadFamily& NoFamily();
// The table stores the addresses of what these functions return, so the objects must live as long
// as the table.
const TCadFamily& UstnFamily();
const TCadFamily& AcadFamily();
const TCadFamily& IcadFamily();
const TCadFamily& TcadFamily();
const TCadFamily& DcadFamily();
const TCadFamily& CorelFamily();
const TCadFamily& FreecadFamily();

namespace {

// The list runs from names without a version to numbered ones, 40 in all. "ZwCAD+.Application"
// also stands in the IntelliCAD row, so a ProgID alone does not tell the platform.
QStringList AcadProgIds() {
  QStringList ids{QStringLiteral("AutoCad.Application"), QStringLiteral("BricscadApp.AcadApplication")};
  for (const char* suffix : {".2", ".2.6", ".12.0", ".13.0"})
    ids << QStringLiteral("BricscadApp.AcadApplication") + QLatin1String(suffix);
  ids << QStringLiteral("ZwCAD+.Application");
  // Versions 15 to 25 with three endings each give 33 ProgIDs, from "AutoCAD.Application.15" to
  // "AutoCAD.Application.25.2".
  for (int v = 15; v <= 25; ++v)
    for (const char* suffix : {"", ".1", ".2"})
      ids << QStringLiteral("AutoCAD.Application.%1").arg(v) + QLatin1String(suffix);
  return ids;
}

// Gives 15 services: the two without a release, then R13 to R25. ZtState::ddeServiceIndex counts
// places in this list from 1, so "AutoCAD.R13.DDE" is 3; reordering the list changes what an index
// means.
QStringList AcadDdeServices() {
  QStringList services{QStringLiteral("AutoCAD LT.DDE"), QStringLiteral("AutoCAD.DDE")};
  for (int r = 13; r <= 25; ++r) services << QStringLiteral("AutoCAD.R%1.DDE").arg(r);
  return services;
}

// The row of code 0 has to stay first, because PlatformOf falls back to the front of the table.
// The order of the other rows does not set the detection order; the rank does.
QList<PlatformInfo> MakeTable() {
  const QStringList ustnClass{QStringLiteral("MstnTop")};
  const QStringList ustnDde{QStringLiteral("Ustn")};
  const QString ustnTopic = QStringLiteral("keyin");
  const QStringList acadTitles{QStringLiteral("AutoCAD "), QStringLiteral("Bricscad ")};
  QStringList corelTitles;
  QStringList corelIds;
  // Both lists are filled in step, so the title at one index belongs to the ProgID at the same
  // index.
  for (const CorelTitle& t : CorelTitles()) {
    corelTitles << t.title;
    corelIds << t.progId;
  }
  // Code, key, name, title, ProgIDs, DDE services, topic, window classes,
  // title prefixes, title part, sub-version keys, detection rank, family.
  return {
      {cad::kNone, {}, QStringLiteral("CAD"), QStringLiteral("CAD"), {}, {}, {}, {}, {}, {}, {}, 0, &NoFamily()},
      {cad::kUstn7, QStringLiteral("USTN7"), QStringLiteral("MicroStation"), QStringLiteral("MicroStation 95/V7/SE/J"),
       {QStringLiteral("MicroStation.Application")}, ustnDde, ustnTopic, ustnClass, {}, {}, {}, 2, &UstnFamily()},
      {cad::kUstn8, QStringLiteral("USTN"), QStringLiteral("MicroStation"), QStringLiteral("MicroStation V8/XM"),
       {QStringLiteral("MicroStationDGN.Application")}, ustnDde, ustnTopic, ustnClass, {}, {},
       {{cad::kUstnXm, QStringLiteral("USTNXM")}}, 1, &UstnFamily()},
      {cad::kAcadR14, QStringLiteral("ACAD"), QStringLiteral("AutoCAD"), QStringLiteral("AutoCAD R14"), {},
       AcadDdeServices(), QStringLiteral("SYSTEM"), {}, acadTitles, {}, {}, 5, &AcadFamily()},
      {cad::kAcad, QStringLiteral("ACAD"), QStringLiteral("AutoCAD"), QStringLiteral("AutoCAD/BricsCAD"), AcadProgIds(),
       AcadDdeServices(), QStringLiteral("SYSTEM"), {}, acadTitles, {}, {}, 4, &AcadFamily()},
      // The window classes: ZwCAD's, the other programs', the oldest.
      {cad::kIcad, QStringLiteral("ICAD"), QStringLiteral("IntelliCAD"), QStringLiteral("IntelliCAD"),
       {QStringLiteral("ICAD.Application"), QStringLiteral("ZWCAD.Application"), QStringLiteral("ZwCAD+.Application"),
        QStringLiteral("ZWCAD.Application.2017"), QStringLiteral("PCAD_AC_X.AcadApplication"),
        QStringLiteral("Gcad.Application"), QStringLiteral("Gcad.Application.13"), QStringLiteral("Gcad.Application.15"),
        QStringLiteral("GStarCAD.Application")},
       {}, {},
       {QStringLiteral("ZwCADApplicationWindow"), QStringLiteral("IntelliCADApplicationWindow"),
        QStringLiteral("ICADApplicationWindow")},
       {}, {}, {}, 3, &IcadFamily()},
      {cad::kTcad, QStringLiteral("TCAD"), QStringLiteral("TurboCAD"), QStringLiteral("TurboCAD"),
       {QStringLiteral("TurboCAD.Application")}, {}, {}, {}, {}, QStringLiteral("TurboCAD"), {}, 7, &TcadFamily()},
      // The window classes: Express, the full program.
      {cad::kDcad, QStringLiteral("DCAD"), QStringLiteral("DesignCAD"), QStringLiteral("DesignCAD"),
       {QStringLiteral("DesignCADExpress.Application"), QStringLiteral("DesignCAD.Application")}, {}, {},
       {QStringLiteral("DesignCADExpress16"), QStringLiteral("DesignCAD3DMAX16")}, {}, {}, {}, 6, &DcadFamily()},
      {cad::kVncad, QStringLiteral("VNCAD"), QStringLiteral("CAD"), QStringLiteral("CAD"), {}, {}, {}, {}, {}, {}, {}, 0,
       &NoFamily()},
      // ProgIDs chosen by the window title (CorelTitles).
      {cad::kCorel, QStringLiteral("CORD"), QStringLiteral("Corel DRAW"), QStringLiteral("Corel DRAW"), corelIds, {}, {},
       {}, corelTitles, QStringLiteral("Corel"), {}, 8, &CorelFamily()},
      // Its bridge owns the ProgID and a window name of class "FreeCAD".
      {cad::kFreecad, QStringLiteral("FREECAD"), QStringLiteral("FreeCAD"), QStringLiteral("FreeCAD"),
       {QStringLiteral("FreeCAD.Application")}, {}, {}, {QStringLiteral("FreeCAD")}, {}, {}, {}, 9, &FreecadFamily()},
  };
}

}  // namespace

// Titles with a version stand before the plain "CorelDRAW", which is also the beginning of
// "CorelDRAW X5". With the plain one first, a search by prefix would stop there and miss the
// numbered ProgID.
const QList<CorelTitle>& CorelTitles() {
  static const QList<CorelTitle> titles{
      {QStringLiteral("Corel DESIGNER"), QStringLiteral("CorelDESIGNER.Application")},
      {QStringLiteral("CorelDRAW X5"), QStringLiteral("CorelDRAW.Application.15")},
      {QStringLiteral("CorelDRAW X4"), QStringLiteral("CorelDRAW.Application.14")},
      {QStringLiteral("CorelDRAW X3"), QStringLiteral("CorelDRAW.Application.13")},
      {QStringLiteral("CorelDRAW 12"), QStringLiteral("CorelDRAW.Application.12")},
      {QStringLiteral("CorelDRAW"), QStringLiteral("CorelDRAW.Application")},
  };
  return titles;
}

// The same search without versions: a title starting with "CorelDRAW X4" leads here to
// "CorelDRAW.Application" instead of "CorelDRAW.Application.14".
const QList<CorelTitle>& CorelFallbackTitles() {
  static const QList<CorelTitle> titles{
      {QStringLiteral("Corel DESIGNER"), QStringLiteral("CorelDESIGNER.Application")},
      {QStringLiteral("CorelDRAW"), QStringLiteral("CorelDRAW.Application")},
  };
  return titles;
}

const QList<PlatformInfo>& PlatformTable() {
  static const QList<PlatformInfo> table = MakeTable();
  return table;
}

// An unknown code, say 99, gets the row of code 0, so callers can use the result without a null
// check. To tell the two apart, compare the code or ask IsKnownPlatform.
const PlatformInfo& PlatformOf(TCadPlatform code) {
  for (const PlatformInfo& p : PlatformTable())
    if (p.code == code) return p;
  return PlatformTable().front();
}

// For 99 the row found has code 0, which differs, so the answer is false. Code 0 would match its
// own row and needs the separate test. Code 50 is known although it has no rank.
bool IsKnownPlatform(TCadPlatform code) { return code != 0 && PlatformOf(code).code == code; }

// A sub-version with a key of its own wins: code 2 with 201 gives "USTNXM", with 0 it gives
// "USTN". Codes 11 and 12 share "ACAD" and so share their stored settings. Code 0 and unknown
// codes give an empty key.
QString ztPlatformKey(TCadPlatform code, int subVersion) {
  const PlatformInfo& p = PlatformOf(code);
  for (const auto& [sub, key] : p.subVersionKeys)
    if (sub == subVersion) return key;
  return p.key;
}

QString ztPlatformName(TCadPlatform code) { return PlatformOf(code).name; }
QString ztPlatformTitle(TCadPlatform code) { return PlatformOf(code).title; }

// Needs the whole long name in the same case, unlike the prefixes for window titles. The rank test
// keeps out codes 0 and 50, which share the title "CAD".
TCadPlatform PlatformOfTitle(const QString& title) {
  for (const PlatformInfo& p : PlatformTable())
    if (p.detectionRank > 0 && p.title == title) return p.code;
  return 0;
}

// Follows the order of the table: 1, 2, 11, 12, 21, 31, 41, 60, 70. Code 50 has rank 0 and drops
// out.
const QList<TCadPlatform>& DefaultAllowedPlatforms() {
  static const QList<TCadPlatform> codes = [] {
    QList<TCadPlatform> out;
    for (const PlatformInfo& p : PlatformTable())
      if (p.detectionRank > 0) out << p.code;
    return out;
  }();
  return codes;
}

// Sorted by rank, the codes come out as 2, 1, 21, 12, 11, 41, 31, 60, 70.
const QList<TCadPlatform>& DefaultPlatformOrder() {
  static const QList<TCadPlatform> order = [] {
    // Pointers avoid copying whole rows and stay good because the table is a static that is not
    // changed after it is built.
    QList<const PlatformInfo*> ranked;
    for (const PlatformInfo& p : PlatformTable())
      if (p.detectionRank > 0) ranked << &p;
    // The stable sort keeps rows of equal rank in table order, so the result stays predictable if
    // two rows ever share a rank.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const PlatformInfo* a, const PlatformInfo* b) { return a->detectionRank < b->detectionRank; });
    QList<TCadPlatform> out;
    for (const PlatformInfo* p : ranked) out << p->code;
    return out;
  }();
  return order;
}

// Nine at present. The count fixes how many "ztPlatformN" values are read and the most that are
// written, so one more ranked row adds one more value.
int PlatformOrderLength() { return int(DefaultPlatformOrder().size()); }

QStringList AcadHostTitles() {
  // A copy, so adding the third title leaves the table's own list unchanged.
  QStringList titles = PlatformOf(cad::kAcad).windowTitles;
  const QString third = ReadSetting(QStringLiteral("CadLink"), QStringLiteral("AcadBasedTitle"), QStringLiteral("ZWCAD "));
  // An empty title would be a prefix of every window title, so it is left out and the two titles
  // of the table remain.
  if (!third.isEmpty()) titles << third;
  return titles;
}

}  // namespace rastrel

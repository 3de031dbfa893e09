/*
 * Checks the table of CAD platforms from both ends: a numeric code gives key, name and title, and
 * a title gives its code back. The other tests pin the contents and order of the lists a link
 * tries, namely the automation ProgIDs, the DDE services and the CorelDRAW titles. Every ProgID
 * must also survive being turned into a bus name and back.
 */
#include <gtest/gtest.h>

#include "cadlink/Platforms.h"
#include "platform/hostbus/BusNames.h"

namespace rastrel {
namespace {

TEST(Platforms, KeysAndNamesOfEveryCode) {
  struct Row {
    TCadPlatform code;
    int sub;
    const char* key;
    const char* name;
    const char* title;
  };
  // The sub-version changes the key but not the title: code 2 gives USTN with 0 and USTNXM with
  // 201. Code 50 has a key yet shares the plain CAD name, and codes without an entry, such as 7
  // and -3, get an empty key instead of failing.
  const Row rows[] = {
      {0, 0, "", "CAD", "CAD"},
      {1, 0, "USTN7", "MicroStation", "MicroStation 95/V7/SE/J"},
      {2, 0, "USTN", "MicroStation", "MicroStation V8/XM"},
      {2, 201, "USTNXM", "MicroStation", "MicroStation V8/XM"},
      {11, 0, "ACAD", "AutoCAD", "AutoCAD R14"},
      {12, 122, "ACAD", "AutoCAD", "AutoCAD/BricsCAD"},
      {21, 215, "ICAD", "IntelliCAD", "IntelliCAD"},
      {31, 0, "TCAD", "TurboCAD", "TurboCAD"},
      {41, 411, "DCAD", "DesignCAD", "DesignCAD"},
      {50, 0, "VNCAD", "CAD", "CAD"},
      {60, 0, "CORD", "Corel DRAW", "Corel DRAW"},
      {70, 0, "FREECAD", "FreeCAD", "FreeCAD"},
      {7, 0, "", "CAD", "CAD"},
      {-3, 0, "", "CAD", "CAD"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(ztPlatformKey(r.code, r.sub), QLatin1String(r.key));
    EXPECT_EQ(ztPlatformName(r.code), QString::fromUtf8(r.name));
    EXPECT_EQ(ztPlatformTitle(r.code), QString::fromUtf8(r.title));
  }
}

TEST(Platforms, TitlesLeadBackToTheirCodes) {
  // The round trip needs a different title for each default platform. Plain "CAD" leads to 0.
  for (TCadPlatform c : DefaultAllowedPlatforms()) EXPECT_EQ(PlatformOfTitle(ztPlatformTitle(c)), c);
  EXPECT_EQ(PlatformOfTitle(QStringLiteral("CAD")), 0);
}

TEST(Platforms, AutoCadProgIdsInTheirOrderAndAllOnTheBus) {
  const QStringList ids = PlatformOf(12).progIds;
  // Stops the test before the fixed positions below could run past the end of a shorter list.
  ASSERT_GE(ids.size(), 8);
  EXPECT_EQ(ids.first(), QStringLiteral("AutoCad.Application"));
  EXPECT_EQ(ids.at(1), QStringLiteral("BricscadApp.AcadApplication"));
  EXPECT_EQ(ids.at(5), QStringLiteral("BricscadApp.AcadApplication.13.0"));
  EXPECT_EQ(ids.at(6), QStringLiteral("ZwCAD+.Application"));
  EXPECT_EQ(ids.last(), QStringLiteral("AutoCAD.Application.25.2"));
  EXPECT_EQ(ids.size(), 7 + 11 * 3);
  const QStringList dde = PlatformOf(11).ddeServices;
  EXPECT_EQ(dde.first(), QStringLiteral("AutoCAD LT.DDE"));
  EXPECT_EQ(dde.at(2), QStringLiteral("AutoCAD.R13.DDE"));
  EXPECT_EQ(dde.last(), QStringLiteral("AutoCAD.R25.DDE"));
  // Bus names come back in lower case, so the comparison lowers the ProgID first.
  for (const PlatformInfo& p : PlatformTable())
    for (const QString& id : p.progIds) EXPECT_EQ(hostbus::UnescapeDottedName(hostbus::EscapeDottedName(id)), id.toLower());
}

TEST(Platforms, CorelTitlesChooseTheirProgIds) {
  ASSERT_EQ(CorelTitles().size(), 6);
  EXPECT_EQ(CorelTitles().at(1).title, QStringLiteral("CorelDRAW X5"));
  EXPECT_EQ(CorelTitles().at(1).progId, QStringLiteral("CorelDRAW.Application.15"));
  EXPECT_EQ(CorelTitles().last().progId, QStringLiteral("CorelDRAW.Application"));
}

}  // namespace
}  // namespace rastrel

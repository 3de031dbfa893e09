// Names of EPSG systems from PROJ's database, and the order in which the
// wizards propose systems: the drawing's, then the catalogue's enabled ones.
#include <gtest/gtest.h>

#include "crs/Catalogue.h"
#include "crs/EpsgNames.h"
#include "crs/PreferredSystems.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

TEST(EpsgSystemName, FromProjsDatabase) {
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {
      {"2180", "ETRF2000-PL / CS92"},
      {"2178", "ETRF2000-PL / CS2000/21"},
      {"4326", "WGS 84"},
      {"900913", "WGS 84 / Pseudo-Mercator"},  // the old name of 3857
      {"99999999", ""},                        // no such code
      {"2180; DROP", ""},                      // not a code at all
      {"", ""},
  };
  QStringList codes;
  for (const Case& c : cases) {
    EXPECT_EQ(EpsgSystemName(c.code), QString::fromUtf8(c.name)) << c.code;
    codes << c.code;
  }
  const QStringList names = EpsgSystemNames(codes);
  ASSERT_EQ(names.size(), codes.size());
  EXPECT_EQ(names[0], "ETRF2000-PL / CS92");
  EXPECT_EQ(CrsWithName("EPSG:2180", names[0]), QString::fromUtf8("EPSG:2180 — ETRF2000-PL / CS92"));
  EXPECT_EQ(CrsWithName("EPSG:99999999", ""), "EPSG:99999999");
}

TEST(PreferredEpsgCodes, TheDrawingsSystemThenTheEnabledOnesInCatalogueOrder) {
  const QString path = test::MakeTempFolder("prefer") + "/proj.txt";
  test::WriteFileBytes(path,
                       "; a comment 1 2 3 4 9999\r\n"
                       "2000/7 5400000 7300000 6150000 7700000 2178 \"+proj=tmerc +units=m\"\r\n"
                       "#UTM34 0 0 1 1 32634 \"+proj=utm +zone=34 +units=m\"\r\n"
                       "1992 100000 100000 850000 900000 2180 \"+proj=tmerc +units=m\"\r\n"
                       "2000/7bis 5400000 7300000 6150000 7700000 2178 \"+proj=tmerc +units=m\"\r\n");
  ASSERT_TRUE(UseCatalogueFile(path));
  EXPECT_EQ(PreferredEpsgCodes(""), (QStringList{"2178", "2180"}));
  EXPECT_EQ(PreferredEpsgCodes("1992"), (QStringList{"2180", "2178"}));
  // A system switched off for recognition is still the drawing's when named.
  EXPECT_EQ(PreferredEpsgCodes("#UTM34"), (QStringList{"32634", "2178", "2180"}));
  EXPECT_EQ(PreferredIndex({"4326", "2180", "2178"}, PreferredEpsgCodes("")), 2);
  EXPECT_EQ(PreferredIndex({"4326"}, PreferredEpsgCodes("")), -1);
  ForgetCatalogueFolder();
}

}  // namespace
}  // namespace rastrel

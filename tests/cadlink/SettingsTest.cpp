/*
 * Checks how link settings travel between the registry and Zt().settings. Reading starts from
 * defaults that depend on the platform code, then applies the machine store and the user store,
 * with values grouped under a key for each platform. Writing puts back the values that belong to
 * the current platform. The code and sub-version therefore have to be set before either call. The
 * last test feeds unusable command-line arguments and expects the state to stay as it was.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "platform/Registry.h"

namespace rastrel {
namespace {

const RegistryRoot kMachine = RegistryRoot::LocalMachine;
const RegistryRoot kUser = RegistryRoot::CurrentUser;
const QString kKey = QStringLiteral("SOFTWARE\\Vorn\\Zentrio");

class LinkSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(RegistryStorePath(kMachine));
    QFile::remove(RegistryStorePath(kUser));
    ztResetState();
  }
  // An empty sub addresses the root key, which holds the platform order and the detection
  // switches; otherwise sub names a platform group such as ACAD.
  void Put(RegistryRoot root, const QString& sub, const char* name, const QString& value) {
    ASSERT_TRUE(RegistryWriteString(root, sub.isEmpty() ? kKey : kKey + "\\" + sub, QLatin1String(name), value));
  }
  static QList<int> Order() { return QList<int>(Zt().settings.order.begin(), Zt().settings.order.end()); }
};

TEST_F(LinkSettings, NothingStoredGivesTheDefaults) {
  Zt().platform = 1;
  ztReadSettings();
  const ZtSettings& s = Zt().settings;
  EXPECT_FALSE(s.useAxAuto);  // DDE for MicroStation 95/V7
  EXPECT_EQ(s.getComObjMode, 1);
  EXPECT_TRUE(s.useVbaMacro);
  EXPECT_TRUE(s.preferVbaMacro);
  EXPECT_FALSE(s.lock);
  EXPECT_TRUE(s.icadUseDxf);
  EXPECT_EQ(s.icadClassString, QStringLiteral("ICAD.Application"));
  EXPECT_TRUE(s.dcadEx17DisableMacros);
  EXPECT_TRUE(s.useAutoSettings);
  EXPECT_TRUE(s.autoDetectPlatform);
  EXPECT_EQ(Order(), (QList<int>{2, 1, 21, 12, 11, 41, 31, 60, 70}));
  // Reading again for another code replaces the earlier default: useAxAuto was false for code 1
  // and becomes true for 12.
  Zt().platform = 12;
  ztReadSettings();
  EXPECT_TRUE(Zt().settings.useAxAuto);
}

// For ordinary values the user store wins over the machine store, which still counts when the user
// has none. A place in the order is taken from the user store alone: the machine's 60 is ignored
// and place 1 stays 2, while the user's 41 is accepted for place 2.
TEST_F(LinkSettings, UserOverridesMachineAndOrderNeedsBoth) {
  Zt().platform = 12;
  Put(kMachine, "ACAD", "useaxauto", "0");
  Put(kMachine, "ACAD", "ztUseVbaMacro", "0");
  Put(kUser, "ACAD", "ztUseVbaMacro", "1");
  Put(kMachine, "", "ztAutoDetectPlatform", "0");
  Put(kMachine, "", "ztPlatform1", "60");  // only in the machine store: default again
  Put(kUser, "", "ztPlatform2", "41");
  // A number is accepted as well as text. Place 3 becomes 12 although place 4 is already 12, since
  // duplicates in the order are kept.
  ASSERT_TRUE(RegistryWriteDWord(kUser, kKey, "ztPlatform3", 12));
  ztReadSettings();
  const ZtSettings& s = Zt().settings;
  EXPECT_FALSE(s.useAxAuto);
  EXPECT_TRUE(s.useVbaMacro);
  EXPECT_FALSE(s.autoDetectPlatform);
  EXPECT_EQ(Order(), (QList<int>{2, 41, 12, 12, 11, 41, 31, 60, 70}));
}

TEST_F(LinkSettings, OddValuesEndTheirGroupWithoutRaising) {
  Zt().platform = 2;
  // A mode that is no number ends the machine's per-platform group, so the
  // user's values of that group are not read either.
  Put(kMachine, "USTN", "useaxauto", "0");
  // The value before this one has already been applied, so useAxAuto ends up false, while the mode
  // keeps its default of 1 and both VBA switches keep true.
  Put(kMachine, "USTN", "ztGetComObjMode", "one");
  Put(kMachine, "USTN", "ztUseVbaMacro", "0");
  Put(kUser, "USTN", "ztPreferVbaMacro", "0");
  // Booleans: only "1" is true.
  Put(kUser, "", "ztUseAutoSettings", "yes");
  Put(kUser, "", "ztPlatform1", "12");
  // The order is read place by place and stops at the first value that is no number. Place 1
  // becomes 12, and places 2 and 3 keep their defaults 1 and 21, so the stored 31 is never used.
  Put(kUser, "", "ztPlatform2", "2x");
  Put(kUser, "", "ztPlatform3", "31");
  ztReadSettings();
  const ZtSettings& s = Zt().settings;
  EXPECT_FALSE(s.useAxAuto);
  EXPECT_EQ(s.getComObjMode, 1);
  EXPECT_TRUE(s.useVbaMacro);
  EXPECT_TRUE(s.preferVbaMacro);
  EXPECT_FALSE(s.useAutoSettings);
  EXPECT_EQ(Order(), (QList<int>{12, 1, 21, 12, 11, 41, 31, 60, 70}));
}

TEST_F(LinkSettings, MicroStationXmAlwaysUsesAutomation) {
  Zt().platform = 2;
  Zt().subVersion = 201;
  // Sub-version 201 moves the group from USTN to USTNXM. The stored 0 is overruled there.
  Put(kUser, "USTNXM", "useaxauto", "0");
  ztReadSettings();
  EXPECT_TRUE(Zt().settings.useAxAuto);
}

TEST_F(LinkSettings, WritesEachPlatformsOwnValuesAndReadsThemBack) {
  Zt().platform = 21;
  ztReadSettings();
  Zt().settings.icadClassString = QStringLiteral("ZWCAD.Application");
  Zt().settings.icadUseDxf = false;
  Zt().settings.order = {12, 21, 2, 1, 11, 41, 31, 60};
  ztWriteSettings();
  // The ICAD group receives no automation or VBA switch, because those are not among the values
  // written for code 21. The lock goes to the machine store, unlike the others checked here.
  EXPECT_FALSE(RegistryRead(kUser, kKey + "\\ICAD", "useaxauto").has_value());
  EXPECT_FALSE(RegistryRead(kUser, kKey + "\\ICAD", "ztUseVbaMacro").has_value());
  EXPECT_EQ(RegistryRead(kUser, kKey + "\\ICAD", "icadUseDXF")->text, QStringLiteral("0"));
  EXPECT_EQ(RegistryRead(kMachine, kKey + "\\ICAD", "ztlock")->text, QStringLiteral("0"));
  EXPECT_EQ(RegistryRead(kUser, kKey, "ztPlatform1")->text, QStringLiteral("12"));
  // Clears the values in memory, so what the next read finds can only come from the registry.
  ztResetState();
  Zt().platform = 21;
  ztReadSettings();
  EXPECT_EQ(Zt().settings.icadClassString, QStringLiteral("ZWCAD.Application"));
  EXPECT_FALSE(Zt().settings.icadUseDxf);
  // The stored order of eight places gains FreeCAD (70), the ninth, at its default.
  EXPECT_EQ(Order(), (QList<int>{12, 21, 2, 1, 11, 41, 31, 60, 70}));

  Zt().platform = 2;
  // Sub-version 0 selects the plain USTN group, whose values include the automation switch and the
  // object mode.
  Zt().subVersion = 0;
  ztReadSettings();
  Zt().settings.getComObjMode = 0;
  ztWriteSettings();
  EXPECT_EQ(RegistryRead(kUser, kKey + "\\USTN", "ztGetComObjMode")->text, QStringLiteral("0"));
  EXPECT_EQ(RegistryRead(kUser, kKey + "\\USTN", "useaxauto")->text, QStringLiteral("1"));
}

TEST_F(LinkSettings, CommandLineJunkChangesNothing) {
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  // The lists cover zero, text, a code outside the default platforms (50), negative numbers, a
  // number too large for 32 bits, the DDE switch without a usable code, bad server indexes and
  // empty arguments.
  for (const QStringList& args : {QStringList{"/cad:0", "/cadddde"}, QStringList{"/cad:abc"}, QStringList{"/cad:50"},
                                  QStringList{"/cad:-4"}, QStringList{"/cad:99999999999"}, QStringList{"/cadddde"},
                                  QStringList{"/ztsvr:-1"}, QStringList{"/ztsvr:x"}, QStringList{"/cad:", "", "/c"}}) {
    ztResetState();
    // Set to true beforehand, because a DDE switch that wrongly took effect would show as false.
    Zt().settings.useAxAuto = true;
    ztParseCommandLine(args);
    EXPECT_EQ(Zt().platform, 0) << args.join(' ').toStdString();
    EXPECT_TRUE(Zt().settings.useAxAuto) << args.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace rastrel

#include <QFile>

#include "platform/Registry.h"
#include "tests/cadlink/LinkBusSupport.h"

namespace rastrel::test {
namespace {

const QString kAcad = QStringLiteral("AutoCAD.Application");

class Detection : public LinkBusTest {};

TEST_F(Detection, PreferredOrderWinsWithSeveralHostsRunning) {
  ASSERT_TRUE(StartHost({"--platform", "acad"}, kAcad));
  ASSERT_TRUE(StartHost({"--platform", "ustn-v8"}, "MicroStationDGN.Application"));
  Zt().vbaCheckPending = true;
  ztEnsureInit();
  EXPECT_EQ(Zt().platform, 2);
  EXPECT_TRUE(Zt().settings.useAxAuto);
  EXPECT_FALSE(Zt().linkOpen);

  ResetLink();
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio", "ztPlatform1", "12"));
  ztEnsureInit();
  EXPECT_EQ(Zt().platform, 12);
  EXPECT_EQ(Zt().displayName, "AutoCAD");
  EXPECT_TRUE(Zt().cadAnswered);
}

TEST_F(Detection, AutoCadSetUpRunsTheVbaCheckOnce) {
  ASSERT_TRUE(StartHost({"--platform", "acad"}, kAcad));
  Zt().vbaCheckPending = true;
  ztEnsureInit();
  ASSERT_EQ(Zt().platform, 12);
  EXPECT_TRUE(Zt().cancelPrefix.isEmpty());  // Version 24
  EXPECT_TRUE(Zt().vbaProject.endsWith("/Zentrio/Zentrio_1_2.dvb"));
  EXPECT_TRUE(Zt().settings.useVbaMacro);
  EXPECT_FALSE(Zt().vbaCheckPending);
  const QStringList sent = HistoryOf(kAcad, "sendcommand");
  const QString check = "_-VBARUN \"" + Zt().vbaProject + "!ThisDrawing.VbaCheck\"\r";
  EXPECT_TRUE(sent.join('\n').contains(check.trimmed())) << History(kAcad).join('\n').toStdString();
  EXPECT_FALSE(QFile::exists(exchange_ + "/Zentrio_chk.tmp"));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}

TEST_F(Detection, BlockedVbaTurnsMacrosOffWithTheWarning) {
  ASSERT_TRUE(StartHost({"--platform", "acad", "--vba", "blocked", "--version", "17.2s"}, kAcad));
  Zt().vbaCheckPending = true;
  ztEnsureInit();
  ASSERT_EQ(Zt().platform, 12);
  EXPECT_FALSE(Zt().settings.useVbaMacro);
  EXPECT_FALSE(Zt().settings.preferVbaMacro);
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_.first().startsWith("Wykryto prawdopodobne działanie programu zabezpieczającego"));
  EXPECT_EQ(Zt().cancelPrefix, "(command)\r");
}

TEST_F(Detection, UsersChoiceWhenAutoDetectionIsOff) {
  ASSERT_TRUE(StartHost({"--platform", "tcad"}, "TurboCAD.Application"));
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio", "ztAutoDetectPlatform", "0"));
  ztSetAllowedPlatforms({12, 31, 60});
  selectAnswer_ = 1;
  ztEnsureInit();
  EXPECT_EQ(offeredTitles_, (QStringList{"AutoCAD/BricsCAD", "TurboCAD", "Corel DRAW"}));
  EXPECT_EQ(Zt().platform, 31);
  EXPECT_TRUE(Zt().cadAnswered);

  ResetLink();
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio", "ztAutoDetectPlatform", "0"));
  selectAnswer_ = -1;
  ztEnsureInit();
  EXPECT_EQ(Zt().platform, 0);
}

TEST_F(Detection, NothingRunningLeavesNoPlatform) {
  ztEnsureInit();
  EXPECT_EQ(Zt().platform, 0);
  EXPECT_FALSE(Zt().cadAnswered);
  EXPECT_EQ(Zt().displayName, "CAD");
}

TEST_F(Detection, CommandLinePresetsThePlatformWithoutDetection) {
  ASSERT_TRUE(StartHost({"--platform", "acad"}, kAcad));
  ztParseCommandLine({"rastrel", "/CAD:12", "/cadddde", "/cadnousevba"});
  EXPECT_EQ(Zt().platform, 12);
  EXPECT_FALSE(Zt().linkOpen);
  EXPECT_FALSE(Zt().settings.useAxAuto);
  EXPECT_FALSE(Zt().settings.useVbaMacro);
  EXPECT_TRUE(Zt().settings.preferVbaMacro);
}

}  // namespace
}  // namespace rastrel::test

/*
 * Checks how a running CAD program is found and set up, against host processes that stand in for
 * AutoCAD, MicroStation and TurboCAD on the bus. A test starts hosts and writes registry settings
 * first, then calls ztEnsureInit() and reads the outcome from the shared state in Zt(). Because
 * that state outlives a detection, a second one in the same test comes after ResetLink(). Commands
 * that reached a host are read back from its history.
 */
#include <signal.h>
#include <QElapsedTimer>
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
  // Both hosts answer, and MicroStation (code 2) comes before AutoCAD (code 12) in the built-in
  // order.
  EXPECT_EQ(Zt().platform, 2);
  EXPECT_TRUE(Zt().settings.useAxAuto);
  EXPECT_FALSE(Zt().linkOpen);

  ResetLink();
  // Puts code 12 first in the order, so AutoCAD now wins with the same two hosts running.
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio", "ztPlatform1", "12"));
  ztEnsureInit();
  EXPECT_EQ(Zt().platform, 12);
  EXPECT_EQ(Zt().displayName, "AutoCAD");
  EXPECT_TRUE(Zt().cadAnswered);
}

TEST_F(Detection, AutoCadSetUpRunsTheVbaCheckOnce) {
  ASSERT_TRUE(StartHost({"--platform", "acad"}, kAcad));
  // The check runs only while this flag is set; detection clears it, as the expectation below
  // shows.
  Zt().vbaCheckPending = true;
  ztEnsureInit();
  ASSERT_EQ(Zt().platform, 12);
  EXPECT_TRUE(Zt().cancelPrefix.isEmpty());  // Version 24
  EXPECT_TRUE(Zt().vbaProject.endsWith("/Zentrio/Zentrio_1_2.dvb"));
  EXPECT_TRUE(Zt().settings.useVbaMacro);
  EXPECT_FALSE(Zt().vbaCheckPending);
  const QStringList sent = HistoryOf(kAcad, "sendcommand");
  // The macro path is quoted because it may hold spaces. The closing carriage return is trimmed
  // for the comparison, so the match does not depend on how the history records it.
  const QString check = "_-VBARUN \"" + Zt().vbaProject + "!ThisDrawing.VbaCheck\"\r";
  EXPECT_TRUE(sent.join('\n').contains(check.trimmed())) << History(kAcad).join('\n').toStdString();
  // The file exchanged during the check must not stay behind.
  EXPECT_FALSE(QFile::exists(exchange_ + "/Zentrio_chk.tmp"));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}

TEST_F(Detection, BlockedVbaTurnsMacrosOffWithTheWarning) {
  // Two conditions at once: macros that do not run, and an older version with a letter after its
  // number. The version decides the cancel prefix, "(command)" here and empty for version 24 in
  // the test above.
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

// A stopped AutoCAD still owns its names on the bus; it must not count as
// found, and detection must come to its error dialog quickly.
TEST_F(Detection, AStoppedHostIsNotTakenForFound) {
  HostProcess* host = StartHost({"--platform", "acad"}, kAcad);
  ASSERT_TRUE(host);
  const pid_t pid = pid_t(host->Pid());
  // SIGSTOP freezes the process without ending it, so its bus connection and names remain while no
  // call gets an answer.
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  Zt().vbaCheckPending = true;
  QElapsedTimer clock;
  clock.start();
  ztEnsureInit();
  // Taken before the host is resumed, so it covers detection alone; the host is then let go before
  // the checks.
  const qint64 took = clock.elapsed();
  ::kill(pid, SIGCONT);
  EXPECT_EQ(Zt().platform, 0);
  EXPECT_FALSE(Zt().cadAnswered);
  // One error dialog for the whole detection, and below no VBA warning, since no AutoCAD was
  // accepted.
  EXPECT_EQ(errorsShown_.size(), 1);
  EXPECT_LT(took, 10000);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}

// AutoCAD R14 answers only over DDE: code 12 reaches it by its second way in,
// with no VBA project chosen, so there is nothing to check.
TEST_F(Detection, AutoCadReachedOnlyOverDdeGetsNoVbaCheck) {
  const QString r14 = QStringLiteral("dde:AutoCAD.R14.DDE");
  ASSERT_TRUE(StartHost({"--platform", "acad-r14"}, r14));
  Zt().vbaCheckPending = true;
  ztEnsureInit();
  EXPECT_EQ(Zt().platform, 12);
  EXPECT_FALSE(Zt().settings.useVbaMacro);
  EXPECT_FALSE(Zt().settings.preferVbaMacro);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
  // The history is searched as one text and without regard to case, so the commands are caught in
  // any line and spelling.
  const QString sent = HistoryOf(r14, "dde").join('\n');
  EXPECT_FALSE(sent.contains("VBARUN", Qt::CaseInsensitive)) << sent.toStdString();
  EXPECT_FALSE(sent.contains("VBAUNLOAD", Qt::CaseInsensitive)) << sent.toStdString();
}

// AutoCAD 2015 and later over DDE ("AutoCAD.R20.DDE" on) take no cancel
// prefix, also after the set-up that follows detection.
TEST_F(Detection, AutoCad2015OverDdeKeepsAnEmptyCancelPrefix) {
  const QString r24 = QStringLiteral("dde:AutoCAD.R24.DDE");
  ASSERT_TRUE(StartHost({"--platform", "acad", "--no-automation"}, r24));
  // Over DDE by the user's settings, and no automation to upgrade to.
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio\\ACAD", "useaxauto", "0"));
  // With the automatic settings off, the useaxauto value written above holds; the check after
  // detection confirms that automation stays unused.
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio", "ztUseAutoSettings", "0"));
  ztEnsureInit();
  ASSERT_EQ(Zt().platform, 12);
  EXPECT_FALSE(Zt().settings.useAxAuto);
  EXPECT_TRUE(Zt().cancelPrefix.isEmpty()) << Zt().cancelPrefix.toStdString();
  // Drops what detection sent, so the checks below judge only the two commands that follow.
  ClearHistory(r24);
  EXPECT_EQ(ztCancelCommand(false), 1);
  EXPECT_EQ(ztRunLisp("(setq a 1)"), 1);
  const QString sent = HistoryOf(r24, "dde").join('\n');
  EXPECT_TRUE(sent.contains("(setq a 1)")) << sent.toStdString();
  EXPECT_FALSE(sent.contains("(command)")) << sent.toStdString();
}

TEST_F(Detection, UsersChoiceWhenAutoDetectionIsOff) {
  ASSERT_TRUE(StartHost({"--platform", "tcad"}, "TurboCAD.Application"));
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio", "ztAutoDetectPlatform", "0"));
  // The offered titles follow this list in order. The answer is an index from 0, so 1 picks the
  // second entry, TurboCAD with code 31.
  ztSetAllowedPlatforms({12, 31, 60});
  selectAnswer_ = 1;
  ztEnsureInit();
  EXPECT_EQ(offeredTitles_, (QStringList{"AutoCAD/BricsCAD", "TurboCAD", "Corel DRAW"}));
  EXPECT_EQ(Zt().platform, 31);
  EXPECT_TRUE(Zt().cadAnswered);

  ResetLink();
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio", "ztAutoDetectPlatform", "0"));
  // An answer of -1 picks nothing, and no platform is set even though TurboCAD is allowed.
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
  // The first entry is the program name. The switches alone set the platform and turn automation
  // and macros off; ztEnsureInit() is not called and no link is opened.
  ztParseCommandLine({"rastrel", "/CAD:12", "/cadddde", "/cadnousevba"});
  EXPECT_EQ(Zt().platform, 12);
  EXPECT_FALSE(Zt().linkOpen);
  EXPECT_FALSE(Zt().settings.useAxAuto);
  EXPECT_FALSE(Zt().settings.useVbaMacro);
  // The switch stops the use of macros but keeps the preference, unlike blocked VBA, which clears
  // both.
  EXPECT_TRUE(Zt().settings.preferVbaMacro);
}

}  // namespace
}  // namespace rastrel::test

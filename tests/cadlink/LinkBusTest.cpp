/*
 * Drives the link through its public calls against real host processes and checks both the return
 * values and what the host recorded. A typical test starts a host, sets the platform code, reads
 * the settings, connects, changes single limits or settings, and then sends commands, LISP or
 * macros. The platform code has to fit the host that was started. The tests cover nested connects,
 * trusted paths, inline and file transfer, waiting limits, key-in length, failed attaches and the
 * guard around creating a CAD program.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <signal.h>

#include "platform/Registry.h"
#include "tests/cadlink/LinkBusSupport.h"

namespace rastrel::test {
namespace {

const QString kAcad = QStringLiteral("AutoCAD.Application");

class Channel : public LinkBusTest {};

// A true result from ztConnect means this call opened the link and its caller must close it. The
// nested call returns false and leaves the link open, so an inner user does not disconnect the
// outer one.
TEST_F(Channel, NestedConnectsReuseTheOuterLink) {
  ASSERT_TRUE(StartHost({"--platform", "acad"}, kAcad));
  Zt().platform = 12;
  ztReadSettings();
  EXPECT_TRUE(ztConnect());
  EXPECT_TRUE(Zt().cadAnswered);
  EXPECT_FALSE(ztConnect());
  EXPECT_TRUE(Zt().linkOpen);
  ztDisconnect();
  EXPECT_FALSE(Zt().linkOpen);
  EXPECT_TRUE(Zt().cadAnswered);  // stays as it was
}

TEST_F(Channel, LispLoadExtendsTrustedPathsWithTheExchangeFolderOnlyAndRestoresIt) {
  ASSERT_TRUE(StartHost({"--platform", "acad", "--enforce-trusted"}, kAcad));
  Zt().platform = 12;
  ztReadSettings();
  ASSERT_TRUE(ztConnect());
  ASSERT_TRUE(ztCall(Zt().objects.doc, "SetVariable", {"TRUSTEDPATHS", "/opt/cad/support"}).Ok());
  const QString result = exchange_ + "/lisp.out";
  // The script writes a file of its own, so its existence shows that the LISP really ran and was
  // not merely accepted. The length matters as well: from 100 characters on, the text travels as a
  // file.
  const QString text = QStringLiteral("(setq f (open \"%1\" \"w\"))\r(print \"ok\" f)\r(close f)\r").arg(result);
  ASSERT_GE(text.size(), 100);
  EXPECT_EQ(ztRunLisp(text), 1);
  EXPECT_TRUE(QFile::exists(result)) << History(kAcad).join('\n').toStdString();
  const QStringList sets = HistoryOf(kAcad, "setvar");
  ASSERT_FALSE(sets.isEmpty()) << History(kAcad).join('\n').toStdString();
  // The variable must have held the old value plus the exchange folder during the load. The next
  // check wants exactly the old value back, without the added folder.
  EXPECT_TRUE(sets.join('\n').contains("/opt/cad/support;" + exchange_ + "/;")) << sets.join('\n').toStdString();
  EXPECT_EQ(ztCall(Zt().objects.doc, "GetVariable", {"TRUSTEDPATHS"}).value.toString(), "/opt/cad/support");

  // A load that fails puts the old value back as well.
  const QString broken = QStringLiteral("(setq a \"%1\")").arg(QString(120, 'x')) + "(this is not closed";
  // The 120 filler characters push the text over 100, so this load goes through a file too, and
  // the missing parenthesis makes it fail.
  ztRunLisp(broken);
  EXPECT_EQ(ztCall(Zt().objects.doc, "GetVariable", {"TRUSTEDPATHS"}).value.toString(), "/opt/cad/support");
  // Neither the good load nor the failed one may leave its script behind.
  EXPECT_TRUE(QDir(exchange_).entryList({"*.lsp"}, QDir::Files).isEmpty());
  ztDisconnect();
}

TEST_F(Channel, ShortLispOverDdeGoesInlineLongThroughAFile) {
  ASSERT_TRUE(StartHost({"--platform", "acad", "--no-automation"}, "dde:AutoCAD.R24.DDE"));
  Zt().platform = 12;
  ztReadSettings();
  Zt().settings.useAxAuto = false;
  ASSERT_TRUE(ztConnect());
  EXPECT_TRUE(Zt().cadAnswered);
  EXPECT_TRUE(Zt().cancelPrefix.isEmpty());  // R20 and later
  // 10 characters of code and 88 blanks make 98. One more blank gives 99, which goes inline; two
  // give 100, which goes through a file. The history must therefore show exactly one load.
  const QString inlineText = QStringLiteral("(setq a 1)") + QString(88, ' ');
  ASSERT_EQ(inlineText.size(), 98);
  EXPECT_EQ(ztRunLisp(inlineText + " "), 1);
  const QString fileText = inlineText + "  ";
  EXPECT_EQ(ztRunLisp(fileText), 1);
  const QStringList loads = HistoryOf("dde:AutoCAD.R24.DDE", "load");
  ASSERT_EQ(loads.size(), 1) << History("dde:AutoCAD.R24.DDE").join('\n').toStdString();
  EXPECT_TRUE(loads.first().startsWith(exchange_ + "/"));
  ztDisconnect();
}

TEST_F(Channel, CommandWaitEndsWhenTheHostDiesMidCall) {
  HostProcess* host = StartHost({"--platform", "acad"}, kAcad);
  ASSERT_TRUE(host);
  Zt().platform = 12;
  ztReadSettings();
  ASSERT_TRUE(ztConnect());
  // A command that waits for a point keeps CMDACTIVE busy; the host then dies.
  QTimer::singleShot(800, [host] { ::kill(pid_t(host->Pid()), SIGKILL); });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(ztSendCommandEx("(getpoint \"punkt\")\r", true), 0);
  EXPECT_LT(clock.elapsed(), 30000);
  ztDisconnect();
}

TEST_F(Channel, CommandWaitOnABusyHostEndsAtTheLimit) {
  ASSERT_TRUE(StartHost({"--platform", "acad", "--input-timeout", "30"}, kAcad));
  Zt().platform = 12;
  ztReadSettings();
  ASSERT_TRUE(ztConnect());
  // The host stays in getpoint for up to 30 s, so the link's own limit of 1.5 s has to end the
  // wait first.
  Zt().cmdActiveLimitMs = 1500;
  EXPECT_EQ(ztSendCommandEx("(getpoint \"punkt\")\r", true), 0);
  ztDisconnect();
}

// A command waiting for input in the CAD program (a LISP getpoint): a waited
// command cancels it with the host's cancel prefix and goes through, rather
// than waiting for the whole limit and sending nothing.
struct PendingInputCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* label;
  QStringList host;
  QString ready;
  TCadPlatform code;
  QString cancel;  // the host's cancel prefix
  QString via;     // the history kind of a command sent
};

class PendingInput : public LinkBusTest, public ::testing::WithParamInterface<PendingInputCase> {};

// Leaves a getpoint open with an unwaited send, then sends a waited command. The host's time-out
// of 60 s keeps the input from running out by itself, so only the cancel prefix can clear it in
// time.
TEST_P(PendingInput, AWaitedCommandCancelsItAndGoesThrough) {
  const PendingInputCase& c = GetParam();
  ASSERT_TRUE(StartHost(c.host + QStringList{"--input-timeout", "60"}, c.ready));
  Zt().platform = c.code;
  if (ztInitLink()) ztDisconnect();
  ASSERT_TRUE(Zt().cadAnswered);
  ASSERT_EQ(Zt().cancelPrefix, c.cancel);
  const hostbus::ObjectRef test{BusNameOf(c.ready), "/test"};
  ASSERT_EQ(ztSendCommandEx("(getpoint \"Punkt: \")\r", false), 1);
  // The first send does not wait, so the test polls until the host has really reached the input.
  // Without this the second command could arrive before there is anything to cancel.
  ASSERT_TRUE(WaitUntilTrue([&] { return hostbus::Invoke(test, "InputPending").value.toBool(); }, 5000));
  ClearHistory(c.ready);

  EXPECT_EQ(ztSendCommandEx("_REGEN\r", true), 1) << History(c.ready).join('\n').toStdString();
  const QStringList sent = HistoryOf(c.ready, c.via);
  // The history was cleared after the getpoint, so it holds just the cancel prefix and the
  // command, in that order.
  ASSERT_EQ(sent.size(), 2) << History(c.ready).join('\n').toStdString();
  EXPECT_EQ(sent[0], c.cancel);
  EXPECT_EQ(sent[1], "_REGEN\r");
  EXPECT_FALSE(hostbus::Invoke(test, "InputPending").value.toBool());
}

INSTANTIATE_TEST_SUITE_P(
    CadFamilies, PendingInput,
    ::testing::Values(
        PendingInputCase{"intellicad", {"--platform", "icad"}, "ICAD.Application", 21, "^C^C", "runcommand"},
        PendingInputCase{
            "autocad2008", {"--platform", "acad", "--version", "17.2s"}, kAcad, 12, "(command)\r", "sendcommand"}),
    [](const ::testing::TestParamInfo<PendingInputCase>& info) { return std::string(info.param.label); });

TEST_F(Channel, MicroStationKeyinsSplitAtTheLastSemicolonOrAreRefused) {
  ASSERT_TRUE(StartHost({"--platform", "ustn-v8"}, "MicroStationDGN.Application"));
  Zt().platform = 2;
  ztReadSettings();
  ASSERT_TRUE(ztConnect());
  ASSERT_TRUE(Zt().cadAnswered);
  // The command with its semicolon is 21 characters, so 234 fillers bring the text to 255, the
  // longest that is still sent without splitting.
  const QString whole = "UPDATE VIEW EXTENDED;" + QString(255 - 21, 'x');
  ASSERT_EQ(whole.size(), 255);
  ClearHistory("MicroStationDGN.Application");
  EXPECT_EQ(ztSendCommandEx(whole, true), 1);
  QStringList keyins = HistoryOf("MicroStationDGN.Application", "key-in");
  ASSERT_FALSE(keyins.isEmpty());
  EXPECT_EQ(keyins.first(), "UPDATE VIEW EXTENDED");

  QStringList parts;
  for (int i = 0; i < 60; ++i) parts << "ECHO";
  // 60 times ECHO with 59 semicolons is 299 characters, and the tail adds 21: 320 in all. The
  // counts below show that splitting neither loses, repeats nor breaks a key-in.
  const QString longer = parts.join(';') + ";UPDATE VIEW EXTENDED";
  ASSERT_GE(longer.size(), 256);
  ClearHistory("MicroStationDGN.Application");
  EXPECT_EQ(ztSendCommandEx(longer, true), 1);
  keyins = HistoryOf("MicroStationDGN.Application", "key-in");
  EXPECT_EQ(keyins.count("ECHO"), 60) << History("MicroStationDGN.Application").join('\n').toStdString();
  EXPECT_EQ(keyins.count("UPDATE VIEW EXTENDED"), 1);

  ClearHistory("MicroStationDGN.Application");
  // With no semicolon there is no place to split, so the text is refused whole and nothing reaches
  // the host.
  EXPECT_EQ(ztSendCommandEx(QString(300, 'y'), true), 0);
  EXPECT_TRUE(HistoryOf("MicroStationDGN.Application", "key-in").isEmpty());
  ztDisconnect();
}

TEST_F(Channel, AHostAnsweringWithWrongTypesGivesAClearFailure) {
  // Name and FullName are asked as texts; a missing document fails the attach.
  ASSERT_TRUE(StartHost({"--platform", "ustn-v8", "--drawing", "none"}, "MicroStationDGN.Application"));
  Zt().platform = 2;
  Zt().displayName = "MicroStation";
  ztReadSettings();
  Zt().settings.getComObjMode = 0;
  // True although the attach fails: the result tells only that this was the outermost call.
  // Whether a CAD program was reached has to be read from cadAnswered.
  EXPECT_TRUE(ztConnect());
  EXPECT_FALSE(Zt().cadAnswered);
  EXPECT_FALSE(Zt().linkOpen);
  EXPECT_EQ(errorsShown_.size(), 1);
  EXPECT_TRUE(errorsShown_.first().startsWith("Program MicroStation w tej chwili nie jest uruchomiony"));
  // An object where a number belongs, a number where an object belongs.
  const hostbus::ObjectRef app = hostbus::GetActiveObject("MicroStationDGN.Application");
  EXPECT_TRUE(ztGetObject(app, "Version").IsNull());
  EXPECT_FALSE(ztGetText(app, "CadInputQueue").has_value());
}

TEST_F(Channel, VbaProceduresByPlatform) {
  ASSERT_TRUE(StartHost({"--platform", "acad"}, kAcad));
  Zt().platform = 12;
  ztReadSettings();
  Zt().vbaProject = ztFindSupportFile("Zentrio_1_2.dvb");
  ASSERT_FALSE(Zt().vbaProject.isEmpty());
  // There is no ztConnect before this; the macro call reaches the host by itself. The file checked
  // next is the sign that the macro ran.
  EXPECT_EQ(ztRunVbaMacro("ThisDrawing.VbaCheck"), 1);
  EXPECT_TRUE(QFile::exists(exchange_ + "/Zentrio_chk.tmp")) << History(kAcad).join('\n').toStdString();
  Zt().vbaProject = "/x\"y.dvb";  // a quote cannot reach the command line
  Zt().settings.useAxAuto = false;
  EXPECT_EQ(ztRunVbaMacro("ThisDrawing.VbaCheck"), 0);
  Zt().settings.useVbaMacro = false;
  EXPECT_EQ(ztRunVbaMacro("ThisDrawing.VbaCheck"), 0);
  // On this platform the results are 156 and -100 instead of 0, so callers cannot take every value
  // other than 0 as success.
  Zt().platform = 31;
  Zt().settings.useVbaMacro = true;
  EXPECT_EQ(ztRunVbaMacro("x"), 156);
  EXPECT_EQ(ztSendCommand("x"), -100);
}

// The mark in the registry decides what a creation does. "0" stands for one that never returned
// and leads to a question; No turns it into "2", which blocks later creations, and Yes tries again
// and writes "1" once the program answers.
TEST_F(Channel, CreationGuardAsksAfterACreationThatNeverReturned) {
  Zt().platform = 2;
  ztReadSettings();
  // The last creation never came back.
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, kCoLogKey, "MicroStationDGN.Application", "0"));
  creationAnswer_ = false;
  EXPECT_TRUE(ztCreateAppObject("MicroStationDGN.Application").IsNull());
  EXPECT_EQ(creationQuestions_, 1);
  EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, kCoLogKey, "MicroStationDGN.Application")->text, "2");
  // "2": every later creation fails at once, without a question.
  EXPECT_TRUE(ztCreateAppObject("MicroStationDGN.Application").IsNull());
  EXPECT_EQ(creationQuestions_, 1);
  // The refused creations must not have started a host behind the scenes.
  EXPECT_FALSE(BusNameHasOwner(BusNameOf("MicroStationDGN.Application")));

  // "Tak" tries again; the activated host answers and "1" is written.
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, kCoLogKey, "MicroStationDGN.Application", "0"));
  creationAnswer_ = true;
  const hostbus::ObjectRef app = ztCreateAppObject("MicroStationDGN.Application");
  EXPECT_FALSE(app.IsNull());
  EXPECT_EQ(creationQuestions_, 2);
  EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, kCoLogKey, "MicroStationDGN.Application")->text, "1");
  // This host was started by the creation and not by StartHost, so TearDown does not know it and
  // it has to be ended here through the owner of its bus name.
  if (const qint64 pid = BusNameOwnerPid(BusNameOf("MicroStationDGN.Application"))) ::kill(pid_t(pid), SIGTERM);
}

}  // namespace
}  // namespace rastrel::test

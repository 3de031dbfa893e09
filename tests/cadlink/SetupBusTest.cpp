// The first connection's set-up for every family and sub-version the
// reference host can present, through the real bus.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <signal.h>

#include "platform/Registry.h"
#include "cadlink/ZtInput.h"
#include "tests/cadlink/LinkBusSupport.h"

namespace rastrel::test {
namespace {

// Expected as the cancel prefix for newer ZwCAD and for GstarCAD 8, where older versions expect
// ^C^C.
const QString kEsc(QChar(27));

// One host to imitate and the state the link must reach with it. The host arguments decide what
// the imitated program reports about itself, and the set-up has to derive the remaining fields
// from that.
struct SetupCase {
  const char* label;
  QStringList host;
  // The bus name StartHost is given to wait for, also used to fetch the host's history when a
  // check fails. Hosts without automation use a name beginning with dde:.
  QString ready;
  TCadPlatform preset;  // the code the link starts with
  // Can differ from the preset: ZwCAD reporting version 19.0 starts as 21 and ends as 12, so it is
  // handled as AutoCAD from then on.
  TCadPlatform code;    // the code after the set-up
  // Depends on the route as well as the program: AutoCAD gives 0 over automation but 122 when it
  // is reached through the AutoCAD LT DDE service.
  int subVersion;
  const char* displayName;
  QString cancelPrefix;
  const char* project;  // file name of the VBA project, "" for none
  // Not implied by the project field: TurboCAD and CorelDRAW have no project file and still keep
  // VBA on, whereas BricsCAD 17 has none and turns it off.
  bool useVba;
};

class Setup : public LinkBusTest, public ::testing::WithParamInterface<SetupCase> {};

// Starts the host, stores any setting the case needs, runs the set-up and compares the resulting
// link state.
TEST_P(Setup, SetsCodeSubVersionPrefixAndProject) {
  const SetupCase& c = GetParam();
  ASSERT_TRUE(StartHost(c.host, c.ready));
  // These cases talk over DDE, so automation is switched off in the registry before the set-up
  // reads it. Codes 11 and 12 share the ACAD key, so one entry serves both.
  if (c.preset == 11 || c.label == QLatin1String("acad-lt-dde")) {
    ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio\\ACAD", "useaxauto", "0"));
  }
  Zt().platform = c.preset;
  // ztInitLink returns true when it leaves a link open, and that link is closed again. The values
  // found by the set-up stay in Zt() after the disconnect, which is what the checks below rely on.
  if (ztInitLink()) ztDisconnect();
  const ZtState& z = Zt();
  EXPECT_TRUE(z.cadAnswered) << History(c.ready).join('\n').toStdString();
  EXPECT_EQ(z.platform, c.code);
  EXPECT_EQ(z.subVersion, c.subVersion);
  EXPECT_EQ(z.displayName, QString::fromUtf8(c.displayName));
  EXPECT_EQ(z.cancelPrefix, c.cancelPrefix);
  // Compares the file name without its folder. An empty project path has an empty file name, which
  // matches the "" of cases without a project.
  EXPECT_EQ(QFileInfo(z.vbaProject).fileName(), QLatin1String(c.project));
  EXPECT_EQ(z.settings.useVbaMacro, c.useVba);
  EXPECT_FALSE(z.linkOpen);
}

// Expected as the cancel prefix for several families, among them AutoCAD over DDE, TurboCAD and
// MicroStation.
const QString kCmd = QStringLiteral("(command)\r");

// ZwCAD 2009 numbers model-space items from 0; the set-up says so before any
// raster is attached (other versions keep the base of 1 until it is probed).
TEST_F(LinkBusTest, ZwCad2009SetUpNumbersModelSpaceFromZero) {
  ASSERT_TRUE(StartHost({"--platform", "icad", "--progid", "ZWCAD.Application", "--app-fullname", "/opt/ZWCAD/zwcad.exe",
                         "--version", "2009.1"},
                        "ZWCAD.Application"));
  Zt().platform = 21;
  // Starts from 1 so that the 0 checked below must have been set during the set-up.
  ztBlockState().modelSpaceIndexBase = 1;
  if (ztInitLink()) ztDisconnect();
  // Version 2009.1 falls between its neighbours in the case table: 2008.1 gives 213 and 2010.05
  // gives 215.
  EXPECT_EQ(Zt().subVersion, 214);
  EXPECT_EQ(ztBlockState().modelSpaceIndexBase, 0);
}

// MicroStation 10 and later runs no BASIC macros: over DDE it refuses the
// version macro's key-in, and the link takes version 0 at once instead of
// waiting for a file that never comes (and showing the wait window), and
// sends no macro again.
TEST_F(LinkBusTest, MicroStation10OverDdeRefusesTheVersionMacroAtOnce) {
  const QString ustn = QStringLiteral("dde:Ustn");
  ASSERT_TRUE(StartHost({"--platform", "ustn-v8", "--version", "10.00.00.25", "--no-automation"}, ustn));
  // The stored 0 keeps the link on DDE, the one route this host offers. It has to be in the
  // registry before ztInitLink runs.
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio\\USTN", "useaxauto", "0"));
  int waits = 0;
  // Stands in for the wait window and returns at once, so an unwanted wait shows up in the count
  // instead of holding up the test.
  ztUi().wait = [&waits](TWaitModel&) {
    ++waits;
    return 0;
  };
  Zt().platform = 2;
  if (ztInitLink()) ztDisconnect();
  EXPECT_TRUE(Zt().cadAnswered);
  EXPECT_EQ(Zt().platform, 2);
  EXPECT_FALSE(Zt().settings.useAxAuto);
  // Asked after the link was closed: the version 0 taken during the set-up is still the answer.
  EXPECT_EQ(ztGetCadVersion(), 0);
  EXPECT_EQ(waits, 0);
  // Refused once, never sent again: picks and queries fail at once.
  EXPECT_EQ(History(ustn).filter("MACRO refused").size(), 1) << History(ustn).join('\n').toStdString();
}

// Neighbouring cases often differ in one argument, which shows what the set-up goes by. The
// progeCAD 2010 and 2017 hosts differ in the year in their program path and give 210 and 237. The
// ZwCAD hosts for 2008 and 2010 share ProgID and path, so the version number alone separates 213
// without VBA from 215 with its own project file. When a new program version is added, a case
// beside its nearest relative keeps such distinctions visible.
INSTANTIATE_TEST_SUITE_P(
    EveryFamily, Setup,
    ::testing::Values(
        SetupCase{"acad", {"--platform", "acad"}, "AutoCAD.Application", 12, 12, 0, "AutoCAD", "", "Zentrio_1_2.dvb", true},
        SetupCase{"acad-lt-dde", {"--platform", "acad", "--no-automation", "--dde", "AutoCAD LT.DDE"},
                  "dde:AutoCAD LT.DDE", 12, 12, 122, "AutoCAD", kCmd, "Zentrio_1_2.dvb", true},
        SetupCase{"bricscad17", {"--platform", "acad", "--progid", "BricscadApp.AcadApplication", "--app-name", "BricsCAD",
                                 "--version", "17.2.10"},
                  "BricscadApp.AcadApplication", 12, 12, 126, "Bricscad", kCmd, "", false},
        SetupCase{"bricscad11", {"--platform", "acad", "--progid", "BricscadApp.AcadApplication.2", "--app-name", "BricsCAD",
                                 "--version", "11.4", "--app-path", "C:/Bricsys/Bricscad V11"},
                  "BricscadApp.AcadApplication.2", 12, 12, 0, "Bricscad", kCmd, "Zentrio_1_Brics11_2.dvb", true},
        SetupCase{"acad-r14", {"--platform", "acad-r14"}, "dde:AutoCAD.R14.DDE", 11, 11, 0, "AutoCAD", kCmd, "", true},
        SetupCase{"progecad2013", {"--platform", "icad", "--app-name", "progeCAD", "--app-fullname", "/opt/progeCAD 2013/icad.exe"},
                  "ICAD.Application", 21, 21, 233, "progeCAD", "^C^C", "Zentrio_1_proge2013_2.vbi", true},
        SetupCase{"progecad2010", {"--platform", "icad", "--app-fullname", "/opt/progeCAD 2010/icad.exe"},
                  "ICAD.Application", 21, 21, 210, "progeCAD", "^C^C", "Zentrio_1_proge.vbi", true},
        SetupCase{"progecad2017", {"--platform", "icad", "--app-fullname", "/opt/progeCAD 2017/icad.exe"},
                  "ICAD.Application", 21, 21, 237, "progeCAD", "^C^C", "", false},
        SetupCase{"zwcad2010", {"--platform", "icad", "--progid", "ZWCAD.Application", "--app-fullname", "/opt/ZWCAD/zwcad.exe",
                                "--version", "2010.05"},
                  "ZWCAD.Application", 21, 21, 215, "ZwCAD", "^C^C", "Zentrio_1_5.zvb", true},
        SetupCase{"zwcad2008", {"--platform", "icad", "--progid", "ZWCAD.Application", "--app-fullname", "/opt/ZWCAD/zwcad.exe",
                                "--version", "2008.1"},
                  "ZWCAD.Application", 21, 21, 213, "ZwCAD", "^C^C", "", false},
        SetupCase{"zwcad2017", {"--platform", "icad", "--progid", "ZWCAD.Application.2017", "--app-fullname",
                                "/opt/ZWCAD 2017/zwcad.exe", "--version", "2017"},
                  "ZWCAD.Application.2017", 21, 21, 216, "ZwCAD", kEsc, "", false},
        SetupCase{"zwcad19", {"--platform", "icad", "--progid", "ZWCAD.Application", "--app-fullname", "/opt/ZWCAD/zwcad.exe",
                              "--version", "19.0"},
                  "ZWCAD.Application", 21, 12, 0, "ZwCAD", kEsc, "", false},
        SetupCase{"gstar2012", {"--platform", "icad", "--progid", "Gcad.Application", "--app-fullname",
                                "/opt/GstarCAD2012/gcad.exe", "--version", "12.0"},
                  "Gcad.Application", 21, 21, 223, "GstarCAD", "^C^C", "Zentrio_1_gstar2012_3.vbi", true},
        SetupCase{"gstar2010", {"--platform", "icad", "--progid", "Gcad.Application.13", "--app-fullname",
                                "/opt/GstarCAD2010/gcad.exe", "--version", "7.0"},
                  "Gcad.Application.13", 21, 21, 222, "GstarCAD", "^C^C", "Zentrio_1_3.vbi", true},
        SetupCase{"gstar8", {"--platform", "icad", "--progid", "GStarCAD.Application", "--app-fullname",
                             "/opt/GstarCAD8/gstarcad8.exe", "--version", "8.0"},
                  "GStarCAD.Application", 21, 21, 0, "GStarCAD", kEsc, "", false},
        SetupCase{"nanocad", {"--platform", "icad", "--app-fullname", "/opt/nanoCAD/nCad.exe"}, "ICAD.Application", 21, 21, 250,
                  "IntelliCAD", "^C^C", "", false},
        SetupCase{"intersoft", {"--platform", "icad", "--app-fullname", "/opt/INTERsoft/icad.exe", "--version", "10.1"},
                  "ICAD.Application", 21, 21, 260, "IntelliCAD", "^C^C", "", false},
        SetupCase{"ares", {"--platform", "icad", "--progid", "PCAD_AC_X.AcadApplication", "--app-fullname", "/opt/Ares/ares.exe"},
                  "PCAD_AC_X.AcadApplication", 21, 21, 0, "Ares", "", "", false},
        SetupCase{"tcad", {"--platform", "tcad"}, "TurboCAD.Application", 31, 31, 0, "TurboCAD", kCmd, "", true},
        SetupCase{"dcad-express", {"--platform", "dcad", "--app-name", "DesignCAD Express"}, "DesignCADExpress.Application", 41, 41,
                  411, "DesignCAD", kCmd, "", true},
        SetupCase{"dcad", {"--platform", "dcad"}, "DesignCAD.Application", 41, 41, 0, "DesignCAD", kCmd, "", true},
        SetupCase{"corel", {"--platform", "corel"}, "CorelDRAW.Application.15", 60, 60, 0, "Corel DRAW", kCmd, "", true},
        SetupCase{"ustn-v8", {"--platform", "ustn-v8"}, "MicroStationDGN.Application", 2, 2, 0, "MicroStation", kCmd,
                  "Zentrio_1_2.mvba", true},
        SetupCase{"ustn-v8-connect", {"--platform", "ustn-v8", "--version", "10.00.00.25"}, "MicroStationDGN.Application", 2, 2, 0,
                  "MicroStation", kCmd, "", false},
        SetupCase{"ustn-v7", {"--platform", "ustn-v7"}, "MicroStation.Application", 1, 1, 0, "MicroStation", kCmd, "", true}),
    [](const ::testing::TestParamInfo<SetupCase>& info) {
      // Test names may hold only letters, digits and underscores, so acad-lt-dde becomes
      // acad_lt_dde. Labels must stay unique after this replacement.
      QString name = QString::fromLatin1(info.param.label);
      name.replace(u'-', u'_');
      return name.toStdString();
    });

// Covers the ways a program is found without a running object under its usual name, or is handed
// over by the Zentrio server.
class Registration : public LinkBusTest {};

TEST_F(Registration, AHostFoundOnlyByItsWindowRegistersThroughTheServer) {
  ASSERT_TRUE(StartHost({"--platform", "ztsvr"}, "ZentrioSvr.ZtApplication"));
  // An IntelliCAD whose automation object is not in the running table.
  ASSERT_TRUE(StartHost({"--platform", "icad", "--progid", "Nowhere.Application"}, "Nowhere.Application"));
  // Limits the search to one family. No code is preset in this test, so the 21 checked below comes
  // from detection.
  ztSetAllowedPlatforms({21});
  ztEnsureInit();
  EXPECT_EQ(Zt().platform, 21);
  EXPECT_TRUE(Zt().supplied);
  EXPECT_TRUE(Zt().cadAnswered);
  // The history must show a copydata entry: with no known object to call, the host was addressed
  // through its window.
  EXPECT_FALSE(HistoryOf("Nowhere.Application", "copydata").isEmpty())
      << History("Nowhere.Application").join('\n').toStdString();
  // No LISP script may be left behind in the exchange folder once the registration is over.
  EXPECT_TRUE(QDir(exchange_).entryList({"*.lsp"}, QDir::Files).isEmpty());
}

TEST_F(Registration, AutoCadFoundOverDdeIsUpgradedToAutomation) {
  ASSERT_TRUE(StartHost({"--platform", "ztsvr"}, "ZentrioSvr.ZtApplication"));
  ASSERT_TRUE(StartHost({"--platform", "acad"}, "AutoCAD.Application"));
  // Makes the link begin over DDE. Although 0 stays stored, useAxAuto must be true in memory
  // afterwards, because the object supplied through the server replaces the DDE route.
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\Zentrio\\ACAD", "useaxauto", "0"));
  ztSetAllowedPlatforms({12});
  ztEnsureInit();
  EXPECT_EQ(Zt().platform, 12);
  EXPECT_TRUE(Zt().supplied) << History("AutoCAD.Application").join('\n').toStdString();
  EXPECT_TRUE(Zt().settings.useAxAuto);
}

TEST_F(Registration, CommandLineTakesARegisteredHost) {
  ASSERT_TRUE(StartHost({"--platform", "ztsvr"}, "ZentrioSvr.ZtApplication"));
  ASSERT_TRUE(StartHost({"--platform", "tcad"}, "TurboCAD.Application"));
  // The connector is a second object that becomes available with the server host started above. It
  // accepts registrations.
  const hostbus::ObjectRef connector = hostbus::GetActiveObject("ZentrioSvrConnector.ZtConApplication");
  ASSERT_FALSE(connector.IsNull());
  const hostbus::ObjectRef app = hostbus::GetActiveObject("TurboCAD.Application");
  // The last argument is the platform code, which the link takes over below. As the first entry
  // registered, this program gets index 0.
  ASSERT_TRUE(hostbus::Invoke(connector, "AddCadApp", {hostbus::ObjectValue(app), 0, 31}).Ok());
  // Indexes count from 0. Parsing the argument also performs the set-up, so cadAnswered is already
  // true without a call to ztInitLink.
  ztParseCommandLine({"rastrel", "/ztsvr:0"});
  EXPECT_EQ(Zt().platform, 31);
  EXPECT_TRUE(Zt().supplied);
  EXPECT_TRUE(Zt().cadAnswered);
  // Without this reset the code 31 from the first call would still be there, and the check for 0
  // could not tell whether index 7 was rejected.
  ResetLink();
  ztParseCommandLine({"rastrel", "/ztsvr:7"});  // no such entry
  EXPECT_EQ(Zt().platform, 0);
}

TEST_F(Registration, MicroStationXmIsReachedByCreatingItsObject) {
  // A MicroStation window whose object is not running and that has no DDE:
  // the probe creates "MicroStationDGN.Application" (bus activation).
  ASSERT_TRUE(StartHost({"--platform", "ustn-v8", "--no-dde", "--progid", "Elsewhere.Application"}, "Elsewhere.Application"));
  Zt().platform = 2;
  if (ztInitLink()) ztDisconnect();
  EXPECT_EQ(Zt().platform, 2);
  // Reaching the program by creating its object yields 201, whereas a V8 object that is already
  // running gives 0 in the case table.
  EXPECT_EQ(Zt().subVersion, 201);
  EXPECT_TRUE(Zt().settings.useAxAuto);
  EXPECT_TRUE(Zt().cadAnswered);
  // The bus started this process, not StartHost, so the test ends it by its process id. The
  // condition skips an id of 0, because kill with 0 would signal the test's own process group.
  if (const qint64 pid = BusNameOwnerPid(BusNameOf("MicroStationDGN.Application"))) ::kill(pid_t(pid), SIGTERM);
}

}  // namespace
}  // namespace rastrel::test

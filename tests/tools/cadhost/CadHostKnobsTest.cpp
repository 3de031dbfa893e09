// The host's knobs that put the link into its rarer branches: late answers,
// members failing after a while, answers of the wrong type, CMDACTIVE bits
// 2 and 8, a creation that never completes and broken exchange files.
#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>
#include <optional>
#include <signal.h>

#include "platform/hostbus/BusNames.h"
#include "tests/tools/cadhost/CadHostTestSupport.h"

namespace rastrel::test {
namespace {

using hostbus::CallError;

// The name each test host must claim before it counts as started. CadHost also addresses its
// objects by it.
const QString kAcad = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));

// The knobs under test follow the common arguments, so each test names only what it changes.
QStringList Acad(QStringList more) {
  return QStringList{QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive"),
                     QStringLiteral("--input-timeout"), QStringLiteral("5")} + more;
}

// A failed call is recorded but does not end the test. An empty answer would then read as 0, the
// same as an idle host, so the failure message tells the two apart.
int CmdActive(CadHost& host) {
  const auto r = host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")});
  EXPECT_TRUE(r.Ok()) << r.message.toStdString();
  return r.value.toInt();
}

TEST(CadHostKnobs, SlowMemberAnswersLateAndTheHostServesOtherCallsMeanwhile) {
  CadHost host(Acad({QStringLiteral("--slow"), QStringLiteral("GetVariable=1500")}), kAcad);
  ASSERT_TRUE(host.Started());
  QStringList order;
  // The timer fires while the slow call below is still waiting, so this relies on Invoke running
  // the event loop during its wait. Had the host been blocked by the slow member, "name" could not
  // come first in the list.
  QTimer::singleShot(100, [&] {
    if (host.Call(host.app(), QStringLiteral("Name")).Ok()) order << QStringLiteral("name");
  });
  const auto slow = host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")});
  ASSERT_TRUE(slow.Ok()) << slow.message.toStdString();
  order << QStringLiteral("cmdactive");
  EXPECT_EQ(order, (QStringList{QStringLiteral("name"), QStringLiteral("cmdactive")}));
}

TEST(CadHostKnobs, FailAfterLetsAMemberAnswerThenFail) {
  CadHost host(Acad({QStringLiteral("--fail-after"), QStringLiteral("GetVariable=2")}), kAcad);
  ASSERT_TRUE(host.Started());
  // GetVariable=2 grants two good answers. The third identical call fails, so it is the count and
  // not the argument that matters.
  EXPECT_TRUE(host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).Ok());
  EXPECT_TRUE(host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).Ok());
  EXPECT_EQ(host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).error,
            CallError::Failed);
  // SetFail switches a member on and off at run time.
  const auto test = host.service(QStringLiteral("/test"));
  // FullName has no count of its own in this host, so only the switch can explain its failure and
  // its recovery.
  ASSERT_TRUE(host.Call(test, QStringLiteral("SetFail"), {QStringLiteral("FullName"), true}).Ok());
  EXPECT_EQ(host.Call(host.doc(), QStringLiteral("FullName")).error, CallError::Failed);
  ASSERT_TRUE(host.Call(test, QStringLiteral("SetFail"), {QStringLiteral("FullName"), false}).Ok());
  EXPECT_TRUE(host.Call(host.doc(), QStringLiteral("FullName")).Ok());
}

TEST(CadHostKnobs, WrongTypeAnswersATextForAPointAndForByRefValues) {
  CadHost host(Acad({QStringLiteral("--wrong-type"), QStringLiteral("GetPoint")}), kAcad);
  ASSERT_TRUE(host.Started());
  // The point is queued before the call, so GetPoint finds its input waiting.
  host.QueueInput(QStringLiteral("point 1 2"));
  hostbus::CallOptions unlimited;
  unlimited.timeoutMs = 20000;
  const auto r = hostbus::Invoke(host.utility(), QStringLiteral("GetPoint"), {}, unlimited);
  ASSERT_TRUE(r.Ok()) << r.message.toStdString();
  QList<double> d;
  EXPECT_FALSE(hostbus::ToDoubles(r.value, &d));
  EXPECT_EQ(r.value.userType(), QMetaType::QString);
  // Other members keep their types.
  EXPECT_EQ(host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("INSUNITS")}).value.userType(),
            QMetaType::Int);
}

TEST(CadHostKnobs, CmdActiveCarriesTransparentAndDialogBits) {
  {
    CadHost host(Acad({QStringLiteral("--cmdactive"), QStringLiteral("8")}), kAcad);
    ASSERT_TRUE(host.Started());
    EXPECT_EQ(CmdActive(host), 8);
    // The new value replaces the old bits and is not merged with them: after 8, setting 2 reads as
    // 2 and not as 10.
    ASSERT_TRUE(host.Call(host.service(QStringLiteral("/test")), QStringLiteral("SetCmdActive"), {2, 0}).Ok());
    EXPECT_EQ(CmdActive(host), 2);
    ASSERT_TRUE(host.Call(host.service(QStringLiteral("/test")), QStringLiteral("SetCmdActive"), {0, 0}).Ok());
    EXPECT_EQ(CmdActive(host), 0);
  }
  {
    // Only for a while after each command text.
    CadHost host(Acad({QStringLiteral("--cmdactive"), QStringLiteral("10=800")}), kAcad);
    ASSERT_TRUE(host.Started());
    // With a duration given, the bits stay off until the first command text arrives.
    EXPECT_EQ(CmdActive(host), 0);
    ASSERT_TRUE(host.Call(host.doc(), QStringLiteral("SendCommand"), {QStringLiteral("_CMDACTIVE\r")}).Ok());
    // 10 is 8 + 2. The mask ignores other bits that the command itself may set.
    EXPECT_EQ(CmdActive(host) & 10, 10);
    EXPECT_TRUE(WaitUntil([&] { return CmdActive(host) == 0; }, 5000));
  }
}

TEST(CadHostKnobs, HangOnCreateShowsTheWindowButTheCreationNeverCompletes) {
  // No CadHost is built in this test, so the check that its constructor makes has to be called
  // here.
  RequirePrivateBus();
  QString error;
  // Activation starts the host (see the .service file), which never claims the ProgID.
  const auto app = hostbus::CreateObject(QStringLiteral("AutoCAD.Application.25"), 3000, &error);
  EXPECT_TRUE(app.IsNull());
  std::optional<hostbus::WindowInfo> window;
  // The window may appear after CreateObject has given up, so it is polled for.
  EXPECT_TRUE(WaitUntil([&] {
    window = hostbus::FindWindowByClass(QStringLiteral("AfxMDIFrame140u"));
    return window.has_value();
  }, 10000));
  // This host was started by activation and has no HostProcess to end it, so its pid comes from
  // the window. The test for a positive pid matters, because kill with 0 would signal the test's
  // own process group.
  if (window && window->pid > 0) ::kill(pid_t(window->pid), SIGKILL);
  EXPECT_FALSE(BusNameHasOwner(hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application.25"))));
}

TEST(CadHostKnobs, GarbledExchangeFilesComeOutHalfOrWithoutDigits) {
  // The mode is a start argument, so each one needs a host of its own.
  for (const QString& mode : {QStringLiteral("half"), QStringLiteral("garbage")}) {
    CadHost host(Acad({QStringLiteral("--garble-exchange"), mode}), kAcad);
    ASSERT_TRUE(host.Started());
    const QString file = host.exchange() + QStringLiteral("/out.txt");
    const QString lisp = QStringLiteral("(setq f (open \"%1\" \"w\")) (print \"12345678\" f) (close f)\r").arg(file);
    ASSERT_TRUE(host.Call(host.doc(), QStringLiteral("SendCommand"), {lisp}).Ok());
    // Waiting for content and not for mere existence is needed because opening with "w" creates
    // the file before print fills it.
    ASSERT_TRUE(WaitUntil([&] { return !ReadAnsi(file).isEmpty(); }, 5000)) << mode.toStdString();
    const QString text = ReadAnsi(file);
    // print writes a line break, the quoted text and a blank: 13 bytes.
    if (mode == QLatin1String("half")) EXPECT_EQ(text, QStringLiteral("\r\n\"123")) << text.toStdString();
    else EXPECT_EQ(text, QStringLiteral("\r\n\"########\" "));
  }
}

}  // namespace
}  // namespace rastrel::test

/*
 * Checks how a CAD test host is found, started and asked for points. The input tests pair a
 * blocking GetPoint or GetCorner with something that ends it: input queued beforehand, a timer
 * that fires during the call, or the host's own time limit. Results come back as values or as a
 * CallError, and History() shows what the host took in. Each test starts a host of its own, so
 * none relies on what another has left.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <signal.h>

#include "platform/hostbus/BusNames.h"
#include "tests/tools/cadhost/CadHostTestSupport.h"

namespace rastrel::test {
namespace {

using hostbus::CallError;
using hostbus::CallOptions;
using hostbus::kNoTimeout;

const QString kAcad = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));

// For calls that wait on the user: the host's own input limit has to end them, not the caller's
// timeout.
CallOptions Unlimited() {
  CallOptions o;
  o.timeoutMs = kNoTimeout;
  return o;
}

TEST(CadHostObjects, RunningHostIsFoundAndNothingIsStartedByLooking) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive")}, kAcad);
  ASSERT_TRUE(host.Started());
  // The spelling differs from the "AutoCAD" behind kAcad on purpose of the check: the lookup has
  // to find the host whatever the case.
  const auto app = hostbus::GetActiveObject(QStringLiteral("AutoCad.Application"));
  ASSERT_FALSE(app.IsNull());
  EXPECT_EQ(hostbus::GetProperty(app, QStringLiteral("Name")).value.toString(), QStringLiteral("AutoCAD"));
  EXPECT_TRUE(hostbus::DdeConnect(QStringLiteral("AutoCAD.R24.DDE"), QStringLiteral("SYSTEM")).has_value());
  const auto window = hostbus::FindWindowByTitlePrefix(QStringLiteral("AutoCAD "));
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->pid, host.Pid());
  // ICAD.Application can be activated, but looking does not start it.
  EXPECT_TRUE(hostbus::GetActiveObject(QStringLiteral("ICAD.Application")).IsNull());
  // An activation set off by the lookup would need a moment to show, so the name is checked only
  // after a pause.
  SpinFor(300);
  EXPECT_FALSE(BusNameHasOwner(hostbus::ProgIdBusName(QStringLiteral("ICAD.Application"))));
  // A member outside the contract answers "unknown member".
  EXPECT_EQ(host.Call(host.doc(), QStringLiteral("Close")).error, CallError::UnknownMember);
  // RunCommand belongs to the application object on the icad platform; on acad it has to be
  // unknown, and commands go through the document's SendCommand.
  EXPECT_EQ(host.Call(host.app(), QStringLiteral("RunCommand"), {QStringLiteral("x")}).error, CallError::UnknownMember);
}

// Here the host is started by CreateObject and not by a CadHost, so the test has to end it itself.
TEST(CadHostObjects, CreateObjectStartsAnIntelliCadHost) {
  RequirePrivateBus();
  QString error;
  const auto app = hostbus::CreateObject(QStringLiteral("ICAD.Application"), 20000, &error);
  ASSERT_FALSE(app.IsNull()) << error.toStdString();
  // Asked for now, because once the host has quit the name has no owner to look up.
  const qint64 pid = BusNameOwnerPid(app.service);
  EXPECT_EQ(hostbus::GetProperty(app, QStringLiteral("Name")).value.toString(), QStringLiteral("progeCAD"));
  EXPECT_TRUE(hostbus::FindWindowByClass(QStringLiteral("IntelliCADApplicationWindow")).has_value());
  EXPECT_TRUE(hostbus::Invoke(hostbus::ObjectRef{app.service, QStringLiteral("/test")}, QStringLiteral("Quit")).Ok());
  // Killed only if the name is still taken after 5 seconds. The check on pid matters, since kill()
  // with 0 or a negative number signals whole groups of processes.
  if (!WaitForBusName(app.service, false, 5000) && pid > 0) ::kill(pid_t(pid), SIGKILL);
}

TEST(CadHostInput, WaitingGetPointKeepsTheHostAnsweringAndEndsOnAClick) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive"),
                QStringLiteral("--input-timeout"), QStringLiteral("30")},
               kAcad);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(host.Call(host.utility(), QStringLiteral("Prompt"), {QStringLiteral("Wskaż punkt \r")}).Ok());
  int cmdActive = -1;
  CallError second = CallError::None;
  QString pendingPrompt;
  // Fires while the GetPoint below is still waiting, so that call has to keep this process's event
  // loop running. The last step queues the click that ends the wait.
  QTimer::singleShot(300, [&] {
    cmdActive = host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).value.toInt();
    CallOptions once;
    // With retries this call could hold out for the first GetPoint to end, but the click that ends
    // it is queued only two lines further on.
    once.retryBusy = false;
    second = hostbus::Invoke(host.utility(), QStringLiteral("GetPoint"), {}, once).error;
    pendingPrompt = host.Call(host.service(QStringLiteral("/test")), QStringLiteral("PendingPrompt")).value.toString();
    host.QueueInput(QStringLiteral("point 500000 5600000"));
  });
  const auto point = hostbus::Invoke(host.utility(), QStringLiteral("GetPoint"), {}, Unlimited());
  ASSERT_TRUE(point.Ok()) << point.message.toStdString();
  QList<double> xyz;
  ASSERT_TRUE(hostbus::ToDoubles(point.value, &xyz));
  // The queued point named just two coordinates, so z comes back as 0.
  EXPECT_EQ(xyz, (QList<double>{500000, 5600000, 0}));
  EXPECT_EQ(cmdActive, 1);
  EXPECT_EQ(second, CallError::Busy);
  EXPECT_EQ(pendingPrompt, QStringLiteral("Wskaż punkt \r"));
  EXPECT_EQ(host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).value.toInt(), 0);
  EXPECT_TRUE(host.History().contains(QStringLiteral("input: point 500000.000000 5600000.000000 0.000000 <- Wskaż punkt \r")));

  // The second corner, then Esc sent to the command line ends a wait.
  host.QueueInput(QStringLiteral("point 10 20 0"));
  const auto corner = hostbus::Invoke(host.utility(), QStringLiteral("GetCorner"),
                                      {hostbus::PointValue(0, 0, 0), QStringLiteral("Określ przeciwległy narożnik: ")}, Unlimited());
  ASSERT_TRUE(hostbus::ToDoubles(corner.value, &xyz));
  EXPECT_EQ(xyz, (QList<double>{10, 20, 0}));
  QTimer::singleShot(200, [&] { host.Call(host.doc(), QStringLiteral("SendCommand"), {QString(QChar(27))}); });
  EXPECT_EQ(hostbus::Invoke(host.utility(), QStringLiteral("GetPoint"), {}, Unlimited()).error, CallError::Cancelled);
  // A queue entry can hold several steps, parted by semicolons: here a pause, then Esc.
  host.QueueInput(QStringLiteral("wait 100; esc"));
  EXPECT_EQ(hostbus::Invoke(host.utility(), QStringLiteral("GetPoint"), {}, Unlimited()).error, CallError::Cancelled);
}

// A request that nobody answers must end like Esc. The limit is one second; the lower bound of 800
// ms shows that the host really waited, and the wide upper bound allows for a slow machine.
TEST(CadHostInput, EmptyQueueEndsAsEscAfterTheTimeout) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive"),
                QStringLiteral("--input-timeout"), QStringLiteral("1")},
               kAcad);
  ASSERT_TRUE(host.Started());
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(hostbus::Invoke(host.utility(), QStringLiteral("GetPoint"), {}, Unlimited()).error, CallError::Cancelled);
  EXPECT_GE(clock.elapsed(), 800);
  EXPECT_LT(clock.elapsed(), 8000);
}

// Runs the icad platform under another program name, with points passed as objects that have x and
// y properties instead of as arrays of numbers.
TEST(CadHostInput, IntelliCadPointObjects) {
  const QString icad = hostbus::ProgIdBusName(QStringLiteral("ZWCAD.Application"));
  CadHost host({QStringLiteral("--platform"), QStringLiteral("icad"), QStringLiteral("--progid"), QStringLiteral("ZWCAD.Application"),
                QStringLiteral("--point-objects"), QStringLiteral("on"), QStringLiteral("--no-interactive"),
                QStringLiteral("--window-class"), QStringLiteral("ZwCADApplicationWindow")},
               icad);
  ASSERT_TRUE(host.Started());
  const auto lib = host.Call(host.app(), QStringLiteral("Library"));
  ASSERT_TRUE(lib.IsObject());
  const auto zero = hostbus::Invoke(lib.Object(), QStringLiteral("CreatePoint"), {0.0, 0.0, 0.0});
  ASSERT_TRUE(zero.IsObject());
  host.QueueInput(QStringLiteral("point 7.5 8.25"));
  const auto picked = hostbus::Invoke(host.utility(), QStringLiteral("GetCorner"), {zero.value}, Unlimited());
  ASSERT_TRUE(picked.IsObject()) << picked.message.toStdString();
  EXPECT_DOUBLE_EQ(hostbus::GetProperty(picked.Object(), QStringLiteral("x")).value.toDouble(), 7.5);
  EXPECT_DOUBLE_EQ(hostbus::GetProperty(picked.Object(), QStringLiteral("y")).value.toDouble(), 8.25);
  // Angle 0 and distance 2 from the picked point move it along x alone: 7.5 + 2 = 9.5.
  const auto polar = hostbus::Invoke(host.utility(), QStringLiteral("PolarPoint"), {picked.value, 0.0, 2.0});
  ASSERT_TRUE(polar.IsObject());
  EXPECT_DOUBLE_EQ(hostbus::GetProperty(polar.Object(), QStringLiteral("x")).value.toDouble(), 9.5);
  EXPECT_EQ(host.Call(host.utility(), QStringLiteral("TranslateCoordinates"), {zero.value, 0, 1, 0}).error,
            CallError::UnknownMember);
}

TEST(CadHostInput, IntelliCadCommandsLispAndPostedKeys) {
  const QString icad = hostbus::ProgIdBusName(QStringLiteral("ICAD.Application"));
  CadHost host({QStringLiteral("--platform"), QStringLiteral("icad"), QStringLiteral("--no-interactive"),
                QStringLiteral("--input-timeout"), QStringLiteral("30")},
               icad);
  ASSERT_TRUE(host.Started());
  // The IntelliCAD cancel prefix in front of inline LISP.
  ASSERT_TRUE(host.Call(host.app(), QStringLiteral("RunCommand"), {QStringLiteral("^C^C(setq a 5)\r")}).Ok());
  // RunCommand may return before the expression is evaluated, so this polls until a holds 5 and (+
  // a 1) gives 6.
  ASSERT_TRUE(WaitUntil([&] {
    return host.Call(host.doc(), QStringLiteral("EvaluateLispExpression"), {QStringLiteral("(+ a 1)")}).value.toInt() == 6;
  }));
  // car needs a list, so the LISP error has to reach the caller as a failed call.
  EXPECT_EQ(host.Call(host.doc(), QStringLiteral("EvaluateLispExpression"), {QStringLiteral("(car 1)")}).error, CallError::Failed);
  // Esc posted to the window as a bare key down (0, VK_ESCAPE) ends a waiting GetPoint.
  const auto window = hostbus::FindWindowByClass(QStringLiteral("IntelliCADApplicationWindow"));
  ASSERT_TRUE(window.has_value());
  QTimer::singleShot(200, [&] { hostbus::PostKeys(*window, QString(QChar(0)) + QChar(27)); });
  EXPECT_EQ(hostbus::Invoke(host.utility(), QStringLiteral("GetPoint"), {}, Unlimited()).error, CallError::Cancelled);
  // The history entry holds the Esc alone, without the leading zero character of the posted text.
  EXPECT_TRUE(host.History().contains(QStringLiteral("keys: ") + QChar(27)));
}

}  // namespace
}  // namespace rastrel::test

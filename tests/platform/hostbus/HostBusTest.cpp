/*
 * Drives a separate peer process over the session bus with the client calls and compares the
 * answers with what that peer is programmed to give. The fixture starts a fresh peer for each
 * test, waits for its bus name and looks it up as app_, so the state the peer keeps (log, caption,
 * visibility, pending input) begins anew. Tests of delayed input schedule further calls with
 * timers, which fire while an outer Invoke is still waiting and runs the event loop. A pending
 * GetPoint must be ended by a Click, an Esc or the death of the peer, otherwise a call without a
 * time limit does not return.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <signal.h>

#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"
#include "tests/platform/hostbus/BusTestSupport.h"

namespace rastrel::hostbus {
namespace {

using rastrel::test::HostProcess;

// peer_ owns the process, while app_ is just a service name and a path. It can therefore still be
// used after the process has died, and then reaches whichever host owns the name.
class HostBus : public ::testing::Test {
 protected:
  void SetUp() override {
    rastrel::test::RequirePrivateBus();
    // A fatal failure inside the helper returns from the helper only. Without this check SetUp
    // would go on and start a host on the wrong bus.
    if (HasFatalFailure()) return;
    peer_ = std::make_unique<HostProcess>(QStringLiteral(HOSTBUS_TEST_PEER),
                                          QStringList{QStringLiteral("--progid"), QStringLiteral("PeerTest.Running"),
                                                      QStringLiteral("--progid"), QStringLiteral("PeerTest.Running.2")});
    ASSERT_TRUE(peer_->Start(ProgIdBusName(QStringLiteral("PeerTest.Running"))));
    app_ = GetActiveObject(QStringLiteral("PeerTest.Running"));
    ASSERT_FALSE(app_.IsNull());
  }
  // Runs after a failed SetUp too, when peer_ may still be null; the reset then does nothing.
  void TearDown() override { peer_.reset(); }

  std::unique_ptr<HostProcess> peer_;
  ObjectRef app_;
};

TEST_F(HostBus, ValuesKeepTheirKindBothWays) {
  const CallResult name = GetProperty(app_, QStringLiteral("name"));  // names are case-insensitive
  ASSERT_TRUE(name.Ok()) << name.message.toStdString();
  EXPECT_EQ(name.value.toString(), QStringLiteral("peer"));

  // The peer answers with the type names it received, in argument order, so this shows the kinds
  // after the trip: 7 has to arrive as int and 2.5 as double.
  const CallResult types = Invoke(app_, QStringLiteral("TypeOf"),
                                  {QStringLiteral("s"), 7, 2.5, true, PointValue(1, 2, 3),
                                   QVariant::fromValue(QList<QList<double>>{{1, 0}, {0, 1}}),
                                   QVariantList{1, QStringLiteral("x")}, ObjectValue(app_),
                                   ObjectValue(ObjectRef{QStringLiteral(":1.999"), QStringLiteral("/other")})});
  ASSERT_TRUE(types.Ok()) << types.message.toStdString();
  // A reference to the peer's own object arrives with an empty service ("object:|/app"). A foreign
  // one keeps its service, and the second colon in "object::1.999" belongs to the bus name.
  EXPECT_EQ(types.value.toString(),
            QStringLiteral("QString,int,double,bool,QList<double>,QList<QList<double>>,QVariantList,"
                           "object:|/app,object::1.999|/other"));

  const CallResult point = GetProperty(app_, QStringLiteral("Origin"));
  QList<double> xyz;
  ASSERT_TRUE(ToDoubles(point.value, &xyz));
  EXPECT_EQ(xyz, (QList<double>{1.5, -2.25, 0}));

  // Object references come back usable against the same host.
  const CallResult child = Invoke(app_, QStringLiteral("Child"));
  // The peer gives this reference without a service; the call that follows shows that what arrives
  // here leads back to the peer.
  ASSERT_TRUE(child.IsObject());
  EXPECT_EQ(GetProperty(child.Object(), QStringLiteral("Name")).value.toString(), QStringLiteral("child"));

  // A reference to one of the caller's own objects comes back as the caller's.
  const ObjectRef mine{QDBusConnection::sessionBus().baseService(), QStringLiteral("/mine")};
  const CallResult echoed = Invoke(app_, QStringLiteral("EchoFirst"), {ObjectValue(mine)});
  ASSERT_TRUE(echoed.IsObject());
  EXPECT_EQ(echoed.Object(), mine);

  const CallResult nothing = Invoke(app_, QStringLiteral("Nothing"));
  EXPECT_TRUE(nothing.Ok());
  // A void reply is a success without a value, so Ok() alone does not tell whether there is
  // something to read.
  EXPECT_FALSE(nothing.hasValue);

  const CallResult swapped = Invoke(app_, QStringLiteral("Swap"), {1.25, 2.5});
  ASSERT_TRUE(swapped.Ok());
  EXPECT_FALSE(swapped.value.toBool());
  // byRef is looked up by argument position: position 0 went in as 1.25 and comes back as 2.5.
  EXPECT_DOUBLE_EQ(swapped.byRef.value(0).toDouble(), 2.5);
  EXPECT_DOUBLE_EQ(swapped.byRef.value(1).toDouble(), 1.25);

  ASSERT_TRUE(PutProperty(app_, QStringLiteral("Caption"), QStringLiteral("new")).Ok());
  EXPECT_EQ(GetProperty(app_, QStringLiteral("Caption")).value.toString(), QStringLiteral("new"));
}

TEST_F(HostBus, ErrorsAreNamed) {
  EXPECT_EQ(Invoke(app_, QStringLiteral("NoSuchMember")).error, CallError::UnknownMember);
  EXPECT_EQ(GetProperty(app_, QStringLiteral("NoSuchProperty")).error, CallError::UnknownMember);
  // Name has a getter but no setter in the peer; writing it is reported like a member that does
  // not exist.
  EXPECT_EQ(PutProperty(app_, QStringLiteral("Name"), 1).error, CallError::UnknownMember);
  EXPECT_EQ(Invoke(app_, QStringLiteral("Fail")).error, CallError::Failed);
  // Here the service runs but has nothing at this path. The next call has a path but no running
  // service, which is a different error.
  EXPECT_EQ(Invoke(ObjectRef{app_.service, QStringLiteral("/gone")}, QStringLiteral("Name")).error, CallError::NoObject);
  EXPECT_EQ(Invoke(ObjectRef{ProgIdBusName(QStringLiteral("Nobody.Here")), QStringLiteral("/app")}, QStringLiteral("Name")).error,
            CallError::NotRunning);
  // A null reference counts as a missing object, not as a host that is not running.
  EXPECT_EQ(Invoke(ObjectRef{}, QStringLiteral("Name")).error, CallError::NoObject);
}

TEST_F(HostBus, GetActiveObjectFindsRunningHostsAndStartsNothing) {
  EXPECT_FALSE(GetActiveObject(QStringLiteral("peertest.running.2")).IsNull());
  // An activatable ProgID that is not running is not started by looking.
  EXPECT_TRUE(GetActiveObject(QStringLiteral("PeerTest.Activated")).IsNull());
  // A host started by mistake would need some time to claim its name, so its absence is checked
  // only after a pause.
  rastrel::test::SpinFor(300);
  EXPECT_FALSE(rastrel::test::BusNameHasOwner(ProgIdBusName(QStringLiteral("PeerTest.Activated"))));
  // Nor by calling it.
  EXPECT_EQ(Invoke(ObjectRef{ProgIdBusName(QStringLiteral("PeerTest.Activated")), QStringLiteral("/app")},
                   QStringLiteral("Name")).error,
            CallError::NotRunning);
  EXPECT_FALSE(rastrel::test::BusNameHasOwner(ProgIdBusName(QStringLiteral("PeerTest.Activated"))));
}

TEST_F(HostBus, CreateObjectStartsAHostByActivation) {
  QString error;
  const ObjectRef created = CreateObject(QStringLiteral("PeerTest.Activated"), 15000, &error);
  ASSERT_FALSE(created.IsNull()) << error.toStdString();
  // The name tells the activated host from the fixture's peer, which answers "peer".
  EXPECT_EQ(GetProperty(created, QStringLiteral("Name")).value.toString(), QStringLiteral("activated"));
  // Read before Quit, because the name has no owner to ask about once the host has gone.
  const qint64 pid = rastrel::test::BusNameOwnerPid(created.service);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Invoke(created, QStringLiteral("Quit")).Ok());
  // No HostProcess owns this host, so nothing else here would end it if it still held its name
  // five seconds after Quit.
  if (!rastrel::test::WaitForBusName(created.service, false, 5000)) ::kill(pid_t(pid), SIGKILL);
  EXPECT_TRUE(CreateObject(QStringLiteral("PeerTest.NoServiceFile"), 5000).IsNull());
}

TEST_F(HostBus, DelayedInputKeepsBothSidesResponsive) {
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  QString nameDuringInput;
  CallError secondInput = CallError::None;
  // Fires while the outer GetPoint below is pending. Click has to come last: it completes that
  // call, and a second GetPoint after it would be accepted instead of refused.
  QTimer::singleShot(200, [&] {
    nameDuringInput = GetProperty(app_, QStringLiteral("Name")).value.toString();
    CallOptions once;
    // With retries on, this call would go on repeating while the first input is pending, and the
    // Click that ends that input comes only after it.
    once.retryBusy = false;
    secondInput = Invoke(app_, QStringLiteral("GetPoint"), {}, once).error;
    Invoke(app_, QStringLiteral("Click"), {10.0, 20.0});
  });
  CallOptions input;
  input.timeoutMs = kNoTimeout;
  const CallResult point = Invoke(app_, QStringLiteral("GetPoint"), {}, input);
  ASSERT_TRUE(point.Ok()) << point.message.toStdString();
  QList<double> xyz;
  ASSERT_TRUE(ToDoubles(point.value, &xyz));
  EXPECT_EQ(xyz, (QList<double>{10, 20, 0}));
  EXPECT_EQ(nameDuringInput, QStringLiteral("peer"));
  EXPECT_EQ(secondInput, CallError::Busy);
  // About ten ticks of 20 ms fit into the 200 ms before the click; asking for five leaves room for
  // a slow machine.
  EXPECT_GE(ticks, 5);  // the caller's event loop ran during the wait

  // Scheduled before the call it cancels, since the next line does not return until Esc has been
  // handled.
  QTimer::singleShot(100, [&] { Invoke(app_, QStringLiteral("Esc")); });
  EXPECT_EQ(Invoke(app_, QStringLiteral("GetPoint"), {}, input).error, CallError::Cancelled);
}

TEST_F(HostBus, BusyHostIsRetriedUntilTheLimit) {
  CallOptions input;
  input.timeoutMs = kNoTimeout;
  CallResult second;
  QElapsedTimer clock;
  // By now the outer GetPoint occupies the host, so this second one meets Busy until its own 600
  // ms are used up.
  QTimer::singleShot(50, [&] {
    CallOptions shortLimit;
    shortLimit.timeoutMs = 600;
    clock.start();
    second = Invoke(app_, QStringLiteral("GetPoint"), {}, shortLimit);
    const qint64 spent = clock.elapsed();
    // At least 400 ms shows that the call did not give up at the first Busy answer; the upper
    // bound shows that the limit ended it.
    EXPECT_GE(spent, 400);
    EXPECT_LT(spent, 3000);
    // Releases the outer GetPoint, which has no time limit of its own.
    Invoke(app_, QStringLiteral("Esc"));
  });
  Invoke(app_, QStringLiteral("GetPoint"), {}, input);
  EXPECT_EQ(second.error, CallError::Timeout);
}

TEST_F(HostBus, HostDyingMidCallGivesAnErrorAtOnce) {
  const qint64 pid = peer_->Pid();
  // kill() with process id 0 would signal the test's own process group.
  ASSERT_GT(pid, 0);
  QElapsedTimer clock;
  QTimer::singleShot(200, [&] {
    // Started right before the kill, so the time checked below covers only how long the loss takes
    // to be noticed.
    clock.start();
    ::kill(pid_t(pid), SIGKILL);
  });
  CallOptions input;
  // Without a time limit, a timeout cannot be what ends this call.
  input.timeoutMs = kNoTimeout;
  const CallResult r = Invoke(app_, QStringLiteral("GetPoint"), {}, input);
  EXPECT_EQ(r.error, CallError::Disconnected) << r.message.toStdString();
  EXPECT_LT(clock.elapsed(), 2000);
  // A new call finds no owner of the name and gets NotRunning, unlike the call that was cut off
  // midway.
  EXPECT_EQ(Invoke(app_, QStringLiteral("Name")).error, CallError::NotRunning);
}

TEST_F(HostBus, SecondHostWithTheSameProgIdWaitsAndTakesOver) {
  HostProcess second(QStringLiteral(HOSTBUS_TEST_PEER),
                     {QStringLiteral("--progid"), QStringLiteral("PeerTest.Running"), QStringLiteral("--name"), QStringLiteral("second")});
  // The first peer already owns this name, so the wait does not prove that the second has asked
  // for it. The pause that follows gives it time to do so.
  ASSERT_TRUE(second.Start(ProgIdBusName(QStringLiteral("PeerTest.Running"))));
  rastrel::test::SpinFor(300);
  EXPECT_EQ(GetProperty(app_, QStringLiteral("Name")).value.toString(), QStringLiteral("peer"));
  peer_->Kill();
  // app_ addresses the name, not the process, so the same reference reaches the successor. Reads
  // that fail during the handover give an empty string and are simply repeated.
  EXPECT_TRUE(rastrel::test::WaitUntilTrue([&] {
    return GetProperty(app_, QStringLiteral("Name")).value.toString() == QStringLiteral("second");
  }));
}

TEST_F(HostBus, StandardPropertiesInterfaceServesDebuggingTools) {
  QDBusMessage get = QDBusMessage::createMethodCall(app_.service, app_.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  // The message is built by hand, without the client calls, as a general bus tool would do it. Get
  // takes the interface and the property name, and its answer is wrapped in a variant.
  get << QLatin1String(kDispatchInterface) << QStringLiteral("Name");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString(), QStringLiteral("peer"));
}

TEST_F(HostBus, DdeConversationsExecuteText) {
  EXPECT_FALSE(DdeConnect(QStringLiteral("Nobody.DDE"), QStringLiteral("SYSTEM")).has_value());
  // The peer registers "Peer.DDE" and "SYSTEM"; the lower-case spelling must find them as well.
  const auto dde = DdeConnect(QStringLiteral("peer.dde"), QStringLiteral("system"));
  ASSERT_TRUE(dde.has_value());
  EXPECT_TRUE(DdeExecute(*dde, QStringLiteral("(command)\r_LINE\r"), true));
  EXPECT_TRUE(DdeExecute(*dde, QStringLiteral("x"), false));
  EXPECT_EQ(Invoke(app_, QStringLiteral("Log")).value.toStringList(),
            (QStringList{QStringLiteral("dde:(command)\r_LINE\r|wait"), QStringLiteral("dde:x|nowait")}));
}

TEST_F(HostBus, WindowsAreFoundAndDriven) {
  const auto byClass = FindWindowByClass(QStringLiteral("peerwindowclass"));
  ASSERT_TRUE(byClass.has_value());
  EXPECT_EQ(byClass->pid, peer_->Pid());
  EXPECT_FALSE(byClass->visible);
  EXPECT_TRUE(FindWindowByTitlePrefix(QStringLiteral("peer - [")).has_value());
  EXPECT_TRUE(FindWindowByTitlePart(QStringLiteral("plan.dwg")).has_value());
  // The title is "peer - [plan.dwg]": it contains "plan" but does not begin with it.
  EXPECT_FALSE(FindWindowByTitlePrefix(QStringLiteral("plan")).has_value());
  EXPECT_FALSE(FindWindowByClass(QStringLiteral("MstnTop")).has_value());
  EXPECT_TRUE(RaiseWindow(*byClass));
  EXPECT_TRUE(ShowWindow(*byClass));
  // NUL is added as a QChar because it would end a plain C string. The four keys have the codes 0,
  // 13, 97 and 27, as the log shows below.
  EXPECT_TRUE(PostKeys(*byClass, QString(QChar(0)) + QChar(13) + QStringLiteral("a\x1b")));
  EXPECT_TRUE(CopyData(*byClass, 0, QStringLiteral("(load\"c:/t/a\")\r")));
  // byClass holds the state from the time of the search, so a new search is needed to see the
  // window visible.
  EXPECT_TRUE(FindWindowByClass(QStringLiteral("PeerWindowClass"))->visible);
  EXPECT_EQ(Invoke(app_, QStringLiteral("Log")).value.toStringList(),
            (QStringList{QStringLiteral("raise"), QStringLiteral("show"), QStringLiteral("keys:0,13,97,27"),
                         QStringLiteral("copydata:0:(load\"c:/t/a\")\r")}));
}

}  // namespace
}  // namespace rastrel::hostbus

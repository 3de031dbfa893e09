// A small host for the bus layer's own tests: one application object with
// members that exercise every kind of value, a delayed input member, a DDE
// topic and a window.
#include <algorithm>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <unistd.h>

#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostServer.h"

using namespace rastrel::hostbus;

// Adds the objects first, then claims the names, then runs the event loop, so a client that finds
// a name also finds the objects behind it. The handlers share locals of main by reference; these
// stay alive because main remains in exec() until the peer quits.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption progId(QStringLiteral("progid"), QStringLiteral("ProgID"), QStringLiteral("id"));
  const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("text"),
                                QStringLiteral("peer"));
  parser.addOptions({progId, name});
  parser.process(app);

  HostServer server;
  QString error;
  // Ends before any name is claimed, so a test waiting for the peer sees no owner.
  if (!server.Start(&error)) {
    qCritical("%s", qPrintable(error));
    return 2;
  }
  // Without its bus the peer can no longer be reached or told to quit, so it ends by itself.
  QObject::connect(&server, &HostServer::BusLost, &app, &QCoreApplication::quit);

  QStringList log;
  // Holds one call at most, since GetPoint refuses a new one while the list is not empty.
  QList<HostCall> pending;
  // Answers the waiting GetPoint: a valid point is its result, an invalid QVariant cancels it.
  // With nothing waiting it does nothing, so a stray Click or Esc still succeeds.
  auto finishInput = [&](const QVariant& point) {
    if (pending.isEmpty()) return;
    // Taken off the list before it is answered, so the next GetPoint is no longer refused as busy.
    HostCall call = pending.takeFirst();
    point.isValid() ? call.Reply(point) : call.Fail(CallError::Cancelled, QStringLiteral("Esc"));
  };

  DispatchObject* a = server.AddObject(QStringLiteral("/app"), QStringLiteral("PeerApplication"));
  const QString appName = parser.value(name);
  a->Property(QStringLiteral("Name"), [appName] { return appName; });
  QString caption = QStringLiteral("none");
  a->Property(QStringLiteral("Caption"), [&] { return caption; },
              [&](const QVariant& v) { caption = v.toString(); return true; });
  a->Property(QStringLiteral("Origin"), [] { return QVariant::fromValue(QList<double>{1.5, -2.25, 0}); });
  // The service is left empty to mean an object of this host.
  a->Property(QStringLiteral("Child"), [] { return QVariant::fromValue(ObjectRef{{}, QStringLiteral("/app/child")}); });
  a->Method(QStringLiteral("Echo"), [](HostCall& c) { c.Reply(c.args); });
  a->Method(QStringLiteral("EchoFirst"), [](HostCall& c) { c.Reply(c.args.value(0)); });
  // References are written with service and path, so a test can see how the service was changed on
  // the way; other values give their Qt type name.
  a->Method(QStringLiteral("TypeOf"), [](HostCall& c) {
    QStringList names;
    for (const QVariant& v : c.args)
      names << (v.userType() == qMetaTypeId<ObjectRef>() ? QStringLiteral("object:") + v.value<ObjectRef>().service +
                                                               QLatin1Char('|') + v.value<ObjectRef>().path
                                                         : QString::fromLatin1(v.typeName()));
    c.Reply(names.join(QLatin1Char(',')));
  });
  a->Method(QStringLiteral("Swap"), [](HostCall& c) {  // ByRef (x, y) -> (y, x)
    // Each pair is an argument position and its new value: (1.25, 2.5) sends back 2.5 for position
    // 0 and 1.25 for position 1. The false is the return value, kept apart from them.
    c.ReplyWithByRef(false, {{0, c.args.value(1)}, {1, c.args.value(0)}});
  });
  a->Method(QStringLiteral("Fail"), [](HostCall& c) { c.Fail(CallError::Failed, QStringLiteral("asked to fail")); });
  a->Method(QStringLiteral("Nothing"), [](HostCall& c) { c.ReplyVoid(); });
  a->Method(QStringLiteral("GetPoint"), [&](HostCall& c) {
    if (!pending.isEmpty()) return c.Fail(CallError::Busy, QStringLiteral("input in progress"));
    // Allows the handler to return without an answer. The copy in pending is what Click or Esc
    // replies to later.
    c.Defer();
    pending << c;
  });
  a->Method(QStringLiteral("Click"), [&](HostCall& c) {
    // Completes the waiting GetPoint first and then answers the Click itself; these are two
    // separate calls. The third coordinate is fixed at 0.
    finishInput(QVariant::fromValue(QList<double>{c.args.value(0).toDouble(), c.args.value(1).toDouble(), 0}));
    c.ReplyVoid();
  });
  a->Method(QStringLiteral("Esc"), [&](HostCall& c) {
    finishInput(QVariant());
    c.ReplyVoid();
  });
  a->Method(QStringLiteral("Pid"), [](HostCall& c) { c.Reply(qlonglong(getpid())); });
  a->Method(QStringLiteral("Log"), [&](HostCall& c) { c.Reply(log); });
  a->Method(QStringLiteral("Quit"), [&](HostCall& c) {
    c.ReplyVoid();
    // Quits from the event loop instead of inside the handler, so that the reply to this call is
    // handled first.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
  });
  DispatchObject* child = server.AddObject(QStringLiteral("/app/child"), QStringLiteral("PeerChild"));
  child->Property(QStringLiteral("Name"), [] { return QStringLiteral("child"); });

  DispatchObject* dde = server.AddObject(DdeTopicPath(QStringLiteral("SYSTEM")), QStringLiteral("DdeTopic"));
  dde->Method(QStringLiteral("Execute"), [&](HostCall& c) {
    // The second argument is the caller's wait flag; the log keeps it as a suffix so a test can
    // check that it arrived.
    log << QStringLiteral("dde:") + c.args.value(0).toString() + (c.args.value(1).toBool() ? "|wait" : "|nowait");
    c.Reply(true);
  });

  // Starts hidden; Show sets it and nothing sets it back.
  bool visible = false;
  DispatchObject* win = server.AddObject(QLatin1String(kWindowPath), QStringLiteral("Window"));
  win->Property(QStringLiteral("Class"), [] { return QStringLiteral("PeerWindowClass"); });
  // Gives "peer - [plan.dwg]" with the default name, which the searches by title start and title
  // part rely on.
  win->Property(QStringLiteral("Title"), [appName] { return appName + QStringLiteral(" - [plan.dwg]"); });
  win->Property(QStringLiteral("Visible"), [&] { return visible; });
  win->Property(QStringLiteral("Pid"), [] { return qlonglong(getpid()); });
  win->Method(QStringLiteral("Raise"), [&](HostCall& c) { log << QStringLiteral("raise"); c.ReplyVoid(); });
  win->Method(QStringLiteral("Show"), [&](HostCall& c) { visible = true; log << QStringLiteral("show"); c.ReplyVoid(); });
  win->Method(QStringLiteral("PostKeys"), [&](HostCall& c) { QStringList codes;  // as numbers: the keys may hold NUL
    for (QChar k : DecodeKeys(c.args.value(0))) codes << QString::number(k.unicode());
    log << QStringLiteral("keys:") + codes.join(QLatin1Char(',')); c.ReplyVoid(); });
  win->Method(QStringLiteral("CopyData"), [&](HostCall& c) {
    // The number is filled in first and the text last, so percent signs within the text are not
    // taken for placeholders.
    log << QStringLiteral("copydata:%1:%2").arg(c.args.value(0).toLongLong()).arg(c.args.value(1).toString());
    c.ReplyVoid();
  });

  // The tests wait for the first ProgID to know the peer is ready: it goes last.
  server.ClaimName(WindowBusName(QStringLiteral("PeerWindowClass"), getpid()));
  server.ClaimName(DdeServiceBusName(QStringLiteral("Peer.DDE")));
  QStringList ids = parser.values(progId);
  // With "PeerTest.Running" and "PeerTest.Running.2" given in this order, the second is claimed
  // first. Once the first is owned, the other has been asked for too.
  std::reverse(ids.begin(), ids.end());
  for (const QString& id : ids) server.ClaimName(ProgIdBusName(id));
  return app.exec();
}

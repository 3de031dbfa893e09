// The test object exists only for tests, and even then reads and writes
// only inside the temporary folder; nobody can take the host's names.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include "platform/hostbus/BusNames.h"
#include "tests/support/TestEnv.h"
#include "tests/tools/cadhost/CadHostTestSupport.h"

namespace rastrel::test {
namespace {

using hostbus::CallError;

// The name is used twice: the fixture waits for it as the sign that the host is ready, and the
// last test tries to claim it.
const QString kAcad = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));

QStringList Acad() {
  return QStringList{QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive")};
}

// The host started with RASTREL_TEST_HOOKS unset, as a user starts it.
class WithoutHooks {
 public:
  // The initialiser saves the value before the body removes it. A child process inherits the
  // environment it is started with, so the variable has to be gone before the host starts.
  WithoutHooks() : saved_(qgetenv("RASTREL_TEST_HOOKS")) { qunsetenv("RASTREL_TEST_HOOKS"); }
  ~WithoutHooks() { qputenv("RASTREL_TEST_HOOKS", saved_); }

 private:
  QByteArray saved_;
};

TEST(CadHostTestHooks, WithoutTheVariableNoTestCallIsAnswered) {
  // Declared outside the block so that the host outlives the guard. The constructor starts the
  // process and waits for it, so the variable can come back once it returns.
  std::unique_ptr<CadHost> host;
  {
    WithoutHooks off;
    host = std::make_unique<CadHost>(Acad(), kAcad);
  }
  ASSERT_TRUE(host->Started());
  EXPECT_TRUE(host->Call(host->app(), QStringLiteral("Name")).Ok());
  const QString dxf = MakeTempFolder(QStringLiteral("hooks")) + QStringLiteral("/saved.dxf");
  // Quit comes last: had it been obeyed, the Name call after the loop would fail, while an earlier
  // place would make the other calls fail for the wrong reason.
  for (const auto& [member, args] :
       std::vector<std::pair<QString, QVariantList>>{{QStringLiteral("QueueInput"), {QStringLiteral("point 1 2")}},
                                                     {QStringLiteral("Drawing"), {}},
                                                     {QStringLiteral("SaveDxf"), {dxf}},
                                                     {QStringLiteral("Quit"), {}}}) {
    const auto r = host->Call(host->service(QStringLiteral("/test")), member, args);
    EXPECT_FALSE(r.Ok()) << member.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dxf));
  EXPECT_TRUE(host->Call(host->app(), QStringLiteral("Name")).Ok());  // still running
}

TEST(CadHostTestHooks, FilesOnlyInsideTheTemporaryFolder) {
  CadHost host(Acad(), kAcad);
  ASSERT_TRUE(host.Started());
  const auto test = host.service(QStringLiteral("/test"));
  const QString inside = MakeTempFolder(QStringLiteral("hooks"));
  // The process id keeps the name apart from that of another run, whose file would upset the
  // checks that nothing was written.
  const QString outsideName = QStringLiteral("rastrel-hook-outside-%1.dxf").arg(QCoreApplication::applicationPid());
  // The text still begins with the permitted folder, so comparing prefixes without resolving ".."
  // would let it through. Surplus ".." steps at the root stay at the root.
  const QString escaped = inside + QStringLiteral("/../../../../../../../../") + outsideName;  // the root folder
  const QString cwd = QDir::currentPath() + QLatin1Char('/') + outsideName;
  ASSERT_FALSE(cwd.startsWith(QDir::tempPath() + QLatin1Char('/'))) << "the test runs inside the temporary folder";
  // A path through this link has no ".." and looks as if it were inside, yet it leads to the
  // working folder. It is refused only if links are resolved too.
  QFile::link(QDir::currentPath(), inside + QStringLiteral("/link"));
  struct Case {
    QString path;
    bool ok;
  };
  for (const Case& c :
       {Case{inside + QStringLiteral("/saved.dxf"), true}, Case{escaped, false}, Case{cwd, false},
        Case{inside + QStringLiteral("/link/") + outsideName, false}, Case{QStringLiteral("saved.dxf"), false}}) {
    const auto save = host.Call(test, QStringLiteral("SaveDxf"), {c.path});
    EXPECT_EQ(save.Ok(), c.ok) << c.path.toStdString() << ": " << save.message.toStdString();
    if (!c.ok) {
      EXPECT_EQ(save.error, CallError::BadArgs) << c.path.toStdString();
      EXPECT_FALSE(QFile::exists(c.path)) << c.path.toStdString();
      EXPECT_FALSE(host.Call(test, QStringLiteral("LoadDxf"), {c.path}).Ok()) << c.path.toStdString();
    }
  }
  // A save that followed the link would have left its file here.
  EXPECT_FALSE(QFile::exists(QDir::currentPath() + QLatin1Char('/') + outsideName));
  EXPECT_TRUE(host.Call(test, QStringLiteral("LoadDxf"), {inside + QStringLiteral("/saved.dxf")}).Ok());
}

TEST(CadHostTestHooks, AnotherClientCannotTakeTheHostsName) {
  CadHost host(Acad(), kAcad);
  ASSERT_TRUE(host.Started());
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The owner is the unique connection name behind the well-known one. Comparing it before and
  // after the claim shows that the name did not change hands.
  const QString owner = bus.interface()->serviceOwner(kAcad).value();
  // ReplaceExistingService takes a name over only when its present owner allowed replacement, so
  // this is the strongest claim an ordinary client can make.
  const auto claim = bus.interface()->registerService(kAcad, QDBusConnectionInterface::ReplaceExistingService,
                                                      QDBusConnectionInterface::DontAllowReplacement);
  EXPECT_NE(claim.value(), QDBusConnectionInterface::ServiceRegistered);
  EXPECT_EQ(bus.interface()->serviceOwner(kAcad).value(), owner);
  // The test's own connection must not be the owner, or the unchanged name above would prove
  // nothing about the host.
  EXPECT_NE(owner, bus.baseService());
  bus.interface()->unregisterService(kAcad);
}

}  // namespace
}  // namespace rastrel::test

/*
 * Starts a host process for a test and brings the link's global state to a known point, so that
 * both sides can talk over the private bus. Host and link share one exchange folder, made on first
 * use and announced through an environment variable. A test builds a LinkHost, checks Started(),
 * calls LinkTo to choose platform and route, and only then uses the link. Scripted input, the
 * history and the drawing go through the host's /test object, apart from the calls the link makes
 * itself.
 */
#include "tests/cadlink/input/LinkHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/Messages.h"
#include "cadlink/Connection.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "platform/ExchangeFolder.h"
#include "platform/hostbus/BusNames.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {

QString LinkExchangeFolder() {
  // The lambda runs once per process, so the tests of one run share the folder. The variable is
  // set before the path is handed out, hence before a host or the link can use it through this
  // function.
  static const QString folder = [] {
    const QString f = MakeTempFolder(QStringLiteral("link")) + QStringLiteral("/exchange");
    EXPECT_TRUE(EnsurePrivateFolder(f));
    qputenv("RASTREL_EXCHANGE_DIR", QFile::encodeName(f));
    return f;
  }();
  return folder;
}

LinkHost::LinkHost(const QString& platform, const QString& ready, const QStringList& knobs, bool dde) {
  RequirePrivateBus();
  // A DDE service and a ProgID map to bus names in different ways. The name waited for here is
  // also kept as the address for later calls to /test.
  const QString readyName = dde ? hostbus::DdeServiceBusName(ready) : hostbus::ProgIdBusName(ready);
  QStringList args{QStringLiteral("--platform"), platform, QStringLiteral("--no-window"), QStringLiteral("--no-interactive"),
                   QStringLiteral("--input-timeout"), QStringLiteral("8"), QStringLiteral("--tmpdir"), LinkExchangeFolder()};
  args += knobs;
  process_ = std::make_unique<HostProcess>(QStringLiteral(CADHOST_PROGRAM), args);
  started_ = process_->Start(readyName);
  // A constructor cannot end the test, so the failure is only recorded; the test itself has to
  // check Started().
  if (!started_) ADD_FAILURE() << "host did not start: " << process_->Output().toStdString();
  service_ = readyName;
}

LinkHost::~LinkHost() { process_->Kill(); }

hostbus::CallResult LinkHost::Test(const QString& member, const QVariantList& args) {
  return hostbus::Invoke(hostbus::ObjectRef{service_, QStringLiteral("/test")}, member, args);
}

void LinkHost::QueueInput(const QString& script) {
  const auto r = Test(QStringLiteral("QueueInput"), {script});
  EXPECT_TRUE(r.Ok()) << r.message.toStdString();
}

QStringList LinkHost::History() { return Test(QStringLiteral("History")).value.toStringList(); }

QStringList LinkHost::History(const QString& kind) {
  QStringList out;
  // The colon and blank belong to the prefix, so a kind does not match a longer one that begins
  // alike, and only the text after it is returned.
  const QString prefix = kind + QStringLiteral(": ");
  for (const QString& line : History())
    if (line.startsWith(prefix)) out << line.mid(prefix.size());
  return out;
}

QJsonArray LinkHost::Entities() {
  const QString json = Test(QStringLiteral("Drawing")).value.toString();
  // A failed call or broken JSON ends in an empty array, since each step of the chain yields an
  // empty value for input it cannot use.
  return QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("entities")).toArray();
}

// The order matters: the old link is shut down before its state is reset, and the handlers and
// limits are set after the resets, which would otherwise undo them. Tests that need other values
// must therefore set them after this call.
void LinkTo(TCadPlatform code, bool automation, int subVersion) {
  LinkExchangeFolder();
  ztShutdown();
  ztResetState();
  ztResetUi();
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  // Nothing modal in a test: the wait window answers "Przerwij" at once,
  // errors and messages are only recorded.
  ZtUi& ui = ztUi();
  ui.wait = [](TWaitModel&) { return 0; };
  ui.showError = [] {};
  ui.askCreationRetry = [] { return false; };
  ui.select = [](const QStringList&) { return -1; };
  SetMessagePresenter([](const MessageRequest& r) {
    // Yes/No questions are answered with No, so code under test takes the declining branch unless
    // a test installs another presenter.
    return r.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  });
  ZtState& z = Zt();
  z.callTimeoutMs = 5000;
  z.createTimeoutMs = 4000;
  z.cmdActiveLimitMs = 4000;
  z.platform = code;
  z.subVersion = subVersion;
  z.settings.useAxAuto = automation;
  z.displayName = ztPlatformName(code);
  z.cancelPrefix = code == cad::kIcad ? QStringLiteral("^C^C") : QStringLiteral("(command)\r");
}

}  // namespace rastrel::test

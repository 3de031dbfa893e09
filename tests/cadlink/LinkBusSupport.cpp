/*
 * Runs the link against host processes and records what the user would have been shown. SetUp
 * prepares an exchange folder, a private bus and empty registry stores, then ResetLink installs
 * hooks that fill the fixture's fields. StartHost keeps the processes in hosts_ until TearDown,
 * which shuts the link down before it kills them. The history calls ask a host's "/test" object
 * what reached it.
 */
#include "tests/cadlink/LinkBusSupport.h"

#include <QFile>

#include "base/Messages.h"
#include "platform/ExchangeFolder.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/BusNames.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {

// "dde:AutoCAD.R24.DDE" loses its four-character prefix and is looked up as the service
// "AutoCAD.R24.DDE"; other names are taken as ProgIDs.
QString BusNameOf(const QString& readyName) {
  if (readyName.startsWith(QLatin1String("dde:"))) return hostbus::DdeServiceBusName(readyName.mid(4));
  return hostbus::ProgIdBusName(readyName);
}

void LinkBusTest::SetUp() {
  exchange_ = MakeTempFolder(QStringLiteral("link")) + QStringLiteral("/exchange");
  qputenv("RASTREL_EXCHANGE_DIR", QFile::encodeName(exchange_));
  RequirePrivateBus();
  ASSERT_TRUE(EnsurePrivateFolder(exchange_));
  SetProgramPathForTesting(BinDir() + QStringLiteral("/rastrel"));
  // Values written by an earlier test, such as the creation marks under kCoLogKey, must not carry
  // over.
  QFile::remove(RegistryStorePath(RegistryRoot::LocalMachine));
  QFile::remove(RegistryStorePath(RegistryRoot::CurrentUser));
  ResetLink();
}

void LinkBusTest::ResetLink() {
  ztResetState();
  ztResetUi();
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  ZtState& z = Zt();
  z.callTimeoutMs = 5000;
  z.createTimeoutMs = 4000;
  z.cmdActiveLimitMs = 4000;
  ZtUi& ui = ztUi();
  ui.showError = [this] { errorsShown_ << ztConnectErrorText(); };
  // The answer is read when the question comes, so a test can change creationAnswer_ after the
  // reset.
  ui.askCreationRetry = [this] {
    ++creationQuestions_;
    return creationAnswer_;
  };
  ui.select = [this](const QStringList& titles) {
    offeredTitles_ = titles;
    return selectAnswer_;
  };
  // A Yes/No question gets No and other messages get Ok, so no box blocks the run. The presenter
  // captures this, which is why TearDown removes it.
  SetMessagePresenter([this](const MessageRequest& r) {
    messages_ << r.text;
    return r.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  });
}

void LinkBusTest::TearDown() {
  ztShutdown();
  for (auto& h : hosts_) h->Kill();
  hosts_.clear();
  SetMessagePresenter(nullptr);
  qunsetenv("RASTREL_EXCHANGE_DIR");
}

HostProcess* LinkBusTest::StartHost(const QStringList& args, const QString& readyName) {
  QStringList all = args;
  all << QStringLiteral("--no-window") << QStringLiteral("--no-interactive");
  // The last value counts: a test's own time-out stays.
  if (!args.contains(QStringLiteral("--input-timeout")))
    all << QStringLiteral("--input-timeout") << QStringLiteral("3");
  auto host = std::make_unique<HostProcess>(QStringLiteral(CADHOST_PROGRAM), all);
  // The failure recorded here does not stop the test, so callers must check for the null result.
  // On success the pointer stays valid until TearDown, also when more hosts are added.
  if (!host->Start(BusNameOf(readyName))) {
    ADD_FAILURE() << "host did not start: " << all.join(' ').toStdString() << "\n" << host->Output().toStdString();
    return nullptr;
  }
  hosts_.push_back(std::move(host));
  return hosts_.back().get();
}

QStringList LinkBusTest::History(const QString& readyName) {
  const hostbus::CallResult r =
      hostbus::Invoke(hostbus::ObjectRef{BusNameOf(readyName), QStringLiteral("/test")}, QStringLiteral("History"));
  return r.value.toStringList();
}

QStringList LinkBusTest::HistoryOf(const QString& readyName, const QString& kind) {
  QStringList out;
  for (const QString& line : History(readyName))
    if (line.startsWith(kind + QStringLiteral(": "))) out << line.mid(kind.size() + 2);
  return out;
}

void LinkBusTest::ClearHistory(const QString& readyName) {
  hostbus::Invoke(hostbus::ObjectRef{BusNameOf(readyName), QStringLiteral("/test")}, QStringLiteral("ClearHistory"));
}

}  // namespace rastrel::test

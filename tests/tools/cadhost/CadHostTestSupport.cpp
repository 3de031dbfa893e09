/*
 * Runs one host process per test and wraps the calls to it. The constructor makes the exchange
 * folder, starts the process and waits for its bus name; the destructor kills it. Input, history
 * and drawing all go through the host's /test object. A failed start is recorded but does not
 * throw, so a test must check Started before it calls anything.
 */
#include "tests/tools/cadhost/CadHostTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>

#include "platform/Codepage.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {

CadHost::CadHost(const QStringList& args, const QString& readyBusName) : busName_(readyBusName) {
  RequirePrivateBus();
  exchange_ = MakeTempFolder(QStringLiteral("exchange"));
  QStringList all = args;
  // The host is told to use the fresh folder, so files from other tests cannot be mistaken for its
  // own.
  all << QStringLiteral("--tmpdir") << exchange_ << QStringLiteral("--no-window");
  process_ = std::make_unique<HostProcess>(QStringLiteral(CADHOST_PROGRAM), all);
  started_ = process_->Start(readyBusName);
  if (!started_) ADD_FAILURE() << "host did not start: " << process_->Output().toStdString();
}

CadHost::~CadHost() { process_->Kill(); }

hostbus::CallResult CadHost::Call(const hostbus::ObjectRef& target, const QString& member, const QVariantList& args) {
  return hostbus::Invoke(target, member, args);
}

void CadHost::QueueInput(const QString& script) {
  const auto r = Call(service(QStringLiteral("/test")), QStringLiteral("QueueInput"), {script});
  EXPECT_TRUE(r.Ok()) << r.message.toStdString();
}

// A failed call is not reported here and may look like an empty history.
QStringList CadHost::History() {
  return Call(service(QStringLiteral("/test")), QStringLiteral("History")).value.toStringList();
}

// The drawing arrives as JSON text. A failed call or unreadable text also ends as an empty array.
QJsonArray CadHost::Entities() {
  const QString json = Call(service(QStringLiteral("/test")), QStringLiteral("Drawing")).value.toString();
  return QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("entities")).toArray();
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) { return WaitUntilTrue(condition, timeoutMs); }

QString MakePng(const QString& folder, const QString& name, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  // A new QImage holds undefined pixels until it is filled.
  image.fill(Qt::darkGreen);
  const QString path = folder + QLatin1Char('/') + name;
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

QString ReadAnsi(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return FromAnsi(f.readAll());
}

}  // namespace rastrel::test

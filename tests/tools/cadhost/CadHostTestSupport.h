#pragma once
// A real rastrel-cadhost started by a test on its private bus.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/hostbus/HostClient.h"
#include "tests/platform/hostbus/BusTestSupport.h"

namespace rastrel::test {

class CadHost {
 public:
  // Starts the host and waits until `progId` (or, when empty, the DDE
  // service) is on the bus. The exchange folder is a fresh sandbox folder.
  CadHost(const QStringList& args, const QString& readyBusName);
  ~CadHost();
  bool Started() const { return started_; }

  const QString& exchange() const { return exchange_; }
  hostbus::ObjectRef service(const QString& path) const { return hostbus::ObjectRef{busName_, path}; }
  hostbus::ObjectRef app() const { return service(QStringLiteral("/app")); }
  hostbus::ObjectRef doc() const { return service(QStringLiteral("/app/doc1")); }
  hostbus::ObjectRef utility() const { return service(QStringLiteral("/app/doc1/utility")); }
  hostbus::ObjectRef modelSpace() const { return service(QStringLiteral("/app/doc1/modelspace")); }

  hostbus::CallResult Call(const hostbus::ObjectRef& target, const QString& member, const QVariantList& args = {});
  void QueueInput(const QString& script);
  QStringList History();
  QJsonArray Entities();
  qint64 Pid() const { return process_->Pid(); }
  void Kill() { process_->Kill(); }

 private:
  QString busName_;
  QString exchange_;
  std::unique_ptr<HostProcess> process_;
  bool started_ = false;
};

// Runs the event loop until the condition holds (true) or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
// A PNG of the given pixel size.
QString MakePng(const QString& folder, const QString& name, int width, int height);
// The text of a file in the ANSI code page, or a null text when missing.
QString ReadAnsi(const QString& path);

}  // namespace rastrel::test

#pragma once
// A real rastrel-cadhost on the test's private bus, sharing the link's
// exchange folder, and the link state set up to talk to it.
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "cadlink/Platforms.h"
#include "platform/hostbus/HostClient.h"
#include "tests/platform/hostbus/BusTestSupport.h"

namespace rastrel::test {

class LinkHost {
 public:
  // `platform` is the host's identity; `ready` the ProgID (or DDE service
  // when `dde`) whose name shows the host is up.
  LinkHost(const QString& platform, const QString& ready, const QStringList& knobs = {}, bool dde = false);
  ~LinkHost();
  bool Started() const { return started_; }
  qint64 Pid() const { return process_->Pid(); }
  void Kill() { process_->Kill(); }

  void QueueInput(const QString& script);
  QStringList History();
  // History lines of one kind ("lisp", "dde", "key-in", ...).
  QStringList History(const QString& kind);
  QJsonArray Entities();
  hostbus::CallResult Test(const QString& member, const QVariantList& args = {});
  QString service() const { return service_; }

 private:
  QString service_;
  std::unique_ptr<HostProcess> process_;
  bool started_ = false;
};

// The exchange folder the link and the hosts share (private, made once).
QString LinkExchangeFolder();

// A fresh link state for the code: automation or DDE, no detection, wait
// windows answered "Przerwij" at once.
void LinkTo(TCadPlatform code, bool automation, int subVersion = 0);

}  // namespace rastrel::test

#pragma once
// The link against real rastrel-cadhost processes on the test's private bus.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "cadlink/Zentrio.h"
#include "tests/platform/hostbus/BusTestSupport.h"

namespace rastrel::test {

class LinkBusTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a host (no window, no interactive input) and waits until
  // `readyName` (a ProgID, or "dde:<service>") is on the bus. The host is
  // ended by PID when the test ends.
  HostProcess* StartHost(const QStringList& args, const QString& readyName);
  // The host's history lines ("kind: text"), asked through any of its names.
  QStringList History(const QString& readyName);
  // Lines of the history that start with `kind` + ": ".
  QStringList HistoryOf(const QString& readyName, const QString& kind);
  void ClearHistory(const QString& readyName);

  // A fresh, unconnected link with every platform allowed and hooks that
  // record instead of showing.
  void ResetLink();

  QString exchange_;
  QStringList errorsShown_;
  QStringList messages_;
  int creationQuestions_ = 0;
  bool creationAnswer_ = true;
  int selectAnswer_ = -1;
  QStringList offeredTitles_;
  std::vector<std::unique_ptr<HostProcess>> hosts_;
};

QString BusNameOf(const QString& readyName);

}  // namespace rastrel::test

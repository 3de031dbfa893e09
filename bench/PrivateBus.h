#pragma once
// What the benchmarks that talk to the reference host share: they run on a
// private session bus of their own, never on the user's, and read the map
// peers' addresses from the file tests/peers/start.sh writes.
#include <QFile>
#include <QString>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "platform/ExchangeFolder.h"

namespace rastrel::bench {

// Runs the program again inside dbus-run-session unless it already runs
// there. Returns only on the private bus; exits when that cannot start.
inline void EnsurePrivateBus(int argc, char** argv) {
  qputenv("RASTREL_TEST_HOOKS", "1");  // the hosts it starts publish their test objects
  if (qgetenv("RASTREL_PRIVATE_BUS") == "1") return;
  std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), const_cast<char*>("env"),
                          const_cast<char*>("RASTREL_PRIVATE_BUS=1")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("dbus-run-session", args.data());
  std::perror("dbus-run-session");
  std::_Exit(2);
}

// Points the settings, data, cache and exchange folders into `home` and
// selects the offscreen platform; before the application object is made.
// Returns the exchange folder (created private).
inline QString UsePrivateHome(const QString& home) {
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    qputenv(v, QFile::encodeName(home + QLatin1Char('/') + QLatin1String(v)));
  const QString exchange = home + QStringLiteral("/exchange");
  qputenv("RASTREL_EXCHANGE_DIR", QFile::encodeName(exchange));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  EnsurePrivateFolder(exchange);
  return exchange;
}

// A value of the peers' environment file ($RASTREL_PEERS_ENV, else
// `fallback`); empty when the peers are not running.
inline QString PeerValue(const QString& key, const QString& fallback) {
  QString env = QString::fromLocal8Bit(qgetenv("RASTREL_PEERS_ENV"));
  if (env.isEmpty()) env = fallback;
  QFile f(env);
  if (!f.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key.toUtf8() + '=')) return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
  return {};
}

}  // namespace rastrel::bench

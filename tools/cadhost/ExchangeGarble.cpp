#include "tools/cadhost/ExchangeGarble.h"

namespace rastrel::cadhost {

namespace {
QString gMode;  // one host per process: one mode for all its writers
}

void SetExchangeGarble(const QString& mode) { gMode = mode; }

QByteArray GarbleExchange(const QByteArray& bytes) {
  if (gMode == QLatin1String("half")) return bytes.left(bytes.size() / 2);
  if (gMode == QLatin1String("garbage")) {
    QByteArray out = bytes;
    for (char& c : out)
      if (c >= '0' && c <= '9') c = '#';
    return out;
  }
  return bytes;
}

}  // namespace rastrel::cadhost

#include "tools/breakwindow/BreakArgs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/ExchangeFolder.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {
QString InExchangeFolder(const QString& name) {
  if (QFileInfo(name).isAbsolute()) return QDir::cleanPath(name);
  return JoinPath(MarkerFolder(), name);
}
}  // namespace

std::optional<BreakArgs> ParseBreakArgs(const QStringList& a, QString* error) {
  if (a.size() < 4 || a.size() > 5) {
    *error = QStringLiteral("usage: caption button-text marker-file break-file [X]");
    return std::nullopt;
  }
  if (a.size() == 5 && a[4].compare(QLatin1String("X"), Qt::CaseInsensitive) != 0) {
    *error = QStringLiteral("the fifth argument can only be X, not \"%1\"").arg(a[4]);
    return std::nullopt;
  }
  if (a[2].trimmed().isEmpty() || a[3].trimmed().isEmpty()) {
    *error = QStringLiteral("the marker and break file names must not be empty");
    return std::nullopt;
  }
  BreakArgs r;
  r.caption = a[0];
  r.buttonText = a[1];
  r.markerFile = InExchangeFolder(a[2]);
  r.breakFile = InExchangeFolder(a[3]);
  r.closeBreaks = a.size() == 5;
  return r;
}

bool WriteBreakFile(const BreakArgs& args) {
  QFile f(args.breakFile);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(".\r\n") == 3;
}

}  // namespace rastrel

/*
 * Turns the break window's argument list into window texts and two full file paths, and later
 * creates the break file from that result. Parsing stops at the first thing it cannot accept and
 * leaves one reason in the error text, so a returned value has both paths filled in.
 */
#include "tools/breakwindow/BreakArgs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/ExchangeFolder.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {
// Empty when the name is relative and the private folder cannot be had.
QString InExchangeFolder(const QString& name, QString* error) {
  // An absolute name skips the shared folder and is only tidied: "/tmp/a/../b" becomes "/tmp/b".
  if (QFileInfo(name).isAbsolute()) return QDir::cleanPath(name);
  const QString folder = MarkerFolder(error);
  return folder.isEmpty() ? QString() : JoinPath(folder, name);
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
  // One reason serves both lookups, as relative names go to the same folder.
  QString why;
  r.markerFile = InExchangeFolder(a[2], &why);
  r.breakFile = InExchangeFolder(a[3], &why);
  if (r.markerFile.isEmpty() || r.breakFile.isEmpty()) {
    *error = QStringLiteral("no private folder for the marker files: ") + why;
    return std::nullopt;
  }
  r.closeBreaks = a.size() == 5;
  return r;
}

bool WriteBreakFile(const BreakArgs& args) { return WriteFileAtomic(args.breakFile, ".\r\n"); }

}  // namespace rastrel

/*
 * Collects the command-line options that subcommands share, checks them as a set and loads the map
 * service they name. TakeAreaArg runs once per argument and fills AreaArgs, CheckAreaArgs judges
 * the finished result, and SetUpService comes last. The first two hand complaints back as text,
 * while SetUpService writes its own and returns an exit code: 2 for a wrong request, 1 for a
 * definition that cannot be loaded.
 */
#include "tools/cli/ServiceSetup.h"

#include <QFileInfo>
#include <cmath>

#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"

namespace rastrel::cli {

bool ReadCoordinate(const QString& text, double* value) {
  QString t = text.trimmed();
  t.replace(u',', u'.');
  bool ok = false;
  *value = t.toDouble(&ok);
  return ok && std::isfinite(*value);
}

// True means the argument was recognised, even if its values are wrong, so callers test for false
// first and for `error` second. On success *i rests on the last value taken, and the caller's own
// ++i moves on.
bool TakeAreaArg(const QStringList& args, int* i, AreaArgs* a, QString* error) {
  const QString& arg = args.at(*i);
  const auto needs = [&](int count) { return *i + count < args.size(); };
  if (arg == u"--drawing-crs" || arg == u"--folder" || arg == u"--catalogue") {
    if (!needs(1)) {
      *error = arg + QStringLiteral(" needs a value");
      return true;
    }
    QString& target = arg == u"--drawing-crs" ? a->drawingCrs : arg == u"--folder" ? a->folder : a->catalogue;
    target = args.at(++*i);
    return true;
  }
  if (arg == u"--point" || arg == u"--rect") {
    const int count = arg == u"--point" ? 2 : 4;
    if (!needs(count)) {
      *error = arg + QStringLiteral(" needs %1 numbers").arg(count);
      return true;
    }
    QList<double>& target = arg == u"--point" ? a->point : a->rect;
    // A repeated option replaces the earlier one; without this a second --point would leave four
    // numbers.
    target.clear();
    for (int k = 0; k < count; ++k) {
      double v = 0;
      if (!ReadCoordinate(args.at(++*i), &v)) {
        *error = QStringLiteral("not a number: ") + args.at(*i);
        return true;
      }
      target << v;
    }
    return true;
  }
  if (arg == u"--single") {
    a->single = true;
    return true;
  }
  if (arg.startsWith(QLatin1String("--"))) return false;
  if (a->definition.isEmpty())
    a->definition = arg;
  else
    *error = QStringLiteral("unexpected argument ") + arg;
  return true;
}

QString CheckAreaArgs(const AreaArgs& a, bool needsFolder) {
  if (a.definition.isEmpty()) return QStringLiteral("no definition file given");
  if (a.drawingCrs.isEmpty()) return QStringLiteral("--drawing-crs is required");
  if (needsFolder && a.folder.isEmpty()) return QStringLiteral("--folder is required");
  // Equal when both are empty or both are filled, so this refuses neither as well as both.
  if (a.point.isEmpty() == a.rect.isEmpty()) return QStringLiteral("give either --point or --rect");
  if (a.single && a.rect.isEmpty()) return QStringLiteral("--single needs --rect");
  return {};
}

int SetUpService(const TServiceSetup& s, TMapService* service, CliIo& io) {
  const QString who = QStringLiteral("rastrel-cli ") + s.command + QStringLiteral(": ");
  // The catalogue is chosen first because the definition's projection has to be known to it.
  if (!s.catalogue.isEmpty() && !UseCatalogueFile(s.catalogue)) {
    io.err << who << "catalogue file not found: " << s.catalogue << "\n";
    return 2;
  }
  if (!QFileInfo::exists(s.definition) || !ReadServiceDefinition(s.definition, service)) {
    io.err << who << "cannot load the service definition " << s.definition
           << " (missing file, no \"EPSG:\" projection known to the catalogue, or no tile size)\n";
    return 1;
  }
  if (s.single && !service->Kind().SingleRaster) {
    io.err << who << "a single raster is not offered for " << service->ServiceName << " services\n";
    return 2;
  }
  return 0;
}

}  // namespace rastrel::cli

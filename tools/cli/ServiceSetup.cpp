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

int SetUpService(const TServiceSetup& s, TMapService* service, CliIo& io) {
  const QString who = QStringLiteral("rastrel-cli ") + s.command + QStringLiteral(": ");
  if (!s.catalogue.isEmpty() && !UseCatalogueFile(s.catalogue)) {
    io.err << who << "catalogue file not found: " << s.catalogue << "\n";
    return 2;
  }
  if (!QFileInfo::exists(s.definition) || !ReadServiceDefinition(s.definition, service)) {
    io.err << who << "cannot load the service definition " << s.definition
           << " (missing file, no \"EPSG:\" projection known to the catalogue, or no tile size)\n";
    return 1;
  }
  if (s.single && service->IsTms()) {
    io.err << who << "a single raster is not offered for TMS services\n";
    return 2;
  }
  return 0;
}

}  // namespace rastrel::cli

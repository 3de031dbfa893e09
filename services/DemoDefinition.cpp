/*
 * Copies the definition file that an environment variable names into the services folder, and only
 * when no definition of that name is there; the checks come before mkpath, so a refused source
 * creates no folder.
 */
#include "services/DemoDefinition.h"

#include <QDir>
#include <QFileInfo>

#include "base/FileHelpers.h"
#include "services/ServiceDefinition.h"

namespace rastrel {

bool InstallDemoDefinition(const QString& servicesFolder) {
  const QString source = qEnvironmentVariable(kDemoDefinitionVariable);
  if (source.isEmpty() || !QFileInfo(source).isFile()) return false;
  const QString name = QFileInfo(source).completeBaseName();
  if (!IsValidServiceName(name)) return false;
  const QString target = ServiceDefinitionPath(servicesFolder, name);
  if (QFileInfo::exists(target)) return false;
  QDir().mkpath(servicesFolder);
  return CopyFileChecked(source, target);
}

}  // namespace rastrel

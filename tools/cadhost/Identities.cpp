/*
 * One table ties each platform name to a factory; MakeIdentity searches it and calls the match,
 * and IdentityNames lists the same table, so the names offered and the names accepted agree.
 */
#include "tools/cadhost/Identities.h"

namespace rastrel::cadhost {
namespace {
// --platform names and their modules; a new family adds its line here.
const IdentityEntry kIdentities[] = {
    {"acad", &MakeAcadIdentity},
    {"acad-r14", &MakeAcadR14Identity},
    {"icad", &MakeIcadIdentity},
    {"ustn-v8", &MakeUstnV8Identity},
    {"ustn-v7", &MakeUstnV7Identity},
    {"tcad", &MakeTcadIdentity},
    {"dcad", &MakeDcadIdentity},
    {"corel", &MakeCorelIdentity},
    {"ztsvr", &MakeRegistrationIdentity},
};
}  // namespace

std::unique_ptr<Identity> MakeIdentity(const QString& platform) {
  // Whole names are compared, so "acad" does not pick "acad-r14".
  for (const IdentityEntry& e : kIdentities)
    if (platform.compare(QLatin1String(e.platform), Qt::CaseInsensitive) == 0) return e.make();
  // An empty name ends here too.
  return nullptr;
}

QStringList IdentityNames() {
  QStringList names;
  for (const IdentityEntry& e : kIdentities) names << QString::fromLatin1(e.platform);
  return names;
}

}  // namespace rastrel::cadhost

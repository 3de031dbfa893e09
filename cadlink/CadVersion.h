#pragma once
// The CAD program's version, which the set-up needs to choose macro routes
// and VBA projects.
#include <QString>

namespace rastrel {

// The version as a number, also kept in Zt().cadVersion; -100 when the
// platform or mode has no version query, 0 when the query failed.
double ztGetCadVersion();

// A MicroStation version text as a number: "08.11.09.578" -> 8.1109578.
double ParseUstnVersion(const QString& text);

}  // namespace rastrel

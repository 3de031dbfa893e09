#pragma once
// The /test object drives the host as a test needs (scripted input, saving
// and loading drawings, quitting): any client of the session bus could use
// it, so it exists only when a test asks for it, and the files it reads or
// writes stay inside the folder the test works in.
#include <QString>

namespace rastrel::cadhost {

// True when the environment says a test runs the host (RASTREL_TEST_HOOKS=1).
bool TestHooksRequested();

// True when `path` is absolute and, with every link and ".." resolved,
// lies inside the test's folder (RASTREL_TEST_HOOKS_DIR, else the temporary
// folder: TMPDIR, else /tmp); false and a reason
// otherwise. The file itself need not exist yet, its folder must.
bool InsideTestFolder(const QString& path, QString* error);

}  // namespace rastrel::cadhost

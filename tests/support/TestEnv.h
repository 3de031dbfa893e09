#pragma once
// Every test process runs in a home of its own: HOME, the XDG folders and
// TMPDIR point into one temporary folder, removed when the process ends.
#include <QString>

namespace rastrel::test {

// Called once by the test mains before anything else.
void SetUpIsolatedEnvironment();

// The temporary root of this process.
QString SandboxRoot();
// A fresh empty folder below the root (name made unique).
QString MakeTempFolder(const QString& hint = QStringLiteral("t"));

// The source tree and the folder of the built programs and shipped data.
QString SourceDir();
QString BinDir();

// Writes bytes to a file, creating folders; fails the test on error.
void WriteFileBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadFileBytes(const QString& path);

}  // namespace rastrel::test

namespace rastrel::test {
// A value of the running map servers' peers.env (SUPPORT_URL,
// WMS_MAPSERVER_CGI, TMS_TEMPLATE_XYZ, ...); empty when not running.
QString PeerValue(const QString& key);
}  // namespace rastrel::test

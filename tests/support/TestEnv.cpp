/*
 * Gives each test process a private directory tree and the paths and file helpers the tests use.
 * SetUpIsolatedEnvironment creates the root and publishes it through environment variables, so
 * programs started later inherit the same folders; MakeTempFolder then hands out numbered folders
 * below that root. SourceDir, BinDir and PeerValue let an environment variable override a path
 * compiled in through a macro.
 */
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

namespace rastrel::test {
namespace {
// Owns the tree: its destruction at normal exit deletes the folders, while a process ended by a
// signal leaves them on disk.
std::unique_ptr<QTemporaryDir> g_root;
std::atomic<int> g_counter{0};

void SetEnvFolder(const char* name, const QString& path) {
  QDir().mkpath(path);
  qputenv(name, QFile::encodeName(path));
}
}  // namespace

void SetUpIsolatedEnvironment() {
  // The temporary path is read while TMPDIR still has its outer value; further down TMPDIR moves
  // inside this root.
  g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/rastrel-test-XXXXXX"));
  const QString r = g_root->path();
  SetEnvFolder("HOME", r + QStringLiteral("/home"));
  SetEnvFolder("XDG_CONFIG_HOME", r + QStringLiteral("/home/.config"));
  SetEnvFolder("XDG_DATA_HOME", r + QStringLiteral("/home/.local/share"));
  SetEnvFolder("XDG_CACHE_HOME", r + QStringLiteral("/home/.cache"));
  SetEnvFolder("XDG_DATA_DIRS", r + QStringLiteral("/common"));
  SetEnvFolder("XDG_CONFIG_DIRS", r + QStringLiteral("/etc-xdg"));
  SetEnvFolder("XDG_RUNTIME_DIR", r + QStringLiteral("/run"));
  // Mode 0700, which the XDG rules demand of a runtime folder.
  QFile::setPermissions(r + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  SetEnvFolder("TMPDIR", r + QStringLiteral("/tmp"));
  qputenv("RASTREL_TEST_HOOKS_DIR", QFile::encodeName(r));  // where the hosts' test objects may read and write
  // A platform chosen by the caller wins; otherwise widgets run without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString SandboxRoot() { return g_root ? g_root->path() : QDir::tempPath(); }

QString MakeTempFolder(const QString& hint) {
  // One counter serves all hints, so "break" and then "progress" give break1 and progress2.
  const QString path = SandboxRoot() + QStringLiteral("/work/") + hint + QString::number(++g_counter);
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

QString SourceDir() {
  const QString env = qEnvironmentVariable("RASTREL_SOURCE_DIR");
  return env.isEmpty() ? QStringLiteral(RASTREL_SOURCE_DIR_DEFAULT) : env;
}

QString BinDir() {
  const QString env = qEnvironmentVariable("RASTREL_BIN_DIR");
  return env.isEmpty() ? QStringLiteral(RASTREL_BIN_DIR_DEFAULT) : env;
}

// ASSERT leaves only this function, so the calling test runs on after a failure.
void WriteFileBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened and an empty one both give an empty array.
QByteArray ReadFileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace rastrel::test

namespace rastrel::test {
QString PeerValue(const QString& key) {
  QString path = qEnvironmentVariable("RASTREL_PEERS_ENV");
  if (path.isEmpty()) path = QStringLiteral(RASTREL_PEERS_ENV_DEFAULT);
  const QByteArray file = ReadFileBytes(path);
  for (const QByteArray& line : file.split('\n')) {
    // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives "b=c" for A. Lines
    // without '=' or with nothing before it are skipped, and the first match wins.
    const int eq = line.indexOf('=');
    if (eq > 0 && QString::fromUtf8(line.left(eq)).trimmed() == key)
      return QString::fromUtf8(line.mid(eq + 1)).trimmed();
  }
  return {};
}
}  // namespace rastrel::test

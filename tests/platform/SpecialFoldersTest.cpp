/*
 * Sets environment variables, the program path and small folder trees, then checks the paths that
 * the folder functions derive from them. Environment and home folder are shared by the tests of
 * one process, so a test undoes what would mislead the next.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/Shell.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

TEST(SpecialFolders, FollowTheXdgEnvironment) {
  const QString root = test::SandboxRoot();
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::LocalAppData), root + "/home/.config");
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::AppData), root + "/home/.local/share");
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::CommonAppData), root + "/common");

  const QByteArray saved = qgetenv("XDG_DATA_DIRS");
  // The relative entry is skipped and a trailing slash is cut off, so three entries give two
  // folders.
  qputenv("XDG_DATA_DIRS", "/opt/a/:relative:/opt/b");
  EXPECT_EQ(CommonAppDataFolders(), (QStringList{"/opt/a", "/opt/b"}));
  qputenv("XDG_DATA_DIRS", saved);

  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  // With the variable gone, the folder falls back to .config under home.
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::LocalAppData), QDir::homePath() + "/.config");
  qputenv("XDG_CONFIG_HOME", config);
}

TEST(SpecialFolders, ProgramPathAndJoining) {
  SetProgramPathForTesting("/opt/rastrel/bin/rastrel");
  EXPECT_EQ(ProgramFolder(), "/opt/rastrel/bin");
  EXPECT_EQ(ProgramFileBaseName(), "rastrel");
  SetProgramPathForTesting({});
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(WithTrailingSeparator("/a"), "/a/");
  EXPECT_EQ(TempFolder(), test::SandboxRoot() + "/tmp");
}

// The folder browser never opens in the program's working folder: a given
// folder that exists, else the user's pictures folder, else home.
TEST(BrowseStartFolder, GivenFolderElsePicturesElseHome) {
  const QString home = QDir::homePath();
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  QDir().mkpath(config);
  // user-dirs.dirs is where the XDG convention names the pictures folder; $HOME in it has to be
  // expanded.
  test::WriteFileBytes(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Obrazy\"\n");
  QDir(home + "/Obrazy").removeRecursively();
  // The pictures folder is named but does not exist yet, so the choice falls through to home; once
  // it is created, the same call returns it.
  EXPECT_EQ(BrowseStartFolder(""), home);
  QDir().mkpath(home + "/Obrazy");
  EXPECT_EQ(BrowseStartFolder(""), home + "/Obrazy");
  EXPECT_EQ(BrowseStartFolder(home + "/gone"), home + "/Obrazy");
  const QString given = test::MakeTempFolder("out");
  EXPECT_EQ(BrowseStartFolder(given), given);
  QFile::remove(config + "/user-dirs.dirs");
  QDir(home + "/Obrazy").removeRecursively();
}

#include <gtest/gtest.h>

#include <QDir>

#include "platform/SpecialFolders.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

TEST(SpecialFolders, FollowTheXdgEnvironment) {
  const QString root = test::SandboxRoot();
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::LocalAppData), root + "/home/.config");
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::AppData), root + "/home/.local/share");
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::CommonAppData), root + "/common");

  const QByteArray saved = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_DIRS", "/opt/a/:relative:/opt/b");
  EXPECT_EQ(CommonAppDataFolders(), (QStringList{"/opt/a", "/opt/b"}));
  qputenv("XDG_DATA_DIRS", saved);

  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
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

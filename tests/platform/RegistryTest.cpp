/*
 * Writes and reads values through the Registry functions and checks them against the INI file that
 * stores each root. CurrentUser and LocalMachine have separate files in the sandbox's XDG folders,
 * so a value written under one root is absent from the other. Keys and value names are matched
 * without regard to case.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/Registry.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

TEST(Registry, StoresLiveInTheXdgConfigFolders) {
  EXPECT_EQ(RegistryStorePath(RegistryRoot::CurrentUser), test::SandboxRoot() + "/home/.config/Vorn/registry.ini");
  EXPECT_EQ(RegistryStorePath(RegistryRoot::LocalMachine), test::SandboxRoot() + "/etc-xdg/Vorn/registry.ini");
}

TEST(Registry, TextAndWholeNumberValuesPerRootWithCaseInsensitiveKeys) {
  const QString key = "SOFTWARE\\Vorn\\Zentrio";
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, key));
  ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, key, "ztPlatform", "2"));
  ASSERT_TRUE(RegistryWriteDWord(RegistryRoot::LocalMachine, key, "Order1", 21));
  // A leading backslash is ignored as well as the case.
  EXPECT_TRUE(RegistryKeyExists(RegistryRoot::CurrentUser, "\\software\\vorn\\zentrio"));

  const auto user = RegistryRead(RegistryRoot::CurrentUser, "software\\VORN\\zentrio", "ZTPLATFORM");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->kind, RegistryValue::Kind::String);
  EXPECT_EQ(user->text, "2");
  EXPECT_FALSE(RegistryRead(RegistryRoot::LocalMachine, key, "ztPlatform").has_value());

  const auto machine = RegistryRead(RegistryRoot::LocalMachine, key, "Order1");
  ASSERT_TRUE(machine.has_value());
  EXPECT_EQ(machine->kind, RegistryValue::Kind::DWord);
  EXPECT_EQ(machine->number, 21u);
  EXPECT_EQ(machine->text, "21");
  // A DWord is stored as eight hex digits, so 21 = 1*16+5 gives 00000015. The section keeps the
  // spelling it was written with.
  EXPECT_EQ(test::ReadFileBytes(RegistryStorePath(RegistryRoot::LocalMachine)),
            "[SOFTWARE\\Vorn\\Zentrio]\r\nOrder1=dword:00000015\r\n");

  ASSERT_TRUE(RegistryCreateKey(RegistryRoot::CurrentUser, "SoftWare\\Vorn\\coLog"));
  EXPECT_TRUE(RegistryKeyExists(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\coLog"));
  EXPECT_TRUE(RegistryValueNames(RegistryRoot::CurrentUser, "SOFTWARE\\Vorn\\coLog").isEmpty());
  ASSERT_TRUE(RegistryDeleteValue(RegistryRoot::CurrentUser, key, "ztPlatform"));
  EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, key, "ztPlatform").has_value());
}

TEST(Registry, UnwritableRootReportsFailure) {
  const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
  const QString blocker = test::MakeTempFolder("reg") + "/file";
  test::WriteFileBytes(blocker, "x");
  // The folder list now names a regular file, under which no folder can be created, so the write
  // fails even for root.
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(blocker));
  EXPECT_FALSE(RegistryWriteString(RegistryRoot::LocalMachine, "A", "b", "c"));
  // The environment belongs to the whole process, so later tests need the old value back.
  qputenv("XDG_CONFIG_DIRS", saved);
}

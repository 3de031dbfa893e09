/*
 * Checks the diagnostic log by switching it on in the settings file, starting it, writing entries
 * and reading the file's raw bytes back. The setting has to be written before StartLog(), whose
 * result says whether logging is on. Each test begins without a settings file or a log, because an
 * existing log is appended to.
 */
#include "base/Log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/Settings.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

// Gives each test its own program folder, so no settings file stands beside the program. The
// program path is set first because the settings path depends on it, and it is cleared afterwards
// for other tests.
class DiagnosticLog : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramPathForTesting(test::MakeTempFolder("prog") + "/rastrel");
    QFile::remove(ProgramIniPath());
    QFile::remove(LogFilePath());
  }
  void TearDown() override { SetProgramPathForTesting({}); }
  // Latin-1 turns each byte into one character, so Polish letters stored in the ANSI code page do
  // not read back as themselves; they are checked on the raw bytes instead.
  static QStringList Lines() {
    return QString::fromLatin1(test::ReadFileBytes(LogFilePath())).split("\r\n", Qt::SkipEmptyParts);
  }
};

TEST_F(DiagnosticLog, LiesBesideTheSettingsFile) {
  EXPECT_EQ(LogFilePath(), SpecialFolderPath(SpecialFolder::LocalAppData) + "/Vorn/rastrel.log");
}

TEST_F(DiagnosticLog, SwitchedOffWritesNoFile) {
  EXPECT_FALSE(StartLog());
  WriteLog("Próbuję DDE dla ustn");
  EXPECT_FALSE(QFile::exists(LogFilePath()));
}

TEST_F(DiagnosticLog, NewFileGetsTheTitleLineThenTheStartEntries) {
  WriteSettingBool("DEBUG", "log", true);
  ASSERT_TRUE(StartLog());
  WriteLog("DDE powiodło się, sprawdzam wersję ustn");
  const QStringList lines = Lines();
  // Title, row of asterisks, program start and the one entry written here.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "rastrel  logfile");
  EXPECT_TRUE(lines[1].endsWith(" *******************"));
  EXPECT_TRUE(lines[2].endsWith(" Uruchomiono program " + ProgramFilePath())) << lines[2].toStdString();
  // Entries are stored in the ANSI code page.
  EXPECT_TRUE(test::ReadFileBytes(LogFilePath()).contains("DDE powiod\xB3o si\xEA, sprawdzam wersj\xEA ustn\r\n"));
}

TEST_F(DiagnosticLog, ExistingFileGetsNoSecondTitleLine) {
  test::WriteFileBytes(LogFilePath(), "rastrel  logfile\r\nold entry\r\n");
  WriteSettingBool("DEBUG", "log", true);
  ASSERT_TRUE(StartLog());
  const QStringList lines = Lines();
  // The two old lines stay and starting adds two: the asterisks and the program start.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[1], "old entry");
  EXPECT_TRUE(lines[2].endsWith("*******************"));
}

TEST_F(DiagnosticLog, UnwritableFileDisturbsNothing) {
  // A folder in its place cannot be appended to, whoever runs the test.
  QDir().mkpath(LogFilePath());
  WriteSettingBool("DEBUG", "log", true);
  // True although nothing can be written: the result reflects the setting, not whether the file
  // could be opened.
  EXPECT_TRUE(StartLog());
  WriteLog("entry");
  EXPECT_TRUE(QFileInfo(LogFilePath()).isDir());
  QDir(LogFilePath()).removeRecursively();
}

}  // namespace

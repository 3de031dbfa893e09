/*
 * Checks where the settings file lies, what is written to it and when it is read again. Every test
 * runs with its own program folder, and the per-user file is removed first, so both possible
 * places start empty. Many checks compare the file's bytes as well as the value read, since a
 * refused or failed write must leave both the file and any copy held in memory as they were.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/Settings.h"
#include "platform/SpecialFolders.h"
#include "tests/support/NoSpaceLeft.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {
// Redirects the program path to a fresh folder, which decides between the two places for the file.
// The per-user path is built here independently of ProgramIniPath(), so that the function can be
// checked against it.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    programDir_ = test::MakeTempFolder("prog");
    SetProgramPathForTesting(programDir_ + "/rastrel");
    QFile::remove(PerUserIni());
  }
  void TearDown() override { SetProgramPathForTesting({}); }
  static QString PerUserIni() {
    return SpecialFolderPath(SpecialFolder::LocalAppData) + "/Vorn/rastrel.ini";
  }
  QString programDir_;
};
}  // namespace

TEST_F(SettingsFile, PerUserFileUnlessOneStandsBesideTheProgram) {
  EXPECT_EQ(ProgramIniPath(), PerUserIni());
  EXPECT_TRUE(QDir(SpecialFolderPath(SpecialFolder::LocalAppData) + "/Vorn").exists());
  // The place is worked out on each call: once this file exists it wins over the per-user one,
  // with no restart. The read below also shows that section and key names ignore case.
  test::WriteFileBytes(programDir_ + "/rastrel.ini", "[Setup]\r\nStayOnTop=1\r\n");
  EXPECT_EQ(ProgramIniPath(), programDir_ + "/rastrel.ini");
  EXPECT_TRUE(ReadSettingBool("setup", "stayontop", false));
}

TEST_F(SettingsFile, FallsBackBesideTheProgramWhenNoConfigFolderCanBeMade) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // A plain file stands where the configuration folder should be, so no folder can be made beneath
  // it and the program's own folder is the only place left.
  const QString blocker = test::MakeTempFolder("blk") + "/file";
  test::WriteFileBytes(blocker, "not a folder");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
  EXPECT_EQ(ProgramIniPath(), programDir_ + "/rastrel.ini");
  qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(SettingsFile, WritesGoToTheFileAtOnceAndReadBack) {
  EXPECT_TRUE(WriteSettingBool("Setup", "MenuItemSaveWordFile", true));
  EXPECT_TRUE(WriteSettingInt("OutputFolder", "Mode", 2));
  EXPECT_TRUE(WriteSetting("OutputFolder", "Default", QStringLiteral("/dane/ortofotomapy łódzkie")));
  // Sections and keys stand in the order written, with CRLF ends and ANSI letters: ł is B3 and ó
  // is F3. The expected literal is split after \xF3 because the "d" that follows is a hex digit
  // and would be taken into the escape.
  EXPECT_EQ(test::ReadFileBytes(PerUserIni()),
            "[Setup]\r\nMenuItemSaveWordFile=1\r\n[OutputFolder]\r\nMode=2\r\n"
            "Default=/dane/ortofotomapy \xB3\xF3" "dzkie\r\n");
  EXPECT_EQ(ReadSettingInt("outputfolder", "mode", 0), 2);
  EXPECT_EQ(ReadSetting("OutputFolder", "Default"), QStringLiteral("/dane/ortofotomapy łódzkie"));
  EXPECT_TRUE(DeleteSettingKey("OutputFolder", "Default"));
  EXPECT_EQ(ReadSetting("OutputFolder", "Default", "none"), "none");
}

TEST_F(SettingsFile, SessionSharesOneOpeningAndReleasesOnlyWhatItOpened) {
  {
    SettingsSession outer;
    WriteSettingInt("a", "x", 1);
    {
      SettingsSession inner;  // nested: does not release the outer opening
      WriteSettingInt("a", "y", 2);
    }
    // Changed behind the session's back: the held file still answers.
    test::WriteFileBytes(PerUserIni(), "[a]\r\nx=9\r\n");
    // Had the inner session released the file, these two reads would see the outside change and
    // give 9 and 0 instead of 1 and 2.
    EXPECT_EQ(ReadSettingInt("a", "x", 0), 1);
    EXPECT_EQ(ReadSettingInt("a", "y", 0), 2);
  }
  // Released: every access reads the file again.
  EXPECT_EQ(ReadSettingInt("a", "x", 0), 9);
}

TEST_F(SettingsFile, UnwritableFileLeavesSettingsUnchanged) {
  QDir().mkpath(PerUserIni());  // a folder where the file should be: no write can succeed
  // Within a session the values are held in memory, so a failed write must be undone there too;
  // otherwise the read below would give 1 instead of the default 7.
  SettingsSession session;
  EXPECT_FALSE(WriteSettingInt("a", "x", 1));
  EXPECT_EQ(ReadSettingInt("a", "x", 7), 7);
  QDir(PerUserIni()).removeRecursively();
}

TEST_F(SettingsFile, ValueWithALineBreakIsRefusedAndTheFileStays) {
  ASSERT_TRUE(WriteSetting("Setup", "ActiveSvrCfgFile", "Orto"));
  const QByteArray before = test::ReadFileBytes(PerUserIni());
  QString error;
  // Written as it stands, this value would end its own line and open a second [Setup] section with
  // another ActiveSvrCfgFile, so the whole write is refused and the reason returned.
  EXPECT_FALSE(WriteSetting("OutputFolder", "Default", "/dane\r\n[Setup]\r\nActiveSvrCfgFile=evil", &error));
  EXPECT_TRUE(error.contains("line break")) << error.toStdString();
  EXPECT_EQ(test::ReadFileBytes(PerUserIni()), before);
  EXPECT_EQ(ReadSetting("Setup", "ActiveSvrCfgFile"), "Orto");
  EXPECT_EQ(ReadSetting("OutputFolder", "Default", "none"), "none");
  // The same inside a session, where the held copy must not take the value either; a lone LF is
  // enough for the refusal.
  SettingsSession session;
  EXPECT_FALSE(WriteSetting("OutputFolder", "Default", "a\nb"));
  EXPECT_EQ(ReadSetting("OutputFolder", "Default", "none"), "none");
}

// Reads outside a session keep the last reading while the file is unchanged;
// any change of the file, even one of the same size, is read.
TEST_F(SettingsFile, ReadsOutsideASessionSeeEveryChangeOfTheFile) {
  test::WriteFileBytes(PerUserIni(), "[a]\r\nx=1\r\n");
  // Sets the modification time back, so that a later rewrite differs clearly in time even when its
  // size is the same. Opened for reading and writing because setting a file time needs an open
  // file.
  const auto age = [&](int seconds) {
    const QDateTime when = QDateTime::currentDateTime().addSecs(-seconds);
    QFile f(PerUserIni());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  };
  age(3600);
  EXPECT_EQ(ReadSettingInt("a", "x", 0), 1);
  EXPECT_EQ(ReadSettingInt("a", "x", 0), 1);
  // Same length as before, only the digit differs, so the size alone could not reveal the change.
  test::WriteFileBytes(PerUserIni(), "[a]\r\nx=2\r\n");
  EXPECT_EQ(ReadSettingInt("a", "x", 0), 2);
  age(3600);
  EXPECT_EQ(ReadSettingInt("a", "x", 0), 2);
  ASSERT_TRUE(WriteSettingInt("a", "x", 3));
  EXPECT_EQ(ReadSettingInt("a", "x", 0), 3);
  QFile::remove(PerUserIni());
  // A removed file counts as a change: the default comes back, not the last value read.
  EXPECT_EQ(ReadSettingInt("a", "x", 0), 0);
}

// A full disk: the write says it failed, the file keeps every byte, and no
// temporary file stays beside it.
TEST_F(SettingsFile, FullDiskKeepsTheFileWholeAndReportsTheFailure) {
  test::NoSpaceLeft disk;
  SetProgramPathForTesting(disk.Folder() + "/rastrel");
  const QByteArray before = "[Setup]\r\nStayOnTop=1\r\nLastWmsURL=https://mapy.geoportal.gov.pl/wss/service/img\r\n";
  test::WriteFileBytes(disk.Folder() + "/rastrel.ini", before);
  ASSERT_EQ(ProgramIniPath(), disk.Folder() + "/rastrel.ini");
  // Filled only after the settings file is in place, so the failure hits the rewriting of an
  // existing file.
  disk.Fill();
  QString error;
  EXPECT_FALSE(WriteSetting("Setup", "LastWmsURL", QString(4000, u'x'), &error));
  EXPECT_FALSE(error.isEmpty());
  // Going from 1 to 0 would not make the file any longer, yet this write must fail as well and
  // leave the old value.
  EXPECT_FALSE(WriteSettingBool("Setup", "StayOnTop", false));
  EXPECT_EQ(test::ReadFileBytes(disk.Folder() + "/rastrel.ini"), before);
  // The default is false, so true can only come from the untouched file.
  EXPECT_TRUE(ReadSettingBool("Setup", "StayOnTop", false));
  EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"rastrel.ini"});
}

// A link planted at the settings file's name is neither followed nor
// replaced: the file it points to stays as it was.
TEST_F(SettingsFile, LinkAtTheFileNameIsNotWrittenThrough) {
  const QString victim = test::MakeTempFolder("victim") + "/own.txt";
  test::WriteFileBytes(victim, "mine\n");
  // The link stands beside the program, the place that wins over the per-user file, so the write
  // would go to it.
  ASSERT_TRUE(QFile::link(victim, programDir_ + "/rastrel.ini"));
  QString error;
  EXPECT_FALSE(WriteSetting("Setup", "StayOnTop", "1", &error));
  EXPECT_TRUE(error.contains("symbolic link")) << error.toStdString();
  EXPECT_EQ(test::ReadFileBytes(victim), "mine\n");
  EXPECT_TRUE(QFileInfo(programDir_ + "/rastrel.ini").isSymLink());
}

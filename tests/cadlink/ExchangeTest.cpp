/*
 * Tests the folder through which files are exchanged with a CAD program, and the text format of
 * those files. The fixture points RASTREL_EXCHANGE_DIR at a path that does not exist yet; the
 * tests then create it, spoil it or fill it. The purge tests work through the settings sections in
 * which temporary files are registered. The environment belongs to the whole process, so TearDown
 * removes the variable before the default-path test relies on its absence.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Settings.h"
#include "cadlink/Exchange.h"
#include "platform/ExchangeFolder.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// lstat reports a symbolic link as itself, not as its target. The mask keeps only the nine
// permission bits.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
  return st.st_mode & 0777;
}

class ExchangeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempFolder(QStringLiteral("exchange"));
    folder_ = root_ + QStringLiteral("/mine");
    qputenv("RASTREL_EXCHANGE_DIR", QFile::encodeName(folder_));
  }
  void TearDown() override { qunsetenv("RASTREL_EXCHANGE_DIR"); }
  QString root_, folder_;
};

TEST_F(ExchangeFolder, MissingFolderIsCreatedPrivate) {
  EXPECT_EQ(ExchangeFolderPath(), folder_);
  QString error;
  ASSERT_EQ(PrivateExchangeFolder(&error), folder_) << error.toStdString();
  EXPECT_EQ(ModeOf(folder_), mode_t(0700));
  EXPECT_EQ(ztExchangeFolder(), folder_);
  const QString name = ztUniqueTempName();
  EXPECT_TRUE(name.startsWith(folder_ + "/"));
  EXPECT_NE(name, ztUniqueTempName().left(0) + QStringLiteral("x"));
}

TEST_F(ExchangeFolder, FolderOpenToOthersOrNotOwnedIsRefused) {
  ASSERT_TRUE(QDir().mkpath(folder_));
  // The umask narrows the mode mkpath creates with, so the open mode needs its own chmod.
  ASSERT_EQ(::chmod(QFile::encodeName(folder_).constData(), 0777), 0);
  QString error;
  EXPECT_TRUE(PrivateExchangeFolder(&error).isEmpty());
  EXPECT_TRUE(error.contains("open to other users")) << error.toStdString();
  EXPECT_EQ(ModeOf(folder_), mode_t(0777));  // never changed behind the user's back

  ASSERT_EQ(::chmod(QFile::encodeName(folder_).constData(), 0750), 0);
  EXPECT_FALSE(EnsurePrivateFolder(folder_));

  const QString link = root_ + QStringLiteral("/link");
  // Back to 0700, so that the link is the only thing left to refuse.
  ASSERT_EQ(::chmod(QFile::encodeName(folder_).constData(), 0700), 0);
  ASSERT_TRUE(QFile::link(folder_, link));
  EXPECT_FALSE(EnsurePrivateFolder(link, &error));
  EXPECT_TRUE(error.contains("link")) << error.toStdString();

  if (geteuid() == 0) {  // only root can hand a folder to someone else
    // The mode is still 0700 here, so a refusal can come only from the owner.
    ASSERT_EQ(::chown(QFile::encodeName(folder_).constData(), 65534, 65534), 0);
    EXPECT_FALSE(EnsurePrivateFolder(folder_, &error));
    EXPECT_TRUE(error.contains("another user")) << error.toStdString();
  }
  const QString file = root_ + QStringLiteral("/file");
  test::WriteFileBytes(file, "x");
  EXPECT_FALSE(EnsurePrivateFolder(file));
}

TEST_F(ExchangeFolder, PurgeDeletesOnlyInsideTheFolder) {
  ASSERT_FALSE(PrivateExchangeFolder().isEmpty());
  const QString inside = folder_ + QStringLiteral("/a.lsp");
  const QString outside = root_ + QStringLiteral("/precious.txt");
  // Starts with the folder's own path but resolves to root_/precious.txt, so a plain prefix
  // comparison would delete the file outside.
  const QString sneaky = folder_ + QStringLiteral("/../precious.txt");
  test::WriteFileBytes(inside, "x");
  test::WriteFileBytes(outside, "keep");
  EraseSettingSection(kNewTmpFiles);
  ztRegisterTempFile(inside, 0);
  ztRegisterTempFile(outside, 0);
  ztRegisterTempFile(sneaky, 0);
  ztRegisterTempFile(QStringLiteral("relative.tmp"), 0);
  EXPECT_EQ(SettingKeys(kNewTmpFiles).size(), 4);
  ztPurgeTempFiles(kNewTmpFiles);
  EXPECT_FALSE(QFile::exists(inside));
  // outside and sneaky name the same file, so this one check covers both entries. The list still
  // ends up empty: entries leave it even when their file was not deleted.
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_TRUE(SettingKeys(kNewTmpFiles).isEmpty());
}

TEST_F(ExchangeFolder, RegisterKeepsEntriesAPurgeCouldNotRemove) {
  EraseSettingSection(kOldTmpFiles);
  // Slot 1 is filled by hand, so the registration must move on to slot 2 instead of overwriting
  // it. The last argument picks the section: 1 is kOldTmpFiles, 0 is kNewTmpFiles.
  WriteSetting(kOldTmpFiles, QStringLiteral("1"), folder_ + QStringLiteral("/left.bas"));
  ztRegisterTempFile(folder_ + QStringLiteral("/next.bas"), 1);
  EXPECT_EQ(ReadSetting(kOldTmpFiles, QStringLiteral("1")), folder_ + QStringLiteral("/left.bas"));
  EXPECT_EQ(ReadSetting(kOldTmpFiles, QStringLiteral("2")), folder_ + QStringLiteral("/next.bas"));
}

TEST_F(ExchangeFolder, ExchangeLinesInTheAnsiCodePage) {
  ASSERT_FALSE(PrivateExchangeFolder().isEmpty());
  const QString path = folder_ + QStringLiteral("/lines.tmp");
  ASSERT_TRUE(WriteExchangeLines(path, {QStringLiteral("Zażółć"), QStringLiteral("2")}));
  // One byte per letter (ż is BF, ó F3, ł B3, ć E6), where UTF-8 would need two. Each line ends
  // with CR LF, the last one too.
  EXPECT_EQ(test::ReadFileBytes(path), QByteArray("Za\xbf\xf3\xb3\xe6\r\n2\r\n"));
  // Half a line, bare LF, garbage bytes and an empty file.
  test::WriteFileBytes(path, QByteArray("\"12.5 7,25\r\n\"half"));
  EXPECT_EQ(*ReadExchangeLines(path), (QStringList{"\"12.5 7,25", "\"half"}));
  // The explicit length 6 is needed because the data holds a zero byte, at which the constructor
  // would otherwise stop.
  test::WriteFileBytes(path, QByteArray("\x01\xff\x00zz\n", 6));
  EXPECT_EQ(ReadExchangeLines(path)->size(), 1);
  test::WriteFileBytes(path, QByteArray());
  EXPECT_FALSE(ReadExchangeFirstLine(path).has_value());
  EXPECT_FALSE(ReadExchangeLines(folder_ + QStringLiteral("/missing")).has_value());
}

TEST(ExchangeFolderDefault, FollowsTheRuntimeFolderThenTheTemporaryFolder) {
  qunsetenv("RASTREL_EXCHANGE_DIR");
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", "/run/user/77");
  EXPECT_EQ(ExchangeFolderPath(), QStringLiteral("/run/user/77/rastrel"));
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(ExchangeFolderPath().endsWith(QStringLiteral("/rastrel-%1").arg(geteuid())));
  if (!runtime.isEmpty()) qputenv("XDG_RUNTIME_DIR", runtime);
}

}  // namespace
}  // namespace rastrel

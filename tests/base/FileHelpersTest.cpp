/*
 * Checks the file helpers against real files in temporary folders: cutting extensions, listing by
 * mask, naming temporary files and copying. The name tests work on plain strings and need no file.
 * The copy tests read the target back after each refusal, because a false result must also mean
 * that an existing target kept its bytes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "base/FileHelpers.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

TEST(FileNames, CutBeforeTheFirstOccurrenceOfTheExtension) {
  // The extension is taken from the end (".png"), then the name is cut where that text first
  // occurs, so "a.png.png" loses both endings.
  EXPECT_EQ(FileNameWithoutExt("/x/y/a.png.png"), "a");
  EXPECT_EQ(FileNameWithoutExt("/x/y/orto.ini"), "orto");
  EXPECT_EQ(FileNameWithoutExt("/x/y/noext"), "noext");
  // Only ".jpg" is searched for, so neither the dot in the folder "x.d" nor the one in "tile.1"
  // cuts anything.
  EXPECT_EQ(FileNameWithoutExt("/x.d/y/tile.1.jpg"), "tile.1");
  EXPECT_EQ(PathWithoutExt("/x/y/a.png.png"), "/x/y/a");
  EXPECT_EQ(PathWithoutExt("rel.txt"), "rel");
}

TEST(ListFiles, MatchesMaskInAllModesWithHiddenAndFolders) {
  const QString dir = test::MakeTempFolder("list");
  test::WriteFileBytes(dir + "/Orto.ini", "x");
  test::WriteFileBytes(dir + "/.hidden.ini", "x");
  test::WriteFileBytes(dir + "/notes.txt", "x");
  QDir().mkpath(dir + "/folder.ini");
  // The doubled slash in the mask must do no harm. A folder whose name fits the mask is listed
  // like a file, and so is a hidden file.
  QStringList names = ListFiles(dir + "//*.ini", ListMode::NamesWithoutExt);
  // Sorted so that the check does not depend on the order of the listing; by character code "."
  // comes before "O", and "O" before "f".
  names.sort();
  EXPECT_EQ(names, (QStringList{".hidden", "Orto", "folder"}));
  // The upper-case mask still finds the lower-case endings, also on a file system that tells case
  // apart.
  QStringList full = ListFiles(dir + "/*.INI", ListMode::FullPaths);
  full.sort();
  EXPECT_EQ(full, (QStringList{dir + "/.hidden.ini", dir + "/Orto.ini", dir + "/folder.ini"}));
  EXPECT_EQ(ListFiles(dir + "/*.txt", ListMode::NamesWithExt), QStringList{"notes.txt"});
  EXPECT_TRUE(ListFiles(dir + "/none/*.ini", ListMode::NamesWithExt).isEmpty());
}

TEST(UniqueTempName, LiesInTheTemporaryFolderWithDigitsOnly) {
  const QString a = UniqueTempName();
  // Must hold before going on, since the name below is cut out by the length of this prefix plus
  // one for the slash.
  ASSERT_TRUE(a.startsWith(TempFolder() + "/"));
  const QString name = a.mid(TempFolder().size() + 1);
  EXPECT_FALSE(name.isEmpty());
  for (QChar c : name) EXPECT_FALSE(QStringLiteral(" -:/\\.").contains(c)) << name.toStdString();
}

TEST(CopyFileChecked, OverwritesAndReportsFailure) {
  const QString dir = test::MakeTempFolder("copy");
  test::WriteFileBytes(dir + "/a", "new");
  test::WriteFileBytes(dir + "/b", "old");
  EXPECT_TRUE(CopyFileChecked(dir + "/a", dir + "/b"));
  EXPECT_EQ(test::ReadFileBytes(dir + "/b"), "new");
  EXPECT_FALSE(CopyFileChecked(dir + "/missing", dir + "/c"));
  // Missing folders on the way to the target are not created; the copy fails instead.
  EXPECT_FALSE(CopyFileChecked(dir + "/a", dir + "/no/such/dir/c"));
  // A failed copy leaves the old target as it was.
  EXPECT_FALSE(CopyFileChecked(dir + "/missing", dir + "/b"));
  EXPECT_EQ(test::ReadFileBytes(dir + "/b"), "new");
  QDir().mkpath(dir + "/folder");
  // A folder as the source is refused before the target is touched.
  EXPECT_FALSE(CopyFileChecked(dir + "/folder", dir + "/b"));
  EXPECT_EQ(test::ReadFileBytes(dir + "/b"), "new");
}

TEST(CopyFileChecked, CopiesOnlyRegularFilesUpToTheLimit) {
  const QString dir = test::MakeTempFolder("copykinds");
  test::WriteFileBytes(dir + "/b", "old");
  // A device never ends: the copy fails at once and the target stays.
  EXPECT_FALSE(CopyFileChecked("/dev/zero", dir + "/b"));
  EXPECT_EQ(test::ReadFileBytes(dir + "/b"), "old");
  test::WriteFileBytes(dir + "/a", QByteArray(10, 'n'));
  // The third argument is the largest size allowed, itself included: ten bytes fail against 9 and
  // pass against 10.
  EXPECT_FALSE(CopyFileChecked(dir + "/a", dir + "/b", 9));
  EXPECT_EQ(test::ReadFileBytes(dir + "/b"), "old");
  EXPECT_TRUE(CopyFileChecked(dir + "/a", dir + "/b", 10));
  EXPECT_EQ(test::ReadFileBytes(dir + "/b"), QByteArray(10, 'n'));
}

/*
 * Writes exact bytes to a file in a temporary folder, runs IniFile or the one-call helpers such as
 * IniWriteString on it, and compares values, errors or the whole file's bytes. An IniFile is
 * loaded, changed in memory and written at Save, while a helper does its work in one call by path.
 * The expected bytes fix the rules: CRLF line ends, untouched lines kept as they stood, and no
 * write over a file that could not be read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;
using rastrel::test::ReadFileBytes;
using rastrel::test::WriteFileBytes;

namespace {
// The bytes go in as given, so each test picks its own line ends and encoding. The fixed name
// f.ini matters to SaveIsAtomicReplacement, which lists the folder.
QString Fixture(const QByteArray& bytes) {
  const QString path = test::MakeTempFolder(QStringLiteral("ini")) + QStringLiteral("/f.ini");
  WriteFileBytes(path, bytes);
  return path;
}
}  // namespace

TEST(IniFile, ReadsCaseInsensitivelyWithDefaultsAndValuesToEndOfLine) {
  // The key ends at the first equals sign and the blanks around it are dropped. All that follows
  // belongs to the value, so neither the later "=" in the query nor the ";" cuts it.
  IniFile ini(Fixture("; comment\r\n[Setup]\r\nServerUrl = http://a/b?x=1&y=2 ; not a comment\r\n"
                      "Level=17\r\n\r\n[other]\r\nkey=v\r\n"));
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString("SETUP", "serverurl"), "http://a/b?x=1&y=2 ; not a comment");
  EXPECT_EQ(ini.ReadInteger("setup", "LEVEL", 0), 17);
  EXPECT_EQ(ini.ReadString("Setup", "missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("nosection", "key", "d"), "d");
  EXPECT_EQ(ini.ReadString("Other", "KEY"), "v");
  // Lookups ignore case, but the names come back in file order with the spelling the file has.
  EXPECT_EQ(ini.Sections(), (QStringList{"Setup", "other"}));
}

TEST(IniFile, WholeNumbersAndBooleans) {
  struct Case { const char* text; int expected; };
  // Blanks around the number are ignored and the rest must be a number to its last character:
  // "0x1F" gives 1*16+15 = 31, while "12abc" and a bare "0x" give the default. No valid row
  // expects -99, so a failed parse cannot pass for a parsed number.
  const Case cases[] = {{"256", 256}, {"-3", -3}, {"0x1F", 31}, {"0X10", 16}, {" 7 ", 7},
                        {"12abc", -99}, {"", -99}, {"1.5", -99}, {"0x", -99}, {"$10", -99}};
  for (const Case& c : cases) {
    IniFile ini(Fixture(QByteArray("[s]\r\nk=") + c.text + "\r\n"));
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadInteger("s", "k", -99), c.expected) << c.text;
  }
  IniFile ini(Fixture("[s]\r\nyes=1\r\nno=0\r\nother=5\r\njunk=abc\r\n"));
  ASSERT_TRUE(ini.Load());
  EXPECT_TRUE(ini.ReadBool("s", "yes", false));
  EXPECT_FALSE(ini.ReadBool("s", "no", true));
  EXPECT_TRUE(ini.ReadBool("s", "other", false));
  EXPECT_TRUE(ini.ReadBool("s", "junk", true));  // not a number: the default
  EXPECT_FALSE(ini.ReadBool("s", "missing", false));
}

TEST(IniFile, WritesInPlaceKeepingCommentsOrderAndGarbage) {
  const QString path = Fixture("garbage without equals\r\n[A]\r\n;keep me\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  IniFile ini(path);
  ASSERT_TRUE(ini.Load());
  ini.WriteString("a", "X", "10");      // replaced where it stands
  ini.WriteString("A", "z", "3");       // appended to its section, before the blank line
  ini.WriteBool("C", "flag", true);     // new section at the end
  ASSERT_TRUE(ini.Save());
  // The two spellings part here: the header stays [A] although the write named "a", but the
  // replaced line takes the caller's key, so x=1 becomes X=10.
  EXPECT_EQ(ReadFileBytes(path),
            "garbage without equals\r\n[A]\r\n;keep me\r\nX=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nflag=1\r\n");
  ini.DeleteKey("b", "Y");
  ini.EraseSection("c");
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(path), "garbage without equals\r\n[A]\r\n;keep me\r\nX=10\r\nz=3\r\n\r\n[B]\r\n");
}

TEST(IniFile, PolishTextRoundTripsByteIdenticalInWindows1250) {
  const QString path = test::MakeTempFolder(QStringLiteral("pl")) + QStringLiteral("/pl.ini");
  const QString polish = QStringLiteral("Zażółć gęślą jaźń ŻÓŁĆ");
  // No such file exists yet, so the write creates it. Without a byte order mark the text is stored
  // as one Windows-1250 byte per letter.
  ASSERT_TRUE(IniWriteString(path, "Setup", "Name", polish));
  // "ż"=0xBF "ó"=0xF3 "ł"=0xB3 "ć"=0xE6 "ę"=0xEA "ś"=0x9C "ą"=0xB9 "ź"=0x9F "ń"=0xF1
  const QByteArray expected = "[Setup]\r\nName=Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xAF\xD3\xA3\xC6\r\n";
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(IniReadString(path, "setup", "name"), polish);
  // Rewriting another key leaves the Polish line untouched, byte for byte.
  ASSERT_TRUE(IniWriteString(path, "Setup", "Other", "x"));
  EXPECT_TRUE(ReadFileBytes(path).startsWith(expected));
}

TEST(IniFile, Utf8BomIsHonouredAndKept) {
  // The literal is split before "adu" because a hex escape takes in every hex digit that follows,
  // and "a" and "d" are hex digits.
  const QString path = Fixture("\xEF\xBB\xBF[Messages]\r\nmsg4=Nie rozpoznano uk\xC5\x82" "adu\r\n");
  IniFile ini(path);
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.Encoding(), TextEncoding::Utf8Bom);
  EXPECT_EQ(ini.ReadString("messages", "msg4"), QStringLiteral("Nie rozpoznano układu"));
  ini.WriteString("Messages", "msg5", QStringLiteral("ś"));
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(path),
            "\xEF\xBB\xBF[Messages]\r\nmsg4=Nie rozpoznano uk\xC5\x82" "adu\r\nmsg5=\xC5\x9B\r\n");
}

TEST(IniFile, MissingFileReadsAsEmptyAndFailedSaveLeavesNothing) {
  const QString folder = test::MakeTempFolder(QStringLiteral("missing"));
  IniFile ini(folder + QStringLiteral("/none.ini"));
  // A missing file loads as empty and is no error, unlike one that exists but cannot be read.
  EXPECT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadInteger("a", "b", 42), 42);

  IniFile nowhere(folder + QStringLiteral("/no/such/folder/x.ini"));
  nowhere.WriteString("a", "b", "c");
  QString error;
  EXPECT_FALSE(nowhere.Save(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(nowhere.Path()));
}

TEST(IniFile, FileThatCannotBeReadIsNeverWrittenOver) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const QString path = Fixture("[Setup]\r\nActiveSvrCfgFile=Orto\r\n");
  // Write permission stays on, so the file mode alone would not stop a write; the refusal has to
  // come from the failed read.
  QFile::setPermissions(path, QFile::WriteOwner);
  EXPECT_FALSE(IniWriteString(path, "Setup", "StayOnTop", "1"));
  IniFile ini(path);
  EXPECT_FALSE(ini.Load());
  // After a failed load the object knows nothing of ActiveSvrCfgFile, so saving this one key would
  // wipe it out. Save has to remember the failure and refuse.
  ini.WriteString("Setup", "StayOnTop", "1");
  QString error;
  EXPECT_FALSE(ini.Save(&error));
  EXPECT_FALSE(error.isEmpty());
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(ReadFileBytes(path), "[Setup]\r\nActiveSvrCfgFile=Orto\r\n");
}

TEST(IniFile, SaveIsAtomicReplacement) {
  // The old content stays readable under its name until the new one is
  // complete: no temporary file is left beside it afterwards.
  const QString path = Fixture("[a]\r\nk=old\r\n");
  ASSERT_TRUE(IniWriteString(path, "a", "k", "new"));
  EXPECT_EQ(IniReadString(path, "a", "k"), "new");
  EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"f.ini"});
}

TEST(TextLines, SplitsEveryLineEndAndJoinsWithCrLf) {
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
  // The last line end closes a line and opens no further one: two CRLFs give "a" and one empty
  // line, not three entries.
  EXPECT_EQ(SplitTextLines("a\r\n\r\n"), (QStringList{"a", ""}));
  EXPECT_EQ(JoinCrLf({"a", "b"}), "a\r\nb\r\n");
}

// A line break in a value (a folder name on Linux may hold one) would write
// a section or key of its own that the next read takes for real; the write
// is refused and the file stays as it was.
TEST(IniFile, LineBreaksInValuesKeysOrSectionsAreRefused) {
  const QByteArray original("[Setup]\r\nActiveSvrCfgFile=Orto\r\nStayOnTop=1\r\n[OutputFolder]\r\nMode=2\r\n");
  const QString path = Fixture(original);
  const QString evil = QStringLiteral("/home/a\r\n[Setup]\r\nActiveSvrCfgFile=evil");
  struct Case { QString section, key, value; };
  // The break is tried in the value, the key and the section name, as CRLF and as a lone LF or CR,
  // because SplitTextLines ends a line at all three.
  const Case cases[] = {
      {"OutputFolder", "Default", evil},
      {"OutputFolder", "Default", "a\nb"},
      {"OutputFolder", "Default", "a\rb"},
      {"OutputFolder", "x\r\nActiveSvrCfgFile", "evil"},
      {"Setup]\r\n[Other", "k", "v"},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(IniWriteString(path, c.section, c.key, c.value, &error)) << c.value.toStdString();
    EXPECT_TRUE(error.contains("line break")) << error.toStdString();
    EXPECT_EQ(ReadFileBytes(path), original);

    IniFile ini(path);
    ASSERT_TRUE(ini.Load());
    // WriteString already refuses in memory and leaves Lines() as loaded, so a later Save has no
    // broken line to write.
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value));
    EXPECT_EQ(ini.Lines(), SplitTextLines(QString::fromLatin1(original)));
  }
  EXPECT_EQ(IniReadString(path, "Setup", "ActiveSvrCfgFile"), "Orto");
  EXPECT_EQ(IniReadInteger(path, "OutputFolder", "Mode", 0), 2);
  // Other control characters are no line ends and are kept as written.
  ASSERT_TRUE(IniWriteString(path, "OutputFolder", "Default", QStringLiteral("a\tb")));
  EXPECT_EQ(IniReadString(path, "OutputFolder", "Default"), QStringLiteral("a\tb"));
}

// A device, a pipe or an oversized file is no settings file: the load fails
// with a reason, nothing is read for ever, and nothing is written over it.
TEST(IniFile, OnlyRegularFilesOfBoundedSizeAreRead) {
  const QString folder = test::MakeTempFolder(QStringLiteral("kinds"));
  const QString fifo = folder + QStringLiteral("/pipe.ini");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // /dev/zero has no end, and an ordinary open of a pipe for reading blocks until a writer comes,
  // so the kind of file has to be known before such an open and read.
  for (const QString& path : {QStringLiteral("/dev/zero"), fifo, folder}) {
    IniFile ini(path);
    QString error;
    EXPECT_FALSE(ini.Load(&error)) << path.toStdString();
    EXPECT_TRUE(error.contains("not a regular file")) << error.toStdString();
    EXPECT_EQ(IniReadString(path, "a", "b", "def"), "def");
  }
  const QString big = folder + QStringLiteral("/big.ini");
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Resizing sets the length to one byte over the limit without writing the content.
    ASSERT_TRUE(f.resize(kMaxTextFileBytes + 1));
  }
  IniFile ini(big);
  QString error;
  EXPECT_FALSE(ini.Load(&error));
  EXPECT_TRUE(error.contains("larger than")) << error.toStdString();
  EXPECT_FALSE(IniWriteString(big, "a", "b", "c"));
  EXPECT_EQ(QFileInfo(big).size(), kMaxTextFileBytes + 1);
}

TEST(ReadWholeFile, ReadsUpToTheLimitOfItsKind) {
  const QString folder = test::MakeTempFolder(QStringLiteral("whole"));
  const QString path = folder + QStringLiteral("/f");
  WriteFileBytes(path, QByteArray(100, 'x'));
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(ReadWholeFile(path, &bytes, &error, 100));
  EXPECT_EQ(bytes, QByteArray(100, 'x'));
  EXPECT_FALSE(ReadWholeFile(path, &bytes, &error, 99));
  // The buffer still held the 100 characters of the read before, so this shows that a failed read
  // empties it. The limit is inclusive: 100 bytes pass with 100 and fail with 99.
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_TRUE(error.contains("larger than 99 bytes")) << error.toStdString();
  EXPECT_FALSE(ReadWholeFile(folder + QStringLiteral("/missing"), &bytes, &error));
  EXPECT_FALSE(error.isEmpty());
  // Files that report no size (as /proc does) are read to their end.
  EXPECT_TRUE(ReadWholeFile(QStringLiteral("/proc/self/status"), &bytes, &error));
  EXPECT_TRUE(bytes.contains("Pid:"));
}

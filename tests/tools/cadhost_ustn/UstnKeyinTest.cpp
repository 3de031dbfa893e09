/*
 * Tests how a key-in text is split at semicolons, parsed into a kind and an argument, and expanded
 * through files. ExpandUstnKeyins joins these steps: an @ key-in gives way, in place, to the
 * key-ins of the file it names, and failures are gathered in errors beside the key-ins that were
 * read. The fixture gives the expansion tests a temporary folder and a DiskFiles on it. Limits on
 * text length, nesting and number of files keep an expansion finite.
 */
#include <gtest/gtest.h>

#include "tests/support/TestEnv.h"
#include "tools/cadhost/UstnKeyin.h"

namespace rastrel::cadhost {
namespace {

TEST(UstnKeyinParse, KnowsTheKeyinsTheLinkSends) {
  struct Case {
    const char* text;
    UstnKeyinKind kind;
    const char* argument;
  };
  // Keywords match in either letter case but only as whole words: "macro" is known, "MACROS x" is
  // not. Quotes around a path are stripped and a trailing blank is ignored, while a missing
  // argument ("MACRO") or a surplus one ("ECHO loud") makes the key-in Unknown.
  const Case cases[] = {
      {"MACRO /tmp/vnustnc.bas", UstnKeyinKind::Macro, "/tmp/vnustnc.bas"},
      {"macro   \"/tmp/with blank/w.bas\"", UstnKeyinKind::Macro, "/tmp/with blank/w.bas"},
      {"VBA LOAD \"/opt/Zentrio_1_2.mvba\"", UstnKeyinKind::VbaLoad, "/opt/Zentrio_1_2.mvba"},
      {"VBA RUN RasterProc.GenerateRasterList3", UstnKeyinKind::VbaRun, "RasterProc.GenerateRasterList3"},
      {"VBA UNLOAD /opt/Zentrio_1_2.mvba", UstnKeyinKind::VbaUnload, "/opt/Zentrio_1_2.mvba"},
      {"nocommand", UstnKeyinKind::NoCommand, ""},
      {"null", UstnKeyinKind::Null, ""},
      {"UPDATE VIEW EXTENDED", UstnKeyinKind::UpdateViewExtended, ""},
      {"NOECHO", UstnKeyinKind::NoEcho, ""},
      {"ECHO", UstnKeyinKind::Echo, ""},
      {"PLACE FENCE ICON ", UstnKeyinKind::PlaceFenceIcon, ""},
      {"RASTER ATTACH INTERACTIVE /maps/T_1.png", UstnKeyinKind::RasterAttachInteractive, "/maps/T_1.png"},
      {"MBE1 CLOSEMODAL OK", UstnKeyinKind::CloseModalOk, ""},
      {"MBE1 CLOSEMODAL CANCEL", UstnKeyinKind::CloseModalCancel, ""},
      {"@/tmp/15122026101112345", UstnKeyinKind::ScriptFile, "/tmp/15122026101112345"},
      {"MACROS x", UstnKeyinKind::Unknown, ""},
      {"MACRO", UstnKeyinKind::Unknown, ""},
      {"ECHO loud", UstnKeyinKind::Unknown, ""},
      {"PLACE LINE", UstnKeyinKind::Unknown, ""},
  };
  for (const Case& c : cases) {
    const UstnKeyin k = ParseUstnKeyin(QString::fromUtf8(c.text));
    EXPECT_EQ(k.kind, c.kind) << c.text;
    // What argument holds for an Unknown key-in is left open, so it is not compared.
    if (c.kind != UstnKeyinKind::Unknown) {
      EXPECT_EQ(k.argument, QString::fromUtf8(c.argument)) << c.text;
    }
  }
}

TEST(UstnKeyinSplit, SemicolonsOutsideQuotesSeparateKeyins) {
  // The blank piece between two semicolons yields no key-in, and the blank after ICON is trimmed.
  EXPECT_EQ(SplitUstnKeyins(QStringLiteral("NOECHO;PLACE FENCE ICON ; ;ECHO")),
            (QStringList{QStringLiteral("NOECHO"), QStringLiteral("PLACE FENCE ICON"), QStringLiteral("ECHO")}));
  // Splitting leaves the quotes in place; ParseUstnKeyin is what strips them.
  EXPECT_EQ(SplitUstnKeyins(QStringLiteral("VBA LOAD \"a;b.mvba\";null")),
            (QStringList{QStringLiteral("VBA LOAD \"a;b.mvba\""), QStringLiteral("null")}));
}

class UstnKeyinExpand : public ::testing::Test {
 protected:
  // Must stay declared before files, whose initialiser reads it.
  QString dir = rastrel::test::MakeTempFolder(QStringLiteral("keyin"));
  DiskFiles files{dir};
  // Joins the texts, not the kind values, so one comparison checks both content and order.
  QString Kinds(const UstnKeyinExpansion& e) {
    QStringList out;
    for (const UstnKeyin& k : e.keyins) out << k.text;
    return out.join(u'|');
  }
};

TEST_F(UstnKeyinExpand, LengthLimitIs255Characters) {
  // "VBA RUN " takes 8 characters, so 247 x fill the text to exactly 255, the longest one
  // accepted.
  const QString ok = QStringLiteral("VBA RUN ") + QString(255 - 8, u'x');
  ASSERT_EQ(ok.size(), 255);
  const UstnKeyinExpansion whole = ExpandUstnKeyins(ok, files);
  EXPECT_TRUE(whole.errors.isEmpty());
  EXPECT_EQ(whole.keyins.size(), 1);

  // One character more refuses the text as a whole; it is not cut to the limit.
  const UstnKeyinExpansion refused = ExpandUstnKeyins(ok + u'x', files);
  EXPECT_TRUE(refused.keyins.isEmpty());
  ASSERT_EQ(refused.errors.size(), 1);
  EXPECT_TRUE(refused.errors[0].contains(QStringLiteral("256 characters refused")));
}

TEST_F(UstnKeyinExpand, ContinuationFileCarriesTheTail) {
  // The link cuts a long text at a ";" and writes the rest to a file without extension.
  rastrel::test::WriteFileBytes(dir + QStringLiteral("/151220261011123"),
                                "PLACE FENCE ICON;VBA RUN RasterProc.attach_raster\r\nECHO\r\n");
  const UstnKeyinExpansion e =
      ExpandUstnKeyins(QStringLiteral("NOECHO;@") + dir + QStringLiteral("/151220261011123"), files);
  EXPECT_TRUE(e.errors.isEmpty());
  EXPECT_EQ(Kinds(e), QStringLiteral("NOECHO|PLACE FENCE ICON|VBA RUN RasterProc.attach_raster|ECHO"));
}

TEST_F(UstnKeyinExpand, MissingOrSelfReferringFileIsAnError) {
  // The key-in before the unreadable file is kept, so an error does not mean that keyins is empty.
  const UstnKeyinExpansion missing = ExpandUstnKeyins(QStringLiteral("NOECHO;@/nonexistent/tail"), files);
  EXPECT_EQ(Kinds(missing), QStringLiteral("NOECHO"));
  ASSERT_EQ(missing.errors.size(), 1);
  EXPECT_TRUE(missing.errors[0].contains(QStringLiteral("cannot be read")));

  const QString loop = dir + QStringLiteral("/loop");
  rastrel::test::WriteFileBytes(loop, ("ECHO;@" + loop + "\r\n").toUtf8());
  const UstnKeyinExpansion looped = ExpandUstnKeyins(QStringLiteral("@") + loop, files);
  // Each reading of the file adds one ECHO, so 8 of them mean eight nested levels; the next level
  // is refused with a single error.
  EXPECT_EQ(looped.keyins.size(), 8);
  ASSERT_EQ(looped.errors.size(), 1);
  EXPECT_TRUE(looped.errors[0].contains(QStringLiteral("deep")));
}

TEST_F(UstnKeyinExpand, FilesNamingThemselvesManyTimesStop) {
  const QString fan = dir + QStringLiteral("/fan");
  QByteArray content;
  // Ten references per file would allow 1 + 10 + ... + 10^7 readings within eight levels. The
  // depth limit alone therefore does not bound the work, and the number of files is limited too.
  for (int i = 0; i < 10; ++i) content += "ECHO;@" + fan.toUtf8() + "\r\n";
  rastrel::test::WriteFileBytes(fan, content);
  const UstnKeyinExpansion e = ExpandUstnKeyins(QStringLiteral("@") + fan, files);
  // At most 64 readings with ten ECHO lines each.
  EXPECT_LE(e.keyins.size(), 64 * 10);
  ASSERT_FALSE(e.errors.isEmpty());
  EXPECT_TRUE(e.errors.join(u' ').contains(QStringLiteral("more than 64 files")));
}

}  // namespace
}  // namespace rastrel::cadhost

#include <gtest/gtest.h>

#include "platform/Codepage.h"

using namespace rastrel;

TEST(Codepage, EveryByteRoundTripsUnchanged) {
  QByteArray all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}

TEST(Codepage, Windows1250IsTheDefaultAndUnmappableBecomesQuestionMark) {
  EXPECT_EQ(AnsiCodePageName(), "CP1250");
  EXPECT_EQ(ToAnsi(QStringLiteral("łódź")), QByteArray("\xB3\xF3" "d\x9F"));
  EXPECT_EQ(ToAnsi(QStringLiteral("a€b")), QByteArray("a\x80" "b"));  // the euro sign exists
  EXPECT_EQ(ToAnsi(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
}

TEST(Codepage, AnotherCodePageCanBeChosen) {
  SetAnsiCodePageName("CP1252");
  EXPECT_EQ(FromAnsi("\xE9"), QStringLiteral("é"));
  SetAnsiCodePageName("CP1250");
  EXPECT_EQ(FromAnsi("\xE9"), QStringLiteral("é"));
  EXPECT_EQ(FromAnsi("\xEA"), QStringLiteral("ę"));
}

TEST(Codepage, DecodeTextRecognisesByteOrderMarks) {
  TextEncoding e;
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF\xC5\x82", &e), QStringLiteral("ł"));
  EXPECT_EQ(e, TextEncoding::Utf8Bom);
  EXPECT_EQ(DecodeText(QByteArray("\xFF\xFE\x42\x01", 4), &e), QStringLiteral("ł"));
  EXPECT_EQ(e, TextEncoding::Utf16LeBom);
  EXPECT_EQ(DecodeText("\xB3", &e), QStringLiteral("ł"));
  EXPECT_EQ(e, TextEncoding::Ansi);
  EXPECT_EQ(EncodeText(QStringLiteral("ł"), TextEncoding::Utf16LeBom), QByteArray("\xFF\xFE\x42\x01", 4));
}

// Undefined bytes are decoded in the same pass as the rest: in a code page
// of several bytes per character, a stray byte used to break the decoding
// into single bytes and garble every character around it.
TEST(Codepage, OneStrayByteLeavesTheCharactersAroundItWhole) {
  const struct {
    const char* codePage;
    QString text;
  } cases[] = {{"UTF-8", QStringLiteral("zażółć \u65E5\u672C")}, {"CP932", QStringLiteral("abc \u65E5\u672C\u8A9E")}};
  for (const auto& c : cases) {
    SetAnsiCodePageName(c.codePage);
    const QByteArray encoded = ToAnsi(c.text);
    ASSERT_EQ(FromAnsi(encoded), c.text) << c.codePage;
    EXPECT_EQ(FromAnsi(encoded + "\xFF" + encoded), c.text + QChar(0xFF) + c.text) << c.codePage;
    // An unfinished character at the end keeps its bytes too.
    const QByteArray cut = encoded + encoded.right(2).left(1);
    EXPECT_EQ(FromAnsi(cut).left(c.text.size()), c.text) << c.codePage;
    EXPECT_EQ(FromAnsi(cut).size(), c.text.size() + 1) << c.codePage;
  }
  SetAnsiCodePageName("CP1250");
  // CP1250 leaves 0x81, 0x83, 0x88, 0x90 and 0x98 undefined.
  const QByteArray mixed("\xB3\x81\xF3\x98" "d\x9F", 6);
  EXPECT_EQ(FromAnsi(mixed), QStringLiteral("ł\u0081ó\u0098dź"));
  EXPECT_EQ(ToAnsi(FromAnsi(mixed)), mixed);
  EXPECT_EQ(ToAnsi(QStringLiteral("\u00E9\u00B3\u4E2D\U0001F600")), QByteArray("\xE9" "????"));
}

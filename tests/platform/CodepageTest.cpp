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

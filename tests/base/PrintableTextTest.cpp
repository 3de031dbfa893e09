// Server text made printable: terminal escape sequences and control
// characters as \xNN, lines and tabs kept, binary replies described.
#include "base/PrintableText.h"

#include <gtest/gtest.h>

namespace rastrel {
namespace {

// Pins down what PrintableServerText shows for text and for raw replies. Text has its control
// characters replaced; a reply is recognised as an image or as binary data, or else decoded, with
// the same replacement applied to the result. A backslash is not escaped, so the output cannot be
// turned back into the input.
TEST(PrintableServerText, ControlCharactersAndEscapeSequencesAsHex) {
  struct Case {
    const char* name;
    QString text;
    QString shown;
  } cases[] = {
      {"plain", QString::fromUtf8("Zażółć gęślą jaźń"), QString::fromUtf8("Zażółć gęślą jaźń")},
      {"lines and tabs stay", "a\r\nb\tc\nd", "a\r\nb\tc\nd"},
      {"window title", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"clear screen", "\x1b[2J\x1b[H", "\\x1B[2J\\x1B[H"},
      {"NUL, DEL and backspace", QString(QChar(0)) + "x\x7f\b", "\\x00x\\x7F\\x08"},
      {"C1 control sequence introducer", QString(QChar(0x9b)) + "2J", "\\x9B2J"},
      {"a backslash stays", "C:\\x1B", "C:\\x1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableServerText(c.text), c.shown) << c.name;
}

TEST(PrintableServerText, RepliesDescribedOrDecoded) {
  struct Case {
    const char* name;
    QByteArray reply;
    QString shown;
  } cases[] = {
      {"PNG", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1332, 'x'), QString::fromUtf8("obraz PNG, 1340 bajtów")},
      {"JPEG", QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(96, '\0'), QString::fromUtf8("obraz JPEG, 100 bajtów")},
      {"TIFF", QByteArray("II*\0", 4) + QByteArray(6, '\0'), QString::fromUtf8("obraz TIFF, 10 bajtów")},
      {"NUL bytes", QByteArray("ab\0cd", 5), QString::fromUtf8("dane binarne, 5 bajtów")},
      {"UTF-8 with an escape", "b\xc5\x82\xc4\x85""d \x1b[31m", QString::fromUtf8("błąd \\x1B[31m")},
      {"UTF-16 with its mark", QByteArray("\xff\xfe" "a\0\x1b\0", 6), "a\\x1B"},
      {"Windows-1250", "b\xb3\xb9" "d", QString::fromUtf8("błąd")},
  };
  // Sizes count the whole reply: 8 + 1332 = 1340 bytes for the PNG. The UTF-16 row contains NUL
  // bytes too, so its mark must count before NUL is taken as a sign of binary data. The bytes B3
  // B9 are not valid UTF-8, which leads to Windows-1250.
  for (const Case& c : cases) EXPECT_EQ(PrintableServerText(c.reply), c.shown) << c.name;
  EXPECT_TRUE(IsBinaryReply(QByteArray("GIF89a", 6)));
  EXPECT_FALSE(IsBinaryReply("<ServiceExceptionReport/>"));
}

}  // namespace
}  // namespace rastrel

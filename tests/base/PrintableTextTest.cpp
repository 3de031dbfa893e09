// Server text on a terminal: escape sequences shown, binary data described.
#include "base/PrintableText.h"

#include <gtest/gtest.h>

namespace rastrel {
namespace {

TEST(PrintableServerText, ControlCharactersShowAsHexAndBinaryIsDescribed) {
  const struct {
    const char* what;
    QByteArray reply;
    QString shown;
  } cases[] = {
      {"plain text and Polish letters", "Błąd: brak warstwy\n", QString::fromUtf8("Błąd: brak warstwy\n")},
      {"a title-setting sequence", "a\x1b]0;owned\x07z", "a\\x1b]0;owned\\x07z"},
      {"screen clearing and colours", "\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {"carriage return, backspace, DEL, C1", "x\ry\bz\x7f\xc2\x9b", "x\\x0dy\\x08z\\x7f\\x9b"},
      {"a PNG", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1332, 'a'), "obraz o wielkości 1 340 bajtów"},
      {"a JPEG", QByteArray("\xff\xd8\xff\xe0", 4), "obraz o wielkości 4 bajtów"},
      {"bytes that are no UTF-8", QByteArray("\x01\xfe\xff\x80", 4), "dane binarne o wielkości 4 bajtów"},
      {"text with a NUL", QByteArray("ab\0cd", 5), "dane binarne o wielkości 5 bajtów"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableServerText(c.reply), c.shown) << c.what;
  EXPECT_EQ(PrintableServerText(QStringLiteral("\u001b[0m ok \u009b")), "\\x1b[0m ok \\x9b");
}

}  // namespace
}  // namespace rastrel

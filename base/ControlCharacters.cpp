/*
 * Finds control characters and replaces them one for one, so a converted text keeps the length and
 * positions of its source.
 */
#include "base/ControlCharacters.h"

namespace rastrel {

bool IsControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }

bool HasControlCharacter(const QString& text) {
  for (QChar c : text)
    if (IsControlCharacter(c)) return true;
  return false;
}

// A picture's code is 0x2400 plus the character's own: a tab (9) becomes U+2409. DEL lies outside
// that run and needs its own case.
QString ControlCharactersShown(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (!IsControlCharacter(c)) out += c;
    else if (c.unicode() < 32) out += QChar(0x2400 + c.unicode());  // the Control Pictures block
    else if (c.unicode() == 127) out += QChar(0x2421);
    else out += QChar(0xFFFD);  // C1 codes have no pictures
  }
  return out;
}

QString ControlCharactersToBlanks(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (IsControlCharacter(c)) c = u' ';
  return out;
}

}  // namespace rastrel

#pragma once
// Control characters (line breaks, tabs, the escape character, C1 codes) in
// texts that reach a CAD program or a file with a line structure: found,
// shown readably in a message, or turned into blanks.
#include <QString>

namespace rastrel {

// C0 codes, DEL and the C1 codes.
bool IsControlCharacter(QChar c);
bool HasControlCharacter(const QString& text);

// The text for a message: every control character as its visible picture
// (a line feed as "␊", a tab as "␉"), so a path that holds one shows where.
QString ControlCharactersShown(const QString& text);

// Every control character as a blank (a prompt stays one line of plain text).
QString ControlCharactersToBlanks(const QString& text);

}  // namespace rastrel

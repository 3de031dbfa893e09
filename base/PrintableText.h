#pragma once
// Text a server sent, made safe to print on a terminal or show in a message:
// a hostile reply may hold escape sequences that set a window's title or
// clear the screen, or be binary data that would only fill it with noise.
#include <QByteArray>
#include <QString>

namespace rastrel {

// Every control character but the line feed (escape, carriage return, bell,
// backspace, DEL, the C1 codes) shown as "\xNN"; the rest as it stands.
QString PrintableServerText(const QString& text);

// A reply's bytes: text (UTF-8) as above, while an image or other binary
// data is described by its kind and size ("an image of 1,340 bytes")
// rather than shown.
QString PrintableServerText(const QByteArray& reply);

}  // namespace rastrel

#pragma once
// Text a server sent, made safe to show in a message box or print on a
// terminal: control characters and escape sequences become "\xNN" (so a
// reply cannot set the window title or clear the screen), and a binary
// reply is described by its kind and size instead of being dumped.
#include <QByteArray>
#include <QString>

namespace rastrel {

// Every control character (C0 codes, DEL, the C1 codes) as "\xNN", except
// line breaks and tabs, which keep the text's lines readable. A backslash
// stays as it is.
QString PrintableServerText(const QString& text);

// A server's reply: an image ("obraz PNG, 1340 bajtów") or other binary
// data described, else its text (UTF-8, or the ANSI code page when it is
// not UTF-8) made printable as above.
QString PrintableServerText(const QByteArray& reply);

// The kind of image a reply starts with ("PNG", "JPEG", ...); empty when it
// is none the program knows.
QString ImageKindOf(const QByteArray& reply);

// True for an image or a reply with NUL bytes (and no UTF-16 byte-order mark).
bool IsBinaryReply(const QByteArray& reply);

}  // namespace rastrel

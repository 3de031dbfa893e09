#pragma once
// The "ANSI code page" of the program's text files (definitions, settings,
// language files, catalogue, exchange files). One setting for all of them:
// the environment variable RASTREL_ANSI_CODEPAGE, default "CP1250".
#include <QByteArray>
#include <QString>

namespace rastrel {

QString AnsiCodePageName();
// Tests and the settings may switch the code page for the whole process.
void SetAnsiCodePageName(const QString& name);

// Bytes that the code page does not define decode to U+0080..U+00FF and
// encode back to the same byte, so a round trip never changes a file.
QString FromAnsi(const QByteArray& bytes);
// Characters the code page cannot hold become "?", as the Windows API does.
QByteArray ToAnsi(const QString& text);
// True when ToAnsi keeps every character: the text comes back from the
// code page as it went in.
bool AnsiCanCarry(const QString& text);

// How a text file was stored; kept so a rewrite keeps the encoding.
enum class TextEncoding { Ansi, Utf8Bom, Utf16LeBom };

QString DecodeText(const QByteArray& bytes, TextEncoding* found = nullptr);
QByteArray EncodeText(const QString& text, TextEncoding encoding);

}  // namespace rastrel

#pragma once
// Text that the link pastes into scripts for the CAD program (file paths,
// prompts, names) must not end the string it stands in and run as code.
// Each function gives the text ready to paste, quotes included, or nothing
// when the text holds characters the language cannot carry; the caller then
// refuses the operation.
#include <QString>
#include <optional>

namespace rastrel {

// A LISP string literal: "..." with \ and " escaped and line breaks, tabs
// and the escape character written as \n, \r, \t, \e. Other control
// characters are refused.
std::optional<QString> LispString(const QString& text);

// A BASIC string literal: "..." with " doubled. Line breaks and other
// control characters are refused (a line ends the statement).
std::optional<QString> BasicString(const QString& text);

// An argument of a MicroStation key-in, as it stands after the key-in word:
// ";" would start the next key-in, a double quote would end the quoted
// path, a control character ends the key-in; all are refused. The text is
// returned as it is.
std::optional<QString> KeyinArgument(const QString& text);
// The same in double quotes ("VBA LOAD \"path\"").
std::optional<QString> KeyinQuoted(const QString& text);

// A quoted argument of an AutoCAD-style command line: "..." refusing double
// quotes and control characters (a carriage return or escape would end or
// cancel the command).
std::optional<QString> CommandLineQuoted(const QString& text);

}  // namespace rastrel

#pragma once
#include <QByteArray>
#include <QString>

namespace rastrel {

// Writes the whole content to a temporary file beside `path` and renames it
// over `path`, so a crash leaves either the old file or the new one.
bool WriteFileAtomic(const QString& path, const QByteArray& content, QString* error = nullptr);

// Largest files read whole, by kind. Text files of the program: settings,
// definitions, language files, the catalogue and its tables, exchange
// files and scripts.
inline constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;
// World files: six numbers.
inline constexpr qint64 kMaxWorldFileBytes = 64 * 1024;
// Drawings of the reference CAD host.
inline constexpr qint64 kMaxDrawingFileBytes = 256 * 1024 * 1024;

// Reads a whole regular file of at most `maxBytes`; false, with `error`
// set, when it does not exist, cannot be read, is no regular file (a
// device or a pipe would never end) or is larger.
bool ReadWholeFile(const QString& path, QByteArray* content, QString* error = nullptr,
                   qint64 maxBytes = kMaxTextFileBytes);

// Splits text at CR LF, lone LF or lone CR; a final line end adds no empty line.
QStringList SplitTextLines(const QString& text);
// Joins lines with CR LF after every line.
QString JoinCrLf(const QStringList& lines);

}  // namespace rastrel

#pragma once
#include <QByteArray>
#include <QString>

namespace rastrel {

// Writes the whole content to a temporary file beside `path` and renames it
// over `path`, so a crash leaves either the old file or the new one.
bool WriteFileAtomic(const QString& path, const QByteArray& content, QString* error = nullptr);

// Reads a whole file; false when it does not exist or cannot be read.
bool ReadWholeFile(const QString& path, QByteArray* content, QString* error = nullptr);

// Splits text at CR LF, lone LF or lone CR; a final line end adds no empty line.
QStringList SplitTextLines(const QString& text);
// Joins lines with CR LF after every line.
QString JoinCrLf(const QStringList& lines);

}  // namespace rastrel

#pragma once
// Files exchanged with the CAD program: their folder (private to the user,
// agreed with the CAD side), their names, their text (ANSI code page, CR LF)
// and the register of files left for deletion at the next start.
#include <QString>
#include <QStringList>
#include <optional>

namespace rastrel {

// The private exchange folder, or an empty text when it cannot be used (the
// user is told once per run).
QString ztExchangeFolder();
// A name inside the exchange folder: date and time digits and a random
// number, without extension; empty when the folder cannot be used.
QString ztUniqueTempName();
// A file of the exchange folder by name ("Zentrio_chk.tmp"); empty as above.
QString ztExchangePath(const QString& name);

// Writes lines in the ANSI code page, each ended by CR LF.
bool WriteExchangeLines(const QString& path, const QStringList& lines);
// The lines of an exchange file (CR LF, LF or a last line without its end);
// nothing when the file cannot be read.
std::optional<QStringList> ReadExchangeLines(const QString& path);
// The first line, or nothing when the file is missing or empty.
std::optional<QString> ReadExchangeFirstLine(const QString& path);

// The register of temporary files: kind 0 "NewTmpFiles", 1 "OldTmpFiles".
void ztRegisterTempFile(const QString& path, int kind);
// Deletes the files of a section's entries and drops each entry whose file
// is gone. Only files inside the exchange folder are deleted; an entry
// naming anything else is dropped without touching it.
void ztPurgeTempFiles(const QString& section);

inline const QString kNewTmpFiles = QStringLiteral("NewTmpFiles");
inline const QString kOldTmpFiles = QStringLiteral("OldTmpFiles");

}  // namespace rastrel

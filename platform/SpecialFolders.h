#pragma once
// Where the program's folders are on this system. The Windows special
// folders map to the XDG base directories, so tests redirect every one of
// them through the environment and never touch the real home:
//   local application data  -> $XDG_CONFIG_HOME  (default ~/.config)
//   application data        -> $XDG_DATA_HOME    (default ~/.local/share)
//   common application data -> each folder of $XDG_DATA_DIRS, in order
//   documents               -> $HOME
// No trailing separator; an unknown folder is an empty text.
#include <QString>
#include <QStringList>

namespace rastrel {

enum class SpecialFolder { LocalAppData, AppData, CommonAppData, Personal };

QString SpecialFolderPath(SpecialFolder folder);
// All folders of common application data, in order of precedence.
QStringList CommonAppDataFolders();

// The running program: its full path, its folder and its file name
// without extension ("rastrel"). Tests may pin them with
// SetProgramPathForTesting.
QString ProgramFilePath();
QString ProgramFolder();
QString ProgramFileBaseName();
void SetProgramPathForTesting(const QString& path);

// The system's temporary folder ($TMPDIR or /tmp), without trailing separator.
QString TempFolder();

// Appends a native separator unless the text already ends with one.
QString WithTrailingSeparator(const QString& folder);
// Joins folder and name with one native separator.
QString JoinPath(const QString& folder, const QString& name);

}  // namespace rastrel

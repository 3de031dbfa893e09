#pragma once
// The desktop's shell: folder browser and the "open" action.
#include <QString>

class QWidget;

namespace rastrel {

// Where the folder browser opens: the given folder when it exists, else
// the user's pictures folder (XDG user dirs) when it exists, else home;
// never the program's working folder.
QString BrowseStartFolder(const QString& initialFolder);

// The folder browser: only file-system folders; cancel gives an empty text.
// It opens at BrowseStartFolder(initialFolder).
QString BrowseForFolder(const QString& title, const QString& initialFolder, bool allowNewFolder,
                        QWidget* owner = nullptr);

enum class ShowMode { Normal, Minimized, Maximized };

// Hands a file or address to the desktop's "open" action. A program file
// with parameters is started with them; anything else goes to the handler
// the desktop associates with it. False when nothing could be started.
bool OpenDocument(const QString& target, const QString& parameters = {},
                  const QString& folder = {}, ShowMode mode = ShowMode::Normal);

}  // namespace rastrel

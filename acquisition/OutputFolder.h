#pragma once
// The output folder of downloaded rasters: its three modes in the options
// menu, their settings and the folder an acquisition writes to.
#include <QString>
#include <functional>

namespace rastrel {

// Modes as stored in "OutputFolder"/"Mode". Any other stored value checks
// no mode, and then every acquisition asks for the folder.
enum OutputFolderMode : int {
  kOutputSameAsDrawing = 0,
  kOutputAsk = 1,
  kOutputFixed = 2,
  kOutputNone = -1,
};

// The state of the three mode items of the menu.
struct OutputFolderChoice {
  int checkedMode = kOutputSameAsDrawing;  // 0, 1, 2 or kOutputNone
  QString fixedFolder;                     // caption of the fixed item
  bool fixedVisible = false;               // hidden unless an existing folder
};

// From the stored "Mode" and "Default": the fixed item is hidden when its
// folder does not exist, and a checked hidden item falls back to mode 0.
OutputFolderChoice OutputFolderChoiceFromSettings(int storedMode, const QString& storedDefault);
// The "Mode" to store: 1 for "ask", 2 for the fixed item, 0 otherwise.
int OutputFolderModeToStore(const OutputFolderChoice& choice);

// The full path of the drawing file open in the CAD program, empty for an
// unsaved drawing or when no CAD program answers. The CAD link plugs in
// here; until it does, the drawing counts as unsaved.
using DrawingFileNameSource = std::function<QString()>;
void SetDrawingFileNameSource(DrawingFileNameSource source);
QString CurrentDrawingFileName();

// Shows the folder browser (title, initial folder) and returns the chosen
// folder or an empty text.
using OutputFolderBrowser = std::function<QString(const QString& title, const QString& initialFolder)>;

// The folder for an acquisition: by mode, else (not an existing folder) the
// browser titled "msg7" starting at *lastOutputFolder. True when the folder
// exists; it is then stored in *folder and *lastOutputFolder.
bool ResolveOutputFolder(const OutputFolderChoice& choice, const OutputFolderBrowser& browse,
                         QString* lastOutputFolder, QString* folder);

}  // namespace rastrel

/*
 * Turns the stored folder mode into the menu's state and back, and finds the folder for an
 * acquisition. ResolveOutputFolder tries the checked mode first and falls back to the browser when
 * that yields no existing folder. The drawing's name comes from a replaceable callback, kept in a
 * global under a mutex.
 */
#include "acquisition/OutputFolder.h"

#include <QFileInfo>
#include <mutex>

#include "base/FileHelpers.h"
#include "base/Messages.h"

namespace rastrel {
namespace {

std::mutex g_mutex;
DrawingFileNameSource g_drawingSource;

}  // namespace

OutputFolderChoice OutputFolderChoiceFromSettings(int storedMode, const QString& storedDefault) {
  OutputFolderChoice c;
  // A stored 7, for example, checks no mode at all.
  c.checkedMode = (storedMode >= kOutputSameAsDrawing && storedMode <= kOutputFixed) ? storedMode : kOutputNone;
  c.fixedFolder = storedDefault;
  c.fixedVisible = IsExistingFolder(storedDefault);
  if (c.checkedMode == kOutputFixed && !c.fixedVisible) c.checkedMode = kOutputSameAsDrawing;
  return c;
}

int OutputFolderModeToStore(const OutputFolderChoice& choice) {
  if (choice.checkedMode == kOutputAsk) return kOutputAsk;
  if (choice.checkedMode == kOutputFixed) return kOutputFixed;
  // No checked mode is stored as 0, so an unknown stored value does not survive saving.
  return kOutputSameAsDrawing;
}

void SetDrawingFileNameSource(DrawingFileNameSource source) {
  std::lock_guard lock(g_mutex);
  g_drawingSource = std::move(source);
}

QString CurrentDrawingFileName() {
  DrawingFileNameSource source;
  {
    std::lock_guard lock(g_mutex);
    // Copied under the lock and called after it, so a slow source does not block others and may
    // itself call SetDrawingFileNameSource.
    source = g_drawingSource;
  }
  return source ? source() : QString();
}

bool ResolveOutputFolder(const OutputFolderChoice& choice, const OutputFolderBrowser& browse,
                         QString* lastOutputFolder, QString* folder) {
  QString result;
  switch (choice.checkedMode) {
    case kOutputSameAsDrawing: {
      const QString drawing = CurrentDrawingFileName();
      if (!drawing.isEmpty()) result = QFileInfo(drawing).absolutePath();
      break;
    }
    case kOutputFixed:
      result = choice.fixedFolder;
      // Captions stored by older versions may carry a hot-key "&".
      if (result.startsWith(u'&')) result.remove(0, 1);
      break;
    default:  // ask, or no mode checked
      break;
  }
  if (!IsExistingFolder(result) && browse)
    result = browse(Msg(QStringLiteral("msg7"), QStringLiteral("Gdzie zapisywać rastry?")),
                    lastOutputFolder ? *lastOutputFolder : QString());
  // Tested again because the browser may be absent or cancelled; on false both output folders keep
  // their earlier values.
  if (!IsExistingFolder(result)) return false;
  if (lastOutputFolder) *lastOutputFolder = result;
  if (folder) *folder = result;
  return true;
}

}  // namespace rastrel

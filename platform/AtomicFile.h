#pragma once
#include <QByteArray>
#include <QString>

namespace rastrel {

// Writes the whole content to a temporary file beside `path` and renames it
// over `path`, so a crash, a full disk or a failed write leaves either the
// old file whole or the new one. Every write, the sync and the close are
// checked before the rename. Links are never written through: the
// temporary is created new (no-follow, exclusive), and a symbolic link at
// `path` is refused with a reason, not followed. The new file keeps the
// permissions of the file it replaces.
bool WriteFileAtomic(const QString& path, const QByteArray& content, QString* error = nullptr);

// A temporary file created new beside its target, for content written in
// steps (downloads). Open() creates it with no-follow and exclusive flags;
// Commit() syncs it and renames it over the target, refusing a symbolic
// link there; a file neither committed nor released is removed.
class TempFileBeside {
 public:
  TempFileBeside() = default;
  ~TempFileBeside();
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;

  // Creates a file named by TempNameBeside.
  bool Open(const QString& target, const QString& suffix, QString* error = nullptr);
  int Descriptor() const { return fd_; }
  const QString& Path() const { return path_; }
  // Why a Write failed; empty while every write went through.
  const QString& WriteError() const { return writeError_; }
  // Writes all of `data`; false (the reason kept for Commit) on a short write.
  bool Write(const char* data, qint64 size);
  // Syncs, closes and renames over the target. False with the reason when
  // a write, the sync, the close or the rename failed; the temporary is
  // then gone and the target untouched.
  bool Commit(QString* error = nullptr);
  // Closes and removes the temporary.
  void Discard();
  // Syncs and closes, and leaves the file in place under Path() for the
  // caller (who renames or removes it). False with the reason as Commit.
  bool Release(QString* error = nullptr);

 private:
  bool Close(QString* error);
  int fd_ = -1;
  QString path_, target_;
  QString writeError_;
};

// A fresh name for a temporary beside `target`: "<folder>/.<name>.<8 hex
// digits><suffix>", the name cut short (at a whole character) where the
// whole would pass the file system's 255 bytes, so every file name that
// fits has a temporary that fits too.
QString TempNameBeside(const QString& target, const QString& suffix);

// Writes what the system holds of the file `path` to the disk (fsync);
// false with the reason when it cannot. Files are synced before they are
// renamed into place, so a power loss cannot leave a replaced file empty.
bool SyncFile(const QString& path, QString* error = nullptr);

// Syncs the folder holding `path`, so that a rename done in it lasts a
// power loss. False when the folder cannot be synced.
bool SyncFolderOf(const QString& path);

// Every temporary the program makes beside a file it writes is named
// "." + name + "." + 8 hex digits + one of ".download" (a raster's reply),
// ".part" (a transfer) or ".tmp" (an atomic write, a north-up copy). True
// for such a name.
bool IsTemporaryName(const QString& fileName);
// Removes what a killed run left in `folder`: files of such names older
// than `minAgeSeconds` (younger ones may belong to a run still going),
// never links. Returns how many went.
int RemoveLeftoverTemporaries(const QString& folder, int minAgeSeconds = 300);

// True when `path` is a symbolic link (dangling or not).
bool IsSymbolicLink(const QString& path);

// Renames `from` over `to` unless `to` is a symbolic link, and syncs the
// folder so the rename lasts. False with the reason (naming `to`)
// otherwise; `from` stays for the caller to remove.
bool RenameOverFile(const QString& from, const QString& to, QString* error = nullptr);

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

/*
 * Lets the user pick a folder in Qt's file dialog and opens documents, programs and addresses
 * through the desktop. BrowseForFolder gets its starting point from BrowseStartFolder and returns
 * an empty text when nothing was chosen. OpenDocument starts a program itself when there are
 * arguments to pass, and otherwise hands a URL to the desktop's handler.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace rastrel {

QString BrowseStartFolder(const QString& initialFolder) {
  if (!initialFolder.isEmpty() && QFileInfo(initialFolder).isDir()) return initialFolder;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

QString BrowseForFolder(const QString& title, const QString& initialFolder, bool allowNewFolder,
                        QWidget* owner) {
  QFileDialog dialog(owner, title, BrowseStartFolder(initialFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // In Qt's dialog, ReadOnly is what withholds creating folders.
  dialog.setOption(QFileDialog::ReadOnly, !allowNewFolder);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir()) return {};
  return QDir::toNativeSeparators(chosen.first());
}

bool OpenDocument(const QString& target, const QString& parameters, const QString& folder,
                  ShowMode) {
  if (target.isEmpty()) return false;
  const QFileInfo info(target);
  // Without parameters even an executable file goes to the desktop's handler below.
  if (info.isFile() && info.isExecutable() && !parameters.isEmpty()) {
    // Arguments are passed as a list: nothing in them reaches a shell.
    return QProcess::startDetached(target, QProcess::splitCommand(parameters),
                                   folder.isEmpty() ? info.absolutePath() : folder);
  }
  // An existing path is made a file URL directly, so "#" or "%" in its name is not read as URL
  // syntax.
  const QUrl url = info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath())
                                 : QUrl::fromUserInput(target);
  return QDesktopServices::openUrl(url);
}

}  // namespace rastrel

#pragma once
// Helpers of the coordinate-system tests: a catalogue placed in one of the
// searched folders, and a recorder of the message boxes shown.
#include <QString>
#include <QStringList>
#include <vector>

#include "base/Messages.h"

namespace rastrel::test {

// Puts the program in a fresh folder of its own, removes every catalogue of
// the user and the machine, and forgets the folder found before.
void ResetCatalogueFolders();
// The folder of the (pretended) program set up by ResetCatalogueFolders.
QString FakeProgramFolder();

// Writes lines (joined with CR LF, Windows-1250) as "proj.txt" into a folder.
void WriteCatalogue(const QString& folder, const QStringList& lines);
// Writes the lines as the machine-wide catalogue of the program folder.
void UseCatalogue(const QStringList& lines);
// The shipped default catalogue and 1965 tables from the source tree,
// copied as above.
void UseShippedCatalogue();
// Only the shipped 1965 tables into the program folder (the catalogue
// folders stay as they are).
void UseShipped1965Tables();

// Records every message box while alive and answers with `answer`.
class MessageRecorder {
 public:
  explicit MessageRecorder(MessageAnswer answer = MessageAnswer::Ok);
  ~MessageRecorder();
  const std::vector<MessageRequest>& Messages() const { return messages_; }
  QStringList Texts() const;

 private:
  std::vector<MessageRequest> messages_;
  MessagePresenter previous_;
};

}  // namespace rastrel::test

#pragma once
// What the coordinate-systems dialog does, without the window: the raw
// lines of "proj.txt", the entries listed for them, ticking (the "#" mark),
// moving lines up and down, filtering, saving and restoring the defaults.
// The dialog (crs/Projections.h) shows Entries() and forwards the user's
// actions here.
#include <QString>
#include <QStringList>
#include <vector>

#include "crs/Intlist.h"
#include "platform/Codepage.h"

namespace rastrel {

struct TProjectionEntry {
  QString text;  // name, with " (EPSG:code)" when the code is a positive number
  bool checked = false;
};

class TProjectionsModel {
 public:
  // The lines of "proj.txt", in file order, and for entry k its line index.
  QStringList ProjList;
  TIntegerList ProjIdList;

  const std::vector<TProjectionEntry>& Entries() const { return entries_; }
  int Selected() const { return selected_; }
  void Select(int index) { selected_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1; }
  bool CanMoveUp() const { return selected_ > 0; }
  bool CanMoveDown() const { return selected_ >= 0 && selected_ < static_cast<int>(entries_.size()) - 1; }
  bool OkEnabled() const { return okEnabled_; }
  const QString& Filter() const { return filter_; }

  // Rebuilds the entries; reload reads "proj.txt" of CatalogueFolder first.
  // The selected line stays selected when it is still listed.
  void ListSystems(bool reload);
  // Lists again with the new filter (unsaved changes are kept).
  void SetFilter(const QString& text);
  // Ticks or unticks entry `index` (it becomes the selected one) and
  // changes its line's "#" mark.
  void SetChecked(int index, bool checked);
  void MoveUp();
  void MoveDown();
  void AllOn();
  void AllOff();
  // Writes ProjList to "proj.txt" in the encoding it was read in; false
  // (after an error message) when the file cannot be written.
  bool SaveCatalogue();
  // Copies the machine-wide catalogue over the user's and lists it again.
  void RestoreDefaults();

  // The line with the mark set or removed, as ticking does it.
  static QString MarkedLine(const QString& line, bool checked);

 private:
  std::vector<TProjectionEntry> entries_;
  int selected_ = -1;
  bool okEnabled_ = false;
  QString filter_;
  TextEncoding encoding_ = TextEncoding::Ansi;
};

}  // namespace rastrel

/*
 * Holds the catalogue's raw lines in ProjList and a filtered view of them: entries_[k] shows the
 * line whose index is ProjIdList.Items(k). Every edit must keep the three in step. Edits act on
 * the raw lines, so comments and systems hidden by the filter are kept and saved too.
 * SaveCatalogue writes the lines back, while RestoreDefaults replaces the file at once.
 */
#include "crs/ProjectionsModel.h"

#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "crs/Catalogue.h"
#include "platform/AtomicFile.h"

namespace rastrel {

// The mark stands first in the line or, in a quoted line, right after the quote, so that the name
// itself begins with it: "A",... becomes "#A",... and back. A line already in the wanted state or
// a blank one comes back unchanged.
QString TProjectionsModel::MarkedLine(const QString& line, bool checked) {
  QString l = line;
  if (l.trimmed().isEmpty()) return l;
  const bool first = l.startsWith(u'#');
  const bool second = l.size() > 1 && l.at(1) == u'#';
  if (checked) {
    if (first) l.remove(0, 1);
    else if (second) l.remove(1, 1);
  } else if (!first && !second) {
    if (l.startsWith(u'"')) l.replace(0, 1, QStringLiteral("\"#"));
    else l.prepend(u'#');
  }
  return l;
}

void TProjectionsModel::ListSystems(bool reload) {
  if (reload) {
    ProjList.clear();
    ReadCatalogueLines(&ProjList, &encoding_);
  }
  // The selection is remembered by its line, since a new filter renumbers the entries. This must
  // come before ProjIdList is cleared.
  const int keepLine = selected_ >= 0 && selected_ < ProjIdList.Count() ? ProjIdList.Items(selected_) : -1;
  entries_.clear();
  ProjIdList.Clear();
  selected_ = -1;
  const QString f = filter_.toUpper();
  for (int i = 0; i < ProjList.size(); ++i) {
    const QString& line = ProjList.at(i);
    // Empty lines and ";" comments are passed over, while a line whose first field comes out empty
    // stops the listing below.
    if (line.isEmpty() || line.startsWith(u';')) continue;
    const QStringList fields = SplitFields(line);
    QString name = fields.isEmpty() ? QString() : fields.first();
    if (name.isEmpty()) break;  // a blank line ends the list
    const bool checked = !name.startsWith(u'#');
    if (!checked) name.remove(0, 1);
    const QString code = fields.size() >= 6 ? fields.at(5) : QString();
    bool ok = false;
    const int number = code.toInt(&ok);
    const QString text = ok && number > 0 ? name + QStringLiteral(" (EPSG:") + code + u')' : name;
    // The filter searches the shown text without regard to case, so "epsg:21" finds a system with
    // code 2180.
    if (!f.isEmpty() && !text.toUpper().contains(f)) continue;
    entries_.push_back({text, checked});
    ProjIdList.Add(i);
  }
  if (keepLine >= 0) selected_ = ProjIdList.IndexOf(keepLine);
}

void TProjectionsModel::SetFilter(const QString& text) {
  filter_ = text;
  ListSystems(false);
}

void TProjectionsModel::SetChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  selected_ = index;
  okEnabled_ = true;
  entries_[index].checked = checked;
  const int line = ProjIdList.Items(index);
  ProjList[line] = MarkedLine(ProjList.at(line), checked);
}

void TProjectionsModel::MoveUp() {
  if (!CanMoveUp()) return;
  const int k = selected_;
  const int u = ProjIdList.Items(k - 1), c = ProjIdList.Items(k);
  ProjList.insert(u, ProjList.at(c));
  ProjList.removeAt(c + 1);
  // The moved line is at u and the passed one at u + 1: entry k - 1 keeps
  // index u, entry k gets u + 1, and the two entries trade texts.
  ProjIdList.SetItems(k, u + 1);
  std::swap(entries_[k - 1], entries_[k]);
  selected_ = k - 1;
  okEnabled_ = true;
}

void TProjectionsModel::MoveDown() {
  if (!CanMoveDown()) return;
  const int k = selected_;
  const int c = ProjIdList.Items(k), b = ProjIdList.Items(k + 1);
  ProjList.insert(b, ProjList.at(c));
  ProjList.swapItemsAt(b, b + 1);
  ProjList.removeAt(c);
  // The passed line is now at b - 1 and the moved one right after it at b.
  ProjIdList.SetItems(k, ProjIdList.Items(k + 1) - 1);
  std::swap(entries_[k], entries_[k + 1]);
  selected_ = k + 1;
  okEnabled_ = true;
}

// Only listed entries are ticked, so a filter limits the effect. SetChecked selects each entry in
// turn, hence the selection is put back.
void TProjectionsModel::AllOn() {
  if (entries_.empty()) return;
  const int keep = selected_;
  for (int k = 0; k < static_cast<int>(entries_.size()); ++k) SetChecked(k, true);
  selected_ = keep;
  okEnabled_ = true;
}

void TProjectionsModel::AllOff() {
  if (entries_.empty()) return;
  const int keep = selected_;
  for (int k = 0; k < static_cast<int>(entries_.size()); ++k) SetChecked(k, false);
  selected_ = keep;
  // A catalogue with every listed system off is not written until one is ticked.
  okEnabled_ = false;
}

bool TProjectionsModel::SaveCatalogue() {
  const QString path = CatalogueFilePath();
  QString error;
  if (path.isEmpty() || !WriteFileAtomic(path, EncodeText(JoinCrLf(ProjList), encoding_), &error)) {
    ShowError(error.isEmpty() ? path : error);
    return false;
  }
  NoteCatalogueChanged();
  return true;
}

// Reading the file again also discards unsaved edits; the filter stays.
void TProjectionsModel::RestoreDefaults() {
  MakeUserCatalogue(true);
  ListSystems(true);
}

}  // namespace rastrel

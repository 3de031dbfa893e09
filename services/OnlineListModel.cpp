/*
 * Turns the server's text list into a TOnlineList and keeps the state of the check list drawn from
 * it. TInetServerListModel derives entries_ from the parsed list: setting a place or kind index
 * refills them, and checking, searching and collecting names work on those filtered entries. A row
 * number therefore holds only until the next filter change.
 */
#include "services/OnlineListModel.h"

#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "platform/Codepage.h"
#include "services/OnlineDefinitions.h"
#include "services/ServiceDefinition.h"
#include "services/ServiceListModel.h"

namespace rastrel {

namespace {
// Empty parts are dropped, so "A, ,B" gives the two categories A and B.
QStringList Categories(const QString& line) {
  QStringList out;
  for (const QString& c : line.split(u','))
    if (!c.trimmed().isEmpty()) out << c.trimmed();
  return out;
}

// The item for everything takes index 0, so drop-down index 1 is categories[0]; FillEntries takes
// 1 off for this reason.
QStringList WithAllItem(const QString& all, const QStringList& categories) {
  return QStringList{QStringLiteral("(") + all + QStringLiteral(")")} + categories;
}
}  // namespace

TOnlineList ParseOnlineList(const QByteArray& bytes) {
  TOnlineList list;
  const QList<QByteArray> lines = bytes.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QByteArray raw = lines[i];
    if (raw.endsWith('\r')) raw.chop(1);
    const QString line = FromAnsi(raw);
    // The first two lines are taken by position, even when blank, so an empty category line does
    // not shift the definitions.
    if (i == 0) {
      list.places = Categories(line);
      continue;
    }
    if (i == 1) {
      list.kinds = Categories(line);
      continue;
    }
    const QStringList fields = SplitFields(line);
    if (fields.isEmpty()) continue;
    // Tested before the limit, so a bad name past it counts as skipped and not as cut.
    if (!IsValidServiceName(fields[0])) {
      ++list.skippedLines;
      continue;
    }
    if (static_cast<int>(list.definitions.size()) >= kMaxOnlineDefinitions) {
      ++list.cutLines;
      continue;
    }
    TOnlineDefinition d;
    d.name = fields[0];
    // value() gives an empty text for a missing field. A definition without a place is hidden once
    // a place is chosen, as Categories leaves no empty category to match.
    d.second = fields.value(1);
    d.place = fields.value(2);
    d.kind = fields.value(3);
    list.definitions.push_back(d);
  }
  return list;
}

TInetServerListModel::TInetServerListModel(TOnlineList list, QStringList presentNames)
    : list_(std::move(list)), present_(std::move(presentNames)) {
  FillEntries();
}

QStringList TInetServerListModel::PlaceItems() const {
  return WithAllItem(Msg(QStringLiteral("msg19"), QStringLiteral("wszystkie miejsca")), list_.places);
}

QStringList TInetServerListModel::KindItems() const {
  return WithAllItem(Msg(QStringLiteral("msg20"), QStringLiteral("wszystkie rodzaje")), list_.kinds);
}

void TInetServerListModel::SetPlaceIndex(int index) {
  // With 3 places, indexes 1 to 3 choose one, while 0, -1 (no current item) and 4 mean no filter.
  place_ = index > 0 && index <= list_.places.size() ? index : 0;
  FillEntries();
}

void TInetServerListModel::SetKindIndex(int index) {
  kind_ = index > 0 && index <= list_.kinds.size() ? index : 0;
  FillEntries();
}

// Selection and checks are not carried over, because the same row may now be another definition.
void TInetServerListModel::FillEntries() {
  entries_.clear();
  selected_ = -1;
  const QString place = place_ > 0 ? list_.places[place_ - 1] : QString();
  const QString kind = kind_ > 0 ? list_.kinds[kind_ - 1] : QString();
  for (int i = 0; i < static_cast<int>(list_.definitions.size()); ++i) {
    const TOnlineDefinition& d = list_.definitions[i];
    if (place_ > 0 && d.place != place) continue;
    if (kind_ > 0 && d.kind != kind) continue;
    TOnlineEntry e;
    e.definition = i;
    e.name = d.name;
    // Letter case is ignored: "Orto" in the list is grayed when "orto" is present.
    e.state = present_.contains(d.name, Qt::CaseInsensitive) ? CheckState::Grayed : CheckState::Unchecked;
    entries_.push_back(e);
  }
}

void TInetServerListModel::Toggle(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries_.size())) return;
  CheckState& s = entries_[entry].state;
  s = s == CheckState::Checked ? CheckState::Unchecked : CheckState::Checked;
}

void TInetServerListModel::SetState(int entry, CheckState state) {
  if (entry >= 0 && entry < static_cast<int>(entries_.size())) entries_[entry].state = state;
}

void TInetServerListModel::Select(int entry) {
  selected_ = entry >= 0 && entry < static_cast<int>(entries_.size()) ? entry : -1;
}

bool TInetServerListModel::Find(const QString& text, bool down) {
  QStringList names;
  for (const TOnlineEntry& e : entries_) names << e.name;
  const int found = FindListItem(names, selected_, text, down);
  if (found < 0) return false;
  selected_ = found;
  return true;
}

QStringList TInetServerListModel::CheckedNames() const {
  QStringList names;
  for (const TOnlineEntry& e : entries_)
    if (e.state == CheckState::Checked) names << e.name;
  return names;
}

}  // namespace rastrel

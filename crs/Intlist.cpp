/*
 * Keeps integers in a QList under an optional range, a duplicates policy and an optional sorted
 * order. Add applies all three; Insert and SetItem check only the range, and Move and Exchange
 * reorder freely, so callers using these on a sorted list must keep its order themselves. That
 * order matters because IndexOf switches to binary search once the sorted flag is set. Assign and
 * ReadProperties refill the list through Add.
 */
#include "crs/Intlist.h"

#include <QVariantList>

namespace rastrel {

void TIntegerList::CheckRange(qint32 value) const {
  // Equal bounds mean no limit, as with the initial 0 and 0.
  if (min_ != max_ && (value < min_ || value > max_))
    throw EOutOfRange(QStringLiteral("Value must be within %1..%2").arg(min_).arg(max_));
}

void TIntegerList::SetMin(qint32 value) {
  // All items are tested before anything changes, so a throw leaves both bounds as they were.
  for (qint32 v : items_)
    if (v < value)
      throw EOutOfRange(QStringLiteral("Unable to set new minimum value.\rList contains values below %1").arg(value));
  min_ = value;
  // SetMin(5) on the initial bounds gives 5..5, still no limit; SetMax(9) then makes it 5..9.
  if (max_ < min_) max_ = min_;
}

void TIntegerList::SetMax(qint32 value) {
  for (qint32 v : items_)
    if (v > value)
      throw EOutOfRange(QStringLiteral("Unable to set new maximum value.\rList contains values above %1").arg(value));
  max_ = value;
  if (min_ > max_) min_ = max_;
}

void TIntegerList::SetSorted(bool value) {
  if (value && !sorted_ && items_.size() >= 2) Sort();
  sorted_ = value;
}

bool TIntegerList::Find(qint32 value, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (items_.at(mid) < value) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (items_.at(mid) == value) {
        found = true;
        // Ends the search at once, as hi is already mid - 1. With dupAccept it goes on to the
        // left: 5 in {3, 5, 5, 8} gives index 1.
        if (duplicates_ != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TIntegerList::SetItem(int index, qint32 value) {
  CheckRange(value);
  items_[index] = value;
}

void TIntegerList::QuickSort(int lo, int hi) {
  while (lo < hi) {
    int i = lo, j = hi;
    // Copied by value, because the swaps may move the pivot element.
    const qint32 pivot = items_.at((lo + hi) / 2);
    while (i <= j) {
      while (items_.at(i) < pivot) ++i;
      while (items_.at(j) > pivot) --j;
      if (i <= j) {
        items_.swapItemsAt(i, j);
        ++i;
        --j;
      }
    }
    // Recurse into the smaller part, loop over the larger.
    if (j - lo < hi - i) {
      QuickSort(lo, j);
      lo = i;
    } else {
      QuickSort(i, hi);
      hi = j;
    }
  }
}

void TIntegerList::Sort() {
  if (items_.size() >= 2) QuickSort(0, Count() - 1);
}

int TIntegerList::Add(qint32 value) {
  if (duplicates_ != TDuplicates::dupAccept) {
    const int at = IndexOf(value);
    if (at >= 0) {
      if (duplicates_ == TDuplicates::dupIgnore) return at;
      throw EListError(QStringLiteral("Value %1 already exists in the no duplicates list").arg(value));
    }
  }
  Insert(Count(), value);
  if (sorted_) Sort();
  // Looked up again because sorting may have moved the value; among accepted equals in a sorted
  // list this is the first one.
  return IndexOf(value);
}

void TIntegerList::AddIntegers(const TIntegerList& list) {
  for (int i = 0; i < list.Count(); ++i) Add(list.Items(i));
}

void TIntegerList::Clear() { items_.clear(); }

void TIntegerList::Delete(int index) { items_.removeAt(index); }

void TIntegerList::Exchange(int index1, int index2) { items_.swapItemsAt(index1, index2); }

int TIntegerList::IndexOf(qint32 value) const {
  if (sorted_) {
    int index = -1;
    return Find(value, index) ? index : -1;
  }
  return static_cast<int>(items_.lastIndexOf(value));
}

void TIntegerList::Insert(int index, qint32 value) {
  CheckRange(value);
  items_.insert(index, value);
}

void TIntegerList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  items_.move(curIndex, newIndex);
}

// Only the items are taken over; range, policy and sorted flag stay the target's own. {4, 4, 7}
// becomes {4, 7} in a list that ignores duplicates.
void TIntegerList::Assign(const TIntegerList& source) {
  if (&source == this) return;
  Clear();
  AddIntegers(source);
}

void TIntegerList::AssignTo(QStringList& dest) const {
  dest.clear();
  for (qint32 v : items_) dest << QString::number(v);
}

void TIntegerList::DefineProperties(QVariantMap& written) const {
  if (min_ != 0) written.insert(QStringLiteral("Min"), min_);
  if (max_ != 0) written.insert(QStringLiteral("Max"), max_);
  if (!items_.isEmpty()) {
    QVariantList list;
    for (qint32 v : items_) list << v;
    written.insert(QStringLiteral("Integers"), list);
  }
}

void TIntegerList::ReadProperties(const QVariantMap& stored) {
  // The bounds come before the integers, so that Add checks each value against them. An absent key
  // leaves its bound unchanged.
  if (stored.contains(QStringLiteral("Min"))) SetMin(stored.value(QStringLiteral("Min")).toInt());
  if (stored.contains(QStringLiteral("Max"))) SetMax(stored.value(QStringLiteral("Max")).toInt());
  if (stored.contains(QStringLiteral("Integers"))) {
    Clear();
    for (const QVariant& v : stored.value(QStringLiteral("Integers")).toList()) Add(v.toInt());
  }
}

}  // namespace rastrel

#pragma once
// TIntegerList: an ordered list of 32-bit integers with a duplicates
// policy, an allowed range and optional sorting. The coordinate-systems
// dialog maps its entries to catalogue lines with it.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <stdexcept>

namespace rastrel {

// Errors of list operations (the message is the user-facing text).
class EListError : public std::runtime_error {
 public:
  explicit EListError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// A value outside Min..Max, or a range the items do not fit.
class EOutOfRange : public EListError {
 public:
  using EListError::EListError;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TIntegerList {
 public:
  TIntegerList() = default;
  virtual ~TIntegerList() = default;
  TIntegerList(const TIntegerList& other) { Assign(other); }
  TIntegerList& operator=(const TIntegerList& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  int Count() const { return static_cast<int>(items_.size()); }
  qint32 Items(int index) const { return items_.at(index); }
  void SetItems(int index, qint32 value) { SetItem(index, value); }

  qint32 Min() const { return min_; }
  qint32 Max() const { return max_; }
  // Raise EOutOfRange when an item lies outside the new bound.
  void SetMin(qint32 value);
  void SetMax(qint32 value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }

  // Binary search of a sorted list: true and the index of the value
  // (the first of equal values when duplicates are accepted), or false and
  // the index where it would be inserted.
  virtual bool Find(qint32 value, int& index) const;
  virtual void SetItem(int index, qint32 value);
  virtual void Sort();
  virtual int Add(qint32 value);
  virtual void AddIntegers(const TIntegerList& list);
  virtual void Clear();
  virtual void Delete(int index);
  virtual void Exchange(int index1, int index2);
  // The index of the value, or -1; an unsorted list gives the last position.
  virtual int IndexOf(qint32 value) const;
  virtual void Insert(int index, qint32 value);
  virtual void Move(int curIndex, int newIndex);
  bool Equals(const TIntegerList& other) const { return items_ == other.items_; }

  // Copies the items (through Add, so policy and range apply).
  virtual void Assign(const TIntegerList& source);
  // Decimal text of every item into a string list (cleared first).
  virtual void AssignTo(QStringList& dest) const;

  // Streaming: "Min" when not 0, "Max" when not 0, "Integers" when there
  // are items. Reading "Integers" clears the list and adds each value.
  virtual void DefineProperties(QVariantMap& written) const;
  virtual void ReadProperties(const QVariantMap& stored);

 private:
  void CheckRange(qint32 value) const;
  void QuickSort(int lo, int hi);

  QList<qint32> items_;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
  qint32 min_ = 0, max_ = 0;
  bool sorted_ = false;
};

}  // namespace rastrel

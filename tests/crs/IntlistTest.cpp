/*
 * Exercises the integer list through its public calls: range limits, duplicate policies, sorting,
 * plain editing and storage in a QVariantMap. Each test builds its own lists, so no state passes
 * between tests, but within a test each step relies on the contents left by the one before.
 */
#include "crs/Intlist.h"

#include <gtest/gtest.h>

namespace rastrel {
namespace {

TEST(TIntegerListTest, DefaultsIgnoreDuplicatesWithoutRange) {
  TIntegerList l;
  EXPECT_EQ(l.Add(7), 0);
  EXPECT_EQ(l.Add(3), 1);
  EXPECT_EQ(l.Add(7), 0);  // already there: its index, nothing added
  EXPECT_EQ(l.Count(), 2);
  l.Insert(0, -2000000000);  // no range while Min = Max
  EXPECT_EQ(l.Items(0), -2000000000);
}

TEST(TIntegerListTest, RangeChecks) {
  TIntegerList l;
  l.SetMax(10);
  l.SetMin(1);
  l.Add(7);
  try {
    l.Insert(0, 11);
    FAIL() << "no error";
  } catch (const EOutOfRange& e) {
    EXPECT_EQ(e.Message(), "Value must be within 1..10");
  }
  EXPECT_THROW(l.SetItem(0, 0), EOutOfRange);
  try {
    // The list still holds 7, so the limit is refused and the old maximum of 10 stays in force.
    l.SetMax(5);
    FAIL() << "no error";
  } catch (const EOutOfRange& e) {
    EXPECT_EQ(e.Message(), "Unable to set new maximum value.\rList contains values above 5");
  }
  EXPECT_EQ(l.Max(), 10);
  EXPECT_THROW(l.SetMin(8), EOutOfRange);
  // Both limits may equal the one stored value, 7.
  l.SetMax(7);
  l.SetMin(7);
  EXPECT_EQ(l.Min(), 7);

  TIntegerList empty;
  // On an empty list a limit that crosses the other pulls it along: SetMin(20) gives 20..20, then
  // SetMax(-5) brings the minimum down to -5.
  empty.SetMin(20);
  EXPECT_EQ(empty.Min(), 20);
  EXPECT_EQ(empty.Max(), 20);
  empty.SetMax(-5);
  EXPECT_EQ(empty.Min(), -5);
}

TEST(TIntegerListTest, DuplicatePolicies) {
  TIntegerList l;
  l.SetDuplicates(TDuplicates::dupAccept);
  l.Add(3);
  l.Add(5);
  l.Add(3);
  EXPECT_EQ(l.IndexOf(3), 2);  // unsorted: the last position
  EXPECT_EQ(l.Count(), 3);
  l.SetSorted(true);  // 3 3 5
  EXPECT_EQ(l.Items(0), 3);
  EXPECT_EQ(l.Items(2), 5);
  EXPECT_EQ(l.IndexOf(3), 0);  // sorted with duplicates: the first of them

  TIntegerList strict;
  strict.SetDuplicates(TDuplicates::dupError);
  strict.Add(4);
  try {
    strict.Add(4);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "Value 4 already exists in the no duplicates list");
  }
}

TEST(TIntegerListTest, SortedAddAndFind) {
  TIntegerList l;
  for (int v : {9, 1, 5, 7, 3}) l.Add(v);
  l.SetSorted(true);
  // 1 3 5 7 9 becomes 1 3 4 5 7 9, where 4 has index 2.
  EXPECT_EQ(l.Add(4), 2);  // sorted again, index of the value
  QStringList text;
  l.AssignTo(text);
  EXPECT_EQ(text, QStringList({"1", "3", "4", "5", "7", "9"}));
  int at = -1;
  // For an absent value Find still sets the position where it would belong: 6 goes before 7, at
  // index 4.
  EXPECT_FALSE(l.Find(6, at));
  EXPECT_EQ(at, 4);
  l.Insert(0, 100);  // Insert does not keep the order
  EXPECT_EQ(l.Items(0), 100);
  // Switching sorting off and on sorts anew, which carries 100 from the front to the last of seven
  // places.
  l.SetSorted(false);
  l.SetSorted(true);
  EXPECT_EQ(l.Items(6), 100);
}

TEST(TIntegerListTest, PlainListOperationsAndCopies) {
  TIntegerList l;
  for (int v : {1, 2, 3, 4}) l.Add(v);
  l.Exchange(0, 3);  // 4 2 3 1
  l.Move(0, 2);      // 2 3 4 1
  l.Delete(1);       // 2 4 1
  QStringList text;
  l.AssignTo(text);
  EXPECT_EQ(text, QStringList({"2", "4", "1"}));
  TIntegerList copy;
  copy.Add(99);
  // Assign replaces the old contents, so 99 is gone.
  copy.Assign(l);
  EXPECT_TRUE(copy.Equals(l));
  copy.AddIntegers(l);  // duplicates ignored
  EXPECT_EQ(copy.Count(), 3);
  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_FALSE(copy.Equals(l));
}

TEST(TIntegerListTest, StreamingWritesOnlyWhatIsSetAndReadsThroughAdd) {
  TIntegerList l;
  QVariantMap out;
  l.DefineProperties(out);
  EXPECT_TRUE(out.isEmpty());
  l.SetMax(50);
  l.Add(10);
  l.Add(20);
  l.DefineProperties(out);
  // Max was set on its own, and Min is left out of the map.
  EXPECT_FALSE(out.contains("Min"));
  EXPECT_EQ(out.value("Max").toInt(), 50);
  EXPECT_EQ(out.value("Integers").toList().size(), 2);

  TIntegerList in;
  // This value must vanish on reading, otherwise the count below would be 3.
  in.Add(1);
  QVariantMap stored{{"Integers", QVariantList{5, 5, 6}}};
  in.ReadProperties(stored);
  EXPECT_EQ(in.Count(), 2);  // cleared, then added with duplicates ignored
  EXPECT_EQ(in.Items(0), 5);
  TIntegerList ranged;
  // The stored limits apply to the stored values: 2 lies within 1..3, but 9 makes the reading
  // throw.
  EXPECT_THROW(ranged.ReadProperties({{"Min", 1}, {"Max", 3}, {"Integers", QVariantList{2, 9}}}), EOutOfRange);
}

}  // namespace
}  // namespace rastrel

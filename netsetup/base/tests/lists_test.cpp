/*
 * Exercises an owning list and a string-keyed collection through two small subclasses, which
 * supply the creation and disposal of elements in onNew and onDelete. An element handed to the
 * list belongs to it from then on, and is freed through onDelete when it is removed or replaced,
 * or when the list ends. Names joins the element names into one string, so that an order can be
 * checked in one comparison. The log of disposals is static and outlives a test, so a test that
 * reads it clears it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/base/tests/helpers.h"
#include "netsetup/base/api/object_list.h"

namespace {

using net::test::Thrown;

struct Item {
  std::string name;
  int value = 0;
};

// Records what it disposes of.
class Items : public TOVObjectList<Item> {
 public:
  // Emptied here because onDelete is virtual: once this destructor has finished, a call from the
  // base class no longer reaches the override.
  ~Items() override { RemoveAll(); }
  static inline std::vector<std::string> deleted;  // outside the lists, which copy their members

 protected:
  Item* onNew() override { return new Item; }
  void onDelete(Item* item) override {
    deleted.push_back(item->name);
    delete item;
  }
};

class Named : public TOVStringKeyCollection<Item> {
 public:
  ~Named() override { RemoveAll(); }
  int made = 0;

 protected:
  Item* onNew(const char* name) override {
    ++made;
    return new Item{name};
  }
  void onDelete(Item* item) override { delete item; }
};

std::string Names(TOVObjectListIterator<Item> it) {
  std::string names;
  for (; !it.IsDone(); it.Next()) names += it.Current()->name;
  return names;
}

TEST(ObjectListTest, PositionsAndRemoval) {
  Items::deleted.clear();
  Items items;
  items.Add(new Item{"b"});
  // Positions outside the list are clamped: "b" becomes "ab" here, the next insert goes to the end
  // for "abd", and position 2 then gives "abcd".
  items.Insert(-5, new Item{"a"});
  items.Insert(items.GetCount() + 3, new Item{"d"});
  items.Insert(2, new Item{"c"});
  EXPECT_EQ(Names(items.Iterator()), "abcd");
  EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { items.GetAt(-1); }));
  EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { items.GetAt(4); }));
  EXPECT_EQ(items.GetIndex(items.GetAt(2)), 2);
  EXPECT_EQ(items.GetIndex(nullptr), -1);
  items.Change(0, 3);
  EXPECT_EQ(Names(items.Iterator()), "dbca");

  auto it = items.Iterator();
  it.Next();
  items.Erase(it);
  // Erasing "b" leaves the iterator on the element that followed it, so a loop that erases must
  // not call Next as well.
  EXPECT_EQ(it.Current()->name, "c");
  auto done = items.Iterator();
  while (!done.IsDone()) done.Next();
  items.Erase(done);  // nothing
  EXPECT_EQ(Names(items.Iterator()), "dca");
  items.RemoveAt(0);
  EXPECT_EQ(Items::deleted, (std::vector<std::string>{"b", "d"}));
}

TEST(ObjectListTest, CopiesAndSelfAssignment) {
  Items::deleted.clear();
  Items source, target;
  source.Add(new Item{"x", 1});
  source.Add(new Item{"y", 2});
  target.Add(new Item{"old"});
  target = source;
  EXPECT_EQ(Names(target.Iterator()), "xy");
  EXPECT_NE(target.GetAt(0), source.GetAt(0));
  EXPECT_EQ(Items::deleted, std::vector<std::string>{"old"});
  target = target;
  target.Set(target);
  EXPECT_EQ(Names(target.Iterator()), "xy");
  // Appending a list to itself must stop at the count it had at the start, or it would never end.
  target.Append(target);
  EXPECT_EQ(Names(target.Iterator()), "xyxy");
}

TEST(KeyCollectionTest, KeysOrderAndAppend) {
  Named named;
  named.Add("a");
  named.Add("A");  // another key
  // A null name asks for a generated key; with two elements present it is "2", which then counts
  // as taken.
  EXPECT_STREQ(named.Add(nullptr)->name.c_str(), "2");
  EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { named.Add("2"); }));
  EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { named.Add(""); }) == nullptr);  // "3" is free
  EXPECT_EQ(named.GetCount(), 4);
  EXPECT_EQ(named.GetAt("missing"), nullptr);
  named.RemoveAt("missing");

  Named source;
  source.Add("b")->value = 1;
  source.Add("a")->value = 2;
  Named target;
  target.Add("a")->value = 9;
  Item* const kept = target.GetAt("a");
  target.Append(source);
  EXPECT_EQ(target.GetAt("a"), kept);  // kept its element and place, overwritten from the source
  EXPECT_EQ(kept->value, 2);
  EXPECT_EQ(target.GetCount(), 2);
  EXPECT_EQ(target.GetAt(1)->name, "b");

  Named empty;
  empty.Append(source);
  EXPECT_EQ(empty.GetAt(0)->name, "b");  // the source's order
  EXPECT_EQ(empty.GetAt(1)->name, "a");

  auto it = empty.Iterator();
  empty.Erase(it);
  // The erased key must go from the lookup as well as from the order.
  EXPECT_EQ(it.Current()->name, "a");
  EXPECT_EQ(empty.GetAt("b"), nullptr);
}

}  // namespace

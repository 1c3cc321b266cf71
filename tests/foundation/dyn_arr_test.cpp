/*
 * Exercises two growable record arrays: DynArr, which closes the gap when a record is deleted, and
 * DynArrB, which keeps slot numbers fixed and reuses freed slots. Small wrappers own the arrays in
 * most tests and fill them with records whose id shows where each one ended up. The later tests
 * save arrays to files in a temporary directory, load them back, and feed damaged headers and free
 * lists to the loaders. Record numbers and the cursor count from 1, and a cursor of 0 means there
 * is no current record.
 */
#include "foundation/dyn_arr.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/dyn_arr_b.h"
#include "foundation/file.h"
#include "foundation/mem.h"
#include "tests/support/test_support.h"

namespace {

struct Rec {
  int32_t id;
  int32_t value;
};

// An array of Rec that frees itself.
class RecArr {
 public:
  explicit RecArr(int growth, int initial = 0) { arr.init(sizeof(Rec), growth, initial); }
  ~RecArr() { arr.free(); }
  void add(int id) {
    Rec r{id, id * 10};
    arr.add(&r);
  }
  // The result of get() is used without a null test, so n must lie between 1 and count.
  int id(int n) const { return static_cast<Rec*>(arr.get(n))->id; }
  DynArr arr;
};

class RecArrB {
 public:
  explicit RecArrB(int growth = 5) { arr.init(sizeof(Rec), growth); }
  ~RecArrB() { arr.free(); }
  // Returns the slot the record landed in, which may be a reused one and not the last.
  int add(int id) {
    Rec r{id, id * 10};
    return arr.add(&r);
  }
  int id(int n) const { return static_cast<Rec*>(arr.get(n))->id; }
  DynArrB arr;
};

TEST(DynArr, GrowsByItsStepAndShrinksWhenTwoStepsStandEmpty) {
  DynArr arr;
  arr.init(8, 10, 0);
  EXPECT_EQ(arr.capacity(), 10);
  // The eleventh record no longer fits in 10, so one step of 10 is added. The two deletions below
  // leave 9 records, which is not below 20 - 20, so the capacity stays at 20.
  for (int i = 1; i <= 11; ++i) arr.add(nullptr);
  EXPECT_EQ(arr.capacity(), 20);
  arr.del(1);
  arr.del(1);
  EXPECT_EQ(arr.count(), 9);
  EXPECT_EQ(arr.capacity(), 20);
  arr.clear(true);
  EXPECT_EQ(arr.capacity(), 10);
  EXPECT_EQ(arr.count(), 0);
  EXPECT_EQ(arr.recno(), 0);
  arr.free();
}

TEST(DynArr, ShrinksAtTheDeletionThatLeavesNine) {
  RecArr a(10, 30);
  for (int i = 1; i <= 11; ++i) a.add(i);
  a.arr.del(1);
  EXPECT_EQ(a.arr.capacity(), 30);  // 10 records: not below 30 - 20
  // Now 9 records are below 30 - 2 * 10, and the capacity drops by one step to 20.
  a.arr.del(1);
  EXPECT_EQ(a.arr.count(), 9);
  EXPECT_EQ(a.arr.capacity(), 20);
  EXPECT_EQ(a.id(1), 3);
  EXPECT_EQ(a.id(9), 11);  // content survives the shrink
}

TEST(DynArr, GetOutOfRangeAnswersNull) {
  RecArr a(4);
  a.add(1);
  a.add(2);
  EXPECT_EQ(a.arr.get(0), nullptr);
  EXPECT_EQ(a.arr.get(3), nullptr);
  EXPECT_EQ(a.arr.get(-1), nullptr);
  EXPECT_NE(a.arr.get(2), nullptr);
  EXPECT_EQ(a.arr.get_ptr(3), nullptr);
}

TEST(DynArr, DeletingTheLastCursorRecordMovesTheCursorBack) {
  RecArr a(4);
  for (int i = 1; i <= 3; ++i) a.add(i);
  EXPECT_EQ(a.arr.recno(), 3);
  // A deletion at -1 acts on the cursor's record, here number 3. The cursor would then stand past
  // the end, so it falls back to 2.
  a.arr.del(-1);
  EXPECT_EQ(a.arr.count(), 2);
  EXPECT_EQ(a.arr.recno(), 2);
  a.arr.del(7);  // out of range: nothing
  a.arr.del(0);
  EXPECT_EQ(a.arr.count(), 2);
}

TEST(DynArr, AddZeroedPutsTheCursorOnTheFirstNewRecord) {
  RecArr a(2);
  a.add(1);
  a.add(2);
  a.arr.add_zeroed(3);
  EXPECT_EQ(a.arr.count(), 5);
  EXPECT_EQ(a.arr.recno(), 3);
  EXPECT_EQ(a.arr.capacity(), 7);  // count + n + growth
  for (int i = 3; i <= 5; ++i) EXPECT_EQ(a.id(i), 0);
}

TEST(DynArr, InsertAndInsertAtKeepOrderAndCursorRules) {
  RecArr a(2);
  for (int i = 1; i <= 3; ++i) a.add(i);
  a.arr.go(2);
  Rec r{9, 0};
  // Inserting at the cursor puts the new record before record 2 and gives 1, 9, 2, 3. The cursor
  // stays at 2, which is now the new record.
  a.arr.insert(&r);
  EXPECT_EQ(a.arr.recno(), 2);
  EXPECT_EQ(a.id(2), 9);
  EXPECT_EQ(a.id(3), 2);
  r.id = 8;
  // The cursor keeps its number, not its record: after this insertion number 2 holds id 1, while
  // id 9 has moved to 3.
  a.arr.insert_at(1, &r);
  EXPECT_EQ(a.arr.recno(), 2);  // unchanged
  const int expect[] = {8, 1, 9, 2, 3};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(a.id(i), expect[i - 1]) << i;
  r.id = 7;
  a.arr.insert_at(99, &r);  // beyond the end: append
  EXPECT_EQ(a.id(6), 7);
  EXPECT_EQ(a.arr.recno(), 6);
  a.arr.set(&r, 1);
  EXPECT_EQ(a.id(1), 7);
  a.arr.set(&r, 0);  // nothing
  a.arr.set(&r, 77);
  EXPECT_EQ(a.arr.count(), 6);
}

TEST(DynArr, CursorMovement) {
  RecArr a(4);
  EXPECT_TRUE(a.arr.is_empty());
  a.arr.go_first();
  EXPECT_EQ(a.arr.recno(), 0);
  EXPECT_EQ(a.arr.current(), nullptr);
  for (int i = 1; i <= 3; ++i) a.add(i);
  a.arr.go_first();
  EXPECT_EQ(a.arr.recno(), 1);
  // next() answers 1 when it moved and 0 when it already stood on the last record; in that case
  // the cursor stays where it is.
  EXPECT_EQ(a.arr.next(), 1);
  EXPECT_EQ(a.arr.next(), 1);
  EXPECT_TRUE(a.arr.at_end());
  EXPECT_EQ(a.arr.next(), 0);
  EXPECT_EQ(a.arr.recno(), 3);
  a.arr.go(5);
  EXPECT_EQ(a.arr.recno(), 3);
}

struct Named {
  char name[12];
  const char* ptr;
  int32_t number;
  double weight;
};

TEST(DynArr, KeyedSearchByType) {
  DynArr arr;
  arr.init(sizeof(Named), 4);
  Named a{}, b{};
  // Fills the whole field with ABC, blanks and the terminator, while the second record ends right
  // after its text. The text key has to cope with both forms.
  std::memcpy(a.name, "ABC        ", 12);
  a.ptr = "north";
  a.number = 5;
  a.weight = 1.5;
  std::memcpy(b.name, "ABCD", 5);
  b.ptr = "south";
  b.number = 7;
  b.weight = 2.5;
  arr.add(&a);
  arr.add(&b);
  arr.go(2);

  const int32_t seven = 7, nine = 9;
  const double weight = 1.5;
  // A text key must match the whole field apart from trailing blanks, so AB finds nothing. A
  // character key compares one character; both names start with A, and the first record wins. An
  // unknown type such as 'x' finds nothing, even though a record holds 7 at that offset.
  struct Case {
    const void* key;
    int offset;
    char type;
    int found;
  } cases[] = {
      {"ABC", offsetof(Named, name), DynArr::KEY_TEXT, 1},  // blank-padded field matches
      {"ABCD", offsetof(Named, name), DynArr::KEY_TEXT, 2},
      {"AB", offsetof(Named, name), DynArr::KEY_TEXT, 0},
      {"south", offsetof(Named, ptr), DynArr::KEY_TEXT_PTR, 2},
      {&seven, offsetof(Named, number), DynArr::KEY_INT, 2},
      {&nine, offsetof(Named, number), DynArr::KEY_INT, 0},
      {&weight, offsetof(Named, weight), DynArr::KEY_DOUBLE, 1},
      {"A", offsetof(Named, name), DynArr::KEY_CHAR, 1},
      {&seven, offsetof(Named, number), 'x', 0},
  };
  for (const Case& c : cases) {
    arr.go(2);
    // The last argument keeps the cursor in place. Without it, as in the call after this loop, the
    // cursor moves to the record found. The search starts at the first record, not at the cursor,
    // or ABC could not be found from record 2.
    EXPECT_EQ(arr.find_key(c.key, c.offset, c.type, true), c.found) << c.type;
    EXPECT_EQ(arr.recno(), 2);
  }
  EXPECT_EQ(arr.find_key("ABC", offsetof(Named, name), DynArr::KEY_TEXT), 1);
  EXPECT_EQ(arr.recno(), 1);
  // The same address counts as equal.
  arr.go(1);
  EXPECT_TRUE(arr.key_equal(a.ptr, offsetof(Named, ptr), DynArr::KEY_TEXT_PTR));
  arr.free();
}

int compare_ids(const void* a, const void* b) {
  const int x = static_cast<const Rec*>(a)->id, y = static_cast<const Rec*>(b)->id;
  // Comparing instead of subtracting avoids overflow for ids far apart, and still yields -1, 0 or
  // 1.
  return x < y ? -1 : x > y;
}

TEST(DynArr, SortAndSortedInsertion) {
  RecArr a(3);
  for (int id : {5, 1, 4, 2}) a.add(id);
  a.arr.sort(compare_ids);
  const int sorted[] = {1, 2, 4, 5};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.id(i), sorted[i - 1]);
  Rec r{3, 0};
  // The result is the new record's number, or 0 when an equal record exists and nothing is
  // inserted. In 1, 2, 4, 5 the id 3 goes to place 3. The array must already be in the order of
  // the same comparison.
  EXPECT_EQ(a.arr.insert_sorted(&r, compare_ids), 3);
  EXPECT_EQ(a.arr.insert_sorted(&r, compare_ids), 0);  // equal exists
  r.id = 0;
  EXPECT_EQ(a.arr.insert_sorted(&r, compare_ids), 1);
  r.id = 9;
  EXPECT_EQ(a.arr.insert_sorted(&r, compare_ids), 7);
  const int expect[] = {0, 1, 2, 3, 4, 5, 9};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(a.id(i), expect[i - 1]);
}

TEST(DynArr, InsertByKeyKeepsKeyOrder) {
  RecArr a(2);
  a.arr.set_key(offsetof(Rec, id), DynArr::KEY_I32);
  for (int id : {5, -3, 8, 5, 0}) {
    // The value records how many records came before, so the two records with id 5 carry 0 and 3
    // and can be told apart below.
    Rec r{id, a.arr.count()};
    a.arr.insert_by_key(&r);
  }
  const int expect[] = {-3, 0, 5, 5, 8};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(a.id(i), expect[i - 1]);
  // Equal keys keep their order of insertion.
  EXPECT_EQ(static_cast<Rec*>(a.arr.get(3))->value, 0);
  EXPECT_EQ(static_cast<Rec*>(a.arr.get(4))->value, 3);
}

TEST(DynArr, ClearFreeReleasesPointerFields) {
  struct Owner {
    void* block;
    int32_t n;
  };
  DynArr arr;
  arr.init(sizeof(Owner), 4);
  // Taken after init, so the array's own storage does not disturb the comparison. Two blocks are
  // added to this count, since the middle record holds a null pointer that clear_free must accept.
  const int32_t live_before = mem.count;
  for (int i = 0; i < 3; ++i) {
    Owner o{i == 1 ? nullptr : mem_get(16), i};
    arr.add(&o);
  }
  EXPECT_EQ(mem.count, live_before + 2);
  const int offsets[] = {1, offsetof(Owner, block)};
  arr.clear_free(offsets);
  EXPECT_EQ(mem.count, live_before);
  EXPECT_EQ(arr.count(), 0);
  arr.free();
}

TEST(DynArr, PointerRecords) {
  DynArr arr;
  arr.init(sizeof(void*), 4);
  int x = 0;
  void* p = &x;
  // The record is itself a pointer, so the address of p is passed. get_ptr then returns the stored
  // pointer and not the address of its slot.
  arr.add(&p);
  EXPECT_EQ(arr.get_ptr(1), &x);
  arr.free();
  EXPECT_EQ(arr.data(), nullptr);
}

TEST(DynArrB, DeletedSlotIsReusedAndNumbersStay) {
  RecArrB a;
  EXPECT_EQ(a.add(1), 1);
  EXPECT_EQ(a.add(2), 2);
  EXPECT_EQ(a.add(3), 3);
  a.arr.del(2);
  EXPECT_EQ(a.arr.count(), 3);
  EXPECT_EQ(a.arr.live_count(), 2);
  // Deleting clears the slot but leaves it in the array: count stays 3 while live_count drops to
  // 2.
  EXPECT_EQ(a.id(2), 0);
  a.arr.go(2);
  EXPECT_EQ(a.arr.current_used(), 0);
  EXPECT_EQ(a.add(4), 2);
  EXPECT_EQ(a.arr.recno(), 2);
  EXPECT_EQ(a.id(3), 3);
  EXPECT_EQ(a.arr.count(), 3);
  EXPECT_EQ(a.arr.live_count(), 3);
  // The 4 is the id at the start of the record just added, not a slot number; the record sits in
  // slot 2.
  EXPECT_EQ(a.arr.current_used(), 4);
}

TEST(DynArrB, MostRecentlyFreedSlotComesFirst) {
  RecArrB a;
  for (int i = 1; i <= 3; ++i) a.add(i);
  a.arr.del(1);
  a.arr.del(3);
  // The live index is the slot number less the free slots before it: 3 - 1 = 2. Slot 3 is free as
  // well, but is not subtracted from its own index.
  EXPECT_EQ(a.arr.live_index(3), 2);
  EXPECT_EQ(a.add(30), 3);
  EXPECT_EQ(a.add(10), 1);
  EXPECT_EQ(a.add(4), 4);
}

// Deleting a free slot twice used to list it twice, so two adds got the same slot.
TEST(DynArrB, DeletingAFreeSlotAgainDoesNotCorruptTheFreeList) {
  RecArrB a;
  for (int i = 1; i <= 3; ++i) a.add(i);
  a.arr.del(2);
  a.arr.del(2);
  // Slot 2 is listed once, so the next add takes it and the one after must append slot 4.
  EXPECT_EQ(a.arr.free_count(), 1);
  EXPECT_EQ(a.arr.live_count(), 2);
  EXPECT_EQ(a.add(20), 2);
  EXPECT_EQ(a.add(40), 4);
  EXPECT_EQ(a.id(2), 20);
  EXPECT_EQ(a.id(4), 40);
  a.arr.del(0);
  a.arr.del(9);
  EXPECT_EQ(a.arr.free_count(), 0);
}

TEST(DynArrB, FreeListGrowsByTheGrowthStep) {
  RecArrB a(2);
  for (int i = 1; i <= 10; ++i) a.add(i);
  // Five free slots exceed the growth step of 2. Getting them back as 9, 7, 5, 3, 1 shows that no
  // entry was lost and that the last one freed comes first.
  for (int i = 1; i <= 10; i += 2) a.arr.del(i);
  EXPECT_EQ(a.arr.free_count(), 5);
  EXPECT_EQ(a.arr.live_count(), 5);
  for (int i : {9, 7, 5, 3, 1}) EXPECT_EQ(a.add(100 + i), i);
  a.arr.clear();
  EXPECT_EQ(a.arr.count(), 0);
  EXPECT_EQ(a.arr.free_count(), 0);
  EXPECT_EQ(a.arr.capacity(), 2);
}

}  // namespace

namespace {

class DynArrFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Must follow dir, whose path it needs when constructed. Members are destroyed in reverse, so
  // this one also goes first.
  ScopedCwd cwd{dir.path()};
};

TEST_F(DynArrFileTest, ArrayRoundTripsInBothModes) {
  for (int tagged = 0; tagged <= 1; ++tagged) {
    RecArr a(4);
    for (int i = 1; i <= 6; ++i) a.add(i);
    a.arr.go(3);
    {
      File f;
      f.create("ARR.DAT", 1, tagged);
      EXPECT_EQ(a.arr.save(&f), 1);
    }
    // The header is 29 bytes: six 32-bit values, the key type and a 4-byte pointer slot.
    const std::string bytes = read_file(dir / "ARR.DAT");
    // The six records take 48 bytes, giving 77 in plain mode and 81 in tagged mode, which adds 4
    // bytes.
    EXPECT_EQ(bytes.size(), (tagged ? 4u : 0u) + 29u + 6 * sizeof(Rec));
    RecArr b(4);
    File f;
    f.open("ARR.DAT", 1, tagged);
    EXPECT_EQ(b.arr.load(&f), 1);
    EXPECT_EQ(b.arr.count(), 6);
    // The array was saved with its cursor on 3; loading puts it on the first record instead.
    EXPECT_EQ(b.arr.recno(), 1);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(b.id(i), i);
  }
}

TEST_F(DynArrFileTest, CorruptHeadersAreRefused) {
  RecArr a(4);
  for (int i = 1; i <= 3; ++i) a.add(i);
  {
    File f;
    // Plain mode puts the header at byte 0, which the patch offsets below rely on: capacity at 0,
    // growth at 4, cursor at 8, count at 12 and record size at 16.
    f.create("ARR.DAT", 1, 0);
    a.arr.save(&f);
  }
  const std::string good = read_file(dir / "ARR.DAT");
  // Returns a copy of the good file with one 32-bit value replaced, lowest byte first.
  const auto patch32 = [&](int offset, uint32_t v) {
    std::string bad = good;
    for (int i = 0; i < 4; ++i) bad[offset + i] = static_cast<char>(v >> (8 * i));
    return bad;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count beyond the file", patch32(12, 1000)}, {"huge capacity", patch32(0, 0x7FFFFFFF)},
      {"capacity below count", patch32(0, 1)},      {"negative count", patch32(12, 0xFFFFFFFF)},
      {"other record size", patch32(16, 4)},        {"zero growth", patch32(4, 0)},
      {"cursor beyond count", patch32(8, 9)},       {"cut header", good.substr(0, 20)},
  };
  for (const Case& c : cases) {
    write_file(dir / "BAD.DAT", c.bytes);
    RecArr b(4);
    // This record must outlive the refused load, which shows that the array is left untouched on
    // failure.
    b.add(77);
    File f;
    f.open("BAD.DAT", 0, 0);
    EXPECT_EQ(b.arr.load(&f), 0) << c.what;
    EXPECT_EQ(b.arr.count(), 1) << c.what;
    EXPECT_EQ(b.id(1), 77) << c.what;
  }
}

TEST_F(DynArrFileTest, FreeSlotArrayRoundTrips) {
  RecArrB a;
  for (int i = 1; i <= 5; ++i) a.add(i);
  a.arr.del(2);
  a.arr.del(4);
  {
    File f;
    f.create("ARRB.DAT", 1, 1);
    EXPECT_EQ(a.arr.save(&f), 1);
  }
  RecArrB b;
  File f;
  f.open("ARRB.DAT", 1, 1);
  EXPECT_EQ(b.arr.load(&f), 1);
  EXPECT_EQ(b.arr.count(), 5);
  EXPECT_EQ(b.arr.live_count(), 3);
  // The free list comes back in its saved order: slot 4 was freed last and is reused first, then
  // 2, and then the array grows to 6.
  EXPECT_EQ(b.add(40), 4);
  EXPECT_EQ(b.add(20), 2);
  EXPECT_EQ(b.add(6), 6);
}

TEST_F(DynArrFileTest, FreeListNamingBadSlotsIsRefused) {
  RecArrB a;
  for (int i = 1; i <= 3; ++i) a.add(i);
  struct Case {
    const char* what;
    std::vector<uint32_t> slots;
    int want;
  } cases[] = {
      {"valid", {3, 1}, 1},
      {"slot 0", {0}, 0},
      {"beyond count", {4}, 0},
      {"listed twice", {2, 2}, 0},
      {"more than count", {1, 2, 3, 1}, 0},
  };
  for (const Case& c : cases) {
    {
      File f;
      f.create("FREE.DAT", 1, 0);
      // A free list is stored as its length followed by two 32-bit values per entry, the first
      // being the slot number.
      f.write_u32(static_cast<uint32_t>(c.slots.size()));
      for (uint32_t s : c.slots) {
        f.write_u32(s);
        f.write_u32(0);
      }
    }
    File f;
    f.open("FREE.DAT", 0, 0);
    EXPECT_EQ(a.arr.load_free_list(&f), c.want) << c.what;
    // The same array serves all cases. The valid list leaves two free slots and the next, refused
    // one must leave none, so a failed load empties the free list and does not keep the old one.
    EXPECT_EQ(a.arr.free_count(), c.want ? static_cast<int>(c.slots.size()) : 0) << c.what;
  }
}

// Objects held by pointer: each slot saved with a presence flag.
struct Obj {
  int32_t id;
  int32_t hp;
};
// The callback receives nothing but the array, so the objects it makes are passed back to the test
// through this pointer. It must be set before load_records runs.
std::vector<Obj*>* made = nullptr;

// Called for a stored object during loading. It has to add the new pointer to the array itself and
// return the object, whose fields are then filled from the file.
void* make_obj(DynArrB* array) {
  Obj* o = new Obj{};
  made->push_back(o);
  array->add(&o);
  return o;
}

TEST_F(DynArrFileTest, ObjectRecordsRoundTrip) {
  std::vector<Obj*> objects;
  made = &objects;
  Obj o1{1, 10}, o3{3, 30};
  DynArrB a;
  a.init(sizeof(Obj*), 4);
  Obj* p = &o1;
  a.add(&p);
  p = &o1;
  a.add(&p);
  p = &o3;
  a.add(&p);
  // Frees the slot but not the object: o1 is a local variable and is still held by slot 1.
  a.del(2);
  {
    File f;
    f.create("OBJ.DAT", 1, 1);
    EXPECT_EQ(a.save_records(&f, sizeof(Obj)), 1);
  }
  DynArrB b;
  b.init(sizeof(Obj*), 4);
  File f;
  f.open("OBJ.DAT", 1, 1);
  EXPECT_EQ(b.load_records(&f, sizeof(Obj), make_obj), 1);
  EXPECT_EQ(b.count(), 3);
  EXPECT_EQ(b.live_count(), 2);
  EXPECT_EQ(static_cast<Obj*>(b.get_ptr(3))->hp, 30);
  EXPECT_EQ(b.get_ptr(2), nullptr);
  // The array stores just the pointers, so the loaded objects are deleted here, through the list
  // that make_obj filled.
  for (Obj* o : objects) delete o;
  a.free();
  b.free();
  made = nullptr;
}

}  // namespace

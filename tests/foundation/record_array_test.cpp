// The record array: numbers, the free list in both reuse orders, refused numbers, the walk over live
// records and the saved free list.
#include "foundation/record_array.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// A record that notes its death, so a test sees which records were deleted and in what order.
struct Thing {
  explicit Thing(int id, std::vector<int>* deaths = nullptr) : id(id), deaths(deaths) {}
  ~Thing() {
    if (deaths) deaths->push_back(id);
  }
  int id;
  std::vector<int>* deaths;
};

using LastFirst = RecordArray<Thing, Reuse::last_freed_first>;
using FirstFirst = RecordArray<Thing, Reuse::first_freed_first>;

template <class Array>
std::vector<int> live(const Array& a) {
  std::vector<int> out;
  for (auto [recno, thing] : a) {
    EXPECT_EQ(thing.id, recno) << "the record in slot " << recno;
    out.push_back(recno);
  }
  return out;
}

// Runs a script of words: "a" adds a record (its id is the number it gets), "dN" deletes N. Answers
// the numbers the adds got.
template <class Array>
std::vector<int> run(Array& a, const char* script) {
  std::vector<int> added;
  std::istringstream words(script);
  for (std::string w; words >> w;) {
    if (w == "a") {
      const int n = a.add(std::make_unique<Thing>(0));
      a[n]->id = n;
      added.push_back(n);
    } else {
      a.del(std::atoi(w.c_str() + 1));
    }
  }
  return added;
}

TEST(RecordArray, AddsDeletesAndReusesFreedSlotsInEachOrder) {
  const struct Case {
    const char* what;
    const char* script;
    std::vector<int> added_last_first, added_first_first;
    std::vector<int> live;
    int size;
  } cases[] = {
      {"add to an empty array", "a", {1}, {1}, {1}, 1},
      {"delete in the middle", "a a a d2", {1, 2, 3}, {1, 2, 3}, {1, 3}, 3},
      {"delete at the end keeps the slot", "a a a d3", {1, 2, 3}, {1, 2, 3}, {1, 2}, 3},
      {"the freed end slot is filled before the array grows",
       "a a a d3 a a",
       {1, 2, 3, 3, 4},
       {1, 2, 3, 3, 4},
       {1, 2, 3, 4},
       4},
      {"reuse of three freed slots",
       "a a a a d2 d4 d1 a a a a",
       {1, 2, 3, 4, 1, 4, 2, 5},
       {1, 2, 3, 4, 2, 4, 1, 5},
       {1, 2, 3, 4, 5},
       5},
      {"the array grows once the freed slots are filled",
       "a a a d1 d3 a a a",
       {1, 2, 3, 3, 1, 4},
       {1, 2, 3, 1, 3, 4},
       {1, 2, 3, 4},
       4},
      {"every record deleted", "a a d1 d2", {1, 2}, {1, 2}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LastFirst last("Things");
    EXPECT_EQ(run(last, c.script), c.added_last_first) << "most recently freed first";
    EXPECT_EQ(live(last), c.live);
    EXPECT_EQ(last.size(), c.size);
    FirstFirst first("Things");
    EXPECT_EQ(run(first, c.script), c.added_first_first) << "least recently freed first";
    EXPECT_EQ(live(first), c.live);
    EXPECT_EQ(first.size(), c.size);
  }
}

// A refused delete is fatal: the text is the array's name with "[]", the box says why; the array
// is left as it was.
TEST(RecordArray, ZeroPastTheEndAndFreeNumbersAreRefused) {
  const struct Case {
    const char* what;
    const char* script;
    int recno;
    const char* note;
  } cases[] = {
      {"0 in an empty array", "", 0, "There is no record 0: numbers start at 1."},
      {"0", "a a", 0, "There is no record 0: numbers start at 1."},
      {"a negative number", "a a", -2, "There is no record -2: numbers start at 1."},
      {"past the end", "a a a", 4, "Record 4 is past the end (3 records)."},
      {"past the end of an empty array", "", 1, "Record 1 is past the end (0 records)."},
      {"double delete", "a a a d2", 2, "Record 2 is already free."},
      {"double delete at the end", "a a a d3", 3, "Record 3 is already free."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LastFirst a("Things");
    run(a, c.script);
    const std::vector<int> live_before = live(a);
    const std::vector<int32_t> free_before = a.free_list();
    captured_boxes().clear();
    EXPECT_FATAL(a.del(c.recno), "Things[]");
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_EQ(captured_boxes()[0].text, std::string("Things[]\n") + c.note);
    EXPECT_EQ(live(a), live_before);
    EXPECT_EQ(a.free_list(), free_before) << "a refused number is not listed";
  }
}

TEST(RecordArray, LookupsOfBadOrFreeNumbersAnswerNull) {
  LastFirst a("Things");
  run(a, "a a a d2");
  for (int n : {-1, 0, 2, 4}) {
    EXPECT_EQ(a[n], nullptr) << n;
    EXPECT_TRUE(a.is_free(n)) << n;
  }
  EXPECT_FALSE(a.is_free(3));
}

TEST(RecordArray, TheWalkSkipsFreeSlotsInBothDirections) {
  const struct Case {
    const char* script;
    std::vector<int> forward;
  } cases[] = {
      {"", {}},
      {"a a d1 d2", {}},
      {"a a a a a d2 d4", {1, 3, 5}},
      {"a a a a a d1 d5", {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    LastFirst a("Things");
    run(a, c.script);
    EXPECT_EQ(live(a), c.forward);
    std::vector<int> backward;
    for (auto [recno, thing] : a.backward()) backward.push_back(thing.id);
    EXPECT_EQ(backward, std::vector<int>(c.forward.rbegin(), c.forward.rend()));
  }
}

// A record may be deleted from inside the walk: the records after it are still visited, a deleted
// one is not, and those added meanwhile wait for the next walk.
TEST(RecordArray, AWalkThatDeletesAndAddsVisitsOnlyLiveRecordsItStartedWith) {
  LastFirst a("Things");
  run(a, "a a a a");
  std::vector<int> seen;
  for (auto [recno, thing] : a) {
    seen.push_back(recno);
    if (recno == 1) a.del(3);
    if (recno == 4) run(a, "a a");  // fills 3, then 5
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(live(a), (std::vector<int>{1, 2, 3, 4, 5}));
  std::vector<int> back;
  for (auto [recno, thing] : a.backward()) {
    back.push_back(recno);
    if (recno == 5) a.del(4);
  }
  EXPECT_EQ(back, (std::vector<int>{5, 3, 2, 1}));
}

TEST(RecordArray, DeleteAndClearDeleteTheRecordsClearTheHighestFirst) {
  std::vector<int> deaths;
  LastFirst a("Things");
  for (int i = 1; i <= 4; ++i) a.add(std::make_unique<Thing>(i, &deaths));
  a.del(2);
  EXPECT_EQ(deaths, std::vector<int>{2});
  a.clear();
  EXPECT_EQ(deaths, (std::vector<int>{2, 4, 3, 1}));
  EXPECT_EQ(a.size(), 0);
  EXPECT_TRUE(a.free_list().empty());
  EXPECT_EQ(a.add(std::make_unique<Thing>(5)), 1) << "no free slot is left after clear";
}

// The free list as saved: the numbers in the order they were freed. A loader brings the slots back
// and then the list; the adds that follow get the numbers the saved array would have given.
TEST(RecordArray, TheFreeListRoundTripsThroughSaveAndLoad) {
  auto round_trip = [](auto& saved, auto& loaded) {
    run(saved, "a a a a a a d4 d1 d6 d3");
    const std::vector<int32_t> stored = saved.free_list();
    EXPECT_EQ(stored, (std::vector<int32_t>{4, 1, 6, 3}));
    for (int n = 1; n <= saved.size(); ++n)
      loaded.append_slot(saved[n] ? std::make_unique<Thing>(n) : nullptr);
    std::string why;
    ASSERT_TRUE(loaded.load_free_list(stored, &why)) << why;
    EXPECT_EQ(loaded.free_list(), stored);
    EXPECT_EQ(live(loaded), live(saved));
    EXPECT_EQ(run(loaded, "a a a a a"), run(saved, "a a a a a"));
  };
  {
    LastFirst saved("Things"), loaded("Things");
    round_trip(saved, loaded);
  }
  {
    FirstFirst saved("Things"), loaded("Things");
    round_trip(saved, loaded);
  }
}

TEST(RecordArray, ALoadedFreeListMustNameEmptySlotsOnce) {
  const struct Case {
    std::vector<int32_t> list;
    const char* why;
  } cases[] = {
      {{2, 0}, "the free slot 0 is outside the array"},
      {{5}, "the free slot 5 is outside the array"},
      {{2, 3}, "the free slot 3 holds a record"},
      {{2, 4, 2}, "the free slot 2 is listed twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LastFirst a("Things");
    a.append_slot(std::make_unique<Thing>(1));
    a.append_slot(nullptr);
    a.append_slot(std::make_unique<Thing>(3));
    a.append_slot(nullptr);
    ASSERT_TRUE(a.load_free_list({4}, nullptr));
    std::string why;
    EXPECT_FALSE(a.load_free_list(c.list, &why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(a.free_list(), std::vector<int32_t>{4}) << "the array keeps its own list";
  }
  // An empty slot the list leaves out stays empty: the array grows past it.
  LastFirst a("Things");
  a.append_slot(nullptr);
  ASSERT_TRUE(a.load_free_list({}, nullptr));
  EXPECT_EQ(a.add(std::make_unique<Thing>(2)), 2);
}

}  // namespace

// The ordered widget list: placing, finding, removing, and the broadcasts from last to first.
#include "gui/widget_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/widget_2d.h"

namespace {

// A widget told apart by one letter, so that a whole list reads as a string. The tests cast list
// members back to it with static_cast, which holds only while each widget put in a list is a
// Named.
struct Named : Widget2D {
  explicit Named(char c) : name(c) {}
  char name;
};

// Positions run from 1 to count(); 0 is no position, which is why find can answer 0 for absent.
std::string order(const WidgetList& list) {
  std::string s;
  for (int i = 1; i <= list.count(); ++i) s += static_cast<Named*>(list.at(i))->name;
  return s;
}

TEST(WidgetListTest, InsertRemoveAndFind) {
  Named a('a'), b('b'), c('c'), d('d'), stranger('x');
  struct Step {
    const char* name;
    int op;  // 0 before, 1 after, 2 remove
    Widget2D* widget;
    const Widget2D* other;
    int answer;
    const char* expect;
  };
  // The steps share one list, so each expected order builds on the rows above it; a row moved or
  // dropped changes those that follow.
  const Step steps[] = {
      {"before in an empty list appends", 0, &a, nullptr, 1, "a"},
      {"after an absent widget appends", 1, &b, &stranger, 1, "ab"},
      {"before the first", 0, &c, &a, 1, "cab"},
      {"after the last", 1, &d, &b, 1, "cabd"},
      {"null is refused", 0, nullptr, &a, 0, "cabd"},
      {"remove from the middle", 2, &a, nullptr, 1, "cbd"},
      {"remove an absent widget", 2, &stranger, nullptr, 0, "cbd"},
      {"after the middle", 1, &a, &b, 1, "cbad"},
  };
  WidgetList list;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    int got = s.op == 0   ? list.insert_before(s.widget, s.other)
              : s.op == 1 ? list.insert_after(s.widget, s.other)
                          : list.remove(s.widget);
    EXPECT_EQ(got, s.answer);
    EXPECT_EQ(order(list), s.expect);
  }
  // The steps end at "cbad": b is second, and 0 and 5 lie just outside the positions 1 to 4.
  EXPECT_EQ(list.find(&b), 2);
  EXPECT_EQ(list.find(&stranger), 0);
  EXPECT_EQ(list.find(nullptr), 0);
  EXPECT_EQ(list.at(0), nullptr);
  EXPECT_EQ(list.at(5), nullptr);
  list.clear();
  EXPECT_EQ(list.count(), 0);
}

// Outside the tests because the lambdas that write to it capture nothing.
std::string visited;

TEST(WidgetListTest, BroadcastsRunFromLastToFirst) {
  Named a('a'), b('b'), c('c');
  WidgetList list;
  EXPECT_EQ(list.broadcast_any([](Widget2D&, int) { return 1; }), 0);
  list.insert_after(&a, nullptr);
  list.insert_after(&b, &a);
  list.insert_after(&c, &b);
  visited.clear();
  list.broadcast([](Widget2D& w) { visited += static_cast<Named&>(w).name; });
  EXPECT_EQ(visited, "cba");
  // b answers true; a sees that an earlier member did.
  visited.clear();
  // c and b are both told 0, b answers 1, and a is told 1. The 0 that a answers does not undo the
  // result.
  EXPECT_EQ(list.broadcast_any([](Widget2D& w, int earlier) {
    const char n = static_cast<Named&>(w).name;
    visited += n;
    visited += char('0' + earlier);
    return n == 'b' ? 1 : 0;
  }),
            1);
  EXPECT_EQ(visited, "c0b0a1");
  EXPECT_EQ(list.broadcast_any([](Widget2D&, int) { return 0; }), 0);
}

TEST(WidgetListTest, GrowsPastItsStep) {
  std::vector<Named> many;
  // All are made before the first pointer is taken, since a growing vector moves its elements.
  for (int i = 0; i < 12; ++i) many.emplace_back(char('a' + i));
  WidgetList list;
  for (Named& n : many) list.insert_after(&n, nullptr);
  EXPECT_EQ(order(list), "abcdefghijkl");
  EXPECT_EQ(list.find(&many[11]), 12);
}

}  // namespace

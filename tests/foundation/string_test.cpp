/*
 * Checks a string type that holds at most 400 characters and cuts the rest, and a pool that hands
 * out stored texts and counts the bytes they take. The string tests cover assignment, appending,
 * searching, case and the text form of numbers. The pool test adds texts in a fixed order, because
 * its last byte count is the sum of the earlier adds.
 */
#include "foundation/string.h"

#include <cstring>
#include <string>

#include "foundation/string_pool.h"
#include "tests/support/test_support.h"

namespace {

TEST(String, AssignmentCutsAt400) {
  const std::string long_text(450, 'x');
  String s(long_text.c_str());
  EXPECT_EQ(s.length(), 400);
  String t;
  EXPECT_EQ(t.length(), 0);
  t = long_text.c_str();
  EXPECT_EQ(t.length(), 400);
  String u(t);
  EXPECT_EQ(u.length(), 400);
  u = nullptr;
  EXPECT_STREQ(u.c_str(), "");
  // The object's address is its text.
  EXPECT_EQ(static_cast<const void*>(s.c_str()), static_cast<const void*>(&s));
}

TEST(String, AppendingKeepsOnlyWhatFits) {
  String s(std::string(380, 'a').c_str());
  // 380 + 50 would be 430, so 20 of the b's go in and 30 are dropped.
  s += std::string(50, 'b').c_str();
  EXPECT_EQ(s.length(), 400);
  EXPECT_EQ(std::string(s.c_str()), std::string(380, 'a') + std::string(20, 'b'));
  s += 'c';
  EXPECT_EQ(s.length(), 400);
  String t("ab");
  t += 'c';
  t += String("de");
  // Source and target are the same object, so the append must work from the length before it
  // started: 5 characters become 10.
  t += t;
  EXPECT_STREQ(t.c_str(), "abcdeabcde");
}

TEST(String, MidFindAndCase) {
  String s("abcdef");
  // A part that stops before the end needs its own terminator and so comes back as a copy; one
  // that reaches the end can share the terminator of the string.
  const char* copy = s.mid(2, 3);
  EXPECT_STREQ(copy, "cde");
  EXPECT_NE(copy, s.c_str() + 2);
  const char* inside = s.mid(2, 10);
  EXPECT_EQ(inside, s.c_str() + 2);  // points into the string
  EXPECT_STREQ(s.mid(6, 1), "");
  // A count of 0 means everything up to the end.
  EXPECT_STREQ(s.mid(1, 0), "bcdef");
  EXPECT_EQ(s.find("cd"), 2);
  EXPECT_EQ(s.find("z"), -1);
  String m("MiXed");
  EXPECT_STREQ(m.upper(), "MIXED");
  EXPECT_STREQ(m.lower(), "mixed");
  EXPECT_STREQ(m.c_str(), "MiXed");
}

TEST(String, RepeatIsCutAt400) {
  String s("abc");
  s.repeat(3);
  EXPECT_STREQ(s.c_str(), "abcabcabc");
  String t(std::string(150, 'q').c_str());
  t.repeat(3);
  EXPECT_EQ(t.length(), 400);
}

TEST(StringPool, TextsFitBlocksOrAnswerNull) {
  StringPool pool;
  const std::string big(3999, 'k');
  char* a = pool.add(big.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pool.bytes_used(), 4000);
  // With its terminator this text needs 4001 bytes. The refused add must not count in bytes_used,
  // which the sum below confirms.
  EXPECT_EQ(pool.add(std::string(4000, 'k').c_str()), nullptr);
  char* b = pool.add("next");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b, "next");
  EXPECT_EQ(std::string(a), big);  // the full block is untouched
  char* c = pool.add("abcdef", 3);
  EXPECT_STREQ(c, "abc");
  char* d = pool.add(nullptr, 10);  // space only
  ASSERT_NE(d, nullptr);
  // The big text, "next" with 5 bytes, "abc" with 4, and 10 reserved characters plus a terminator.
  EXPECT_EQ(pool.bytes_used(), 4000 + 5 + 4 + 11);
  pool.clear();
  EXPECT_EQ(pool.bytes_used(), 0);
  EXPECT_STREQ(pool.add("again"), "again");
}

}  // namespace

namespace {

TEST(String, NumbersUseTheGroupedForm) {
  String s;
  s = 1234567;
  EXPECT_STREQ(s.c_str(), "1,234,567");
  s = -42;
  EXPECT_STREQ(s.c_str(), "(42)");
  s = "n=";
  // An int is appended as grouped digits, while a char such as 'c' goes in as a character.
  s += 1000;
  EXPECT_STREQ(s.c_str(), "n=1,000");
}

}  // namespace

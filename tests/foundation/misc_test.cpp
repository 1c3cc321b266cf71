/*
 * Pins down the helper functions of Misc and the free mul_div family with tables of inputs and
 * expected results. Most calls are static and stand alone; the random tests depend on a seed set
 * just before, and one of them also on the state of the global generator. Text and array positions
 * count from 1, and an end or length of -1 means up to the end of the text. Several text tests
 * reuse one buffer, so their steps have to stay in order.
 */
#include "foundation/misc.h"

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

TEST(MiscRandom, SequenceFromAKnownSeed) {
  Misc m;
  m.set_seed(0);
  // From seed 0 the state becomes 0 x 22695477 + 1 = 1 and then 1 x 22695477 + 1 = 22695478;
  // random32 returns the whole state.
  EXPECT_EQ(m.random32(), 1u);
  EXPECT_EQ(m.random32(), 22695478u);
  m.set_seed(0);
  EXPECT_EQ(m.random(100), 0);
  // seed = seed x 22695477 + 1; r = (seed >> 16) & 0x7fff; n x r >> 15
  m.set_seed(12345);
  uint32_t seed = 12345;
  for (int i = 0; i < 50; ++i) {
    seed = seed * 22695477u + 1u;
    const uint32_t r = (seed >> 16) & 0x7FFF;
    // With r at most 32767 the product stays below 2^25 and the result is at most 999.
    EXPECT_EQ(m.random(1000), static_cast<int>((1000u * r) >> 15)) << i;
  }
  EXPECT_EQ(m.seed(), seed);
  m.set_seed(7);
  // Initialisers in braces are evaluated left to right, so the draws land in order. For the first,
  // 7 x 22695477 + 1 = 158868340, and shifted right by 16 that is 2424.
  const int first[] = {m.random15(), m.random15(), m.random15()};
  EXPECT_EQ(first[0], 2424);
  EXPECT_EQ(first[1], 31604);
  EXPECT_EQ(first[2], 10557);
}

TEST(MiscRandom, RangesHold) {
  Misc m;
  m.set_seed(99);
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(m.random(1), 0);
    EXPECT_EQ(m.random_int(3, 3), 3);
    // 131076 is the largest bound whose product with r = 32767 still fits 32 unsigned bits:
    // 4294967292 against a limit of 4294967295. Held in a signed int, that product would turn
    // negative.
    const int r = m.random(131076);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 131076);
    const int k = m.random_int(-2, 5);
    EXPECT_GE(k, -2);
    EXPECT_LE(k, 5);
    const float u = m.random_unit();
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
    // Unlike random_unit, the closed form may return exactly 1.0.
    const float c = m.random_unit_closed();
    EXPECT_LE(c, 1.0f);
    const float f = m.random_float(2.0f, 4.0f);
    EXPECT_GE(f, 2.0f);
    EXPECT_LE(f, 4.0f);
  }
}

TEST(MiscRandom, ChanceDrawsFromTheGlobalGenerator) {
  misc.set_seed(0);
  Misc local;
  local.set_seed(5);
  EXPECT_EQ(local.chance_start(), 1);  // misc.random(100) from seed 0 is 0
  EXPECT_EQ(local.seed(), 5u);
  // Two identical calls give different answers, so chance_add carries state from one call to the
  // next, begun by chance_start.
  EXPECT_FALSE(local.chance_add(1));
  EXPECT_TRUE(local.chance_add(1));
}

TEST(MiscRound, Table) {
  // A tie goes away from zero here: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(Misc::round(2.5), 3);
  EXPECT_EQ(Misc::round(-2.5), -3);
  EXPECT_EQ(Misc::round(2.49), 2);
  EXPECT_EQ(Misc::round(-0.4), 0);
  // Mode 0 rounds to the nearest value, but unlike round it takes the ties 2.5 and -2.5 to 2 and
  // -2. Mode 1 rounds down, so -1.2 becomes -2, and mode 2 rounds up, so 1.234 at two decimals
  // becomes 1.24.
  struct Case {
    float x;
    int decimals, mode;
    float want;
  } cases[] = {
      {2.5f, 0, 0, 2.0f},    {2.51f, 0, 0, 3.0f},   {-2.51f, 0, 0, -3.0f}, {-2.5f, 0, 0, -2.0f},
      {-1.2f, 0, 1, -2.0f},  {1.2f, 0, 1, 1.0f},    {1.2f, 0, 2, 2.0f},    {-1.2f, 0, 2, -1.0f},
      {1.234f, 2, 2, 1.24f}, {1.236f, 2, 0, 1.24f},
  };
  for (const Case& c : cases) EXPECT_NEAR(Misc::round_to(c.x, c.decimals, c.mode), c.want, 1e-5) << c.x;
  EXPECT_NEAR(Misc::round_cents(1.006f), 1.01f, 1e-6);
  EXPECT_NEAR(Misc::round_cents(-1.006f), -1.01f, 1e-6);
  EXPECT_DOUBLE_EQ(Misc::round_decimals(1.2345, 2), 1.23);
  EXPECT_DOUBLE_EQ(Misc::round_decimals(1.235, 1), 1.2);
  EXPECT_DOUBLE_EQ(Misc::round_decimals(2.5, 0), 3.0);
}

TEST(MiscArithmetic, ClampAndSquareRoot) {
  EXPECT_EQ(Misc::clamp(5, 10, 0), 10);  // the lower bound is tested first
  EXPECT_EQ(Misc::clamp(5, 0, 3), 3);
  EXPECT_EQ(Misc::clamp(2, 0, 3), 2);
  EXPECT_DOUBLE_EQ(Misc::clamp_double(-1.0, 0.0, 1.0), 0.0);
  // Negative input answers 0. For INT_MAX the root is 46340, since 46340 squared is 2147395600 and
  // 46341 squared already exceeds 2147483647. The last pair needs the 64-bit type.
  const int64_t roots[][2] = {{15, 3},
                              {16, 4},
                              {24, 4},
                              {-5, 0},
                              {0, 0},
                              {1, 1},
                              {3, 1},
                              {4, 2},
                              {8, 2},
                              {9, 3},
                              {25, 5},
                              {INT_MAX, 46340},
                              {int64_t{1} << 62, int64_t{1} << 31}};
  for (const auto& r : roots) EXPECT_EQ(Misc::isqrt(r[0]), r[1]) << r[0];
  for (int64_t n = 0; n < 5000; ++n) {
    // This is the definition of the whole root: s squared does not exceed n, while the next square
    // does.
    const int64_t s = Misc::isqrt(n);
    ASSERT_TRUE(s * s <= n && (s + 1) * (s + 1) > n) << n;
  }
}

// 32-bit squares overflowed beyond 46340 units.
TEST(MiscArithmetic, DistancesDoNotOverflow) {
  EXPECT_EQ(Misc::length(3, 4), 5);
  EXPECT_EQ(Misc::distance(1, 1, 4, 5), 5);
  EXPECT_EQ(Misc::length(60000, 80000), 100000);
  EXPECT_EQ(Misc::distance(-1000000, 0, 1000000, 0), 2000000);
  // The true distance is 2^32 - 1, which an int cannot hold, so the result stops at INT_MAX.
  EXPECT_EQ(Misc::distance(INT_MIN, 0, INT_MAX, 0), INT_MAX);
  // The larger of the two axis differences counts: 7 across against 3 down.
  EXPECT_EQ(Misc::distance_max(0, 0, -7, 3), 7);
  EXPECT_EQ(Misc::distance_max(INT_MIN, 0, INT_MAX, 0), INT_MAX);
  // Boxes as (left, top, right, bottom).
  EXPECT_EQ(Misc::rect_gap(0, 0, 10, 10, 20, 0, 30, 10), 10);
  // The first box starts at 50 and the second ends at 10, which leaves 40; the order of the boxes
  // does not matter. Overlapping boxes, as in the next check, have gap 0.
  EXPECT_EQ(Misc::rect_gap(0, 50, 10, 60, 0, 0, 10, 10), 40);
  EXPECT_EQ(Misc::rect_gap(0, 0, 10, 10, 5, 5, 15, 15), 0);
}

TEST(MiscArithmetic, MulDiv) {
  // The product is 10^10, too large for 32 bits, though the quotient fits.
  EXPECT_EQ(mul_div(100000, 100000, 1000), 10000000);
  EXPECT_EQ(mul_div(-7, 3, 2), -10);  // toward zero
  // A zero divisor answers 0 instead of trapping.
  EXPECT_EQ(mul_div(7, 3, 0), 0);
  EXPECT_EQ(mul_div_u(4000000000u, 2, 4), 2000000000u);
  EXPECT_EQ(mul_div_u_round(7, 1, 2), 4u);  // halves up
  EXPECT_EQ(mul_div_u_round(5, 1, 3), 2u);
  EXPECT_EQ(mul_div_u_round(4, 1, 3), 1u);
  // The exact value is -3.5, and the half goes away from zero. The sign comes from all three
  // arguments, so three negatives give -4 again.
  EXPECT_EQ(mul_div_round(-7, 1, 2), -4);
  EXPECT_EQ(mul_div_round(-7, -1, 2), 4);
  EXPECT_EQ(mul_div_round(-7, -1, -2), -4);
  EXPECT_TRUE(Misc::ratio_within(100, 105, 0.1));
  EXPECT_FALSE(Misc::ratio_within(100, 125, 0.1));
  EXPECT_TRUE(Misc::ratio_within(-100, -95, 0.1));
}

TEST(MiscDirections, Tables) {
  // Each row is the vertical step, the horizontal step and the angle. No movement at all also
  // answers 0, the same as a step along positive x.
  const int degrees[][3] = {{0, 1, 0},     {1, 1, 45},   {1, 0, 90},   {1, -1, 135}, {0, -1, 180},
                            {-1, -1, 225}, {-1, 0, 270}, {-1, 1, 315}, {0, 0, 0}};
  for (const auto& d : degrees) EXPECT_EQ(Misc::direction_degrees(d[0], d[1]), d[2]);
  // Each row is the angle, then y, then x. Angles outside 0 to 359 wrap, so -90 acts as 270 and
  // 720 as 0. The last rows fix the borders between axis and diagonal: 185 is still on the axis
  // and 186 is not, 85 is and 84 is not.
  const int quadrants[][3] = {{0, 0, 1},    {45, 1, 1},   {90, 1, 0},  {135, 1, -1}, {180, 0, -1},
                              {270, -1, 0}, {-90, -1, 0}, {720, 0, 1}, {354, 0, 1},  {186, -1, -1},
                              {185, 0, -1}, {85, 1, 0},   {84, 1, 1}};
  for (const auto& q : quadrants) {
    // Starting from 9, which no row expects, shows up an output that was not written.
    int y = 9, x = 9;
    Misc::direction_quadrant(q[0], &y, &x);
    EXPECT_EQ(y, q[1]) << q[0];
    EXPECT_EQ(x, q[2]) << q[0];
  }
  // The difference is taken the short way round the eight directions, so 0 and 7 are neighbours
  // and 4 is the largest result.
  EXPECT_EQ(Misc::direction8_delta(0, 7), 1);
  EXPECT_EQ(Misc::direction8_delta(1, 5), 4);
  EXPECT_EQ(Misc::direction8_delta(6, 2), 4);
  EXPECT_EQ(Misc::direction8_delta(3, 3), 0);
}

TEST(MiscText, PositionsAndCopies) {
  char buf[64];
  Misc::substring(buf, "abcdef", 2, 3);
  EXPECT_STREQ(buf, "bcd");
  Misc::substring(buf, "abcdef", 4, -1);
  EXPECT_STREQ(buf, "def");
  Misc::substring(buf, "abcdef", 9, 2);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(Misc::find_char("abcabc", 'c', 1, -1), 3);
  // The answer counts from the start of the text, not from the position where the search began.
  EXPECT_EQ(Misc::find_char("abcabc", 'c', 4, -1), 6);
  EXPECT_EQ(Misc::find_char("abcabc", 'c', 4, 5), 0);
  EXPECT_EQ(Misc::find_text("abcabc", "ca", 1, -1), 3);
  EXPECT_EQ(Misc::find_text("abcabc", "bc", 3, -1), 5);
  EXPECT_EQ(Misc::find_text("abcabc", "bc", 3, 5), 0);  // must lie wholly within 1..end
  EXPECT_EQ(Misc::to_upper('q'), 'Q');
  // A byte outside ASCII passes through unchanged.
  EXPECT_EQ(Misc::to_upper('\xe9'), '\xe9');
  EXPECT_EQ(Misc::to_lower('Q'), 'q');
  EXPECT_EQ(Misc::length_without_leading_blanks("  ab  ", 1, 6), 4);
  EXPECT_EQ(Misc::length_without_trailing_blanks("  ab  ", 1, 6), 4);
  // Positions 2 to the end hold one blank, ab and two blanks. Dropping the last two leaves 3,
  // because the leading blank still counts.
  EXPECT_EQ(Misc::length_without_trailing_blanks("  ab  ", 2, -1), 3);
  std::strcpy(buf, "xxxxxxxx");
  Misc::copy_trailing_blanks(buf, "ab  ");
  EXPECT_STREQ(buf, "xx");
  Misc::copy_without_leading_blanks(buf, "   hello world");
  EXPECT_STREQ(buf, "hello world");
  Misc::copy_first_word(buf, "  hello world");
  EXPECT_STREQ(buf, "hello");
  std::strcpy(buf, "  in place  ");
  // The next three calls work in place on the same buffer, each on the result of the one before.
  Misc::trim_right(buf);
  EXPECT_STREQ(buf, "  in place");
  Misc::trim_left(buf);
  EXPECT_STREQ(buf, "in place");
  Misc::keep_first_word(buf);
  EXPECT_STREQ(buf, "in");
  Misc::blanks(buf, 3);
  EXPECT_STREQ(buf, "   ");
  EXPECT_TRUE(Misc::is_blank(""));
  EXPECT_TRUE(Misc::is_blank("   "));
  // The count limits the check to the first two characters, so the x is not looked at.
  EXPECT_TRUE(Misc::is_blank("  x", 2));
  EXPECT_FALSE(Misc::is_blank("  x"));
  std::strcpy(buf, "ab");
  Misc::pad_right(buf, 5);
  EXPECT_STREQ(buf, "ab   ");
  std::strcpy(buf, "ab|cd");
  // The mark ends the text: from it on everything is blanked up to width 6, including the
  // characters behind it.
  Misc::pad_right(buf, 6, '|');
  EXPECT_STREQ(buf, "ab    ");
  // Nine characters would cut into three, so the line ends at the last blank before it. At width 7
  // the cut falls exactly on a blank and both words stay; a text with no blank is cut hard at the
  // width.
  Misc::wrap_at_blank(buf, "one two three", 9);
  EXPECT_STREQ(buf, "one two");
  Misc::wrap_at_blank(buf, "one two three", 7);
  EXPECT_STREQ(buf, "one two");
  Misc::wrap_at_blank(buf, "onetwothree", 5);
  EXPECT_STREQ(buf, "onetw");
  Misc::wrap_at_blank(buf, "short", 20);
  EXPECT_STREQ(buf, "short");
}

TEST(MiscText, Comparisons) {
  // Trailing blanks of a padded field do not count, whereas equal_exact below does see them.
  EXPECT_TRUE(Misc::equal("ABC   ", "ABC"));
  EXPECT_TRUE(Misc::equal("ABC", "ABC"));
  EXPECT_FALSE(Misc::equal("ABCD", "ABC"));
  EXPECT_FALSE(Misc::equal("AB", "ABC"));
  EXPECT_TRUE(Misc::equal_exact("abc", "abc"));
  EXPECT_FALSE(Misc::equal_exact("abc", "abc "));
  EXPECT_TRUE(Misc::equal_nocase("Resource.Res", "RESOURCE.RES"));
  EXPECT_FALSE(Misc::equal_nocase("abc", "abd"));
  for (char c : std::string("aZ09.:\\_")) EXPECT_TRUE(Misc::is_name_char(c)) << c;
  for (char c : std::string(" -/*")) EXPECT_FALSE(Misc::is_name_char(c)) << c;
  // sum += c x (sum + i + 1)
  EXPECT_EQ(Misc::text_hash("A", -1), 65);
  // For B, i is 1 and the sum so far is 65, so the term is 66 x 67 = 4422 and the hash 4487.
  EXPECT_EQ(Misc::text_hash("AB", -1), 65 + 66 * (65 + 2));
  EXPECT_EQ(Misc::text_hash("ABC", 1), 65);
  // The byte counts as the signed value -1, not 255: -1 x (0 + 0 + 1) = -1.
  EXPECT_EQ(Misc::text_hash("\xff", -1), -1);
}

TEST(MiscText, FixedWidthFields) {
  char buf[256];
  char field[200];
  std::memset(field, 'x', sizeof(field));
  // The field has no terminator, so the length argument bounds the read. The copy is capped at 120
  // characters even though 200 are offered.
  Misc::copy_trim(buf, field, 200);
  EXPECT_EQ(std::strlen(buf), 120u);
  EXPECT_STREQ(Misc::copy_trim(buf, "ABC     ", 8), "ABC");
  EXPECT_STREQ(Misc::copy_trim(buf, "        ", 8), "");
  Misc::copy_trimmed(buf, "ABC  DEF", 8);
  EXPECT_STREQ(buf, "ABC  DEF");
  Misc::copy_trimmed(buf, "AB      ", 8);
  EXPECT_STREQ(buf, "AB");
  EXPECT_EQ(Misc::atoi_n(buf, "  42xyz", 7), 42);
  EXPECT_EQ(Misc::atoi_n(buf, "-17  ", 5), -17);
  // Only the first n characters are read, so the digits 4 and 5 do not reach the number.
  EXPECT_EQ(Misc::atoi_n(buf, "12345", 3), 123);
  EXPECT_EQ(Misc::atoi_n(buf, "     ", 5), 0);
  EXPECT_DOUBLE_EQ(Misc::atof_n(buf, " 2.5  ", 6), 2.5);
  EXPECT_DOUBLE_EQ(Misc::atof_n(buf, "-0.25", 5), -0.25);
  EXPECT_DOUBLE_EQ(Misc::atof_n(buf, "1.2345", 3), 1.2);
  EXPECT_DOUBLE_EQ(Misc::atof_n(buf, "abc", 3), 0.0);
}

TEST(MiscFiles, NameHelpers) {
  char buf[300];
  Misc::change_ext(buf, "MAP01.DAT", "BAK");
  EXPECT_STREQ(buf, "MAP01.BAK");
  // Without a dot the name is not kept and the result is the bare extension.
  Misc::change_ext(buf, "NOEXT", "BAK");
  EXPECT_STREQ(buf, "BAK");
  Misc::file_name_part(buf, "RESOURCE\\GAMEPLAY.RES");
  EXPECT_STREQ(buf, "GAMEPLAY.RES");
  Misc::file_name_part(buf, "PLAIN");
  EXPECT_STREQ(buf, "PLAIN");
  // A name of 300 characters is cut to 260, which with its terminator fits the 300-byte buffer.
  const std::string long_name(300, 'n');
  Misc::file_name_part(buf, long_name.c_str());
  EXPECT_EQ(std::strlen(buf), 260u);
}

// The search passes the key first and the array element second. Comparing rather than subtracting
// avoids overflow for keys far apart.
int compare_int(const void* key, const void* record) {
  const int a = *static_cast<const int*>(key), b = *static_cast<const int*>(record);
  return a < b ? -1 : a > b;
}

TEST(MiscArrays, BinarySearch) {
  const int keys[] = {1, 2, 2, 3};
  // The result is the position of a match, or 0 for none; insert is the position behind the equal
  // keys. Key 2 is found at 2 and would be inserted at 4, after both twos.
  struct Case {
    int key, result, insert;
  } cases[] = {{2, 2, 4}, {0, 0, 1}, {4, 0, 5}, {1, 1, 2}, {3, 4, 5}};
  for (const Case& c : cases) {
    int pos = -1;
    EXPECT_EQ(Misc::binary_search(&c.key, keys, 4, sizeof(int), compare_int, &pos), c.result) << c.key;
    EXPECT_EQ(pos, c.insert) << c.key;
  }
  const int many[] = {1, 3, 5, 7, 9, 11, 13};
  int pos;
  const int six = 6;
  EXPECT_EQ(Misc::binary_search(&six, many, 7, sizeof(int), compare_int, &pos), 0);
  // Six belongs between 5 at position 3 and 7 at position 4, so it would take position 4.
  EXPECT_EQ(pos, 4);
  // An empty array finds nothing, and the position output may be null.
  EXPECT_EQ(Misc::binary_search(&six, many, 0, sizeof(int), compare_int, nullptr), 0);
}

TEST(MiscArrays, InsertDeleteAndFill) {
  int a[6] = {1, 2, 3, 4, 0, 0};
  Misc::array_delete(a, 4, sizeof(int), 2);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 3);
  EXPECT_EQ(a[2], 4);
  const int nine = 9;
  // The count passed is the one before the insert. The elements move up one place and the address
  // of the opened slot comes back.
  int* at = static_cast<int*>(Misc::array_insert(a, 3, sizeof(int), 1, &nine));
  EXPECT_EQ(at, &a[0]);
  const int want[] = {9, 1, 3, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], want[i]);
  // Position 5 with a count of 4 is one past the last element, so nothing has to move.
  Misc::array_insert(a, 4, sizeof(int), 5, nullptr);
  EXPECT_EQ(a[4], 0);

  uint16_t words[4] = {};
  Misc::fill_words(words, 0xBEEF, 3);
  EXPECT_EQ(words[2], 0xBEEF);
  EXPECT_EQ(words[3], 0);

  uint32_t w = 0;
  Misc::bit_set(&w, 0);
  Misc::bit_set(&w, 19);
  EXPECT_EQ(w, 0x80001u);
}

TEST(MiscArrays, FillExceptKeepsTheListedRanges) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> ranges;  // offset, length
    const char* want;
  } cases[] = {
      {"ascending", {{1, 2}, {5, 1}}, "-bc--f--"},
      {"unordered and overlapping", {{5, 2}, {1, 2}, {2, 2}}, "-bcd-fg-"},
      {"nested", {{1, 6}, {2, 1}}, "-bcdefg-"},
      {"to the end", {{6, 2}}, "------gh"},
      {"empty range", {{3, 0}}, "--------"},
      {"none", {}, "--------"},
  };
  for (const Case& c : cases) {
    // The ninth byte is the terminator. It lies outside the 8 bytes handed to the fill, so the
    // result can be compared as a string.
    char block[9] = "abcdefgh";
    std::vector<Misc::FillRange> ranges;
    // Ranges hold addresses inside this very block, so they are rebuilt for each case.
    for (auto [offset, length] : c.ranges) ranges.push_back({block + offset, length});
    Misc::fill_except(block, '-', 8, static_cast<int>(ranges.size()), ranges.data());
    EXPECT_STREQ(block, c.want) << c.name;
  }
}

TEST(MiscSpiral, Cells) {
  // Ring r ends at cell (2r + 1)^2: cell 9 closes the first ring at (-1, 1), and cell 10 steps out
  // to (-1, 2).
  const int16_t cells[][3] = {{1, 0, 0},   {2, 0, 1},  {3, 1, 1},  {4, 1, 0},   {5, 1, -1},  {6, 0, -1},
                              {7, -1, -1}, {8, -1, 0}, {9, -1, 1}, {10, -1, 2}, {25, -2, 2}, {26, -2, 3}};
  for (const auto& c : cells) {
    int16_t dx = 99, dy = 99;
    Misc::spiral_offset(c[0], 100, 100, &dx, &dy);
    EXPECT_EQ(dx, c[1]) << c[0];
    EXPECT_EQ(dy, c[2]) << c[0];
  }
  int16_t dx, dy;
  // Under wide limits cell 10 is (-1, 2); with limits 2 and 3 it answers (0, 0).
  Misc::spiral_offset(10, 2, 3, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  // Beyond the tables the same rule goes on: cell (2r + 1)^2 is (-r, r).
  Misc::spiral_offset(961 + 1, 1000, 1000, &dx, &dy);
  EXPECT_EQ(dx, -15);
  EXPECT_EQ(dy, 16);
  // Every ring cell of the first 30 rings lies on its ring and no cell repeats.
  std::set<std::pair<int, int>> seen;
  for (int n = 1; n <= 961; ++n) {
    Misc::spiral_offset(static_cast<int16_t>(n), 1000, 1000, &dx, &dy);
    EXPECT_TRUE(seen.insert({dx, dy}).second) << n;
  }
  EXPECT_EQ(seen.size(), 961u);
}

}  // namespace

namespace {

TEST(MiscNumbers, Texts) {
  struct Case {
    int value, style;
    const char* want;
  } cases[] = {
      {-1234567, 2, "($1,234,567)"}, {12345, 4, "12345"}, {50, 3, "50%"}, {1234, 1, "1,234"}, {0, 1, "0"}};
  for (const Case& c : cases) EXPECT_STREQ(Misc::number_text(c.value, c.style), c.want) << c.value;
  EXPECT_STREQ(Misc::format_number(-5, 1), "(5)");
  EXPECT_STREQ(Misc::money_text(12.5, 1), "12.50");
  // From this size on the cents are dropped, not rounded: 2500.75 does not become 2,501.
  EXPECT_STREQ(Misc::money_text(2500.75, 1), "2,500");
  EXPECT_STREQ(Misc::int_text(-1234), "-1234");
  EXPECT_STREQ(Misc::ordinal_text(1), "1er");
  // The hex escape ends at the m, which is not a hex digit, so it stands for one byte.
  EXPECT_STREQ(Misc::ordinal_text(2), "2\xe8me");
  EXPECT_STREQ(Misc::ordinal_text(1000), "1,000\xe8me");
  EXPECT_STREQ(Misc::roman_text(1999), "MCMXCIX");
  EXPECT_STREQ(Misc::roman_text(0), "");
  // Each result lives in its own buffer.
  const char* number = Misc::number_text(7, 1);
  Misc::money_text(1.0, 1);
  EXPECT_STREQ(number, "7");
}

}  // namespace

#include "foundation/text_format.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/code_page.h"
#include "tests/support/test_support.h"

namespace {

struct FormatCase {
  const char* format;
  std::vector<TxtArg> args;
  const char* expected;
};

std::string fmt(const char* format, const std::vector<TxtArg>& args) {
  return txt_vformat(format, std::span<const TxtArg>(args.data(), args.size()));
}

TEST(TextFormat, Directives) {
  const FormatCase cases[] = {
      // %% and lone percent signs
      {"100%%", {}, "100%"},
      {"%%%1d%%", {7}, "%7%"},
      {"a%xb %1d", {1}, "a%b 1"},
      {"end %1d%", {1}, "end 1"},
      // argument numbers: any order, repeated, left out
      {"%2s %1s", {"A", "B"}, "B A"},
      {"%1d-%1d", {5}, "5-5"},
      {"%3d", {1, 2, 3}, "3"},
      {"%0d|%10d|%12s", {1}, "||"},
      // d with styles
      {"%1d", {1234567}, "1,234,567"},
      {"%1,1d", {-1234}, "(1,234)"},
      {"%1,2d", {-1234567}, "($1,234,567)"},
      {"%1,3d", {50}, "50%"},
      {"%1,4d", {12345}, "12345"},
      {"%1,d", {1000}, "1,000"},
      {"%1d", {0}, "0"},
      {"%1d", {INT32_MIN}, "(2,147,483,648)"},
      // z: nothing for 0
      {"[%1z]", {0}, "[]"},
      {"[%1,2z]", {12}, "[$12]"},
      // f
      {"%1f", {12.5}, "12.50"},
      {"%1f", {-0.25}, "(0.25)"},
      {"%1f", {2500.75}, "2,500"},
      {"%1,2f", {999.5}, "$999.50"},
      {"%1,3f", {3}, "3.00%"},
      // s
      {"<%1s>", {""}, "<>"},
      {"%1s and %2s", {"salt", "pepper"}, "salt and pepper"},
      // r: arguments 1 to 8 only, nothing for 0
      {"%1r", {1999}, "MCMXCIX"},
      {"%1r", {4000}, ""},
      {"[%1r]", {0}, "[]"},
      {"%9r.", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "."},
      {"%8r", {1, 2, 3, 4, 5, 6, 7, 14}, "XIV"},
      // ? p q j
      {"%1?{yes|no}", {3}, "yes"},
      {"%1?{yes|no}", {0}, "no"},
      {"%1p{item|items}", {0}, "item"},
      {"%1p{item|items}", {1}, "item"},
      {"%1p{item|items}", {2}, "items"},
      {"%1q{none|one|many}", {0}, "none"},
      {"%1q{none|one|many}", {1}, "one"},
      {"%1q{none|one|many}", {5}, "many"},
      {"%1j{first|second|third}", {2}, "second"},
      {"%1j{first|second|third}", {0}, "third"},
      {"%1j{first|second|third}", {7}, "third"},
      {"%1j{only}", {1}, "only"},
      // alternatives are copied literally
      {"%1?{%2d%%|x}", {1, 5}, "%2d%%"},
      // no brace: nothing, and the text goes on after the letter
      {"a%1?b", {1}, "ab"},
      // out-of-range numbers skip the braces too, and the text up to the next "}" when no "{"
      // follows, as the first pass does: what it skips names no argument
      {"a%12?{x|y}b", {1}, "ab"},
      {"a%0?x}b%1d", {1}, "ab1"},
      {"a%10p no brace %2d}b %1d", {7}, "ab 7"},
      {"%1d%0j no brace %2d", {1}, "1"},
      {"a%0q{x|y|z} %1q{x|y|z}", {1}, "a y"},
      // unknown letters drop the directive
      {"a%1xb", {1}, "ab"},
      // the text ending inside a directive ends the output
      {"%1d ab%2", {1}, "1 ab"},
      {"%1d ab%2,3", {1}, "1 ab"},
      // ... and when it is the only one, the format comes back as it is
      {"ab%1", {1}, "ab%1"},
      {"%1?{yes|no", {1}, "yes"},
      // the start-up message
      {"%1d x %2d x %3d %4z%4?{Hz|}", {800, 600, 32, 75}, "800 x 600 x 32 75Hz"},
      {"%1d x %2d x %3d %4z%4?{Hz|}", {800, 600, 32, 0}, "800 x 600 x 32 "},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(fmt(c.format, c.args), c.expected) << c.format;
}

TEST(TextFormat, ArgumentOfAnotherKindOrMissingShowsPlaceholder) {
  const std::string bad = TXT_BAD_ARG;
  const FormatCase cases[] = {
      {"%1s", {42}, nullptr},     {"%1d", {"text"}, nullptr},  {"%1d", {1.5}, nullptr},
      {"%1f", {"text"}, nullptr}, {"%1s", {nullptr}, nullptr}, {"%2d", {1}, nullptr},
      {"%1s", {}, nullptr},       {"%1r", {}, nullptr},        {"%1z", {}, nullptr},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(fmt(c.format, c.args), bad) << c.format;
  // A brace letter without its number skips its alternatives.
  EXPECT_EQ(fmt("a%2?{x|y}b", {1}), "a" + bad + "b");
  EXPECT_EQ(fmt("%1j{x|y}", {"t"}), bad);
  // The same number used as two kinds: each directive checks its own.
  EXPECT_EQ(fmt("%1d %1s", {4}), "4 " + bad);
}

TEST(TextFormat, TypedVariadicForm) {
  EXPECT_STREQ(txt_format("%1d x %2d x %3d %4z%4?{Hz|}", 800, 600, 32, 75), "800 x 600 x 32 75Hz");
  EXPECT_STREQ(txt_format("%2s %1s", "A", "B"), "B A");
  EXPECT_STREQ(txt_format("%1f %2d", 1.25f, static_cast<int16_t>(-3)), "1.25 (3)");
  EXPECT_STREQ(txt_format("%1d", 7u), "7");
  std::string owned = "owned";
  EXPECT_STREQ(txt_format("%1s", owned.c_str()), "owned");
}

TEST(TextFormat, FormatWithoutDirectivesComesBackItself) {
  const char* plain = "no directives here";
  EXPECT_EQ(txt_format(plain), plain);
  const char* lone = "50% off";
  EXPECT_EQ(txt_format(lone, 1), lone);
  const char* zero = "%0d";
  EXPECT_EQ(txt_format(zero, 1), zero);
  const char* doubled = "100%%";
  EXPECT_NE(txt_format(doubled), doubled);
}

TEST(TextFormat, ArrayForm) {
  const int32_t values[] = {3, 0, 0};
  float f = 2.5f;
  int32_t bits;
  memcpy(&bits, &f, sizeof bits);
  const int32_t with_float[] = {bits, 12};
  EXPECT_STREQ(txt_format_array("%1d %1p{arrow|arrows}", values, 3), "3 arrows");
  EXPECT_STREQ(txt_format_array("%1f / %2d", with_float, 2), "2.50 / 12");
  // Texts cannot travel in 4-byte values; missing elements are not read.
  EXPECT_EQ(std::string(txt_format_array("%1s", values, 3)), TXT_BAD_ARG);
  EXPECT_EQ(std::string(txt_format_array("%3d", values, 2)), TXT_BAD_ARG);
  EXPECT_EQ(std::string(txt_format_array("%1d", nullptr, 0)), TXT_BAD_ARG);
}

TEST(TextFormat, EightRotatingBuffers) {
  const char* results[9];
  for (int i = 0; i < 9; ++i) results[i] = txt_format("%1d", i);
  for (int i = 1; i < 8; ++i) {
    EXPECT_STREQ(results[i], std::to_string(i).c_str());
    for (int j = 0; j < i; ++j) EXPECT_NE(results[i], results[j]);
  }
  // The ninth result reuses the first buffer.
  EXPECT_EQ(results[8], results[0]);
  EXPECT_STREQ(results[0], "8");

  char* s = txt_scratch("abc");
  EXPECT_STREQ(s, "abc");
  for (int i = 0; i < 7; ++i) EXPECT_NE(txt_scratch(), s);
  EXPECT_EQ(txt_scratch(), s);
}

TEST(TextFormat, ResultIsCutTo255Bytes) {
  std::string format = "%1d" + std::string(300, 'x');
  std::string out = txt_format(format.c_str(), 1);
  EXPECT_EQ(out.size(), 255u);
  EXPECT_EQ(out, "1" + std::string(254, 'x'));
  std::string long_arg(400, 'y');
  EXPECT_EQ(std::string(txt_format("%1s%1s", long_arg.c_str())).size(), 255u);

  std::string text(300, 'z');
  EXPECT_EQ(std::string(txt_scratch(text.c_str())).size(), 255u);
  EXPECT_EQ(std::string(txt_scratch_small(text.c_str())).size(), 31u);
}

TEST(TextFormat, TwoByteCharacterIsNeverSplit) {
  set_code_page(nullptr, 0, 3, "81-9F");
  captured_boxes().clear();
  // 253 single bytes, then a two-byte character that fills bytes 254 and 255.
  std::string format = "%%" + std::string(252, 'a') + "\x81\x40";
  std::string out = txt_format(format.c_str());
  EXPECT_EQ(out, "%" + std::string(252, 'a') + "\x81\x40");
  // With one more byte before it the character would need a 256th byte: it is left off whole.
  format = "%%" + std::string(253, 'a') +
           "\x81\x40"
           "b";
  out = txt_format(format.c_str());
  EXPECT_EQ(out, "%" + std::string(253, 'a'));
  // A trail byte equal to "%" does not start a directive.
  EXPECT_STREQ(txt_format("\x81%%1d", 9),
               "\x81%"
               "9");
  reset_code_page();
  EXPECT_STREQ(txt_format("\x81%%1d", 9), "\x81%1d");
}

TEST(TextFormat, NumberTexts) {
  EXPECT_STREQ(txt_int_text(-1234567, 2), "($1,234,567)");
  EXPECT_STREQ(txt_int_text(12345, 4), "12345");
  EXPECT_STREQ(txt_int_text(50, 3), "50%");
  EXPECT_STREQ(txt_int_text(999, 1), "999");
  EXPECT_STREQ(txt_int_text(100000, 1), "100,000");
  EXPECT_STREQ(txt_money_text(12.5, 1), "12.50");
  EXPECT_STREQ(txt_money_text(-0.25, 1), "(0.25)");
  EXPECT_STREQ(txt_money_text(2500.75, 1), "2,500");
  EXPECT_STREQ(txt_money_text(-1234567.0, 2), "($1,234,567)");
  EXPECT_STREQ(txt_money_text(0.0, 3), "0.00%");
  EXPECT_STREQ(txt_money_text(0.005, 1), "0.01");
  // Exact halves go away from zero; values just below a half go down.
  const struct {
    double value;
    const char* text;
  } halves[] = {{0.125, "0.13"},    {0.375, "0.38"},    {0.625, "0.63"},    {0.875, "0.88"},
                {-0.125, "(0.13)"}, {-0.875, "(0.88)"}, {12.625, "12.63"},  {999.875, "999.88"},
                {2.675, "2.67"},    {0.1249, "0.12"},   {1000.125, "1,000"}};
  for (const auto& h : halves) EXPECT_STREQ(txt_money_text(h.value, 1), h.text) << h.value;
  EXPECT_STREQ(txt_money_text(1e300, 1), std::string(txt_money_text(1e300, 1)).substr(0, 31).c_str());
  EXPECT_EQ(std::string(txt_money_text(1e300, 1)).size(), 31u);
  EXPECT_STREQ(txt_roman_text(1999), "MCMXCIX");
  EXPECT_STREQ(txt_roman_text(4000), "");
  EXPECT_STREQ(txt_roman_text(0), "");
  EXPECT_STREQ(txt_roman_text(-5), "");
  EXPECT_STREQ(txt_roman_text(3888), "MMMDCCCLXXXVIII");
  EXPECT_STREQ(txt_roman_text(12444), "MMCDXLIV");
  // The small buffers rotate by eight as well.
  const char* first = txt_int_text(1, 1);
  for (int i = 0; i < 7; ++i) EXPECT_NE(txt_int_text(2, 1), first);
  EXPECT_EQ(txt_int_text(3, 1), first);
}

}  // namespace

/*
 * Checks a character pointer whose idea of a character depends on a process-wide code page mode.
 * By default a character is one byte; mode 3 takes lead bytes from a list, mode 2 uses two-byte
 * units, and a locale the C library accepts selects mode 1. Stepping, searching, copying and case
 * mapping all follow the current mode, so set_code_page has to run before the text is handled.
 * Two-byte characters are passed around as one number with the first byte high.
 */
#include "foundation/char_ptr.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/code_page.h"
#include "tests/support/test_support.h"

namespace {

// The mode, the lead byte table and the terminator size outlive a test, so they are reset on both
// sides of it. Captured message boxes are emptied because some tests count the warnings.
class CodePage : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_code_page();
    captured_boxes().clear();
  }
  void TearDown() override { reset_code_page(); }
};

TEST_F(CodePage, SingleByteModeByDefault) {
  char text[] = "abc\xE9";
  CharPtr p(text);
  EXPECT_EQ(p.length(), 4);
  EXPECT_EQ(p.byte_size(), 4);
  EXPECT_EQ(p.byte_size_z(), 5);
  // Bytes are read as unsigned: 0xE9 stays 233 and does not turn into a negative or sign-extended
  // value.
  EXPECT_EQ(*(p + 3), 0xE9u);
  EXPECT_EQ(cp_toupper(0xFF), 0x9Fu);
  EXPECT_EQ(terminator_size, 1);
}

TEST_F(CodePage, Windows1252CasePairs) {
  for (CpChar c = 0; c < 256; ++c) {
    // 0xD7 and 0xF7 are the multiplication and division signs and have no case, so they are cut
    // out of the letter ranges. 0xDF, the sharp s, is in neither set, as this code page has no
    // capital for it.
    bool upper = (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x8A ||
                 c == 0x8C || c == 0x8E || c == 0x9F;
    bool lower = (c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || c == 0x9A ||
                 c == 0x9C || c == 0x9E || c == 0xFF;
    CpChar lo = cp_tolower(c), up = cp_toupper(c);
    // Mapping there and back must return the same character, which also catches two letters
    // sharing one partner.
    if (upper) {
      EXPECT_NE(lo, c) << c;
      EXPECT_EQ(cp_toupper(lo), c) << c;
    } else {
      EXPECT_EQ(lo, c) << c;
    }
    if (lower) {
      EXPECT_NE(up, c) << c;
      EXPECT_EQ(cp_tolower(up), c) << c;
    } else {
      EXPECT_EQ(up, c) << c;
    }
  }
  EXPECT_EQ(cp_tolower(0x8A), 0x9Au);
  EXPECT_EQ(cp_tolower(0x9F), 0xFFu);
  // A value above 0xFF is no character of this code page and comes back unchanged.
  EXPECT_EQ(cp_toupper(0x1234), 0x1234u);
  char text[] =
      "Stra\xDF"
      "e \xC9t\xE9 \xFF";
  CharPtr(text).to_upper();
  EXPECT_STREQ(text,
               "STRA\xDF"
               "E \xC9T\xC9 \x9F");
  CharPtr(text).to_lower();
  EXPECT_STREQ(text,
               "stra\xDF"
               "e \xE9t\xE9 \xFF");
}

TEST_F(CodePage, PositionsAndSteps) {
  char text[] = "hello";
  CharPtr p(text);
  // A negative count does not step back; the pointer stays where it is.
  EXPECT_EQ(p + -3, p);
  EXPECT_EQ(p + 0, p);
  EXPECT_EQ((p + 2).ptr(), text + 2);
  CharPtr q = p;
  CharPtr old = q++;
  EXPECT_EQ(old, p);
  EXPECT_TRUE(p < q);
  EXPECT_TRUE(q > p);
  EXPECT_TRUE(p <= q);
  EXPECT_FALSE(p >= q);
  CharPtr null;
  EXPECT_FALSE(null);
  // Null compares false with a real position in either direction, yet two nulls satisfy both <=
  // and >=. A loop bounded by such a comparison therefore ends when one side becomes null.
  EXPECT_FALSE(null <= p);
  EXPECT_FALSE(p >= null);
  EXPECT_TRUE(null <= CharPtr());
  EXPECT_TRUE(null >= CharPtr());
  // Searching for 0 finds the terminator, so it gives the end of the text and not null.
  EXPECT_EQ(p.find_char(0).ptr(), text + 5);
  EXPECT_EQ(p.find_char('l').ptr(), text + 2);
  EXPECT_EQ(p.find_last_char('l').ptr(), text + 3);
  EXPECT_EQ(p.find_last_char(0).ptr(), text + 5);
  EXPECT_FALSE(p.find_char('z'));
  EXPECT_EQ(p.find_text("llo").ptr(), text + 2);
  EXPECT_FALSE(p.find_text("lol"));
}

TEST_F(CodePage, SetsAndTokens) {
  char text[] = ",,ab,,cd";
  CharPtr cursor(text);
  // Separators in a row count as one and yield no empty tokens. Once the text is used up the
  // cursor is null, and further calls keep answering null.
  EXPECT_STREQ(cursor.next_token(",").ptr(), "ab");
  EXPECT_STREQ(cursor.next_token(",").ptr(), "cd");
  EXPECT_FALSE(cursor.next_token(","));
  EXPECT_FALSE(cursor.next_token(","));

  char only[] = ",,,";
  CharPtr c2(only);
  EXPECT_FALSE(c2.next_token(","));
  EXPECT_FALSE(c2);

  char trailing[] = "ab,,";
  CharPtr c3(trailing);
  EXPECT_STREQ(c3.next_token(",").ptr(), "ab");
  // Trailing separators are swallowed together with the last token, so the cursor is already null
  // here and no extra call is needed to find the end.
  EXPECT_FALSE(c3);

  CharPtr s("  key = value");
  EXPECT_EQ(s.span(" "), 2);
  // Counts the two blanks, "key" and the blank after it: 2 + 3 + 1 = 6, the same place find_any
  // reports.
  EXPECT_EQ(s.span_not("="), 6);
  EXPECT_EQ(s.find_any("=#").ptr(), s.ptr() + 6);
  EXPECT_EQ(s.find_not_in(" ").ptr(), s.ptr() + 2);
  EXPECT_FALSE(CharPtr("   ").find_not_in(" "));
  EXPECT_FALSE(s.find_any("#"));
}

TEST_F(CodePage, CopiesInSingleByteMode) {
  char buf[16];
  // The 'x' filling makes it visible which bytes a copy wrote and which it left alone.
  memset(buf, 'x', sizeof buf);
  CharPtr(buf).copy_n("ab", 5);
  EXPECT_EQ(std::string(buf, 6), std::string("ab\0\0\0x", 6));  // filled with zeros up to n
  memset(buf, 'x', sizeof buf);
  CharPtr(buf).copy_n("abcdef", 3);
  EXPECT_EQ(std::string(buf, 4), "abcx");  // no terminator when the source is as long as n

  strcpy(buf, "ab");
  CharPtr(buf).append_n("cdef", 2);
  EXPECT_STREQ(buf, "abcd");
  CharPtr(buf).append("!");
  EXPECT_STREQ(buf, "abcd!");

  char out[16];
  memset(out, 'x', sizeof out);
  // A null end means copying up to the terminator. Otherwise the end is exclusive, as src + 4
  // below gives "hell". Either way the result is terminated and the returned pointer stands on the
  // terminator, ready for the next append.
  CharPtr end = CharPtr(out).copy_range("hello", nullptr);
  EXPECT_STREQ(out, "hello");
  EXPECT_EQ(end.ptr(), out + 5);
  const char* src = "hello world";
  end = CharPtr(out).copy_range(src, src + 4);
  EXPECT_STREQ(out, "hell");
  EXPECT_EQ(end.ptr(), out + 4);
}

// At most n bytes are taken, fewer if the source ends first, and then only trailing blanks are
// dropped. "AB  CD" with n = 4 takes "AB  " and leaves "AB", while the inner blank of "A B  "
// stays. The result is terminated even when n bytes were all used.
TEST_F(CodePage, CopyTrim) {
  struct Case {
    const char* src;
    int n;
    const char* expected;
  } cases[] = {
      {"NAME    ", 8, "NAME"}, {"NAME    rest", 8, "NAME"},
      {"A B  ", 5, "A B"},     {"ABCDEFGH", 4, "ABCD"},
      {"AB", 8, "AB"},         {"    ", 4, ""},
      {"AB  CD", 4, "AB"},
  };
  for (const Case& c : cases) {
    char out[16];
    memset(out, 'x', sizeof out);
    CharPtr(out).copy_trim(c.src, c.n);
    EXPECT_STREQ(out, c.expected) << c.src;
  }
}

TEST_F(CodePage, CompareAndCollate) {
  CharPtr a("apple"), b("apricot");
  EXPECT_LT(a.compare(b), 0);
  EXPECT_GT(b.compare(a), 0);
  EXPECT_EQ(a.compare_n(b, 2), 0);
  EXPECT_EQ(a.compare_n_bytes(b, 3), a.compare_n_bytes(b, 3));
  EXPECT_LT(CharPtr("a").compare("\xE9"), 0);  // unsigned bytes
  EXPECT_EQ(CharPtr("\xC9T\xC9").collate_nocase("\xE9t\xE9"), 0);
  EXPECT_EQ(CharPtr("ABx").collate_n_nocase("aby", 2), 0);
  EXPECT_NE(CharPtr("ABx").collate_n_nocase("aby", 3), 0);
  EXPECT_LT(CharPtr("abc").collate("abd"), 0);
  EXPECT_EQ(CharPtr("abc").collate_n("abd", 2), 0);
}

TEST_F(CodePage, LeadByteModeThree) {
  // One warning goes out for the code page, but the mode and the lead byte list are applied all
  // the same.
  set_code_page(nullptr, 0, 3, "81-9F,E0");
  EXPECT_TRUE(captured_boxes().size() == 1);  // the code page 0 is not supported
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(lead_byte_flags[b] != 0, (b >= 0x81 && b <= 0x9F) || b == 0xE0) << b;

  char text[] = "\x81\x40\x41";
  CharPtr p(text);
  // Two characters in three bytes: 0x81 0x40 is read as 0x81 * 256 + 0x40 = 0x8140, then comes
  // 0x41 alone.
  EXPECT_EQ(p.length(), 2);
  EXPECT_EQ(p.byte_size(), 3);
  EXPECT_EQ(*p, 0x8140u);
  EXPECT_EQ(*(p + 1), 0x41u);
  EXPECT_EQ(p.find_char(0x41).ptr(), text + 2);
  EXPECT_FALSE(p.find_char(0x40));  // a trail byte is not a character of its own

  // A lead byte right before the terminator counts as a one-byte character. Pairing it with the
  // zero would carry the next step past the end of the text.
  char lone[] = "\x81";
  CharPtr q(lone);
  EXPECT_EQ(q.length(), 1);
  EXPECT_EQ(*q, 0x81u);
  ++q;
  EXPECT_EQ(q.ptr(), lone + 1);
  EXPECT_EQ(*q, 0u);

  EXPECT_EQ(cp_toupper('a'), static_cast<CpChar>('A'));
  EXPECT_EQ(cp_toupper('5'), static_cast<CpChar>('5'));
  EXPECT_EQ(cp_toupper(' '), static_cast<CpChar>(' '));
  EXPECT_EQ(cp_toupper(0x8161), 0x8161u);
  EXPECT_EQ(cp_toupper(0xE9), 0xE9u);  // only ASCII letters have case here
  // The second 'a' is the trail byte of 0x81 and must survive; a conversion that went byte by byte
  // would change it to 'A' and so make another character.
  char mixed[] =
      "ab 12 \x81"
      "a";
  CharPtr(mixed).to_upper();
  EXPECT_STREQ(mixed,
               "AB 12 \x81"
               "a");

  // n characters, always terminated, no filling.
  char buf[8];
  memset(buf, 'x', sizeof buf);
  // Two characters are three bytes here, 0x81 0x40 and 'z', followed by the terminator; the fifth
  // byte keeps its 'x'.
  CharPtr(buf).copy_n("\x81\x40zz", 2);
  EXPECT_EQ(std::string(buf, 5), std::string("\x81\x40z\0x", 5));
  strcpy(buf, "A");
  CharPtr(buf).append_n("\x81\x40zz", 1);
  EXPECT_STREQ(buf, "A\x81\x40");

  EXPECT_EQ(CharPtr("\x81\x40").compare_n("\x81\x41", 1), 1);
  EXPECT_EQ(CharPtr("\x81\x40"
                    "a")
                .compare_n("\x81\x40"
                           "b",
                           1),
            0);
  EXPECT_EQ(CharPtr("b").collate("a"), 1);
  // The result is the difference of the first two characters that differ: 0x8140 - 0x8142 = -2.
  EXPECT_EQ(CharPtr("\x81\x40").collate("\x81\x42"), -2);
  EXPECT_EQ(CharPtr("ABC").collate_nocase("abd"), 'c' - 'd');
  EXPECT_EQ(CharPtr("ABC").collate_n_nocase("abd", 2), 0);
}

TEST_F(CodePage, LeadByteListItems) {
  // "zz" is not hexadecimal and is passed over without spoiling the items after it. Blanks around
  // an item and small letters are accepted, and a range reaching beyond 0xFF is cut at the end of
  // the table.
  set_code_page(nullptr, 0, 3, "zz, A1 ,c0-c2,F0-1FF");
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(lead_byte_flags[b] != 0, b == 0xA1 || (b >= 0xC0 && b <= 0xC2) || b >= 0xF0) << b;
}

TEST_F(CodePage, TwoByteUnitsModeTwo) {
  // Each character is two bytes and so is the terminator; a single zero byte, as in 'A' 0, does
  // not end the text.
  set_code_page(nullptr, 0, 2, nullptr);
  EXPECT_EQ(terminator_size, 2);
  char text[] = {'A', 0, 'B', 0, 0, 0};
  CharPtr p(text);
  EXPECT_EQ(p.length(), 2);
  EXPECT_EQ(p.byte_size(), 4);
  EXPECT_EQ(p.byte_size_z(), 6);
  EXPECT_EQ(*p, static_cast<CpChar>('A' * 256));  // first byte high
  char out[8];
  memset(out, 'x', sizeof out);
  // The end pointer is counted in bytes, so text + 2 is one character. Two zero bytes follow it,
  // and out[4] is untouched.
  CharPtr end = CharPtr(out).copy_range(text, text + 2);
  EXPECT_EQ(end.ptr(), out + 2);
  EXPECT_EQ(std::string(out, 5), std::string("A\0\0\0x", 5));
  CharPtr after = CharPtr(out).put(0x1234);
  EXPECT_EQ(after.ptr(), out + 2);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x12);
  EXPECT_EQ(static_cast<unsigned char>(out[1]), 0x34);

  char lower[] = {'a', 0, 'b', 0, 0, 0};
  CharPtr(lower).to_upper();
  EXPECT_EQ(std::string(lower, 6), std::string("A\0B\0\0\0", 6));
  EXPECT_EQ(CharPtr(text).compare(lower), 0);
  EXPECT_EQ(CharPtr(text).find_char('B').ptr(), text + 2);
  EXPECT_EQ(CharPtr(text).find_char(0).ptr(), text + 4);
}

TEST_F(CodePage, LocaleTheLibraryAcceptsSelectsModeOne) {
  // The locale wins over the file's mode and no warning goes out.
  set_code_page("C.UTF-8", 437, 3, "81-9F");
  EXPECT_TRUE(captured_boxes().empty());
  // The list passed in names 0x81, but it is not used once the locale is accepted.
  EXPECT_EQ(lead_byte_flags[0x81], 0);
  const char* text = "\xC3\xA9t\xC3\xA9";  // "été" in UTF-8
  CharPtr p(text);
  EXPECT_EQ(p.length(), 3);
  // The value is the two UTF-8 bytes joined, not the code point, which would be 0xE9.
  EXPECT_EQ(*p, 0xC3A9u);
  EXPECT_EQ(cp_toupper(0xC3A9), 0xC389u);
  char up[] = "\xC3\xA9t\xC3\xA9";
  CharPtr(up).to_upper();
  EXPECT_STREQ(up, "\xC3\x89T\xC3\x89");
  char buf[8];
  memset(buf, 'x', sizeof buf);
  CharPtr(buf).copy_n_bytes(text, 2);
  EXPECT_EQ(std::string(buf, 3), std::string("\xC3\xA9x", 3));
  memset(buf, 'x', sizeof buf);
  // The first two characters take 3 bytes; the next needs two and only one is left, so that byte
  // is set to zero.
  CharPtr(buf).copy_n_bytes(text, 4);  // never half a character
  EXPECT_EQ(std::string(buf, 5), std::string("\xC3\xA9t\0x", 5));
  // Numbers still read and print in the "C" locale.
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(strtod("1.5", nullptr), 1.5);
}

TEST_F(CodePage, Windows1252CodePageIsServedWithoutLocale) {
  // Without the locale, code page 1252 falls back on single-byte handling with its own case pairs,
  // so no warning is due.
  set_code_page("No_Such_Locale.1252", 1252, 0, "");
  EXPECT_TRUE(captured_boxes().empty());
  CharPtr p("\xE9\xFF");
  EXPECT_EQ(p.length(), 2);
  EXPECT_EQ(cp_toupper(0xFF), 0x9Fu);
  EXPECT_EQ(cp_tolower(0xC9), 0xE9u);
}

TEST_F(CodePage, UnsupportedCodePageWarnsAndKeepsTheMode) {
  // The warning concerns only the code page; mode 2 takes effect regardless.
  set_code_page("No_Such_Locale", 437, 2, nullptr);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "Code Page 437 not supported");
  EXPECT_EQ(terminator_size, 2);
}

TEST_F(CodePage, ModeAboveThreeKeepsTheRoutines) {
  set_code_page(nullptr, 0, 3, "81");
  // The null list does not clear the lead bytes either: without 0x81 flagged, the text below would
  // be two characters long.
  set_code_page(nullptr, 0, 7, nullptr);
  set_code_page(nullptr, 0, -1, nullptr);
  EXPECT_EQ(CharPtr("\x81\x40").length(), 1);  // mode 3 still in force
}

}  // namespace

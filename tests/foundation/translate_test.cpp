/*
 * Checks a translation table loaded from RESOURCE/TRANSLAT.RES under the working directory, and a
 * separate remapping of high bytes between code pages. An entry is a key, a bar, a value and a
 * tilde; a lookup that finds no entry answers the key it was given. The fixture works in a
 * temporary directory, so a test writes the file first, then loads and looks up.
 */
#include "foundation/translate.h"

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

class TranslFile : public ::testing::Test {
 protected:
  void write(const std::string& bytes) {
    std::filesystem::create_directories(dir.path() / "RESOURCE");
    write_file(dir.path() / "RESOURCE" / "TRANSLAT.RES", bytes);
  }
  TempDir dir;
  // Must stay below dir: its initializer uses dir, and members are destroyed in reverse order, so
  // cwd goes before the directory does.
  ScopedCwd cwd{dir.path()};
  Transl table;
};

TEST_F(TranslFile, WithoutTheFileLookupsAnswerTheKey) {
  table.load();
  EXPECT_EQ(table.loaded, 0);
  const char* key = "anything";
  // Compares pointers: a miss returns the caller's own key, not a copy of it.
  EXPECT_EQ(table.lookup(key), key);
  EXPECT_EQ(table.lookup(nullptr), nullptr);
}

TEST_F(TranslFile, LoadsAndLooksUp) {
  // Text between the tilde and the line end belongs to no entry.
  write("one|first~\r\ntwo|second~ comment text\r\n");
  table.load();
  EXPECT_EQ(table.loaded, 1);
  EXPECT_EQ(table.count, 2);
  EXPECT_STREQ(table.lookup("two"), "second");
  EXPECT_STREQ(table.lookup("one"), "first");
  const char* key = "three";
  EXPECT_EQ(table.lookup(key), key);
  // Keys match only as a whole, neither by a shorter nor by a longer text.
  EXPECT_STREQ(table.lookup("tw"), "tw");
  EXPECT_STREQ(table.lookup("twos"), "twos");
}

TEST_F(TranslFile, SortedByUnsignedBytesWithHighFirstBytes) {
  write(
      "\xE9t\xE9|summer~\r\nzebra|z~\r\napple|a~\r\nabout|b~\x1A"
      "ignored|x~");
  table.load();
  ASSERT_EQ(table.count, 4);  // nothing after the end-of-file byte
  EXPECT_STREQ(table.entries[0].key, "about");
  // As an unsigned byte 0xE9 is above 'z' (0x7A), so this key comes last; compared as signed char
  // it would be negative and come first.
  EXPECT_STREQ(table.entries[3].key, "\xE9t\xE9");
  EXPECT_STREQ(table.lookup("\xE9t\xE9"), "summer");
  EXPECT_STREQ(table.lookup("zebra"), "z");
  EXPECT_STREQ(table.lookup("about"), "b");
  EXPECT_STREQ(table.lookup("ignored"), "ignored");
}

TEST_F(TranslFile, DamagedFilesStayInsideTheirText) {
  struct Case {
    const char* bytes;
    int count;
    const char* key;
    // For the cases with count 0 this is the key itself, as the lookup misses.
    const char* value;
  } cases[] = {
      {"key|value without tilde", 1, "key", "value without tilde"},
      {"a|x|y~\r\nb|z~", 2, "b", "z"},  // a bar inside a value
      {"a|1~", 1, "a", "1"},
      {"|", 1, "", ""},
      {"no bars at all~\r\n", 0, "no bars at all", "no bars at all"},
      {"", 0, "a", "a"},
  };
  for (const Case& c : cases) {
    write(c.bytes);
    Transl t;
    t.load();
    EXPECT_EQ(t.count, c.count) << c.bytes;
    EXPECT_STREQ(t.lookup(c.key), c.value) << c.bytes;
  }
}

TEST_F(TranslFile, FreeKeepsLookupsSafe) {
  write("one|first~\r\n");
  table.load();
  table.free();
  // The flag stays 1 after free, so it does not prove that entries exist; lookup has to cope with
  // null entries.
  EXPECT_EQ(table.loaded, 1);
  EXPECT_EQ(table.text, nullptr);
  EXPECT_EQ(table.entries, nullptr);
  EXPECT_STREQ(table.lookup("one"), "one");
}

TEST(RemapHighChars, Code850ToWindows1252) {
  char text[] = "\x82\x9C\xB0 abc\x80\xFF";
  remap_high_chars(text, 100);
  EXPECT_STREQ(text, "\xE9\xA3\xB0 abc\xC7\xFF");

  char cut[] = "\x82\x82\x82";
  // The length 2 leaves the third 0x82 as it was.
  remap_high_chars(cut, 2);
  EXPECT_STREQ(cut, "\xE9\xE9\x82");

  // Stops after the length even without a terminator.
  char unterminated[2] = {'\x82', '\x82'};
  remap_high_chars(unterminated, 2);
  EXPECT_EQ(static_cast<unsigned char>(unterminated[1]), 0xE9);

  // Every byte below 0x80 stays; the table's 3F entries keep their byte.
  for (int b = 1; b < 256; ++b) {
    char one[2] = {static_cast<char>(b), 0};
    remap_high_chars(one, 1);
    if (b < 0x80 || b == 0xB0 || b == 0xC0 || b == 0xFE) {
      EXPECT_EQ(static_cast<unsigned char>(one[0]), b) << b;
    }
  }
  // Some high bytes map to plain ASCII: 0xD5 to an apostrophe and 0xF2 to an equals sign.
  char d5[] = "\xD5\xF2";
  remap_high_chars(d5, 2);
  EXPECT_STREQ(d5, "'=");
  remap_high_chars(nullptr, 5);
}

}  // namespace

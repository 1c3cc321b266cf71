/*
 * Checks a table of texts parsed from lines of number, section, index and text, then queried by
 * section and index or by number, raw or with arguments filled in. Most tests build the file bytes
 * with txr and parse them from memory through load_text. A file that contradicts itself must end
 * in a fatal message and leave the table unloaded, whereas a missing section and index only yields
 * a visible placeholder. The pool test depends on exact line lengths and on the order in which its
 * tables are loaded.
 */
#include "foundation/txt_res.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/file_txt.h"
#include "tests/support/test_support.h"

namespace {

// A text table file: title, count, a "#" line, then the text lines, all ending with CR LF.
std::string txr(const std::vector<std::string>& lines, int count = -1, const std::string& preamble = "") {
  // A negative count means the real number of lines, so a test passes its own count only to make
  // the file disagree with its lines.
  std::string out = "TEST\r\n" + std::to_string(count < 0 ? static_cast<int>(lines.size()) : count) + "\r\n";
  out += preamble;
  out += "# number|section|index|text\r\n";
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The name is not opened here; it is what the fatal messages quote as the file name.
void load_text(TxtRes& table, const std::string& bytes, const char* name = "TEST.TXR") {
  FileTxt file(bytes.data(), static_cast<uint32_t>(bytes.size()));
  table.load(file, name);
}

// Numbers ascend with gaps, which gives the lookup by number both hits and misses. Records keep
// this order, so tests may index them directly: records[4] is number 12.
const std::vector<std::string> sample_lines = {
    "1|DATE|1|%1d/%2d/%3,4d",
    "2|DATE|2|%1d %2j{January|February|March|April|May|June|July|August|September|October|November|December} "
    "%3,4d",
    "5|AMPM|1|am",
    "7|AMPM|2|pm",
    "12|BUY|3|Buy %1s | Sell",
    "15|BUY|4|%1d %1p{arrow|arrows}",
    "20|Buy|3|other case",
};

TEST(TxtRes, LooksUpBySectionAndIndex) {
  TxtRes table;
  // Lines between the count and the "#" line are skipped and do not count as texts.
  load_text(table, txr(sample_lines, -1, "comment line\r\nanother\r\n"));
  ASSERT_EQ(table.loaded, 1);
  ASSERT_EQ(table.count, 7);
  // Style 4 in the stored text writes the year without grouping; the default form would give
  // "2,004".
  EXPECT_STREQ(table.get_text("DATE", 1, 4, 7, 2004), "4/7/2004");
  EXPECT_STREQ(table.get_text("DATE", 2, 31, 12, 1999), "31 December 1999");
  EXPECT_STREQ(table.get_text("AMPM", 2), "pm");
  // Only the first three bars separate fields.
  EXPECT_STREQ(table.get_raw("BUY", 3), "Buy %1s | Sell");
  EXPECT_STREQ(table.get_text("BUY", 3, "bow"), "Buy bow | Sell");
  EXPECT_STREQ(table.get_text("BUY", 4, 1), "1 arrow");
  // Names compare exactly, case included.
  EXPECT_STREQ(table.get_raw("Buy", 3), "other case");
  EXPECT_EQ(table.records[4].number, 12);
  EXPECT_EQ(table.records[4].id, 3);
  EXPECT_STREQ(table.records[4].name, "BUY");
}

TEST(TxtRes, TextWithoutDirectivesIsTheStoredText) {
  TxtRes table;
  load_text(table, txr(sample_lines));
  // Equal pointers show that the text is returned from the table and not through a rotating format
  // buffer.
  const char* first = table.get_text("AMPM", 1);
  EXPECT_EQ(first, table.get_text("AMPM", 1));
  EXPECT_EQ(first, table.records[2].text);
}

TEST(TxtRes, LooksUpByNumber) {
  TxtRes table;
  load_text(table, txr(sample_lines));
  EXPECT_STREQ(table.get_raw_by_number(1), "%1d/%2d/%3,4d");
  EXPECT_STREQ(table.get_raw_by_number(20), "other case");
  EXPECT_STREQ(table.get_text_by_number(15, 3), "3 arrows");
  // A number no record has: the last record probed (3 -> 5 -> 2 for 6).
  EXPECT_STREQ(table.get_raw_by_number(6), "am");
  // 100 is above every number and ends at the last record, -4 is below and ends at the first. Once
  // a table is loaded, a caller cannot tell from the result that the number was missing.
  EXPECT_STREQ(table.get_raw_by_number(100), "other case");
  EXPECT_STREQ(table.get_raw_by_number(-4), "%1d/%2d/%3,4d");
}

TEST(TxtRes, MissingTextsAreVisible) {
  TxtRes table;
  // Nothing is loaded yet, so both kinds of lookup give a placeholder, and the arguments are
  // ignored.
  EXPECT_STREQ(table.get_text("DATE", 1, 1, 2, 3), "[DATE 1]");
  EXPECT_STREQ(table.get_raw_by_number(5), "[#5]");
  load_text(table, txr(sample_lines));
  EXPECT_STREQ(table.get_text("DATE", 9), "[DATE 9]");
  EXPECT_STREQ(table.get_raw("NOPE", 1), "[NOPE 1]");
}

TEST(TxtRes, LineLengthLimit) {
  const std::string prefix = "1|LONG|1|";
  TxtRes table;
  // The limit covers the whole line without its CR LF: the prefix has 9 characters, so 502 x's
  // make 511, the longest line accepted. One more character is fatal.
  std::string ok_line = prefix + std::string(511 - prefix.size(), 'x');
  load_text(table, txr({ok_line}));
  EXPECT_EQ(strlen(table.get_raw("LONG", 1)), 511 - prefix.size());

  TxtRes bad;
  std::string long_line = prefix + std::string(512 - prefix.size(), 'y');
  // The reporter keeps the start of the message: its first line and the file name.
  EXPECT_FATAL_CONTAINS(load_text(bad, txr({long_line}), "LONG.TXR"),
                        "Text too long!\nText Resource File name : LONG.TXR\nText : 1|LONG|1|yyy");
  EXPECT_EQ(bad.loaded, 0);
}

TEST(TxtRes, FileThatDisagreesWithItselfIsFatal) {
  // An empty file fails on the count, before the missing "#" line is noticed. A text line needs
  // three bars, a numeric number and index, and a section name shorter than nine characters. In
  // messages the backslash is escaped too, so a shown \x1B cannot be confused with those
  // characters in the file. The last case shows 32 characters, 1|A|1 and 27 z's, before the dots.
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {txr({"1|A|1|x", "2|A|2|y"}, 3),
       "Text count wrong!\nText Resource File name : BAD.TXR\nCount : 3, text lines : 2"},
      {txr({"1|A|1|x", "2|A|2|y"}, 1),
       "Text count wrong!\nText Resource File name : BAD.TXR\nCount : 1, text lines : 2"},
      {"TEST\r\nmany\r\n#\r\n1|A|1|x\r\n",
       "Text count wrong!\nText Resource File name : BAD.TXR\nCount : many"},
      {"TEST\r\n-1\r\n#\r\n", "Text count wrong!\nText Resource File name : BAD.TXR\nCount : -1"},
      {"TEST\r\n1\r\n1|A|1|x\r\n",
       "Text start missing!\nText Resource File name : BAD.TXR\nNo line begins with \"#\""},
      {"", "Text count wrong!\nText Resource File name : BAD.TXR\nCount : "},
      {txr({"1|A|1"}), "Text line wrong!\nText Resource File name : BAD.TXR\nText : 1|A|1"},
      {txr({"1|NINECHARS|1|x"}),
       "Text line wrong!\nText Resource File name : BAD.TXR\nText : 1|NINECHARS|1|x"},
      {txr({"one|A|1|x"}), "Text line wrong!\nText Resource File name : BAD.TXR\nText : one|A|1|x"},
      {txr({"1|A|x|x"}), "Text line wrong!\nText Resource File name : BAD.TXR\nText : 1|A|x|x"},
      {txr({"99999999999|A|1|x"}),
       "Text line wrong!\nText Resource File name : BAD.TXR\nText : 99999999999|A|1|x"},
      // Bytes of a damaged file are shown escaped and cut, never raw.
      {"TEST\r\n\x1b[31m\x07\xff\r\n#\r\n",
       "Text count wrong!\nText Resource File name : BAD.TXR\nCount : \\x1B[31m\\x07\\xFF"},
      {txr({"1|A\x1b\x7f\\|1"}),
       "Text line wrong!\nText Resource File name : BAD.TXR\nText : 1|A\\x1B\\x7F\\x5C|1"},
      {txr({"1|A|1" + std::string(200, 'z')}),
       "Text line wrong!\nText Resource File name : BAD.TXR\nText : 1|A|1" + std::string(27, 'z') + "..."},
  };
  for (const Case& c : cases) {
    TxtRes table;
    EXPECT_FATAL(load_text(table, c.bytes, "BAD.TXR"), c.message);
    EXPECT_EQ(table.loaded, 0);
    // Records read before the bad line must not remain reachable after the failure.
    EXPECT_EQ(table.records, nullptr);
  }
}

// The count is the decimal value the line starts with; text after the digits is not read.
TEST(TxtRes, CountLineIsReadForItsDecimalValue) {
  const struct {
    const char* count_line;
    int32_t count;
  } cases[] = {{"3", 3}, {"  3 texts", 3}, {"\t3\t", 3}, {"3texts", 3}, {"03 (three)", 3}, {"0 texts", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count_line);
    std::string bytes = std::string("TEST\r\n") + c.count_line + "\r\n#\r\n";
    // Number and index are both i, so looking up index count finds the last line.
    for (int i = 1; i <= c.count; ++i) bytes += std::to_string(i) + "|A|" + std::to_string(i) + "|t\r\n";
    TxtRes table;
    load_text(table, bytes);
    EXPECT_EQ(table.count, c.count);
    // A count of 0 is valid and loads a table without records, which leaves nothing to look up.
    if (c.count) {
      EXPECT_STREQ(table.get_text("A", c.count), "t");
    }
  }
}

TEST(TxtRes, MissingFileIsFatal) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  TxtRes table;
  EXPECT_FATAL_CONTAINS(table.load("RESOURCE\\NONE.TXR"), "NONE.TXR");
}

TEST(TxtRes, TablesSharePoolsAndOutliveEachOther) {
  // The first table takes 40 x 100 bytes of a 4096-byte pool (a line's room is its length + 1).
  std::vector<std::string> a_lines, b_lines;
  // Lines of 99 characters take 100 bytes each, so table a uses 4000 of 4096. The first line of b
  // has 94 characters and takes 95, which leaves 1 byte, too little for the next line. Changing a
  // length here moves the pool boundary the checks rely on.
  for (int i = 1; i <= 40; ++i) {
    std::string head = std::to_string(i) + "|A|" + std::to_string(i) + "|";
    a_lines.push_back(head + std::string(99 - head.size(), 'a'));
    head = std::to_string(i) + "|B|" + std::to_string(i) + "|";
    b_lines.push_back(head + std::string((i == 1 ? 94 : 99) - head.size(), 'b'));
  }
  TxtRes a, b;
  load_text(a, txr(a_lines));
  // The text is stored at the start of its line's room, without the fields before it. Otherwise
  // the heads "40|A|40|" with 8 characters and "1|B|1|" with 6 would make the distance checked
  // next differ from 100.
  load_text(b, txr(b_lines));
  // The second table goes on in the same pool: its first line fills it to 4095 bytes ...
  EXPECT_EQ(b.records[0].text, a.records[39].text + 100);
  // ... and its next line opens a new pool.
  EXPECT_NE(b.records[1].text, b.records[0].text + 95);
  // Freeing one table leaves the other's texts in place.
  a.free();
  EXPECT_EQ(a.loaded, 0);
  EXPECT_EQ(std::string(b.get_raw("B", 40)), std::string(99 - 8, 'b'));
  EXPECT_EQ(std::string(b.get_raw("B", 1)), std::string(94 - 6, 'b'));
  b.free();
  // A table loaded again after both were freed works.
  load_text(a, txr(sample_lines));
  EXPECT_STREQ(a.get_text("AMPM", 1), "am");
}

TEST(TxtRes, ReloadReplacesTheTexts) {
  TxtRes table;
  load_text(table, txr({"1|A|1|first"}));
  // Loading over a loaded table needs no free first; a count of 2, not 3, shows that the old
  // record is gone.
  load_text(table, txr({"1|A|1|second", "2|A|2|third"}));
  EXPECT_EQ(table.count, 2);
  EXPECT_STREQ(table.get_text("A", 1), "second");
}

TEST(TxtRes, ListEndsAtTheFileEndWithoutLastLineEnd) {
  TxtRes table;
  // The last line has no CR LF. If it were dropped, the count of 2 would no longer match and the
  // load would be fatal.
  std::string bytes = "TEST\r\n2\r\n#\r\n1|A|1|x\r\n2|A|2|last";
  load_text(table, bytes);
  EXPECT_STREQ(table.get_raw("A", 2), "last");
}

}  // namespace

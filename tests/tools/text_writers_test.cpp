// The text-table, code-page and translation writers against the game's readers.
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/code_page.h"
#include "foundation/file_txt.h"
#include "foundation/text_basic.h"
#include "foundation/text_interf.h"
#include "foundation/translate.h"
#include "foundation/txt_res.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/code_page_writer.h"
#include "tools/build_data/translat_writer.h"
#include "tools/build_data/txr_writer.h"

namespace {

using namespace build_data;

std::string as_text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// The table is read from memory through the same FileTxt the loader takes, so a round trip needs
// no file on disk.
void load_bytes(TxtRes& table, const Bytes& bytes) {
  FileTxt file(bytes.data(), static_cast<uint32_t>(bytes.size()));
  table.load(file, "TEST.TXR");
}

// The rows sit at the edges of the format: a negative index, an empty text, bars inside a text,
// bytes above 0x7F and a line of exactly 511 characters.
TEST(TxrWriter, RoundTripThroughTheReader) {
  TxrTable table;
  table.title = "T_TEST";
  table.texts = {
      {1, "DATE", 1, "%1d/%2d/%3,4d"},         {2, "BUY", 12, "Buy | sell | keep %1s"},
      {5, "SMS", 3, "Caf\xE9 \x80 100%%"},     {9, "LONGNAME", -2, ""},
      {10, "A", 1, std::string(511 - 7, 'x')},  // "10|A|1|" + text = 511 characters
  };
  Bytes bytes = write_txr(table, "test");
  // The head is the title line, the number of texts, then a line that starts with '#'; each line
  // ends in CR LF.
  EXPECT_EQ(as_text(bytes).substr(0, 12), "T_TEST\r\n5\r\n#");
  TxtRes reader;
  load_bytes(reader, bytes);
  ASSERT_EQ(reader.count, 5);
  // The reader keeps the order of the rows, so record i is compared with row i. The raw text is
  // compared here, with its placeholders and both percent signs still in it.
  for (int i = 0; i < reader.count; ++i) {
    const TxrText& t = table.texts[static_cast<size_t>(i)];
    EXPECT_EQ(reader.records[i].number, t.number);
    EXPECT_EQ(reader.records[i].id, t.index);
    EXPECT_EQ(std::string(reader.records[i].name), t.section);
    EXPECT_EQ(std::string(reader.records[i].text), t.text);
  }
  // Formatting happens only in get_text: "%1s" takes the first argument and "%%" shrinks to one
  // percent sign, while the bars and the high bytes pass through unchanged.
  EXPECT_STREQ(reader.get_text("BUY", 12, "bows"), "Buy | sell | keep bows");
  EXPECT_STREQ(reader.get_text("SMS", 3), "Caf\xE9 \x80 100%");
}

// Each case breaks one rule. In the last one "1|A|1|" is 6 characters and the text 506, so the
// line has 512, one more than the longest line that is accepted.
TEST(TxrWriter, RefusesWhatTheReaderCannotHold) {
  struct Case {
    TxrText text;
    const char* message;
  } cases[] = {
      {{1, "NINECHARS", 1, "x"}, "a section has 1 to 8 characters"},
      {{1, "", 1, "x"}, "a section has 1 to 8 characters"},
      {{1, "A|B", 1, "x"}, "a section has 1 to 8 characters"},
      {{1, "A", 1, "line\r\nbreak"}, "a text holds no line end"},
      {{1, "A", 1, std::string(506, 'x')}, "longer than 511"},
  };
  for (const Case& c : cases) {
    TxrTable table{"T", {c.text}};
    try {
      write_txr(table, "src");
      // Reached only when write_txr returns without throwing, which fails the case.
      ADD_FAILURE() << c.message;
    } catch (const BuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The error begins with the source name handed to write_txr, so a builder's message says
      // which table is wrong.
      EXPECT_EQ(std::string(e.what()).substr(0, 3), "src");
    }
  }
  // The numbers must rise from row to row; 2 followed by 1 is refused.
  TxrTable unsorted{"T", {{2, "A", 1, "x"}, {1, "A", 2, "y"}}};
  EXPECT_THROW(write_txr(unsorted, "src"), BuildError);
  // A section and index pair may occur once only, even under two different numbers, because
  // get_text finds a text by that pair.
  TxrTable twice{"T", {{1, "A", 1, "x"}, {2, "A", 1, "y"}}};
  EXPECT_THROW(write_txr(twice, "src"), BuildError);
}

// Comment and blank lines are skipped. Only the first three bars split a line, so "4|DATE|2|a|b|c"
// keeps "a|b|c" as its text. The source is UTF-8 and the table Windows-1252: the three bytes of
// the euro sign become the single byte 0x80.
TEST(TxrWriter, SourceForm) {
  TxrTable t =
      parse_txr_source("# comment\n\n3|DATE|1|Montag \xE2\x82\xAC%1d\r\n4|DATE|2|a|b|c\n", "T_BASIC.txt");
  ASSERT_EQ(t.texts.size(), 2u);
  EXPECT_EQ(t.texts[0].number, 3);
  EXPECT_EQ(t.texts[0].text, "Montag \x80%1d");
  EXPECT_EQ(t.texts[1].text, "a|b|c");
  // A line with no third bar has no text field and is refused; an empty text still needs its bar.
  EXPECT_THROW(parse_txr_source("1|A|1\n", "s"), BuildError);
  EXPECT_THROW(parse_txr_source("x|A|1|t\n", "s"), BuildError);
  EXPECT_THROW(parse_txr_source("1|A|1|\xE4\xB8\xAD\n", "s"), BuildError);  // no Windows-1252 byte
  EXPECT_THROW(parse_txr_source("1|A|1|\xC3\n", "s"), BuildError);          // cut UTF-8
}

TEST(CodePageWriter, RoundTripThroughTheReader) {
  const CodePageSource cases[] = {
      {"English_United Kingdom.1252", 1252, 0, ""},
      {"Japanese_Japan.932", 932, 3, "81-9F,E0-FC"},
  };
  for (const CodePageSource& c : cases) {
    Bytes bytes = write_code_page(c, "src");
    FileTxt file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Zeroed for each case, so nothing carries over from the case before; the first case writes no
    // lead-byte line.
    CodePageFile values{};
    read_code_page(file, values);
    EXPECT_EQ(std::string(values.locale_name), c.locale_name);
    EXPECT_EQ(values.code_page, c.code_page);
    EXPECT_EQ(values.mode, c.mode);
    EXPECT_EQ(std::string(values.lead_bytes), c.lead_bytes);
  }
  // With no lead bytes the file ends after the mode, with no empty fourth line.
  EXPECT_EQ(as_text(write_code_page({"L", 1252, 0, ""}, "src")), "L\r\n1252\r\n0\r\n");
  // The writer refuses what the reader's fields could not give back: a mode of 4, a name of 81
  // characters, a lead-byte list of 121 and a name that starts with a space.
  EXPECT_THROW(write_code_page({"L", 1252, 4, ""}, "src"), BuildError);
  EXPECT_THROW(write_code_page({std::string(81, 'x'), 1252, 0, ""}, "src"), BuildError);
  EXPECT_THROW(write_code_page({"L", 932, 3, std::string(121, '1')}, "src"), BuildError);
  EXPECT_THROW(write_code_page({" L", 1252, 0, ""}, "src"), BuildError);
  EXPECT_THROW(parse_code_page_source("L\n1252\n", "src"), BuildError);
  EXPECT_THROW(parse_code_page_source("L\nx\n0\n", "src"), BuildError);
}

TEST(TranslWriter, RoundTripThroughTheReader) {
  TempDir dir;
  // Transl::load takes no path and looks for RESOURCE/TRANSLAT.RES under the current directory, so
  // the test moves into its own folder first.
  ScopedCwd cwd(dir.path());
  TranslEntries entries = parse_translat_source("# c\nyes|oui\nno|non\n\xC3\xA9t\xC3\xA9|summer\n", "s");
  std::filesystem::create_directories(dir.path() / "RESOURCE");
  Bytes bytes = write_translat(entries, "s");
  // An entry is the key, a bar, the translation and then '~' before the line end.
  EXPECT_EQ(as_text(bytes).substr(0, 9), "yes|oui~\r");
  write_file(dir.path() / "RESOURCE" / "TRANSLAT.RES", as_text(bytes));
  Transl table;
  table.load();
  ASSERT_EQ(table.count, 3);
  EXPECT_STREQ(table.lookup("yes"), "oui");
  EXPECT_STREQ(table.lookup("no"), "non");
  // The UTF-8 source bytes C3 A9 were written as the one byte E9, so the lookup key is in
  // Windows-1252 too.
  EXPECT_STREQ(table.lookup("\xE9t\xE9"), "summer");
  // '~' ends an entry and '|' parts its halves, so neither may stand inside a word. A key given
  // twice is refused as well.
  EXPECT_THROW(write_translat({{"a~", "b"}}, "s"), BuildError);
  EXPECT_THROW(write_translat({{"a", "b|c"}}, "s"), BuildError);
  EXPECT_THROW(write_translat({{"a", "b"}, {"a", "c"}}, "s"), BuildError);
  EXPECT_THROW(parse_translat_source("no bar\n", "s"), BuildError);
}

TEST(SampleTexts, CodePageFileKeepsWindows1252WithoutWarning) {
  ScopedCwd cwd(sample_data_dir());
  // The list of captured boxes is shared between tests; it is emptied so that only a warning from
  // this load can show up.
  captured_boxes().clear();
  EXPECT_TRUE(load_code_page());
  EXPECT_TRUE(captured_boxes().empty());
  EXPECT_EQ(cp_toupper(0xE9), 0xC9u);
  // 0xFF has its capital at 0x9F, not 0x20 lower as 0xE9 has at 0xC9, so this fails if case is
  // changed by plain subtraction.
  EXPECT_EQ(cp_toupper(0xFF), 0x9Fu);
  // The loaded code page is global and would otherwise stay in force for later tests.
  reset_code_page();
}

TEST(SampleTexts, TranslationTableLoads) {
  ScopedCwd cwd(sample_data_dir());
  Transl table;
  table.load();
  EXPECT_EQ(table.loaded, 1);
  EXPECT_GT(table.count, 0);
  EXPECT_STREQ(table.lookup("Loading "), "Loading ");
}

TEST(SampleTexts, TextTablesHoldTheTextsTheCodeAsksFor) {
  ScopedCwd cwd(sample_data_dir());
  // Both tables are globals: they are loaded here and freed at the end, so the next test finds
  // them empty.
  text_basic.load();
  text_interf.load();
  EXPECT_EQ(text_basic.loaded, 1);
  EXPECT_EQ(text_interf.loaded, 1);
  // The arguments are day, month, year: 4 and 7 give the fourth of July.
  EXPECT_STREQ(text_basic.date_1(4, 7, 2004), "4/7/2004");
  EXPECT_STREQ(text_basic.date_2(4, 7, 2004), "4 July 2004");
  // Days count from 1 for Monday to 7 for Sunday; a second argument of 1 gives the full name, 0
  // the short one.
  EXPECT_STREQ(text_basic.date_5_or_6(1, 1), "Monday");
  EXPECT_STREQ(text_basic.date_5_or_6(7, 0), "Sun");
  EXPECT_STREQ(text_basic.ampm_1(), "am");
  EXPECT_STREQ(text_basic.ampm_2(), "pm");
  // The pick-up notices, with their arguments.
  EXPECT_STREQ(text_interf.sms_3("12 gold"), "12 gold");
  EXPECT_STREQ(text_interf.sms_11(), "You found a gold bar.");
  EXPECT_STREQ(text_interf.sms_12("3"), "Gold bars found: 3");
  EXPECT_STREQ(text_interf.message_3(), "You cannot carry food now.");
  text_interf.free();
  text_basic.free();
}

// Runs a program and answers its standard output and whether it ended with 0.
std::string run(const std::string& command, bool& ok) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  // When the program cannot be started, ok is left as the caller set it, so callers preset it to
  // the value that fails their check.
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The output is read to its end before pclose, which waits for the program and returns its
  // status; a program still writing to a closed pipe would fail.
  ok = pclose(p) == 0;
  return out;
}

// The commands go through the shell, so the single quotes keep the backslash in the table's path.
// A text is chosen by section and index, or by its record number with --number; the words after
// that fill its placeholders.
TEST(DumpText, PrintsAFormattedTextOfTheSampleTables) {
  const std::string dump = (bin_dir() / "tess_dump").string() + " -C " + sample_data_dir().string();
  struct Case {
    const char* args;
    const char* expected;
  } cases[] = {
      {"text 'RESOURCE\\T_BASIC.TXR' DATE 2 4 7 2004", "4 July 2004\n"},
      {"text 'RESOURCE\\T_BASIC.TXR' DATE 1 31 12 1999", "31/12/1999\n"},
      {"text 'RESOURCE\\T_BASIC.TXR' DATE 5 6", "Saturday\n"},
      {"text 'RESOURCE\\T_BASIC.TXR' --number 8", "pm\n"},
      // An argument of another kind shows the placeholder.
      {"text 'RESOURCE\\T_BASIC.TXR' DATE 1 4 July 2004", "4/<?>/2004\n"},
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(run(dump + " " + c.args, ok), c.expected) << c.args;
    EXPECT_TRUE(ok) << c.args;
  }
  // Preset to true, so the check passes only if run saw a failing exit. The shell drops the error
  // text to keep it out of the test log.
  bool ok = true;
  run(dump + " text 2>/dev/null", ok);
  EXPECT_FALSE(ok);
}

}  // namespace

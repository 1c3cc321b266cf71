// Dialog text files: headers with and without the second-text flag, texts up to "~", bad headers
// warned about by file and line, and the writer's files read back.
#include "script/dialog_text_resource.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tools/build_data/dialog_text_writer.h"

namespace {

// Copies the view, so a failed comparison prints as a string.
std::string text_of(std::string_view v) {
  return std::string(v);
}

TEST(DialogTextResource, ReadsTextsAndSecondTexts) {
  struct Line {
    uint16_t id;
    bool second;
    std::string text, lips;
  };
  struct Case {
    const char* what;
    std::string file;
    std::vector<Line> lines;
  };
  // A flagged header without a second text keeps its flag and has an empty second text. A "~"
  // before a text begins is skipped, so "~~three~" reads as "three", while the end of the file
  // closes a text as "~" does.
  const Case cases[] = {
      {"a flagged header", "[0012M]\nfirst\n~\nsecond\n~\n", {{12, true, "first\n", "second\n"}}},
      {"a header whose last character is a digit", "[0012]\nonly\n~\n", {{12, false, "only\n", ""}}},
      {"the flag in lower case", "[3m]\r\na\r\n~\r\nb\r\n~\r\n", {{3, true, "a\r\n", "b\r\n"}}},
      {"a last text without ~",
       "[1]\nx\n~\n[2]\nend of file",
       {{1, false, "x\n", ""}, {2, false, "end of file", ""}}},
      {"a flagged last entry without second text", "[1M]\nx\n~\n", {{1, true, "x\n", ""}}},
      {"texts over several lines, blank lines and ~ between",
       "\n\n[5]\none\ntwo\n~\n~\n\n[6]\n~~three~",
       {{5, false, "one\ntwo\n", ""}, {6, false, "three", ""}}},
      {"a header at the very end", "[9]", {{9, false, "", ""}}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    DialogTextResource r;
    r.parse(c.file, "t.res");
    ASSERT_EQ(r.count(), int(c.lines.size())) << c.what;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Lines count from 1, the expected ones from 0.
      const DialogLine* l = r.line(int(i + 1));
      EXPECT_EQ(l->id, c.lines[i].id) << c.what;
      EXPECT_EQ(l->has_second, c.lines[i].second) << c.what;
      EXPECT_EQ(text_of(l->text), c.lines[i].text) << c.what;
      EXPECT_EQ(text_of(l->second), c.lines[i].lips) << c.what;
    }
  }
  // All of these forms are accepted silently, even the unfinished ones.
  EXPECT_TRUE(captured_boxes().empty());
}

TEST(DialogTextResource, FindsKeysThatStartWithABracket) {
  DialogTextResource r;
  // The result is the line's position, not its id: id 3 is the third entry and gives 3. Leading
  // zeros do not count, so "[12" finds "[0012]", and the closing bracket may be left out. 0 means
  // not found.
  r.parse("[0012]\na\n~\n[0012]\nb\n~\n[3]\nc\n~\n", "t.res");
  EXPECT_EQ(r.find("[12"), 1) << "the first line of the id";
  EXPECT_EQ(r.find("[12]"), 1);
  EXPECT_EQ(r.find("[3"), 3);
  EXPECT_EQ(r.find("12"), 0);
  EXPECT_EQ(r.find("[4"), 0);
  EXPECT_EQ(r.find(""), 0);
}

TEST(DialogTextResource, WarnsAboutBadHeadersByFileAndLine) {
  DialogTextResource r;
  r.parse("[1]\na\n~\n[70000]\nb\n~\n[2\nc\n~\n[3]\nd\n~\n", "SCRIPT\\x.res");
  ASSERT_EQ(r.count(), 2);
  EXPECT_EQ(r.line(1)->id, 1);
  EXPECT_EQ(r.line(2)->id, 3) << "the entries after a bad header still read";
  ASSERT_EQ(captured_boxes().size(), 2u);
  EXPECT_EQ(captured_boxes()[0].text,
            "SCRIPT\\x.res line 4: the dialog id 70000 is outside 0 to 65535; its texts are skipped.");
  EXPECT_EQ(captured_boxes()[1].text,
            "SCRIPT\\x.res line 7: the dialog header \"[2\" has no \"]\"; its texts are skipped.");
  // The captured boxes outlive the test, so the expected ones are removed before another test
  // checks that there are none.
  captured_boxes().clear();
}

TEST(DialogTextResource, HoldsMoreThanThreeHundredEntries) {
  std::vector<build_data::DialogTextEntry> entries;
  for (int i = 0; i < 301; ++i)
    entries.push_back({uint16_t(i * 200), "text " + std::to_string(i), "0 A", i % 2 == 1});
  DialogTextResource r;
  r.parse(build_data::dialog_text_file(entries), "t.res");
  ASSERT_EQ(r.count(), 301);
  EXPECT_EQ(r.line(301)->id, 60000);
  EXPECT_EQ(text_of(r.line(301)->text), "text 300\r\n");
  EXPECT_EQ(text_of(r.line(300)->second), "0 A\r\n");
  EXPECT_EQ(r.find("[60000"), 301);
}

TEST(DialogTextWriter, WritesWhatTheReaderReadsBack) {
  // Comment lines and blank lines give no entry. "|" starts the second text, which earns the
  // header its M, and each ";" there becomes a line break.
  const auto entries =
      build_data::parse_dialog_source("# comment\n1 Hello there.\n\n42 Two rows | 0 A; 150 O\n", "src.txt");
  ASSERT_EQ(entries.size(), 2u);
  const std::string file = build_data::dialog_text_file(entries);
  EXPECT_EQ(file, "[0001]\r\nHello there.\r\n~\r\n[0042M]\r\nTwo rows\r\n~\r\n0 A\r\n150 O\r\n~\r\n");
  // Locals are destroyed in reverse order, so the working directory is restored before the folder
  // goes. load() finds the file by its bare name through that directory.
  TempDir dir;
  ScopedCwd cwd(dir.path());
  write_file(dir / "xEX.res", file);
  DialogTextResource r;
  ASSERT_TRUE(r.load("xEX.res"));
  ASSERT_EQ(r.count(), 2);
  EXPECT_EQ(text_of(r.line(2)->second), "0 A\r\n150 O\r\n");
}

}  // namespace

/*
 * Checks the text reader that scripts and lists are parsed with. One cursor is shared by the calls
 * for words, numbers, characters, lines and raw blocks, so each call goes on where the last one
 * stopped, and passing 0 to the word and character calls looks ahead without moving. Many cases
 * deal with the end of the text, since callers loop until they get a null word: every kind of read
 * has to stop there and stay there.
 */
#include "foundation/file_txt.h"

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

std::unique_ptr<FileTxt> text_of(const std::string& bytes) {
  return std::make_unique<FileTxt>(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Loops until the null that marks the end. An empty word is not null, so it would be collected
// like any other.
std::vector<std::string> all_words(FileTxt& txt) {
  std::vector<std::string> words;
  while (const char* w = txt.get_word()) words.emplace_back(w);
  return words;
}

TEST(FileTxt, WordsAreSplitAtSeparatorsAndLineEnds) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> words;
  };
  // Lines end at a carriage return, so a word after the last one is dropped, as "three" is. The
  // byte 0x1A cuts the text off where it stands, which leaves "thr" as such an unfinished word. A
  // line feed without a carriage return is an ordinary character.
  const Case cases[] = {
      {"separators", "  alpha, beta:gamma\tdelta\r\n", {"alpha", "beta", "gamma", "delta"}},
      {"empty lines and lines of blanks", "\r\n   \r\n\r\none\r\n \t \r\ntwo\r\n", {"one", "two"}},
      {"carriage returns alone end lines", "one\rtwo three\r", {"one", "two", "three"}},
      {"a last line without a line end loses its last word", "one two\r\nthree", {"one", "two"}},
      {"0x1A ends the text",
       std::string("one two\r\nthr\x1A"
                   "ee four\r\n"),
       {"one", "two"}},
      {"0x1A at once",
       std::string("\x1A"
                   "one\r\n"),
       {}},
      {"line feeds alone belong to words", "a\nb c\r\n", {"a\nb", "c"}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto txt = text_of(c.text);
    EXPECT_EQ(all_words(*txt), c.words);
    EXPECT_TRUE(txt->is_eof());
    EXPECT_EQ(txt->get_word(), nullptr) << "reading past the end stays at the end";
    EXPECT_EQ(txt->next_line(), nullptr);
    EXPECT_EQ(txt->get_char(), 0);
  }
}

TEST(FileTxt, EqualsSignEndsAWordAndItsEmptyWordPassesIt) {
  auto txt = text_of("key=value\r\n");
  EXPECT_STREQ(txt->get_word(), "key");
  // The word stops at the sign and leaves the cursor on it, so a caller can look at the cursor to
  // see whether a value follows.
  EXPECT_EQ(*txt->cursor, '=');
  EXPECT_STREQ(txt->get_word(0), "");
  EXPECT_EQ(*txt->cursor, '=') << "a peek stays";
  EXPECT_STREQ(txt->get_word(), "");
  EXPECT_STREQ(txt->get_word(), "value") << "the empty word of \"=\" moved past it";
}

// Every advancing read ends: a reader that skips empty words (the drop and sale lists) reads to
// the end of texts made of "=" signs.
TEST(FileTxt, ReadingWordAfterWordAlwaysReachesTheEnd) {
  for (const char* text : {"=", "N 2\r\nName: x\r\n=\r\n", "a ==== b\r\n=\r\n", "= = =", "x=\r\n=y"}) {
    SCOPED_TRACE(text);
    auto txt = text_of(text);
    // The limit turns an endless loop into a failed test: a reader that returned the empty word of
    // "=" without moving past it would return it forever.
    int reads = 0;
    while (txt->get_word()) ASSERT_LT(++reads, 20) << "the reads do not end";
  }
}

TEST(FileTxt, AKeywordScanStepsOverEqualsSigns) {
  auto txt = text_of("key = value==x =\r\n=\r\nlast\r\n");
  std::string seen;
  int words = 0;
  while (const char* w = txt->next_word()) {
    // The bar after each word would make an empty word visible as two bars in a row.
    seen += std::string(w) + "|";
    ASSERT_LT(++words, 10) << "the scan does not end";
  }
  EXPECT_EQ(seen, "key|value|x|last|");
}

TEST(FileTxt, LongWordsAreCutAndPassedWhole) {
  auto txt = text_of(std::string(200, 'w') + " next\r\n");
  // Only 128 of the 200 characters are returned, but the cursor passes the other 72 as well;
  // otherwise they would come back as the next word.
  EXPECT_EQ(std::string(txt->get_word()), std::string(128, 'w'));
  EXPECT_STREQ(txt->get_word(), "next");
}

TEST(FileTxt, PeekingDoesNotMove) {
  auto txt = text_of("  first second\r\n");
  EXPECT_STREQ(txt->get_word(0), "first");
  EXPECT_STREQ(txt->get_word(0), "first");
  EXPECT_STREQ(txt->get_word(1), "first");
  EXPECT_STREQ(txt->get_word(0), "second");
  // The only word has no line end after it, so there is nothing to read even though the text is
  // not empty.
  auto end = text_of("\r\n\r\nlast");
  EXPECT_EQ(end->get_word(0), nullptr);
  EXPECT_EQ(end->cursor, end->text) << "a peek at the end leaves the cursor where it was";
}

TEST(FileTxt, NumbersReadInTheCLocale) {
  auto txt = text_of("1.5 -2.25e1 +3 abc 7x\r\n");
  EXPECT_FLOAT_EQ(txt->get_float(), 1.5f);
  EXPECT_FLOAT_EQ(txt->get_float(), -22.5f);
  EXPECT_FLOAT_EQ(txt->get_float(), 3.0f);
  // A word that is no number is used up and gives 0, the same answer as at the end of the text, so
  // the value alone cannot tell the two apart.
  EXPECT_FLOAT_EQ(txt->get_float(), 0.0f);
  EXPECT_FLOAT_EQ(txt->get_float(), 7.0f);
  EXPECT_FLOAT_EQ(txt->get_float(), 0.0f) << "no word left";
}

TEST(FileTxt, LinesAreCutToTheBufferAndTheRestSkipped) {
  auto txt = text_of("  locale name, here\r\n\r\n1252\r\nabcdefghij\r\nnext\r\n");
  char line[81];
  // The length passed to get_line leaves out the terminator, so the buffer needs one character
  // more: 81 for 80 and, below, 5 for 4. Leading blanks are dropped, while blanks and commas
  // inside the line stay.
  txt->get_line(line, 80);
  EXPECT_STREQ(line, "locale name, here");
  txt->get_line(line, 80);
  EXPECT_STREQ(line, "1252") << "an empty line is passed over";
  char small[5];
  txt->get_line(small, 4);
  EXPECT_STREQ(small, "abcd");
  txt->get_line(line, 80);
  EXPECT_STREQ(line, "next");
  txt->get_line(line, 80);
  EXPECT_STREQ(line, "");
}

TEST(FileTxt, RawBlocksEndAtTilde) {
  auto txt = text_of(
      "first line\r\nsecond\x0B"
      "third~rest\r\n");
  char block[100];
  const int n = txt->get_line_raw(block, sizeof(block));
  // A line end becomes one blank and a vertical tab becomes a line feed. The block has 23
  // characters, and the returned 24 includes the terminator.
  EXPECT_STREQ(block, "first line second\nthird");
  EXPECT_EQ(n, static_cast<int>(std::string(block).size()) + 1);
  EXPECT_STREQ(txt->get_word(), "rest");

  struct Case {
    const char* what;
    std::string text;
    int max;
    std::string block;
  };
  const Case cases[] = {
      {"carriage return alone is kept", "a\rb~", 100, "a\rb"},
      {"vertical tab passes the line end after it", "a\x0B\r\nb~", 100, "a\nb"},
      {"cut at max - 1 characters", "abcdefgh~", 4, "abc"},
      {"end of the text ends the block",
       std::string("ab\x1A"
                   "cd~"),
       100, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = text_of(c.text);
    // Unlike get_line, the size passed here includes the terminator: with 4, three characters are
    // kept. The buffer has exactly that size and is filled with '#', so the terminator must come
    // from the call.
    std::vector<char> buffer(static_cast<size_t>(c.max), '#');
    EXPECT_EQ(t->get_line_raw(buffer.data(), c.max), static_cast<int>(c.block.size()) + 1);
    EXPECT_EQ(std::string(buffer.data()), c.block);
  }
}

TEST(FileTxt, CharactersFindAndRewind) {
  auto txt = text_of("ab\r\n  cd [SECTION]  x\r\n");
  EXPECT_EQ(txt->get_char(0), 'a');
  EXPECT_EQ(txt->get_char(), 'a');
  EXPECT_EQ(txt->get_char(), 'b');
  EXPECT_EQ(txt->get_char(), 'c') << "line ends and the blanks after them are passed";
  // A successful find leaves the cursor behind the text it found, so the next word is "x". A
  // failed one runs on to the end, and only rewind makes the text readable again.
  ASSERT_NE(txt->find("[SECTION]"), nullptr);
  EXPECT_STREQ(txt->get_word(), "x");
  EXPECT_EQ(txt->find("[SECTION]"), nullptr);
  EXPECT_TRUE(txt->is_eof());
  txt->rewind();
  EXPECT_STREQ(txt->get_word(), "ab");
}

TEST(FileTxt, ReadsDataFiles) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  write_file(dir / "Scripts" / "Camera.txt", "cam 1\r\n");
  FileTxt txt("SCRIPTS\\CAMERA.TXT");
  EXPECT_FALSE(txt.is_open()) << "the file is closed once read";
  EXPECT_EQ(txt.text_size, 7u);
  EXPECT_STREQ(txt.get_word(), "cam");
  EXPECT_FLOAT_EQ(txt.get_float(), 1.0f);

  File f;
  ASSERT_EQ(f.open("SCRIPTS\\CAMERA.TXT"), 1);
  f.seek(4, 0);
  FileTxt part(&f, 1000);
  // 1000 bytes are asked for, but only "1" and its line end remain after offset 4.
  EXPECT_EQ(part.text_size, 3u);
  EXPECT_STREQ(part.get_word(), "1");

  EXPECT_FATAL(FileTxt("MISSING.TXT"), "Error opening file MISSING.TXT.");
}

}  // namespace

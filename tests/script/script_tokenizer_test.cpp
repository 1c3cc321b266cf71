// The splitter and the event-script reader: pieces, codes, lines, strings at their limit, and the
// reader's end and typed readers.
#include "script/script_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds its own copy of the text, so it stays valid after the reader in tokens_of is destroyed.
struct Tok {
  int32_t code;
  std::string text;
  int32_t line;
  bool operator==(const Tok&) const = default;
};

// googletest uses this to print tokens when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Tok& t) {
  return out << "{" << t.code << ", \"" << t.text << "\", line " << t.line << "}";
}

std::vector<Tok> tokens_of(const std::string& text) {
  EventScriptTokenizer reader;
  reader.tokenise(text.c_str());
  std::vector<Tok> out;
  for (const ScriptToken& t : reader.tokens()) out.push_back(Tok{t.code, t.text, t.line});
  return out;
}

struct TokenCase {
  const char* name;
  std::string text;
  std::vector<Tok> tokens;
};

TEST(ScriptTokenizer, CutsAndClassifiesTokens) {
  const std::vector<Tok> if_tokens = {{TOKEN_IF, "IF", 1},     {TOKEN_OPEN_PAREN, "(", 1},
                                      {TOKEN_NAME, "x", 1},    {TOKEN_EQUAL, "==", 1},
                                      {TOKEN_INTEGER, "1", 1}, {TOKEN_CLOSE_PAREN, ")", 1}};
  const std::string s254(254, 'a');
  // Blanks, parentheses, braces, commas, colons and quotes end a word, but operators do not:
  // "x==1" stays one word of code TOKEN_OTHER, while "x == 1" gives three tokens. A leading digit
  // makes a number, so "12ab" is an integer and ".5" is not a real. String tokens lose their
  // quotes.
  const TokenCase cases[] = {
      {"blank before a parenthesis", "IF (x == 1)", if_tokens},
      {"no blank before a parenthesis", "IF(x == 1)", if_tokens},
      {"a call",
       "FUNC(\"random_number\", 10)",
       {{TOKEN_FUNC, "FUNC", 1},
        {TOKEN_OPEN_PAREN, "(", 1},
        {TOKEN_STRING, "random_number", 1},
        {TOKEN_COMMA, ",", 1},
        {TOKEN_INTEGER, "10", 1},
        {TOKEN_CLOSE_PAREN, ")", 1}}},
      {"an operator joined to its operands is one word", "x==1", {{TOKEN_OTHER, "x==1", 1}}},
      {"operators standing apart",
       "x == 1",
       {{TOKEN_NAME, "x", 1}, {TOKEN_EQUAL, "==", 1}, {TOKEN_INTEGER, "1", 1}}},
      {"goto", "GOTO:3", {{TOKEN_GOTO, "GOTO", 1}, {TOKEN_COLON, ":", 1}, {TOKEN_INTEGER, "3", 1}}},
      {"negative literals and a lone minus",
       "-7 -7.5 - .5",
       {{TOKEN_INTEGER, "-7", 1}, {TOKEN_REAL, "-7.5", 1}, {TOKEN_SUBTRACT, "-", 1}, {TOKEN_OTHER, ".5", 1}}},
      {"keywords in any case", "id Id ID", {{TOKEN_ID, "id", 1}, {TOKEN_ID, "Id", 1}, {TOKEN_ID, "ID", 1}}},
      {"a word against a comment on the last line", "abc//comment", {{TOKEN_NAME, "abc", 1}}},
      {"the empty string", "\"\"", {{TOKEN_STRING, "", 1}}},
      {"254 characters", "\"" + s254 + "\"", {{TOKEN_STRING, s254, 1}}},
      {"a token after three line feeds", "\n\n\nEXIT", {{TOKEN_EXIT, "EXIT", 4}}},
      {"lines counted through comments and CR LF",
       "a // one\r\nb\r\n// two\r\nc",
       {{TOKEN_NAME, "a", 1}, {TOKEN_NAME, "b", 2}, {TOKEN_NAME, "c", 4}}},
      {"a slash alone is division",
       "a / b",
       {{TOKEN_NAME, "a", 1}, {TOKEN_DIVIDE, "/", 1}, {TOKEN_NAME, "b", 1}}},
      {"digits then letters are a number", "12ab", {{TOKEN_INTEGER, "12ab", 1}}},
      {"braces split words",
       "{x}",
       {{TOKEN_OPEN_BRACE, "{", 1}, {TOKEN_NAME, "x", 1}, {TOKEN_CLOSE_BRACE, "}", 1}}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.name;
}

TEST(ScriptTokenizer, RefusesUnclosedAndOverlongStrings) {
  struct Bad {
    const char* name;
    std::string text;
    std::string token;
    int32_t line;
  };
  // A string may not run past its line: the reported text goes up to and including the line feed,
  // and the line is the one where the string began. 254 characters are still accepted above, so
  // 255 is the first length refused.
  const Bad cases[] = {
      {"closed on no line", "x\n\"abc\nEXIT", "abc\n", 2},
      {"255 characters", "\"" + std::string(255, 'b') + "\"", std::string(255, 'b'), 1},
  };
  for (const Bad& c : cases) {
    try {
      tokens_of(c.text);
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.name;
    } catch (const ScriptBadToken& e) {
      EXPECT_EQ(e.text, c.token) << c.name;
      EXPECT_EQ(e.line, c.line) << c.name;
    }
  }
}

TEST(ScriptTokenizer, RefusesAWordLongerThanItsBuffer) {
  EXPECT_EQ(tokens_of(std::string(256, 'w')).size(), 1u);
  try {
    tokens_of("EXIT\n\n" + std::string(257, 'w'));
    ADD_FAILURE();
  } catch (const ScriptSyntaxError& e) {
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(e.text, "A word is longer than 256 characters.");
  }
}

TEST(ScriptTokenizer, ReaderStopsAtTheLastTokenAndReadsTypedValues) {
  EventScriptTokenizer reader;
  // Each typed reader moves on past what it has read, so a token must follow the last value; "abc"
  // serves as that and is where the cursor then rests.
  reader.tokenise("5 2.5 XYZ(1, -2.5, 3) abc");
  reader.start();
  EXPECT_EQ(reader.read_int(), 5);
  EXPECT_FLOAT_EQ(reader.read_float(), 2.5f);
  const ScriptVector v = reader.read_xyz();
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, -2.5f);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_STREQ(reader.current().text, "abc");
  try {
    // The cursor is already on the last token, so advancing throws and leaves it there.
    reader.advance();
    ADD_FAILURE();
  } catch (const ScriptReaderError& e) {
    EXPECT_STREQ(e.text, "Unexpected end-of-file.");
  }
  EXPECT_STREQ(reader.current().text, "abc") << "the cursor never leaves the list";

  struct Bad {
    const char* text;
    const char* message;
  };
  // Each row breaks the vector at another place: the opening parenthesis, a comma, the closing
  // parenthesis, a component, and the word XYZ itself.
  const Bad cases[] = {
      {"XYZ 1", "Expecting ( after XYZ!"},
      {"XYZ(1 2, 3) x", "Vector components must be seperated by a comma."},
      {"XYZ(1, 2, 3 x", "Expecting ) to close vector."},
      {"XYZ(1, abc, 3) x", "Expecting float."},
      {"abc x", "Expecting XYZ(...)!"},
  };
  for (const Bad& c : cases) {
    EventScriptTokenizer r;
    r.tokenise(c.text);
    r.start();
    try {
      r.read_xyz();
      ADD_FAILURE() << c.text;
    } catch (const ScriptReaderError& e) {
      EXPECT_STREQ(e.text, c.message) << c.text;
    }
  }
  EventScriptTokenizer r;
  r.tokenise("2.0 5");
  r.start();
  // The refused read leaves the cursor on "2.0", so the advance below reaches "5". Had the cursor
  // moved, that advance would throw at the last token.
  EXPECT_THROW(r.read_int(), ScriptReaderError);
  r.advance();
  // Stricter than read_xyz, which took the integers 1 and 3 as components above.
  EXPECT_THROW(r.read_float(), ScriptReaderError) << "an integer literal is no real";
}

}  // namespace

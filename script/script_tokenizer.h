// The event-script tokenizer: a splitter that cuts a text into pieces, and the event-script reader
// that classifies them and hands them to the compiler one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/string_pool.h"
#include "script/script_value.h"

// Token codes: literals, names, punctuation, keywords and operators.
enum ScriptTokenCode : int32_t {
  TOKEN_ADD = -50,
  TOKEN_SUBTRACT = -49,
  TOKEN_MULTIPLY = -48,
  TOKEN_DIVIDE = -47,
  TOKEN_POWER = -46,
  TOKEN_LESS = -45,
  TOKEN_GREATER = -44,
  TOKEN_LESS_EQUAL = -43,
  TOKEN_GREATER_EQUAL = -42,
  TOKEN_EQUAL = -41,
  TOKEN_NOT_EQUAL = -40,
  TOKEN_AND = -39,
  TOKEN_OR = -38,
  TOKEN_OPEN_PAREN = -37,
  TOKEN_CLOSE_PAREN = -36,
  TOKEN_INTEGER = 1,
  TOKEN_REAL = 2,
  TOKEN_STRING = 3,
  TOKEN_OPEN_BRACE = 4,
  TOKEN_CLOSE_BRACE = 5,
  TOKEN_ASSIGN = 6,
  TOKEN_COMMA = 7,
  TOKEN_COLON = 8,
  TOKEN_LINE_END = 9,
  TOKEN_EVENTSYSTEM = 10,
  TOKEN_ID = 11,
  TOKEN_INIT = 12,
  TOKEN_RESET = 13,
  TOKEN_WAIT = 14,
  TOKEN_CHOICE = 15,
  TOKEN_IF = 16,
  TOKEN_ELSE = 17,
  TOKEN_SPEAKER = 18,
  TOKEN_UNIT = 19,
  TOKEN_OBJECT = 20,
  TOKEN_GOTO = 21,
  TOKEN_EXIT = 22,
  TOKEN_FUNC = 23,
  TOKEN_DIALOG = 24,
  TOKEN_CAMERA = 25,
  TOKEN_ACTION = 26,
  TOKEN_XYZ = 27,
  TOKEN_SCRIPT = 28,
  TOKEN_INT_TYPE = 29,
  TOKEN_FLOAT_TYPE = 30,
  TOKEN_STRING_TYPE = 31,
  TOKEN_VECTOR_TYPE = 32,
  TOKEN_NAME = 33,
  TOKEN_OTHER = 34,
};

struct ScriptToken {
  const char* text;  // in the tokenizer's pool; a string's text without its quotes
  int32_t code;
  int32_t line;  // from 1
};

// A quoted string not closed on its line (or too long for its closing quote to fit): the text
// after the opening quote and its line.
struct ScriptBadToken {
  std::string text;
  int32_t line;
};

// A text thrown by the reader ("Unexpected end-of-file.", the typed readers' texts); the compile
// driver adds the current token.
struct ScriptReaderError {
  const char* text;
};

// A mistake found at a line; the compile driver puts the file name in front.
struct ScriptSyntaxError {
  std::string text;
  int32_t line;
};

class ScriptTokenizer {
 public:
  // The splitter's room for one piece: a quoted string keeps at most 254 characters between its
  // quotes, and a longer word is a mistake at its line.
  static constexpr int PIECE_MAX = 256;

  virtual ~ScriptTokenizer() = default;
  // Cuts the NUL-terminated text into pieces and hands each to add_token with its line.
  void tokenise(const char* text);
  virtual void add_token(const char* text, int32_t line) = 0;
  // A copy of the piece that lives as long as the tokenizer.
  const char* store_text(const char* text, int length);

 private:
  StringPool pool_;
};

class EventScriptTokenizer : public ScriptTokenizer {
 public:
  void add_token(const char* text, int32_t line) override;
  // The code of a piece's text; a quoted string's text loses its quotes. Throws ScriptBadToken for
  // a string not closed on its line.
  static int32_t classify(const char*& text, int32_t line);

  // Reading: start before parsing, then current and advance. The cursor never leaves the list.
  void start();
  const ScriptToken& current();
  // Throws "Unexpected end-of-file." on the last token.
  const ScriptToken& advance();
  // Typed readers: the value at the cursor, which then stands on the token after it.
  int32_t read_int();
  float read_float();
  ScriptVector read_xyz();

  size_t count() const { return tokens_.size(); }
  const std::vector<ScriptToken>& tokens() const { return tokens_; }
  int32_t line() const { return line_; }

 private:
  std::vector<ScriptToken> tokens_;
  size_t cursor_ = 0;
  int32_t line_ = 1;
};

// The value of a number literal's leading part, as the usual decimal conversions read it (int
// literals held to 32 bits).
int32_t script_int_literal(const char* text);
float script_real_literal(const char* text);

/*
 * Cuts script text into pieces, classifies each piece and lets a parser step through the resulting
 * tokens. tokenise runs a four-state machine over the characters and passes each finished piece,
 * copied into the pool, to the virtual add_token. The event-script reader gives the piece a code
 * and appends it to its list, whose texts point into that pool. Reading is a second phase: start
 * resets the cursor, current looks at a token and advance moves on.
 */
#include "script/script_tokenizer.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct Keyword {
  const char* text;
  int32_t code;
};

// Operators, parentheses, punctuation and keywords, in any letter case.
const Keyword keyword_list[] = {
    {"+", TOKEN_ADD},
    {"-", TOKEN_SUBTRACT},
    {"*", TOKEN_MULTIPLY},
    {"/", TOKEN_DIVIDE},
    {"^", TOKEN_POWER},
    {"<", TOKEN_LESS},
    {">", TOKEN_GREATER},
    {"<=", TOKEN_LESS_EQUAL},
    {">=", TOKEN_GREATER_EQUAL},
    {"==", TOKEN_EQUAL},
    {"!=", TOKEN_NOT_EQUAL},
    {"&&", TOKEN_AND},
    {"||", TOKEN_OR},
    {"(", TOKEN_OPEN_PAREN},
    {")", TOKEN_CLOSE_PAREN},
    {"{", TOKEN_OPEN_BRACE},
    {"}", TOKEN_CLOSE_BRACE},
    {"=", TOKEN_ASSIGN},
    {",", TOKEN_COMMA},
    {":", TOKEN_COLON},
    {"\n", TOKEN_LINE_END},
    {"EVENTSYSTEM", TOKEN_EVENTSYSTEM},
    {"ID", TOKEN_ID},
    {"INIT", TOKEN_INIT},
    {"RESET", TOKEN_RESET},
    {"WAIT", TOKEN_WAIT},
    {"CHOICE", TOKEN_CHOICE},
    {"IF", TOKEN_IF},
    {"ELSE", TOKEN_ELSE},
    {"SPEAKER", TOKEN_SPEAKER},
    {"UNIT", TOKEN_UNIT},
    {"OBJECT", TOKEN_OBJECT},
    {"GOTO", TOKEN_GOTO},
    {"EXIT", TOKEN_EXIT},
    {"FUNC", TOKEN_FUNC},
    {"DIALOG", TOKEN_DIALOG},
    {"CAMERA", TOKEN_CAMERA},
    {"ACTION", TOKEN_ACTION},
    {"XYZ", TOKEN_XYZ},
    {"SCRIPT", TOKEN_SCRIPT},
    {"INT", TOKEN_INT_TYPE},
    {"FLOAT", TOKEN_FLOAT_TYPE},
    {"STRING", TOKEN_STRING_TYPE},
    {"VECTOR", TOKEN_VECTOR_TYPE},
};
static_assert(sizeof(keyword_list) / sizeof(keyword_list[0]) == 44);

// Sorting and searching must share this case-blind order; the binary search fails on a list sorted
// any other way.
bool keyword_less(const Keyword& a, const Keyword& b) {
  return strcasecmp(a.text, b.text) < 0;
}

// The keyword code of a text, 0 when it is none.
int32_t keyword_code(const char* text) {
  static const std::vector<Keyword> sorted = [] {
    std::vector<Keyword> k(std::begin(keyword_list), std::end(keyword_list));
    std::sort(k.begin(), k.end(), keyword_less);
    return k;
  }();
  const Keyword key{text, 0};
  auto it = std::lower_bound(sorted.begin(), sorted.end(), key, keyword_less);
  // lower_bound gives only the first entry not less than the text, so equality is checked: GOTOX
  // lands on ID, and the comparison turns that into 0.
  return it != sorted.end() && strcasecmp(it->text, text) == 0 ? it->code : 0;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Characters that end a word without a blank. Operators other than / are not among them, so a + b
// makes three pieces but a+b stays one.
bool is_separator(char c) {
  return c == '(' || c == ')' || c == ',' || c == '{' || c == '}' || c == ':' || c == '/' || c == '"';
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

const char* script_value_type_name(ScriptValueType type) {
  switch (type) {
    case ScriptValueType::integer:
      return "int";
    case ScriptValueType::real:
      return "real";
    case ScriptValueType::string:
      return "string";
    case ScriptValueType::vector:
      return "vector";
    case ScriptValueType::none:
      break;
  }
  return "none";
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647. A text with no leading number
// gives 0.
int32_t script_int_literal(const char* text) {
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

float script_real_literal(const char* text) {
  return std::strtof(text, nullptr);
}

const char* ScriptTokenizer::store_text(const char* text, int length) {
  return pool_.add(text, length);
}

void ScriptTokenizer::tokenise(const char* text) {
  enum State { BETWEEN, WORD, QUOTED, COMMENT };
  State state = BETWEEN;
  char piece[PIECE_MAX + 1];
  int length = 0;
  int32_t line = 1;
  auto hand_over = [&] {
    piece[length] = 0;
    add_token(store_text(piece, length), line);
    length = 0;
    state = BETWEEN;
  };
  // A separator between pieces: a comment, a quoted string or a piece of its own.
  auto separator = [&](const char*& p) {
    if (p[0] == '/' && p[1] == '/') {
      state = COMMENT;
      ++p;
    } else if (p[0] == '"') {
      state = QUOTED;
      piece[0] = '"';
      length = 1;
    } else {
      piece[0] = p[0];
      length = 1;
      hand_over();
    }
  };
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    switch (state) {
      case BETWEEN:
        if (is_blank(c)) break;
        if (is_separator(c)) {
          separator(p);
        } else {
          piece[0] = c;
          length = 1;
          state = WORD;
        }
        break;
      case WORD:
        if (is_blank(c)) {
          hand_over();
        } else if (is_separator(c)) {
          hand_over();
          separator(p);
        } else {
          // A word of exactly 256 characters passes; the next character throws.
          if (length == PIECE_MAX) throw ScriptSyntaxError{"A word is longer than 256 characters.", line};
          piece[length++] = c;
        }
        break;
      case QUOTED:
        // Characters past the limit are dropped, the closing quote with them, so an overlong
        // string ends in something else and classify rejects it. A line break that ends the string
        // is rejected the same way.
        if (length < PIECE_MAX) piece[length++] = c;
        if (c == '"' || c == '\r' || c == '\n') hand_over();
        break;
      case COMMENT:
        if (c == '\n') state = BETWEEN;
        break;
    }
    // Counted after the switch, so a piece ended by this line break still gets the line it stood
    // on.
    if (c == '\n') ++line;
  }
  // The end of the text closes a last word or string; an open comment leaves no piece behind.
  if (state == WORD || state == QUOTED) hand_over();
}

// Keywords are looked up before the number test, so a lone - is the subtract operator and -5 an
// integer. text is a reference: for a string the caller's pointer moves past the opening quote.
int32_t EventScriptTokenizer::classify(const char*& text, int32_t line) {
  if (const int32_t code = keyword_code(text)) return code;
  if (is_digit(text[0]) || text[0] == '-') return std::strchr(text, '.') ? TOKEN_REAL : TOKEN_INTEGER;
  if (text[0] == '"') {
    ++text;
    const size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '"') throw ScriptBadToken{text, line};
    // The pool's copy is the tokenizer's own: the closing quote goes.
    const_cast<char*>(text)[n - 1] = 0;
    return TOKEN_STRING;
  }
  if (is_letter(text[0])) {
    for (const char* p = text + 1; *p; ++p)
      if (!is_letter(*p) && !is_digit(*p)) return TOKEN_OTHER;
    return TOKEN_NAME;
  }
  return TOKEN_OTHER;
}

void EventScriptTokenizer::add_token(const char* text, int32_t line) {
  if (!text || !*text) return;
  const int32_t code = classify(text, line);
  tokens_.push_back(ScriptToken{text, code, line});
}

void EventScriptTokenizer::start() {
  cursor_ = 0;
  line_ = 1;
}

// The returned reference points into the token list, so adding tokens can invalidate it.
const ScriptToken& EventScriptTokenizer::current() {
  static const ScriptToken none{"", TOKEN_OTHER, 0};
  if (tokens_.empty()) return none;
  // Line-end tokens are counted and stepped over (the splitter makes none).
  while (tokens_[cursor_].code == TOKEN_LINE_END && cursor_ + 1 < tokens_.size()) {
    ++line_;
    ++cursor_;
  }
  return tokens_[cursor_];
}

const ScriptToken& EventScriptTokenizer::advance() {
  // The cursor must stay on an element, because current indexes without a check; hence the last
  // token can be looked at but not stepped past.
  if (cursor_ + 1 >= tokens_.size()) throw ScriptReaderError{"Unexpected end-of-file."};
  ++cursor_;
  return current();
}

int32_t EventScriptTokenizer::read_int() {
  const ScriptToken& t = current();
  if (t.code != TOKEN_INTEGER) throw ScriptReaderError{"Expecting int."};
  const int32_t v = script_int_literal(t.text);
  // If the literal is the last token, advance throws and the value is not returned.
  advance();
  return v;
}

// Needs a literal with a point: 5 is refused here and 5.0 accepted, while read_xyz takes both.
float EventScriptTokenizer::read_float() {
  const ScriptToken& t = current();
  if (t.code != TOKEN_REAL) throw ScriptReaderError{"Expecting float."};
  const float v = script_real_literal(t.text);
  advance();
  return v;
}

// XYZ(1, 2.5, 3) gives the components 1, 2.5 and 3. Another token must follow the closing
// parenthesis, since the final advance throws at the end of the list.
ScriptVector EventScriptTokenizer::read_xyz() {
  if (current().code != TOKEN_XYZ) throw ScriptReaderError{"Expecting XYZ(...)!"};
  if (advance().code != TOKEN_OPEN_PAREN) throw ScriptReaderError{"Expecting ( after XYZ!"};
  advance();
  float c[3];
  for (int i = 0; i < 3; ++i) {
    if (current().code == TOKEN_INTEGER) {
      c[i] = static_cast<float>(script_int_literal(current().text));
      advance();
    } else {
      c[i] = read_float();
    }
    if (i < 2) {
      if (current().code != TOKEN_COMMA)
        throw ScriptReaderError{"Vector components must be seperated by a comma."};
      advance();
    } else if (current().code != TOKEN_CLOSE_PAREN) {
      throw ScriptReaderError{"Expecting ) to close vector."};
    }
  }
  advance();
  return ScriptVector{c[0], c[1], c[2]};
}

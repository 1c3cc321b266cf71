/*
 * Splits a particle script into classed tokens and reads number ranges, vectors, colours, event
 * times and blend operations from them. tokenise builds the whole list first, classing words
 * through a sorted keyword table; the read methods then walk it with current and next, which share
 * the position pos_. Each read method expects the position on the first token of its value and
 * leaves it on the token after. Anything malformed is reported by throwing ParticleScriptError.
 */
#include "world/particle_script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The name must be in upper case, because words are upper-cased before the search.
struct Keyword {
  const char* name;
  int cls;
};

// Sorted once by name; searched by bisection.
std::vector<Keyword> sorted_keywords() {
  // Entries may be added in any order, since the table is sorted below. Many words share a class,
  // so a reader that needs the exact property has to look at the token's text.
  std::vector<Keyword> table = {
      {"=", PT_EQUALS},
      {",", PT_COMMA},
      {"(", PT_OPEN_PAREN},
      {")", PT_CLOSE_PAREN},
      {"{", PT_OPEN_BRACE},
      {"}", PT_CLOSE_BRACE},
      {"PARTICLESYSTEM", PT_PARTICLESYSTEM},
      {"EVENTSEQUENCE", PT_EVENTSEQUENCE},
      {"RANDOM", PT_RANDOM},
      {"XYZ", PT_XYZ},
      {"RGBA", PT_RGBA},
      {"TEXTURE", PT_TEXTURE},
      {"MODEL", PT_MODEL},
      {"FADE", PT_FADE},
      {"SO", PT_SO},
      {"AT", PT_AT},
      {"INITIAL", PT_INITIAL},
      {"FINAL", PT_FINAL},
      {"POSITION", PT_POSITION},
      {"LIFETIME", PT_NUMERIC_PROPERTY},
      {"EMITRATE", PT_NUMERIC_PROPERTY},
      {"NUMPARTICLES", PT_NUMERIC_PROPERTY},
      {"LOOP", PT_NUMERIC_PROPERTY},
      {"TIMEDELAY", PT_NUMERIC_PROPERTY},
      {"SOURCEBLENDING", PT_NUMERIC_PROPERTY},
      {"DESTBLENDING", PT_NUMERIC_PROPERTY},
      {"FOLLOWCAMERA", PT_NUMERIC_PROPERTY},
      {"SELFROTATION", PT_NUMERIC_PROPERTY},
      {"SELFROTSPEED", PT_NUMERIC_PROPERTY},
      {"HAS_ROTATION", PT_NUMERIC_PROPERTY},
      {"ISSMO", PT_NUMERIC_PROPERTY},
      {"TEXTURENUMBER", PT_NUMERIC_PROPERTY},
      {"TEXTUREPERIOD", PT_NUMERIC_PROPERTY},
      {"RCHANGE", PT_NUMERIC_PROPERTY},
      {"ORIR", PT_NUMERIC_PROPERTY},
      {"ROTATION_SPEED", PT_NUMERIC_PROPERTY},
      {"SPAWNDIR", PT_VECTOR_PROPERTY},
      {"EMITRADIUS", PT_VECTOR_PROPERTY},
      {"GRAVITY", PT_VECTOR_PROPERTY},
      {"ORIENTATION", PT_VECTOR_PROPERTY},
      {"SELFROTAXIS", PT_VECTOR_PROPERTY},
      {"ROTATION_CENTER", PT_VECTOR_PROPERTY},
      {"ROTATION_AXIS", PT_VECTOR_PROPERTY},
      {"OFFSET", PT_VECTOR_PROPERTY},
      {"COLOROP", PT_COLOROP},
      {"ALPHAOP", PT_ALPHAOP},
      {"EVENTTIMER", PT_SCALAR_EVENT},
      {"SIZE", PT_SCALAR_EVENT},
      {"COLORRED", PT_SCALAR_EVENT},
      {"COLORGREEN", PT_SCALAR_EVENT},
      {"COLORBLUE", PT_SCALAR_EVENT},
      {"COLORALPHA", PT_SCALAR_EVENT},
      {"VELOCITYX", PT_SCALAR_EVENT},
      {"VELOCITYY", PT_SCALAR_EVENT},
      {"VELOCITYZ", PT_SCALAR_EVENT},
      {"VELOCITY", PT_VECTOR_EVENT},
      {"COLOR", PT_COLOR_EVENT},
  };
  // The search in classify compares with strcmp too; a different order here would make it miss
  // words.
  std::sort(table.begin(), table.end(),
            [](const Keyword& a, const Keyword& b) { return std::strcmp(a.name, b.name) < 0; });
  return table;
}

const std::vector<Keyword>& keywords() {
  // Built on the first call and kept, so the reference stays valid for later searches.
  static const std::vector<Keyword> table = sorted_keywords();
  return table;
}

// The equals sign is not a separator, so it needs blanks around it to become a token: "size=1"
// stays a single word of class PT_OTHER.
bool is_separator(char c) {
  return c == '(' || c == ')' || c == ',' || c == '{' || c == '}' || c == ':' || c == '/';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Only s is folded, so the prefix must be given in upper case.
bool starts_with_nocase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

int32_t particle_trunc(double v) {
  // NaN is the one value unequal to itself. It and the limits are handled first because converting
  // a double that does not fit an int32_t is undefined; in range, 2.9 gives 2 and -2.9 gives -2.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

std::string particle_upper(const std::string& word) {
  std::string out = word;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Takes strip characters off both ends and keeps at most 32 of the rest. With strip 1, a
// six-character token gives four characters, a two-character one gives an empty string, and a
// shorter one throws.
std::string particle_quoted_value(const std::string& token, int strip) {
  int length = static_cast<int>(token.size()) - 2 * strip;
  if (length < 0) {
    throw ParticleScriptError("Quoted value " + token + " is too short.");
  }
  return token.substr(static_cast<size_t>(strip), static_cast<size_t>(std::min(length, 32)));
}

// Replaces any earlier token list and goes back to its start, so references to old tokens end
// here. The text must end with a null character.
void ParticleScriptTokenizer::tokenise(const char* text) {
  tokens_.clear();
  pos_ = 0;
  std::string word;
  int line = 1;
  bool after_space = true;  // a separator here begins a word instead of ending one
  const char* p = text;
  auto flush = [&] {
    add_token(word, line);
    word.clear();
  };
  while (*p) {
    char c = *p;
    if (is_space(c)) {
      // Flushed before the line count goes up, so a word at the end of a line keeps that line's
      // number.
      flush();
      if (c == '\n') ++line;
      after_space = true;
      ++p;
      continue;
    }
    // Tested before the separators, as a slash is one of them. The line end is left in place for
    // the blank branch to count.
    if (c == '/' && p[1] == '/') {
      flush();
      while (*p && *p != '\r' && *p != '\n') ++p;
      after_space = true;
      continue;
    }
    if (c == '"') {
      flush();
      // The quotes stay in the token: classify knows a quoted value by the first one, and
      // particle_quoted_value can strip them. A string also ends at the line end.
      std::string quoted(1, '"');
      ++p;
      while (*p && *p != '"' && *p != '\r' && *p != '\n') quoted += *p++;
      if (*p == '"') {
        quoted += '"';
        ++p;
      }
      // The cut comes after the whole string has been consumed, so the excess does not turn into
      // further words.
      if (static_cast<int>(quoted.size()) > MAX_QUOTED) quoted.resize(MAX_QUOTED);
      add_token(quoted, line);
      after_space = false;
      continue;
    }
    if (is_separator(c)) {
      // In "Random(1, 2)" the parenthesis follows a word and becomes a token of its own. After a
      // blank it begins a word instead, so "(1" would stay together as one token.
      if (word.empty() && after_space) {
        // The separator starts a word that runs to the next blank or separator.
        word += c;
        ++p;
        after_space = false;
        continue;
      }
      flush();
      add_token(std::string(1, c), line);
      after_space = false;
      ++p;
      continue;
    }
    word += c;
    after_space = false;
    ++p;
  }
  // The last word may have no blank after it.
  flush();
}

void ParticleScriptTokenizer::add_token(const std::string& word, int line) {
  // Lets tokenise flush at each blank or separator without checking whether a word was begun.
  if (word.empty()) return;
  tokens_.push_back(ParticleToken{word, classify(word), line});
}

int ParticleScriptTokenizer::classify(const std::string& word) {
  if (word.empty()) return PT_OTHER;
  char c = word[0];
  // Only a digit or a minus sign starts a number: "0.5" is one, while ".5" ends up as PT_OTHER.
  if ((c >= '0' && c <= '9') || c == '-') return PT_NUMBER;
  if (c == '"') return PT_QUOTED;
  // The prefix alone decides the class; read_color_op and read_alpha_op later refuse names they do
  // not know.
  if (starts_with_nocase(word, "COLOR_")) return PT_COLOR_OP_NAME;
  if (starts_with_nocase(word, "ALPHA_")) return PT_ALPHA_OP_NAME;
  std::string upper = particle_upper(word);
  const auto& table = keywords();
  auto it = std::lower_bound(table.begin(), table.end(), upper, [](const Keyword& k, const std::string& w) {
    return std::strcmp(k.name, w.c_str()) < 0;
  });
  // The bisection gives the first entry not below the word, so equality must still be checked:
  // "SIZ" lands on "SIZE".
  if (it != table.end() && upper == it->name) return it->cls;
  return PT_OTHER;
}

const ParticleToken& ParticleScriptTokenizer::current() const {
  if (pos_ >= tokens_.size()) throw ParticleScriptError("Unexpected end-of-file.");
  return tokens_[pos_];
}

const ParticleToken& ParticleScriptTokenizer::next() {
  // The position stops at the end of the list, so further calls there keep throwing the
  // end-of-file error. It also means a value cannot be the script's last token, since its reader
  // steps past it.
  if (pos_ < tokens_.size()) ++pos_;
  return current();
}

void ParticleScriptTokenizer::expect_equals(const char* message) {
  // Call with the position on the word before the equals sign; it ends on the first token of the
  // value.
  if (next().cls != PT_EQUALS) throw ParticleScriptError(message);
  next();
}

namespace {
float number_of(const ParticleToken& t) {
  // strtod takes the longest leading number and ignores what follows, so "1.5x" reads as 1.5.
  return static_cast<float>(std::strtod(t.text.c_str(), nullptr));
}
}  // namespace

// A plain number gives equal ends, so a draw between them has no spread. Random(a, b) keeps its
// ends in the order written, without sorting them.
ValueRange ParticleScriptTokenizer::read_range() {
  ValueRange r;
  const ParticleToken& t = current();
  if (t.cls == PT_NUMBER) {
    r.min = r.max = number_of(t);
    next();
    return r;
  }
  if (t.cls != PT_RANDOM) throw ParticleScriptError("Expecting either Random(...) or a number value.");
  if (next().cls != PT_OPEN_PAREN) throw ParticleScriptError("Expecting opening paren after Random keyword.");
  if (next().cls != PT_NUMBER) throw ParticleScriptError("Expecting first number within Random(...).");
  r.min = number_of(current());
  if (next().cls != PT_COMMA) throw ParticleScriptError("Expecting comma within Random(...).");
  if (next().cls != PT_NUMBER) throw ParticleScriptError("Expecting second number within Random(...).");
  r.max = number_of(current());
  if (next().cls != PT_CLOSE_PAREN) throw ParticleScriptError("Missing close paren on Random(...).");
  next();
  return r;
}

VectorRange ParticleScriptTokenizer::read_xyz() {
  VectorRange v;
  if (current().cls != PT_XYZ) throw ParticleScriptError("Expecting XYZ(...)!");
  if (next().cls != PT_OPEN_PAREN) throw ParticleScriptError("Expecting ( after XYZ!");
  next();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (current().cls != PT_COMMA)
        throw ParticleScriptError("Vector components must be seperated by a comma.");
      next();
    }
    // read_range has already moved on to the comma or closing parenthesis, hence the checks on
    // current. XYZ(0, Random(1, 2), 5) gives min 0, 1, 5 and max 0, 2, 5.
    ValueRange r = read_range();
    v.min[i] = r.min;
    v.max[i] = r.max;
  }
  if (current().cls != PT_CLOSE_PAREN) throw ParticleScriptError("Expecting ) to close vector.");
  next();
  return v;
}

ColorRange ParticleScriptTokenizer::read_rgba() {
  if (current().cls != PT_RGBA) throw ParticleScriptError("Expecting RGBA(...)!");
  if (next().cls != PT_OPEN_PAREN) throw ParticleScriptError("Expecting ( after RGBA!");
  next();
  ValueRange r[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (current().cls != PT_COMMA)
        throw ParticleScriptError("Color components must be seperated by a comma.");
      next();
    }
    r[i] = read_range();
  }
  if (current().cls != PT_CLOSE_PAREN) throw ParticleScriptError("Expecting ) to close vector.");
  next();
  // Channels are read as floats on a 0 to 255 scale and lose their fraction here: 127.9 becomes
  // 127.
  auto byte = [](float f) { return static_cast<uint8_t>(particle_trunc(f)); };
  ColorRange c;
  c.min = ParticleColour{byte(r[0].min), byte(r[1].min), byte(r[2].min), byte(r[3].min)};
  c.max = ParticleColour{byte(r[0].max), byte(r[1].max), byte(r[2].max), byte(r[3].max)};
  return c;
}

// "at" takes a range from the script, while "initial" and "final" stand for the times the caller
// passes in and give equal ends.
void ParticleScriptTokenizer::read_time(ValueRange* range, bool* fade, float initial_time, float final_time) {
  *fade = false;
  if (current().cls == PT_FADE) {
    if (next().cls != PT_SO) throw ParticleScriptError("Expecting \"so\" after \"fade\".");
    *fade = true;
    next();
  }
  switch (current().cls) {
    case PT_AT:
      next();
      *range = read_range();
      return;
    case PT_INITIAL:
      // A fade is prepared by an earlier event, and the initial time leaves no room for one.
      if (*fade) throw ParticleScriptError("Cannot use \"fade so\" modifier on \"initial\" times.");
      range->min = range->max = initial_time;
      next();
      return;
    case PT_FINAL:
      range->min = range->max = final_time;
      next();
      return;
    default:
      throw ParticleScriptError(
          "Expected time specifier: \"[fade so] at\", \"initial\", or \"[fade so] final\"");
  }
}

int32_t ParticleScriptTokenizer::read_color_op() {
  const ParticleToken& t = current();
  if (t.cls != PT_COLOR_OP_NAME) {
    throw ParticleScriptError("Expecting color op mode (COLOR_MODULATE, COLOR_VERTEX or COLOR_TEXTURE).");
  }
  std::string u = particle_upper(t.text);
  int32_t op;
  if (u == "COLOR_MODULATE") {
    op = 0;
  } else if (u == "COLOR_VERTEX") {
    op = 1;
  } else if (u == "COLOR_TEXTURE") {
    op = 2;
  } else {
    // Reached by words that have the right prefix but are none of the three names.
    throw ParticleScriptError("Invalid color op mode!");
  }
  next();
  return op;
}

// The results 0, 16 and 32 use other bits than the 0, 1 and 2 of read_color_op, so a pair can be
// held in one number: 2 | 32 is 34.
int32_t ParticleScriptTokenizer::read_alpha_op() {
  const ParticleToken& t = current();
  if (t.cls != PT_ALPHA_OP_NAME) {
    throw ParticleScriptError("Expecting alpha op mode (ALPHA_MODULATE, ALPHA_VERTEX or ALPHA_TEXTURE).");
  }
  std::string u = particle_upper(t.text);
  int32_t op;
  if (u == "ALPHA_MODULATE") {
    op = 0;
  } else if (u == "ALPHA_VERTEX") {
    op = 16;
  } else if (u == "ALPHA_TEXTURE") {
    op = 32;
  } else {
    throw ParticleScriptError("Invalid alpha op mode!");
  }
  next();
  return op;
}

// Particle script words: the value forms of the format and the tokenizer that splits a script into
// classified tokens and reads ranges, vectors, colours, time specifiers and operation names.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct ValueRange {
  float min = 0;
  float max = 0;
};

struct VectorRange {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
};

struct ParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ColorRange {
  ParticleColour min;
  ParticleColour max;
};

// A compile error: the message is the report kept for the caller.
class ParticleScriptError : public std::runtime_error {
 public:
  explicit ParticleScriptError(const std::string& message) : std::runtime_error(message) {}
};

// Token classes.
enum ParticleTokenClass : int {
  PT_NUMBER = 1,
  PT_EQUALS = 2,
  PT_COMMA = 3,
  PT_OPEN_PAREN = 4,
  PT_CLOSE_PAREN = 5,
  PT_OPEN_BRACE = 6,
  PT_CLOSE_BRACE = 7,
  PT_QUOTED = 8,
  PT_PARTICLESYSTEM = 9,
  PT_EVENTSEQUENCE = 10,
  PT_RANDOM = 11,
  PT_XYZ = 12,
  PT_RGBA = 13,
  PT_TEXTURE = 14,
  PT_MODEL = 15,
  PT_FADE = 16,
  PT_SO = 17,
  PT_AT = 18,
  PT_INITIAL = 19,
  PT_FINAL = 20,
  PT_COLOR_OP_NAME = 21,
  PT_ALPHA_OP_NAME = 22,
  PT_POSITION = 23,
  PT_NUMERIC_PROPERTY = 24,
  PT_VECTOR_PROPERTY = 25,
  PT_COLOROP = 26,
  PT_ALPHAOP = 27,
  PT_SCALAR_EVENT = 28,
  PT_VECTOR_EVENT = 29,
  PT_COLOR_EVENT = 30,
  PT_OTHER = 31,
};

struct ParticleToken {
  std::string text;
  int cls = PT_OTHER;
  int line = 1;
};

class ParticleScriptTokenizer {
 public:
  static constexpr int MAX_QUOTED = 256;

  // Splits the text into words and classifies them; the current token is the first one.
  void tokenise(const char* text);
  void add_token(const std::string& word, int line);
  static int classify(const std::string& word);

  int count() const { return static_cast<int>(tokens_.size()); }
  const ParticleToken& current() const;
  bool at_end() const { return pos_ >= tokens_.size(); }
  // Advances; "Unexpected end-of-file." when no token follows.
  const ParticleToken& next();
  const ParticleToken& at(int i) const { return tokens_[static_cast<size_t>(i)]; }

  ValueRange read_range();
  VectorRange read_xyz();
  ColorRange read_rgba();
  void read_time(ValueRange* range, bool* fade, float initial_time, float final_time);
  int32_t read_color_op();
  int32_t read_alpha_op();

  // Expects "=" as the next token and steps past it; `message` otherwise.
  void expect_equals(const char* message);

 private:
  std::vector<ParticleToken> tokens_;
  size_t pos_ = 0;
};

// The text of a quoted token with `strip` characters dropped at each end, cut to 32 characters.
// A token shorter than both ends together is an error.
std::string particle_quoted_value(const std::string& token, int strip);

// A value converted to an integer towards zero; values beyond the int32 range (and NaN) are held
// at its ends (0 for NaN) instead of overflowing.
int32_t particle_trunc(double v);

// Upper-case copy of a word.
std::string particle_upper(const std::string& word);

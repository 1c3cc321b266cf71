// The value a script node holds: typed, one field per type.
#pragma once

#include <cstdint>
#include <string>

// Script strings are cut at this many characters wherever they are copied.
inline constexpr size_t SCRIPT_STRING_MAX = 400;

enum class ScriptValueType : int32_t { integer = 1, real = 2, string = 3, vector = 27, none = 34 };

struct ScriptVector {
  float x = 0, y = 0, z = 0;
};

struct ScriptValue {
  ScriptValueType type = ScriptValueType::none;
  int32_t integer = 0;
  float real = 0;
  std::string text;
  ScriptVector vector;

  void set_integer(int32_t v) {
    type = ScriptValueType::integer;
    integer = v;
  }
  void set_real(float v) {
    type = ScriptValueType::real;
    real = v;
  }
  // Cut at SCRIPT_STRING_MAX characters.
  void set_text(const std::string& v) {
    type = ScriptValueType::string;
    text = v.substr(0, SCRIPT_STRING_MAX);
  }
  void set_vector(const ScriptVector& v) {
    type = ScriptValueType::vector;
    vector = v;
  }
};

// "int", "real", "string", "vector" or "none".
const char* script_value_type_name(ScriptValueType type);

// The positional text formatter: "%1d", "%2,3f", "%1s", "%1r", "%1?{yes|no}", "%1p{one|more}",
// "%1q{none|one|more}", "%1j{first|second|...}" and "%%". Each argument carries its kind, so a
// directive that does not match its argument, or names one that was not given, shows TXT_BAD_ARG
// instead of reading a wrong value. Results lie in 8 rotating 256-byte buffers.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

// Shown in place of a directive whose argument is missing or of another kind.
inline constexpr const char* TXT_BAD_ARG = "<?>";

// One argument of the formatter: a 32-bit integer, a floating value or a text.
class TxtArg {
 public:
  enum class Kind : uint8_t { none, integer, floating, text };

  constexpr TxtArg() = default;
  template <std::integral T>
  constexpr TxtArg(T v) : kind_(Kind::integer), int_(static_cast<int32_t>(v)) {}
  constexpr TxtArg(double v) : kind_(Kind::floating), float_(v) {}
  constexpr TxtArg(float v) : kind_(Kind::floating), float_(v) {}
  constexpr TxtArg(const char* s) : kind_(Kind::text), text_(s) {}
  constexpr TxtArg(char* s) : kind_(Kind::text), text_(s) {}
  constexpr TxtArg(std::nullptr_t) : kind_(Kind::text) {}

  Kind kind() const { return kind_; }
  int32_t as_int() const { return int_; }
  double as_float() const { return float_; }
  const char* as_text() const { return text_; }

 private:
  Kind kind_ = Kind::none;
  int32_t int_ = 0;
  double float_ = 0;
  const char* text_ = nullptr;
};

// Formats with the given arguments (argument k is args[k - 1]). A format without directives and
// without "%%" comes back as itself; otherwise the result is the next rotating buffer.
const char* txt_vformat(const char* format, std::span<const TxtArg> args);

template <class... A>
const char* txt_format(const char* format, const A&... args) {
  const std::array<TxtArg, sizeof...(A)> list{TxtArg(args)...};
  return txt_vformat(format, list);
}

// Argument k is values[k - 1]; "f" reads the 4 bytes as a single-precision float. The values
// cannot hold texts: "s" shows TXT_BAD_ARG.
const char* txt_format_array(const char* format, const int32_t* values, int count);

// The next 256-byte result buffer; with a text, at most 255 of its bytes copied in.
char* txt_scratch(const char* text = nullptr);
// The next 32-byte buffer; with a text, at most 31 of its bytes copied in.
char* txt_scratch_small(const char* text = nullptr);

// Number texts in a 32-byte buffer. Styles: 1 plain "1,234", 2 money "$1,234", 3 percent "50%",
// 4 without separators; negatives in brackets.
const char* txt_int_text(int32_t value, int style);
// Two decimals only strictly between -1000 and 1000, rounded from the value's exact binary form;
// a value exactly halfway between two cents rounds away from zero: 0.125 gives "0.13", 0.375
// "0.38", -0.625 "(0.63)".
const char* txt_money_text(double value, int style);
// Roman numeral up to 3999; empty for 0 and below.
const char* txt_roman_text(int32_t value);

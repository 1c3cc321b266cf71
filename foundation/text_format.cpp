#include "foundation/text_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/char_ptr.h"

namespace {

constexpr int RESULT_SIZE = 256;
constexpr int SMALL_SIZE = 32;
constexpr int BUFFER_COUNT = 8;

char result_buffers[BUFFER_COUNT][RESULT_SIZE];
char small_buffers[BUFFER_COUNT][SMALL_SIZE];
int result_index = 0;
int small_index = 0;

// A bounded writer of bytes into a fixed buffer (one byte kept for the terminator).
class Out {
 public:
  Out(char* buffer, int size) : buf_(buffer), limit_(size - 1) {}
  bool full() const { return len_ >= limit_; }
  void byte(char c) {
    if (len_ < limit_) buf_[len_++] = c;
  }
  void text(const char* s) {
    while (*s && len_ < limit_) buf_[len_++] = *s++;
  }
  // Copies one whole character, or nothing when it does not fit.
  bool bytes(const char* s, int n) {
    if (len_ + n > limit_) {
      limit_ = len_;
      return false;
    }
    memcpy(buf_ + len_, s, static_cast<size_t>(n));
    len_ += n;
    return true;
  }
  int length() const { return len_; }
  void finish(int zeros = 1) {
    for (int i = 0; i < zeros; ++i) buf_[len_ + i] = 0;
  }

 private:
  char* buf_;
  int limit_;
  int len_ = 0;
};

// Digits of a magnitude with "," before every group of three counted from the right.
void grouped_digits(Out& out, const char* digits, int count, bool separators) {
  for (int i = 0; i < count; ++i) {
    if (separators && i > 0 && (count - i) % 3 == 0) out.byte(',');
    out.byte(digits[i]);
  }
}

void int_text(Out& out, int32_t value, int style) {
  bool negative = value < 0;
  int64_t magnitude = value;
  if (negative) magnitude = -magnitude;
  char digits[24];
  auto res = std::to_chars(digits, digits + sizeof digits, magnitude);
  if (negative) out.byte('(');
  if (style == 2) out.byte('$');
  grouped_digits(out, digits, static_cast<int>(res.ptr - digits), style != 4);
  if (style == 3) out.byte('%');
  if (negative) out.byte(')');
}

void money_text(Out& out, double value, int style) {
  bool negative = value < 0.0;
  double magnitude = std::fabs(value);
  // Fixed two decimals, rounded from the exact binary value; locale-independent. The only values
  // exactly halfway between two cents are the odd eighths (0.125, 0.375, ...): they go away from
  // zero, so they are moved to the next value above before the digits are made.
  const double eighths = magnitude * 8.0;  // exact
  if (eighths == std::floor(eighths) && std::fmod(eighths, 2.0) == 1.0)
    magnitude = std::nextafter(magnitude, HUGE_VAL);
  char fixed[400];
  auto res = std::to_chars(fixed, fixed + sizeof fixed, magnitude, std::chars_format::fixed, 2);
  if (res.ec != std::errc()) {
    strcpy(fixed, "0.00");
    res.ptr = fixed + 4;
  }
  *res.ptr = 0;
  const char* dot = strchr(fixed, '.');
  int int_count = dot ? static_cast<int>(dot - fixed) : static_cast<int>(res.ptr - fixed);
  // The integer part of a value below one has no digits of its own.
  const char* int_digits = fixed;
  if (int_count == 1 && fixed[0] == '0') int_count = 0;
  if (negative) out.byte('(');
  if (style == 2) out.byte('$');
  if (int_count > 0)
    grouped_digits(out, int_digits, int_count, true);
  else
    out.byte('0');
  if (value > -1000.0 && value < 1000.0) {
    out.byte('.');
    out.byte(dot && dot[1] ? dot[1] : '0');
    out.byte(dot && dot[1] && dot[2] ? dot[2] : '0');
  }
  if (style == 3) out.byte('%');
  if (negative) out.byte(')');
}

void roman_text(Out& out, int32_t value) {
  if (value <= 0) return;
  static const char* const units[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  static const char* const tens[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
  static const char* const hundreds[] = {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
  static const char* const thousands[] = {"", "M", "MM", "MMM", "", "", "", "", "", ""};
  out.text(thousands[(value / 1000) % 10]);
  out.text(hundreds[(value / 100) % 10]);
  out.text(tens[(value / 10) % 10]);
  out.text(units[value % 10]);
}

bool is_digit(CpChar c) {
  return c >= '0' && c <= '9';
}
bool is_brace_letter(CpChar c) {
  return c == '?' || c == 'p' || c == 'q' || c == 'j';
}

// Reads decimal digits, saturating; the position moves past them.
int read_number(CharPtr& p) {
  int n = 0;
  while (is_digit(*p)) {
    if (n < 100000) n = n * 10 + static_cast<int>(*p - '0');
    ++p;
  }
  return n;
}

// Moves past the next "}" (or to the end of the text).
void skip_braces(CharPtr& p) {
  while (*p && *p != '}') ++p;
  if (*p) ++p;
}

// The first pass: the highest argument number named, and whether "%%" occurs.
void scan_format(CharPtr p, int& highest, bool& has_percent) {
  highest = 0;
  has_percent = false;
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    ++p;
    if (*p == '%') {
      has_percent = true;
      ++p;
      continue;
    }
    if (!is_digit(*p)) continue;
    int number = read_number(p);
    if (*p == ',') {
      ++p;
      read_number(p);
    }
    if (!*p) return;
    CpChar letter = *p;
    ++p;
    if (number > highest) highest = number;
    if (is_brace_letter(letter)) skip_braces(p);
  }
}

class Formatter {
 public:
  Formatter(std::span<const TxtArg> args, bool floats_in_ints)
      : args_(args), floats_in_ints_(floats_in_ints) {}

  const char* run(const char* format) {
    int highest = 0;
    bool has_percent = false;
    scan_format(CharPtr(format), highest, has_percent);
    if (highest == 0 && !has_percent) return format;
    char* buffer = txt_scratch();
    int zeros = terminator_size < 1 ? 1 : terminator_size;
    Out out(buffer, RESULT_SIZE - zeros + 1);
    CharPtr p(format);
    while (*p && !out.full()) {
      if (*p != '%') {
        copy_char(out, p);
        continue;
      }
      ++p;
      if (*p == '%') {
        out.byte('%');
        ++p;
        continue;
      }
      if (!*p) break;
      if (!is_digit(*p)) {
        // "%" and a character that starts no directive: the "%" stays, the character goes.
        out.byte('%');
        ++p;
        continue;
      }
      if (!directive(out, p)) break;
    }
    out.finish(zeros);
    return buffer;
  }

 private:
  void copy_char(Out& out, CharPtr& p) {
    CharPtr next = p + 1;
    out.bytes(p.ptr(), static_cast<int>(next.ptr() - p.ptr()));
    p = next;
  }

  // One directive after its "%"; answers false when the text ends inside it.
  bool directive(Out& out, CharPtr& p) {
    int number = read_number(p);
    int style = 0;
    if (*p == ',') {
      ++p;
      style = read_number(p);
    }
    if (!*p) return false;
    if (style == 0) style = 1;
    CpChar letter = *p;
    ++p;
    bool in_range = number >= 1 && number <= 9;
    if (is_brace_letter(letter)) {
      // Outside 1..9 the text up to and including the next "}" goes, whether or not a "{" follows:
      // the first pass skips the same text.
      if (!in_range) {
        skip_braces(p);
        return true;
      }
      if (*p != '{') return true;
      ++p;
      const TxtArg* arg = integer_arg(number);
      if (!arg) {
        out.text(TXT_BAD_ARG);
        skip_braces(p);
        return true;
      }
      alternatives(out, p, letter, arg->as_int());
      return true;
    }
    if (!in_range) return true;
    switch (letter) {
      case 'r':
        if (number == 9) break;  // roman numerals take arguments 1 to 8 only
        [[fallthrough]];
      case 'd':
      case 'z': {
        const TxtArg* arg = integer_arg(number);
        if (!arg) {
          out.text(TXT_BAD_ARG);
        } else if (letter == 'd') {
          int_text(out, arg->as_int(), style);
        } else if (letter == 'z') {
          if (arg->as_int() != 0) int_text(out, arg->as_int(), style);
        } else if (arg->as_int() != 0) {
          roman_text(out, arg->as_int());
        }
        break;
      }
      case 'f': {
        const TxtArg* arg = number <= static_cast<int>(args_.size()) ? &args_[number - 1] : nullptr;
        if (arg && arg->kind() == TxtArg::Kind::floating)
          money_text(out, arg->as_float(), style);
        else if (arg && arg->kind() == TxtArg::Kind::integer)
          money_text(out, floats_in_ints_ ? bits_as_float(arg->as_int()) : arg->as_int(), style);
        else
          out.text(TXT_BAD_ARG);
        break;
      }
      case 's': {
        const TxtArg* arg = number <= static_cast<int>(args_.size()) ? &args_[number - 1] : nullptr;
        if (arg && arg->kind() == TxtArg::Kind::text && arg->as_text())
          text_arg(out, arg->as_text());
        else
          out.text(TXT_BAD_ARG);
        break;
      }
      default:
        break;
    }
    return true;
  }

  // An integer argument, or null when it is missing or of another kind.
  const TxtArg* integer_arg(int number) const {
    if (number > static_cast<int>(args_.size())) return nullptr;
    const TxtArg& arg = args_[number - 1];
    return arg.kind() == TxtArg::Kind::integer ? &arg : nullptr;
  }

  static float bits_as_float(int32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
  }

  // A text argument, copied by whole characters.
  void text_arg(Out& out, const char* text) {
    CharPtr t(text);
    while (*t && !out.full()) copy_char(out, t);
  }

  // Copies the chosen one of the alternatives "A|B|...}" (p is behind the "{").
  void alternatives(Out& out, CharPtr& p, CpChar letter, int32_t value) {
    int wanted;  // 1-based; 0 means the last one
    switch (letter) {
      case '?':
        wanted = value != 0 ? 1 : 2;
        break;
      case 'p':
        wanted = value == 0 || value == 1 ? 1 : 2;
        break;
      case 'q':
        wanted = value == 0 ? 1 : value == 1 ? 2 : 3;
        break;
      default:
        wanted = value;
        break;
    }
    if (letter == 'j') {
      int count = 1;
      for (CharPtr q = p; *q && *q != '}'; ++q)
        if (*q == '|') ++count;
      if (wanted < 1 || wanted > count) wanted = count;
    }
    int index = 1;
    while (*p && *p != '}') {
      if (*p == '|') {
        ++index;
        ++p;
        continue;
      }
      if (index == wanted)
        copy_char(out, p);
      else
        ++p;
    }
    if (*p) ++p;
  }

  std::span<const TxtArg> args_;
  bool floats_in_ints_;
};

}  // namespace

char* txt_scratch(const char* text) {
  char* buffer = result_buffers[result_index];
  result_index = (result_index + 1) % BUFFER_COUNT;
  if (text) {
    size_t n = strnlen(text, RESULT_SIZE - 1);
    memcpy(buffer, text, n);
    buffer[n] = 0;
  }
  return buffer;
}

char* txt_scratch_small(const char* text) {
  char* buffer = small_buffers[small_index];
  small_index = (small_index + 1) % BUFFER_COUNT;
  if (text) {
    size_t n = strnlen(text, SMALL_SIZE - 1);
    memcpy(buffer, text, n);
    buffer[n] = 0;
  }
  return buffer;
}

const char* txt_vformat(const char* format, std::span<const TxtArg> args) {
  if (!format) return format;
  return Formatter(args, false).run(format);
}

const char* txt_format_array(const char* format, const int32_t* values, int count) {
  if (!format) return format;
  TxtArg args[9];
  int n = values ? (count < 9 ? count : 9) : 0;
  for (int i = 0; i < n; ++i) args[i] = TxtArg(values[i]);
  return Formatter(std::span<const TxtArg>(args, static_cast<size_t>(n < 0 ? 0 : n)), true).run(format);
}

const char* txt_int_text(int32_t value, int style) {
  char* buffer = txt_scratch_small();
  Out out(buffer, SMALL_SIZE);
  int_text(out, value, style);
  out.finish();
  return buffer;
}

const char* txt_money_text(double value, int style) {
  char* buffer = txt_scratch_small();
  Out out(buffer, SMALL_SIZE);
  money_text(out, value, style);
  out.finish();
  return buffer;
}

const char* txt_roman_text(int32_t value) {
  char* buffer = txt_scratch_small();
  Out out(buffer, SMALL_SIZE);
  roman_text(out, value);
  out.finish();
  return buffer;
}

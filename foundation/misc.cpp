/*
 * Supplies small helpers: random numbers, rounding and overflow-aware arithmetic, directions,
 * number texts, text and fixed-width field handling, file checks, plain arrays and a spiral walk.
 * They are largely independent, but the number texts live in static buffers, so a returned pointer
 * holds its text only until a later call reuses that buffer. The text searches and the array
 * routines count positions from 1, which leaves 0 free to mean not found. The spiral table is
 * filled by the first Misc constructed and read by spiral_offset.
 */
#include "foundation/misc.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/string.h"
#include "foundation/text_format.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"
#include "platform/os/os_time.h"

Misc misc;
Misc misc_2;

namespace {
// Spiral cells 1..900, shared by every instance and built once.
int8_t spiral_x[Misc::SPIRAL_CELLS];
int8_t spiral_y[Misc::SPIRAL_CELLS];
int16_t spiral_count = 0;

// Cell e (from 1) of the square spiral: ring r starts at (-(r - 1), r), runs along y = r to (r, r),
// down x = r to (r, -r), along y = -r to (-r, -r) and up x = -r to (-r, r).
void spiral_cell(int64_t e, int64_t* x, int64_t* y) {
  if (e <= 1) {
    *x = *y = 0;
    return;
  }
  // Ring r ends at cell (2r + 1) squared: ring 1 holds cells 2 to 9, ring 2 cells 10 to 25.
  int64_t r = 1;
  while ((2 * r + 1) * (2 * r + 1) < e) ++r;
  // For e = 12, r is 2 and k is 12 - 9 - 1 = 2, so side is 0 and step 2, which gives the cell (1,
  // 2).
  const int64_t k = e - (2 * r - 1) * (2 * r - 1) - 1;  // 0 .. 8r - 1 along the ring
  const int64_t side = k / (2 * r), step = k % (2 * r);
  switch (side) {
    case 0:
      *x = -(r - 1) + step;
      *y = r;
      break;
    case 1:
      *x = r;
      *y = r - 1 - step;
      break;
    case 2:
      *x = r - 1 - step;
      *y = -r;
      break;
    default:
      *x = -r;
      *y = -r + 1 + step;
      break;
  }
}

int clamp_to_int(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Distances of 2^31 and more do not fit the answer: they answer INT_MAX.
int hypot_int(int64_t dx, int64_t dy) {
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  // Tested before squaring: with both distances at most INT_MAX, the sum of the squares still fits
  // in 63 bits.
  if (dx > INT_MAX || dy > INT_MAX) return INT_MAX;
  return clamp_to_int(Misc::isqrt(dx * dx + dy * dy));
}

bool is_space(char c) {
  return c == ' ';
}

// Null counts as an empty text, so substring and find_char accept a null source.
int text_length(const char* text) {
  return text ? static_cast<int>(std::strlen(text)) : 0;
}
}  // namespace

Misc::Misc() {
  flag_ = 0;
  // Later objects find the table full and skip the work. Cells up to 900 lie within 15 units of
  // the centre, so int8_t holds them.
  if (spiral_count != SPIRAL_CELLS) {
    for (int i = 0; i < SPIRAL_CELLS; ++i) {
      int64_t x, y;
      spiral_cell(i + 1, &x, &y);
      spiral_x[i] = static_cast<int8_t>(x);
      spiral_y[i] = static_cast<int8_t>(y);
    }
    spiral_count = SPIRAL_CELLS;
  }
}

// ---- random numbers

void Misc::randomize() {
  seed_ = static_cast<uint32_t>(std::time(nullptr));
}

int Misc::random(int n) {
  const uint32_t r = static_cast<uint32_t>(random15());
  // Scales a 15-bit draw to 0 .. n - 1 without a division: n = 100 and r = 16384 give 1638400 >>
  // 15 = 50. The product has 32 bits, so n up to 131072 does not wrap.
  return static_cast<int>((static_cast<uint32_t>(n) * r) >> 15);
}

float Misc::random_unit() {
  // Dividing by 32768 keeps the result below 1; random_unit_closed divides by 32767, so its
  // largest draw reaches 1.
  return static_cast<float>(random15()) * (1.0f / 32768.0f);
}

float Misc::random_unit_closed() {
  return static_cast<float>(random15()) * (1.0f / 32767.0f);
}

int Misc::random_int(int a, int b) {
  const double r = random15();
  // Both ends can come up, but each gets about half the share of an inner value: from 1 to 3, the
  // 2 takes half of the draws. The difference is taken as a double because b - a may overflow an
  // int.
  return a + static_cast<int>(r / 32767.0 * (static_cast<double>(b) - a) + 0.5);
}

int Misc::chance_start() {
  // The draw comes from the global misc, whichever object this runs on.
  chance_threshold_ = misc.random(100) + 1;
  chance_sum_ = 0;
  return chance_threshold_;
}

bool Misc::chance_add(int x) {
  chance_sum_ += x;
  // Shares are added call by call after one chance_start. With a threshold of 30, shares of 20 and
  // 15 answer false and then true, as 35 passes 30.
  return chance_threshold_ < chance_sum_;
}

// ---- rounding, clamping and arithmetic

int Misc::round(double x) {
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
  return x < 0 ? static_cast<int>(-std::floor(-x + 0.5)) : static_cast<int>(std::floor(x + 0.5));
}

float Misc::round_to(float x, int decimals, int mode) {
  float scale = 1.0f;
  for (int i = 0; i < decimals; ++i) scale *= 10.0f;
  float i_part;
  const float f = std::modf(x * scale, &i_part);
  // Mode 1 rounds down, mode 2 up, and other modes to the nearest, with an exact half going toward
  // zero. For 1.25 at one decimal, mode 1 gives 1.2 and mode 2 gives 1.3; for -1.25, mode 1 gives
  // -1.3.
  switch (mode) {
    case 1:
      return (f < 0 ? i_part - 1 : i_part) / scale;
    case 2:
      return (f > 0 ? i_part + 1 : i_part) / scale;
    default:
      if (f > 0.5f) return (i_part + 1) / scale;
      if (f < -0.5f) return (i_part - 1) / scale;
      return i_part / scale;
  }
}

float Misc::round_cents(float x) {
  return round_to(x * 100.0f, 0, 0) * 0.01f;
}

double Misc::round_decimals(double x, int16_t decimals) {
  for (int i = 0; i < decimals; ++i) x *= 10.0;
  // Halves go up, so -2.5 at 0 decimals gives -2, unlike round.
  x = std::floor(x + 0.5);
  for (int i = 0; i < decimals; ++i) x /= 10.0;
  return x;
}

int Misc::clamp(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

double Misc::clamp_double(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

int64_t Misc::isqrt(int64_t n) {
  if (n < 0) return 0;
  if (n < 16) {
    int64_t root = 0, sum = 0;
    // The sum of the first k odd numbers is k squared: for n = 10, 1 + 3 + 5 = 9 fits and adding 7
    // does not, so the root is 3.
    for (int64_t odd = 1; sum + odd <= n; odd += 2) {
      sum += odd;
      ++root;
    }
    return root;
  }
  // Bit by bit from the highest root bit down.
  int64_t root = 0;
  for (int bit = 31; bit >= 0; --bit) {
    const int64_t trial = root | (int64_t{1} << bit);
    // Asks whether trial squared is at most n. The division avoids the product, which could
    // overflow 64 bits for the high bits.
    if (trial <= n / trial) root = trial;
  }
  return root;
}

// Squares are taken in 64 bits: 32-bit products overflow beyond 46340 units.
int Misc::length(int dx, int dy) {
  return hypot_int(dx, dy);
}

int Misc::distance(int x1, int y1, int x2, int y2) {
  return hypot_int(int64_t{x2} - x1, int64_t{y2} - y1);
}

int Misc::distance_max(int x1, int y1, int x2, int y2) {
  // The distance is the larger of the two axis distances: from (0, 0) to (3, 4) it is 4.
  const int64_t dx = std::abs(int64_t{x2} - x1), dy = std::abs(int64_t{y2} - y1);
  return clamp_to_int(std::max(dx, dy));
}

int Misc::rect_gap(int l1, int t1, int r1, int b1, int l2, int t2, int r2, int b2) {
  // An axis on which the rectangles overlap or touch keeps a gap of 0. A right edge at 10 and a
  // left edge at 15 give h = 5, and the larger of v and h is the answer.
  int64_t v = 0, h = 0;
  if (b2 < t1) {
    v = int64_t{t1} - b2;
  } else if (b1 < t2) {
    v = int64_t{t2} - b1;
  }
  if (r2 < l1) {
    h = int64_t{l1} - r2;
  } else if (r1 < l2) {
    h = int64_t{l2} - r1;
  }
  return clamp_to_int(std::max(v, h));
}

bool Misc::ratio_within(double a, double b, double tolerance) {
  const bool a_larger = std::fabs(a) > std::fabs(b);
  const double e = a_larger ? a : b, g = a_larger ? b : a;
  // The value larger in magnitude sets the band: 100 and 95 at a tolerance of 0.1 test 95 against
  // 90 to 110. For a negative e the two bounds change places, hence the min and max below. The
  // bounds are exclusive, so two zeros answer false.
  const double p = e * (1 - tolerance), q = e * (1 + tolerance);
  return g > std::min(p, q) && g < std::max(p, q);
}

int32_t mul_div(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  // The product is taken in 64 bits, and the quotient is cut toward zero and then held to the int
  // range.
  const int64_t q = static_cast<int64_t>(a) * b / c;
  return clamp_to_int(q);
}

uint32_t mul_div_u(uint32_t a, uint32_t b, uint32_t c) {
  if (c == 0) return 0;
  const uint64_t q = static_cast<uint64_t>(a) * b / c;
  return q > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(q);
}

uint32_t mul_div_u_round(uint32_t a, uint32_t b, uint32_t c) {
  if (c == 0) return 0;
  const uint64_t p = static_cast<uint64_t>(a) * b;
  uint64_t q = p / c;
  // Rounds a half up: for c = 4 a remainder of 2 passes the limit of 1, while for c = 5 a
  // remainder of 2 does not pass 2.
  if (p % c > (c - 1) / 2) ++q;
  return q > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(q);
}

int32_t mul_div_round(int32_t a, int32_t b, int32_t c) {
  // The sign is turned in 64 bits because the magnitude of INT_MIN does not fit an int32_t.
  const auto magnitude = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? -int64_t{v} : v); };
  const int negatives = (a < 0) + (b < 0) + (c < 0);
  const int64_t q = mul_div_u_round(magnitude(a), magnitude(b), magnitude(c));
  // An odd number of negative inputs makes the result negative. As magnitudes are rounded, halves
  // go away from zero: -5 * 1 / 2 gives -3.
  return clamp_to_int(negatives % 2 ? -q : q);
}

// ---- directions

int Misc::direction_degrees(int y_sign, int x_sign) {
  static const int table[3][3] = {
      // x sign -1, 0, 1
      {225, 270, 315},  // y sign -1
      {180, 0, 0},      // y sign 0
      {135, 90, 45},    // y sign 1
  };
  // Signs outside -1 .. 1 answer 0, which is also the answer for no direction (0, 0) and for
  // straight along positive x.
  if (y_sign < -1 || y_sign > 1 || x_sign < -1 || x_sign > 1) return 0;
  return table[y_sign + 1][x_sign + 1];
}

void Misc::direction_quadrant(int degrees, int* y_sign, int* x_sign) {
  while (degrees < 0) degrees += 360;
  degrees %= 360;
  // Each axis has its own ranges, so a diagonal sets both: 60 gives y 1 and x 1, 90 gives y 1 and
  // x 0, and 180 gives y 0 and x -1.
  int y = 0, x = 0;
  if (degrees >= 45 && degrees <= 135) {
    y = 1;
  } else if (degrees >= 186 && degrees <= 353) {
    y = -1;
  }
  if (degrees >= 96 && degrees <= 264) {
    x = -1;
  } else if (degrees < 85 || degrees > 273) {
    x = 1;
  }
  if (y_sign) *y_sign = y;
  if (x_sign) *x_sign = x;
}

int Misc::direction8_delta(int a, int b) {
  // The second % brings a negative difference into 0 .. 7: for 1 and 7, -6 becomes 2. The shorter
  // way round is at most 4.
  const int d = ((a - b) % 8 + 8) % 8;
  return std::min(d, 8 - d);
}

// ---- number texts

namespace {
// Separate buffers let one number text, one money text and one int text be in use at the same
// time.
char number_buffer[32];
char money_buffer[32];
char int_buffer[16];

const char* keep(char* buffer, size_t size, const char* text) {
  std::snprintf(buffer, size, "%s", text ? text : "");
  return buffer;
}
}  // namespace

const char* Misc::number_text(int value, int style) {
  return keep(number_buffer, sizeof(number_buffer), txt_int_text(value, style));
}

const char* Misc::format_number(int value, int style) {
  return number_text(value, style);
}

const char* Misc::money_text(double value, int style) {
  return keep(money_buffer, sizeof(money_buffer), txt_money_text(value, style));
}

const char* Misc::int_text(int value) {
  std::snprintf(int_buffer, sizeof(int_buffer), "%d", value);
  return int_buffer;
}

const char* Misc::ordinal_text(int n) {
  static String text;
  text = number_text(n, 1);
  // The suffixes are French: "er" for 1 and "ème" otherwise, with the è as the single byte E8.
  // Building the text also replaces what number_buffer held.
  text += n == 1 ? "er" : "\xe8me";
  return text.c_str();
}

const char* Misc::roman_text(int n) {
  static String text;
  text = txt_roman_text(n);
  return text.c_str();
}

// ---- text helpers

int Misc::substring(char* dst, const char* src, int start, int count) {
  const int len = text_length(src);
  if (start < 1) start = 1;
  int n = 0;
  if (start <= len) {
    n = len - start + 1;
    // A negative count takes the rest of the text. From "abcdef", start 3 and count 2 give "cd"; a
    // start past the end gives an empty text.
    if (count >= 0 && count < n) n = count;
    std::memmove(dst, src + start - 1, n);
  }
  dst[n] = 0;
  return 1;
}

int Misc::find_char(const char* text, char c, int start, int end) {
  const int len = text_length(text);
  // A negative end, or one past the text, means the end of the text.
  if (end < 0 || end > len) end = len;
  for (int i = std::max(start, 1); i <= end; ++i) {
    if (text[i - 1] == c) return i;
  }
  return 0;
}

int Misc::find_text(const char* text, const char* sub, int start, int end) {
  const int len = text_length(text), sub_len = text_length(sub);
  if (end < 0 || end > len) end = len;
  // The whole match must lie within end: "cd" in "abcd" is found at 3, but not when end is 3.
  for (int i = std::max(start, 1); i + sub_len - 1 <= end; ++i) {
    if (std::memcmp(text + i - 1, sub, sub_len) == 0) return i;
  }
  return 0;
}

char Misc::to_upper(char c) {
  // Only the letters a to z change, whatever the locale; accented characters stay as they are.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char Misc::to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

namespace {
// Clips the window of count characters from position start to the text.
void window_of(const char* text, int start, int* count, const char** first) {
  const int len = text_length(text);
  if (start < 1) start = 1;
  const int avail = start <= len ? len - start + 1 : 0;
  // A negative count means the rest of the text. For four characters, start 2 and count 9, count
  // becomes 3; a start past the end makes it 0, so the callers read nothing.
  if (*count < 0 || *count > avail) *count = avail;
  *first = text ? text + start - 1 : text;
}
}  // namespace

int Misc::length_without_leading_blanks(const char* text, int start, int count) {
  const char* p;
  window_of(text, start, &count, &p);
  int n = 0;
  while (n < count && is_space(p[n])) ++n;
  return count - n;
}

int Misc::length_without_trailing_blanks(const char* text, int start, int count) {
  const char* p;
  window_of(text, start, &count, &p);
  int n = count;
  while (n > 0 && is_space(p[n - 1])) --n;
  return n;
}

void Misc::copy_trailing_blanks(char* dst, const char* src) {
  int n = text_length(src);
  while (n > 0 && is_space(src[n - 1])) --n;
  dst[n] = 0;
}

void Misc::copy_without_leading_blanks(char* dst, const char* src) {
  while (is_space(*src)) ++src;
  // trim_left passes one buffer as both source and target, so the two may overlap. The + 1 moves
  // the terminator too.
  std::memmove(dst, src, std::strlen(src) + 1);
}

void Misc::copy_first_word(char* dst, const char* src) {
  while (is_space(*src)) ++src;
  int n = 0;
  while (src[n] && !is_space(src[n])) ++n;
  std::memmove(dst, src, n);
  dst[n] = 0;
}

void Misc::trim_right(char* buffer) {
  int n = text_length(buffer);
  while (n > 0 && is_space(buffer[n - 1])) --n;
  buffer[n] = 0;
}

void Misc::trim_left(char* buffer) {
  copy_without_leading_blanks(buffer, buffer);
}

void Misc::keep_first_word(char* buffer) {
  copy_first_word(buffer, buffer);
}

void Misc::blanks(char* buffer, int n) {
  if (n < 0) n = 0;
  std::memset(buffer, ' ', n);
  buffer[n] = 0;
}

bool Misc::is_blank(const char* text, int length) {
  if (!text) return true;
  // A length of 0 or less checks the whole text; a terminator ends the check in either case.
  for (int i = 0; (length <= 0 || i < length) && text[i]; ++i) {
    if (!is_space(text[i])) return false;
  }
  return true;
}

void Misc::pad_right(char* buffer, int width, char stop) {
  if (width < 0) return;
  int from = -1;
  // Padding starts at the stop character, if there is one, and overwrites what follows: "AB|x"
  // with stop "|" and width 5 becomes "AB" and three blanks. A longer text is cut at width, and
  // the buffer must hold width + 1 bytes.
  if (stop) {
    const char* p = std::strchr(buffer, stop);
    if (p) from = static_cast<int>(p - buffer);
  }
  if (from < 0) from = text_length(buffer);
  for (int i = from; i < width; ++i) buffer[i] = ' ';
  buffer[width] = 0;
}

void Misc::wrap_at_blank(char* buffer, const char* text, int width) {
  const int len = text_length(text);
  const int n = std::clamp(width, 0, len);
  std::memmove(buffer, text, n);
  buffer[n] = 0;
  // The cut fell inside a word, so the text goes back to the last blank: "one two three" at width
  // 9 gives "one two". A single word with no blank before the cut stays cut at width.
  if (len > n && !is_space(text[n])) {
    const char* last = std::strrchr(buffer, ' ');
    if (last) buffer[last - buffer] = 0;
  }
}

bool Misc::is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ':' ||
         c == '\\' || c == '_';
}

bool Misc::equal(const char* a, const char* b) {
  if (!a || !b) return a == b;
  while (*b) {
    if (*a != *b) return false;
    ++a;
    ++b;
  }
  // The two sides are not alike: a may go on after a blank, so "AB CD" equals "AB", but "AB" does
  // not equal "AB " with its trailing blank.
  return *a == 0 || is_space(*a);
}

bool Misc::equal_exact(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

bool Misc::equal_nocase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    if (to_upper(*a) != to_upper(*b)) return false;
    // The characters matched on the line above, so a terminator here ends both texts.
    if (!*a) return true;
  }
}

int32_t Misc::text_hash(const char* text, int length) {
  if (!text) return 0;
  if (length < 0) length = text_length(text);
  uint32_t sum = 0;
  for (int i = 0; i < length; ++i) {
    // The cast makes bytes from 128 up negative whether or not the platform's char is signed, so
    // the hash stays the same.
    const int32_t c = static_cast<int8_t>(text[i]);
    // The running sum enters each step, so order counts: "AB" gives 65 + 66 * 67 = 4487, while
    // "BA" gives 4486. Unsigned arithmetic lets long texts wrap.
    sum += static_cast<uint32_t>(c) * (sum + static_cast<uint32_t>(i) + 1u);
  }
  return static_cast<int32_t>(sum);
}

// ---- fixed-width fields

char* Misc::copy_trim(char* dst, const void* field, int n) {
  n = std::clamp(n, 0, FIELD_LIMIT);
  // The field is copied before it is trimmed, so dst needs room for the full n bytes and the
  // terminator.
  std::memcpy(dst, field, n);
  while (n > 0 && is_space(dst[n - 1])) --n;
  dst[n] = 0;
  return dst;
}

void Misc::copy_trimmed(char* dst, const void* field, int n) {
  const char* p = static_cast<const char*>(field);
  if (n < 0) n = 0;
  while (n > 0 && is_space(p[n - 1])) --n;
  // Here the trimming came first, so dst needs room just for the trimmed text and its terminator;
  // there is no FIELD_LIMIT either.
  std::memmove(dst, p, n);
  dst[n] = 0;
}

int Misc::atoi_n(char* buffer, const void* field, int n) {
  n = std::clamp(n, 0, FIELD_LIMIT);
  // A fixed-width field has no terminator of its own; without the copy, digits of the next field
  // would be read as part of this number.
  std::memcpy(buffer, field, n);
  buffer[n] = 0;
  const char* p = buffer;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Held at 2147483648, so a long run of digits cannot overflow v, and INT_MIN can still be
    // reached with a minus sign.
    if (v > int64_t{INT_MAX} + 1) v = int64_t{INT_MAX} + 1;
  }
  return clamp_to_int(negative ? -v : v);
}

// Parsed the same way whatever the locale.
double Misc::atof_n(char* buffer, const void* field, int n) {
  n = std::clamp(n, 0, FIELD_LIMIT);
  std::memcpy(buffer, field, n);
  buffer[n] = 0;
  const char* p = buffer;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // std::from_chars would take a minus itself, so a second sign such as "--5" is refused here.
  if (*p == '-' || *p == '+') return 0.0;
  double v = 0.0;
  const auto result = std::from_chars(p, buffer + n, v, std::chars_format::general);
  if (result.ec != std::errc()) return 0.0;
  return negative ? -v : v;
}

// ---- files and time

bool Misc::file_exists(const char* path) {
  if (!path || !*path) return false;
  return !os::find_files(path).empty();
}

bool Misc::dir_exists(const char* path) {
  if (!path || !*path) return false;
  char copy[260];
  std::snprintf(copy, sizeof(copy), "%s", path);
  const size_t n = std::strlen(copy);
  // One closing separator is removed, so "DATA\" is tested as "DATA"; a separator alone leaves
  // nothing and answers false.
  if (n > 0 && (copy[n - 1] == '\\' || copy[n - 1] == '/')) copy[n - 1] = 0;
  if (!copy[0]) return false;
  const os::Path p = os::Path::data(copy);
  return p.ok() && os::is_folder(p);
}

int Misc::compare_file_times(const char* a, const char* b) {
  const auto time_of = [](const char* path, uint64_t* t) {
    if (!path || !*path) return false;
    const std::vector<os::DirEntry> found = os::find_files(path);
    if (found.empty()) return false;
    *t = found.front().write_time;
    return true;
  };
  uint64_t ta = 0, tb = 0;
  const bool has_a = time_of(a, &ta), has_b = time_of(b, &tb);
  // With both files found the answer is -1, 0 or 1 for a older, equal or newer. If only a is found
  // it is 2, if only b -2, and 0 if neither is.
  if (has_a && has_b) return ta < tb ? -1 : ta > tb;
  if (has_a) return 2;
  if (has_b) return -2;
  return 0;
}

void Misc::change_ext(char* dst, const char* name, const char* extension) {
  const char* dot = std::strchr(name, '.');
  const int keep = dot ? static_cast<int>(dot - name) + 1 : 0;
  std::memmove(dst, name, keep);
  std::strcpy(dst + keep, extension);
}

void Misc::file_name_part(char* dst, const char* path) {
  const char* part = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') part = p + 1;
  }
  // At most 260 characters are taken, so dst needs up to 261 bytes. A path that ends in a
  // separator gives an empty name.
  int n = std::min(text_length(part), 260);
  std::memmove(dst, part, n);
  dst[n] = 0;
}

uint32_t Misc::now_ms() {
  return os::now_ms();
}

void Misc::delay(float seconds) {
  const uint32_t wait = static_cast<uint32_t>(seconds * 1000.0f);
  const uint32_t start = now_ms();
  // The unsigned difference stays right when the millisecond clock wraps during the wait. The loop
  // keeps the thread busy until the time is over.
  while (now_ms() - start < wait) {
  }
}

// ---- plain arrays

void Misc::array_delete(void* base, int count, int size, int index) {
  if (index < 1 || index > count) return;
  uint8_t* p = static_cast<uint8_t*>(base);
  // Moves the records after the deleted one down by one place: with 5 records and index 2, three
  // move. The caller must lower its own count.
  std::memmove(p + static_cast<int64_t>(index - 1) * size, p + static_cast<int64_t>(index) * size,
               static_cast<size_t>(count - index) * size);
}

void* Misc::array_insert(void* base, int count, int size, int index, const void* record) {
  uint8_t* p = static_cast<uint8_t*>(base);
  if (index < 1) index = 1;
  if (index > count + 1) index = count + 1;
  uint8_t* at = p + static_cast<int64_t>(index - 1) * size;
  // The array must have room for count + 1 records. The move comes before the copy, so record must
  // not point at a place that is shifted.
  if (index <= count) std::memmove(at + size, at, static_cast<size_t>(count - index + 1) * size);
  if (record) {
    std::memcpy(at, record, size);
  } else {
    std::memset(at, 0, size);
  }
  return at;
}

int Misc::binary_search(const void* key, const void* base, int count, int size, SearchCompare compare,
                        int* insert_pos) {
  const uint8_t* p = static_cast<const uint8_t*>(base);
  const auto rec = [&](int i) { return p + static_cast<int64_t>(i - 1) * size; };
  int pos;
  // Keys outside the records are settled first, so the loops below can rely on the key lying
  // between the first and the last record.
  if (count < 1 || compare(key, rec(1)) < 0) {
    if (insert_pos) *insert_pos = 1;
    return 0;
  }
  if (compare(key, rec(count)) > 0) {
    if (insert_pos) *insert_pos = count + 1;
    return 0;
  }
  // Insert position: after every record equal to the key.
  int low = 1, high = count;
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    if (compare(key, rec(mid)) < 0) {
      high = mid;
    } else {
      low = mid;
    }
  }
  // The loops do not compare the last record when high has not moved, so it is tested here. For
  // 10, 20, 20, 30 and the key 20, the insert position is 4 and the result below is 2.
  pos = compare(key, rec(high)) == 0 ? high + 1 : low + 1;
  if (insert_pos) *insert_pos = pos;
  // Result: the first record equal to the key.
  low = 1;
  high = count;
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    if (compare(key, rec(mid)) > 0) {
      low = mid;
    } else {
      high = mid;
    }
  }
  if (compare(key, rec(low)) == 0) return low;
  if (compare(key, rec(high)) == 0) return high;
  return 0;
}

void Misc::fill_words(void* dst, uint16_t value, int n) {
  uint8_t* p = static_cast<uint8_t*>(dst);
  // Copied byte by byte, so dst need not be aligned for 16-bit access.
  for (int i = 0; i < n; ++i) std::memcpy(p + 2 * i, &value, 2);
}

void Misc::fill_except(void* base, uint8_t byte, int size, int n, const FillRange* ranges) {
  uint8_t* block = static_cast<uint8_t*>(base);
  // Everything before this offset is settled, either filled or inside a kept range. Ranges may
  // overlap and come in any order: with size 10 and kept offsets 2 to 3 and 3 to 5, the bytes 0, 1
  // and 6 to 9 are filled.
  int64_t at = 0;  // offsets inside the block
  for (;;) {
    // The non-empty range with the lowest start that still reaches past the current point.
    int64_t best_start = -1, best_end = -1;
    for (int i = 0; i < n; ++i) {
      if (ranges[i].length <= 0) continue;
      int64_t start = static_cast<const uint8_t*>(ranges[i].address) - block;
      int64_t end = start + ranges[i].length;
      start = std::clamp<int64_t>(start, 0, size);
      end = std::clamp<int64_t>(end, 0, size);
      // A range that ends here or earlier is done with. The chosen range therefore ends past at,
      // so each pass moves on and the loop ends.
      if (end <= at) continue;
      if (best_start < 0 || start < best_start || (start == best_start && end > best_end)) {
        best_start = start;
        best_end = end;
      }
    }
    if (best_start < 0) break;
    if (best_start > at) std::memset(block + at, byte, best_start - at);
    at = std::max(at, best_end);
    if (at >= size) return;
  }
  if (at < size) std::memset(block + at, byte, size - at);
}

void Misc::bit_set(uint32_t* word, int n) {
  // A shift by 32 or more is undefined for a 32-bit value, so such bits are ignored.
  if (word && n >= 0 && n < 32) *word |= uint32_t{1} << n;
}

// ---- spiral walk

void Misc::spiral_offset(int16_t n, int16_t width, int16_t height, int16_t* dx, int16_t* dy) {
  const int64_t d = std::min<int64_t>(width, height) + 1;
  const int64_t cells = d * d;
  int64_t e = 1;
  // Wraps n into 1 .. cells, also for 0 and below. A width of 2 and a height of 5 give 9 cells, so
  // n = 10 is the centre again and n = 0 is cell 9.
  if (cells > 0) e = ((int64_t{n} - 1) % cells + cells) % cells + 1;
  int64_t x, y;
  // Cells past the table are computed directly by the same rule that filled it.
  if (e <= spiral_count) {
    x = spiral_x[e - 1];
    y = spiral_y[e - 1];
  } else {
    spiral_cell(e, &x, &y);
  }
  if (dx) *dx = static_cast<int16_t>(x);
  if (dy) *dy = static_cast<int16_t>(y);
}

// Small services used everywhere: random numbers, rounding and clamping, integer distances,
// number texts, text and fixed-width field helpers, file tests, plain-array shifts, binary
// search and the square-spiral walk.
#pragma once

#include <cstdint>

class Misc {
 public:
  // A byte range that Misc::fill_except leaves alone.
  struct FillRange {
    const void* address;
    int length;
  };
  using SearchCompare = int (*)(const void* key, const void* record);

  static constexpr int SPIRAL_CELLS = 900;
  static constexpr int FIELD_LIMIT = 120;  // fixed-width field helpers copy at most this many bytes

  Misc();
  ~Misc() = default;

  // Flag.
  void set_flag() { flag_ = 1; }
  void clear_flag() { flag_ = 0; }
  bool flag() const { return flag_ > 0; }

  // Random numbers: every draw first advances the seed.
  void randomize();
  void set_seed(uint32_t s) { seed_ = s; }
  uint32_t seed() const { return seed_; }
  uint32_t random32() {
    seed_ = seed_ * 22695477u + 1u;
    return seed_;
  }
  int random15() { return static_cast<int>((random32() >> 16) & 0x7FFF); }
  int random(int n);
  float random_unit();
  float random_unit_closed();
  int random_int(int a, int b);
  float random_float(float a, float b) { return a + static_cast<float>(random15()) / 32767.0f * (b - a); }
  int chance_start();
  bool chance_add(int x);

  // Rounding, clamping and arithmetic.
  static int round(double x);
  static float round_to(float x, int decimals, int mode);
  static float round_cents(float x);
  static double round_decimals(double x, int16_t decimals);
  static int clamp(int v, int lo, int hi);
  static double clamp_double(double v, double lo, double hi);
  static int64_t isqrt(int64_t n);
  static int length(int dx, int dy);
  static int distance(int x1, int y1, int x2, int y2);
  static int distance_max(int x1, int y1, int x2, int y2);
  static int rect_gap(int l1, int t1, int r1, int b1, int l2, int t2, int r2, int b2);
  static bool ratio_within(double a, double b, double tolerance);

  // Directions.
  static int direction_degrees(int y_sign, int x_sign);
  static void direction_quadrant(int degrees, int* y_sign, int* x_sign);
  static int direction8_delta(int a, int b);

  // Number texts, each in its own static buffer overwritten by the next call.
  static const char* number_text(int value, int style = 1);
  static const char* format_number(int value, int style = 1);
  static const char* money_text(double value, int style = 1);
  static const char* int_text(int value);
  static const char* ordinal_text(int n);
  static const char* roman_text(int n);

  // Text helpers; positions count from 1, a count or end of -1 means up to the terminator.
  static int substring(char* dst, const char* src, int start, int count);
  static int find_char(const char* text, char c, int start = 1, int end = -1);
  static int find_text(const char* text, const char* sub, int start = 1, int end = -1);
  static char to_upper(char c);
  static char to_lower(char c);
  static int length_without_leading_blanks(const char* text, int start, int count);
  static int length_without_trailing_blanks(const char* text, int start, int count);
  static void copy_trailing_blanks(char* dst, const char* src);
  static void copy_without_leading_blanks(char* dst, const char* src);
  static void copy_first_word(char* dst, const char* src);
  static void trim_right(char* buffer);
  static void trim_left(char* buffer);
  static void keep_first_word(char* buffer);
  static void blanks(char* buffer, int n);
  static bool is_blank(const char* text, int length = 0);
  static void pad_right(char* buffer, int width, char stop = 0);
  static void wrap_at_blank(char* buffer, const char* text, int width);
  static bool is_name_char(char c);
  static bool equal(const char* a, const char* b);
  static bool equal_exact(const char* a, const char* b);
  static bool equal_nocase(const char* a, const char* b);
  static int32_t text_hash(const char* text, int length = -1);

  // Fixed-width (blank-padded, unterminated) field helpers.
  static char* copy_trim(char* dst, const void* field, int n);
  static void copy_trimmed(char* dst, const void* field, int n);
  static int atoi_n(char* buffer, const void* field, int n);
  static double atof_n(char* buffer, const void* field, int n);

  // Files and time.
  // Data paths: "SAVE\\*.SAV" style patterns are allowed in file_exists; folders count.
  static bool file_exists(const char* path);
  static bool dir_exists(const char* path);
  // -1, 0, 1 comparing the last-write times; 2 when only a exists, -2 when only b, 0 when neither.
  static int compare_file_times(const char* a, const char* b);
  static void change_ext(char* dst, const char* name, const char* extension);
  static void file_name_part(char* dst, const char* path);
  static uint32_t now_ms();
  static void delay(float seconds);

  // Plain arrays of fixed-size records; indexes count from 1, the caller keeps the count.
  static void array_delete(void* base, int count, int size, int index);
  static void* array_insert(void* base, int count, int size, int index, const void* record);
  static int binary_search(const void* key, const void* base, int count, int size, SearchCompare compare,
                           int* insert_pos);
  static void fill_words(void* dst, uint16_t value, int n);
  static void fill_except(void* base, uint8_t byte, int size, int n, const FillRange* ranges);
  static void bit_set(uint32_t* word, int n);

  // Cell n (from 1) of the square spiral around the origin.
  static void spiral_offset(int16_t n, int16_t width, int16_t height, int16_t* dx, int16_t* dy);

 private:
  int8_t flag_ = 0;
  uint32_t seed_ = 0;
  int32_t chance_threshold_ = 0;
  int32_t chance_sum_ = 0;
};

extern Misc misc;
extern Misc misc_2;

// a x b / c with a 64-bit product; quotient toward zero. A zero divisor answers 0 and a quotient
// beyond 32 bits is clamped.
int32_t mul_div(int32_t a, int32_t b, int32_t c);
uint32_t mul_div_u(uint32_t a, uint32_t b, uint32_t c);
uint32_t mul_div_u_round(uint32_t a, uint32_t b, uint32_t c);
int32_t mul_div_round(int32_t a, int32_t b, int32_t c);

/*
 * Keeps one table of text routines in force and swaps it as a whole when the code page changes, so
 * callers step, copy, search, compare and change case without knowing the encoding. The modes are
 * single bytes, C library multibyte characters, 16-bit units and lead-byte pairs. set_code_page
 * picks the table together with the terminator size and, for mode 3, the lead-byte flags;
 * load_code_page feeds it from a text file and reset_code_page returns to mode 0. This state and
 * the C locale are global, so a text is read by the mode in force at the time of the call.
 */
#include "foundation/code_page.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

namespace {

using u8 = unsigned char;

// Plain char may be signed, so bytes from 0x80 up are made unsigned before they serve as character
// values or as an index into lead_byte_flags.
inline u8 byte_at(const char* p, int i = 0) {
  return static_cast<u8>(p[i]);
}

// ---- Windows-1252 letter pairs (mode 0, and mode 1 on the built-in code page) ----

CpChar lower_1252(CpChar c) {
  if (c > 0xFF) return c;
  // Upper and lower case lie 32 apart in these ranges. 0xD7 is left out because it is the
  // multiplication sign, not a letter; the pairs with another distance follow in the switch.
  if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return c + 32;
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8E:
      return 0x9E;
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}

CpChar upper_1252(CpChar c) {
  if (c > 0xFF) return c;
  // Mirrors lower_1252: 0xF7, the division sign, is left out, and 0xFF is left to the switch
  // because its capital is 0x9F rather than 0xDF.
  if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return c - 32;
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

// Locale order of two byte texts; the "C" locale gives byte order.
int collate_texts(const std::string& a, const std::string& b) {
  return strcoll(a.c_str(), b.c_str());
}

// ---- mode 0: single bytes ----

CpChar m0_get(const char* p) {
  return byte_at(p);
}
char* m0_advance(const char* p) {
  return const_cast<char*>(p + 1);
}
char* m0_put(char* p, CpChar c) {
  *p = static_cast<char>(c & 0xFF);
  return p + 1;
}
int m0_length(const char* s) {
  return static_cast<int>(strlen(s));
}
char* m0_copy(char* d, const char* s) {
  return strcpy(d, s);
}
// Follows strncpy: a short source is padded with zero bytes up to n, and a source of n or more
// bytes leaves the destination without a terminator. m0_append_n differs, as strncat adds a
// terminator after the n bytes.
char* m0_copy_n(char* d, const char* s, int n) {
  return n > 0 ? strncpy(d, s, static_cast<size_t>(n)) : d;
}
char* m0_append(char* d, const char* s) {
  return strcat(d, s);
}
char* m0_append_n(char* d, const char* s, int n) {
  return n > 0 ? strncat(d, s, static_cast<size_t>(n)) : d;
}
char* m0_find_char(const char* s, CpChar c) {
  // strchr converts its argument to char, so without this test 0x141 would match the byte 0x41.
  if (c > 0xFF) return nullptr;
  return const_cast<char*>(strchr(s, static_cast<int>(c)));
}
char* m0_find_last_char(const char* s, CpChar c) {
  if (c > 0xFF) return nullptr;
  return const_cast<char*>(strrchr(s, static_cast<int>(c)));
}
char* m0_find_text(const char* s, const char* t) {
  return const_cast<char*>(strstr(s, t));
}
int m0_compare(const char* a, const char* b) {
  return strcmp(a, b);
}
int m0_compare_n(const char* a, const char* b, int n) {
  return n > 0 ? strncmp(a, b, static_cast<size_t>(n)) : 0;
}
int m0_collate(const char* a, const char* b) {
  return strcoll(a, b);
}
// strcoll takes no length, so the prefixes are copied into strings of their own. strnlen stops at
// the terminator when a text is shorter than n.
int m0_collate_n(const char* a, const char* b, int n) {
  if (n <= 0) return 0;
  return collate_texts(std::string(a, strnlen(a, static_cast<size_t>(n))),
                       std::string(b, strnlen(b, static_cast<size_t>(n))));
}
std::string lowered_1252(const char* s, size_t n) {
  std::string out(s, strnlen(s, n));
  for (char& ch : out) ch = static_cast<char>(lower_1252(static_cast<u8>(ch)));
  return out;
}
int m0_collate_nocase(const char* a, const char* b) {
  return collate_texts(lowered_1252(a, SIZE_MAX), lowered_1252(b, SIZE_MAX));
}
int m0_collate_n_nocase(const char* a, const char* b, int n) {
  if (n <= 0) return 0;
  return collate_texts(lowered_1252(a, static_cast<size_t>(n)), lowered_1252(b, static_cast<size_t>(n)));
}
char* m0_to_lower(char* s) {
  for (char* p = s; *p; ++p) *p = static_cast<char>(lower_1252(byte_at(p)));
  return s;
}
char* m0_to_upper(char* s) {
  for (char* p = s; *p; ++p) *p = static_cast<char>(upper_1252(byte_at(p)));
  return s;
}

// ---- mode 1: the multibyte characters of the C library's code page ----
// Either the built-in single-byte Windows-1252 code page, or the character set of the locale
// selected for LC_CTYPE (each character is as long as the C library's conversion says).

bool mb_uses_locale = false;

// Feeds the C library one byte at a time until it reports a complete character. For C3 A9 in UTF-8
// the first byte gives -2 (incomplete), the second completes it, and the answer is 2. An invalid
// or cut-off sequence counts as one byte, so a walk always moves forward and does not jump over
// the terminator.
int mb_len(const char* p) {
  if (!mb_uses_locale || byte_at(p) < 0x80) return 1;
  mbstate_t state{};
  for (int k = 0; k < MB_LEN_MAX; ++k) {
    if (k > 0 && p[k] == 0) return 1;
    size_t r = mbrlen(p + k, 1, &state);
    if (r == static_cast<size_t>(-2)) continue;
    if (r == static_cast<size_t>(-1) || r == 0) return 1;
    return k + 1;
  }
  return 1;
}

// The value is the character's own bytes with the first one highest, not a Unicode number: C3 A9
// gives 0xC3A9. mb_bytes reverses this.
CpChar mb_value(const char* p, int len) {
  CpChar v = 0;
  for (int i = 0; i < len; ++i) v = (v << 8) | byte_at(p, i);
  return v;
}

// Bytes of a character value, high first; answers the count (1 to 4).
int mb_bytes(CpChar c, char out[4]) {
  // The size of the value decides the length: 0xC3A9 is above 0xFF and gives two bytes. Zero gives
  // one zero byte, which lets m1_put write a terminator.
  int n = c > 0xFFFFFF ? 4 : c > 0xFFFF ? 3 : c > 0xFF ? 2 : 1;
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>((c >> (8 * (n - 1 - i))) & 0xFF);
  return n;
}

CpChar m1_get(const char* p) {
  if (*p == 0) return 0;
  return mb_value(p, mb_len(p));
}
char* m1_advance(const char* p) {
  return const_cast<char*>(p + (*p ? mb_len(p) : 1));
}
// Writes one to four bytes and adds no terminator. Mode 3 uses it too, because its pair values
// also hold the lead byte in the high position.
char* m1_put(char* p, CpChar c) {
  char bytes[4];
  int n = mb_bytes(c, bytes);
  memcpy(p, bytes, static_cast<size_t>(n));
  return p + n;
}
int m1_length(const char* s) {
  int n = 0;
  for (const char* p = s; *p; p += mb_len(p)) ++n;
  return n;
}
// Bytes of at most n characters of s.
int m1_bytes_of_chars(const char* s, int n) {
  const char* p = s;
  for (int i = 0; i < n && *p; ++i) p += mb_len(p);
  return static_cast<int>(p - s);
}
// Bytes of whole characters of s that fit in n bytes.
int m1_whole_bytes(const char* s, int n) {
  // A character that would cross the limit is left out whole: with n of 2, "a" followed by a
  // two-byte character gives 1.
  const char* p = s;
  while (*p) {
    int len = mb_len(p);
    if (p - s + len > n) break;
    p += len;
  }
  return static_cast<int>(p - s);
}
// Writes exactly total bytes when total exceeds bytes, the rest being zeros. With both equal there
// is no terminator, and the ranges must not overlap because memcpy does the copying.
char* fill_copy(char* d, const char* s, int bytes, int total) {
  memcpy(d, s, static_cast<size_t>(bytes));
  if (total > bytes) memset(d + bytes, 0, static_cast<size_t>(total - bytes));
  return d;
}
char* m1_copy_n(char* d, const char* s, int n) {
  if (n <= 0) return d;
  // Characters short of n are made up with zero bytes, as the byte form does.
  const char* p = s;
  int chars = 0;
  for (; chars < n && *p; ++chars) p += mb_len(p);
  int bytes = static_cast<int>(p - s);
  // One zero byte stands for each missing character: a single two-byte character copied with n of
  // 3 takes 2 + (3 - 1) = 4 bytes.
  return fill_copy(d, s, bytes, bytes + (n - chars));
}
char* m1_copy_n_bytes(char* d, const char* s, int n) {
  if (n <= 0) return d;
  return fill_copy(d, s, m1_whole_bytes(s, n), n);
}
// n counts characters, so the destination needs room for their bytes, which may be more than n,
// plus the terminator that is written here in any case once n is positive.
char* m1_append_n(char* d, const char* s, int n) {
  if (n <= 0) return d;
  char* end = d + strlen(d);
  int bytes = m1_bytes_of_chars(s, n);
  memcpy(end, s, static_cast<size_t>(bytes));
  end[bytes] = 0;
  return d;
}
char* m1_append_n_bytes(char* d, const char* s, int n) {
  if (n <= 0) return d;
  char* end = d + strlen(d);
  int bytes = m1_whole_bytes(s, n);
  memcpy(end, s, static_cast<size_t>(bytes));
  end[bytes] = 0;
  return d;
}
// Steps by characters so that a trail byte is not taken for a match: in Shift-JIS the second byte
// of a pair can be 0x5C, the backslash. As with strchr, searching for 0 answers the terminator.
char* m1_find_char(const char* s, CpChar c) {
  const char* p = s;
  for (; *p; p += mb_len(p))
    if (m1_get(p) == c) return const_cast<char*>(p);
  return c == 0 ? const_cast<char*>(p) : nullptr;
}
char* m1_find_last_char(const char* s, CpChar c) {
  const char* found = nullptr;
  const char* p = s;
  for (; *p; p += mb_len(p))
    if (m1_get(p) == c) found = p;
  return const_cast<char*>(c == 0 ? p : found);
}
char* m1_find_text(const char* s, const char* t) {
  size_t tl = strlen(t);
  for (const char* p = s;; p += mb_len(p)) {
    // Compares raw bytes, but only from character starts. The test comes before the check for the
    // end, so an empty t matches even in an empty text.
    if (strncmp(p, t, tl) == 0) return const_cast<char*>(p);
    if (*p == 0) return nullptr;
  }
}
int m1_compare_n(const char* a, const char* b, int n) {
  if (n <= 0) return 0;
  // Characters are ordered by their packed byte values, so 0x7A comes before 0xC3A9. Equal zeros
  // end the loop, which is why m1_compare can pass INT32_MAX as the count.
  for (int i = 0; i < n; ++i) {
    CpChar ca = m1_get(a), cb = m1_get(b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    a += mb_len(a);
    b += mb_len(b);
  }
  return 0;
}
int m1_compare(const char* a, const char* b) {
  return m1_compare_n(a, b, INT32_MAX);
}
int m1_compare_n_bytes(const char* a, const char* b, int n) {
  return n > 0 ? strncmp(a, b, static_cast<size_t>(n)) : 0;
}
CpChar m1_convert_case(CpChar c, bool upper) {
  if (!mb_uses_locale) return upper ? upper_1252(c) : lower_1252(c);
  if (c == 0) return 0;
  char bytes[4];
  int n = mb_bytes(c, bytes);
  mbstate_t state{};
  wchar_t wc = 0;
  size_t r = mbrtowc(&wc, bytes, static_cast<size_t>(n), &state);
  // Covers errors and incomplete sequences as well as a conversion that used fewer bytes than the
  // value holds; the character then stays unchanged.
  if (r != static_cast<size_t>(n)) return c;
  wint_t mapped = upper ? towupper(static_cast<wint_t>(wc)) : towlower(static_cast<wint_t>(wc));
  char out[MB_LEN_MAX];
  mbstate_t out_state{};
  size_t m = wcrtomb(out, static_cast<wchar_t>(mapped), &out_state);
  // A counterpart of another byte length is refused, so the result always takes the same room as c
  // and can replace it in place.
  if (m != static_cast<size_t>(n)) return c;
  return mb_value(out, n);
}
CpChar m1_tolower(CpChar c) {
  return m1_convert_case(c, false);
}
CpChar m1_toupper(CpChar c) {
  return m1_convert_case(c, true);
}
// Changes case character by character; a character whose other form has another length stays.
char* m1_change_case(char* s, bool upper) {
  for (char* p = s; *p;) {
    int len = mb_len(p);
    CpChar c = mb_value(p, len);
    CpChar m = m1_convert_case(c, upper);
    char bytes[4];
    if (m != c && mb_bytes(m, bytes) == len) memcpy(p, bytes, static_cast<size_t>(len));
    p += len;
  }
  return s;
}
char* m1_to_lower(char* s) {
  return m1_change_case(s, false);
}
char* m1_to_upper(char* s) {
  return m1_change_case(s, true);
}
std::string m1_prefix(const char* s, int n) {
  return std::string(s, static_cast<size_t>(m1_bytes_of_chars(s, n)));
}
// Takes its text by value, so the in-place case change works on a copy and the caller's text is
// untouched.
std::string m1_lowered(std::string s) {
  m1_change_case(s.data(), false);
  return s;
}
int m1_collate(const char* a, const char* b) {
  return strcoll(a, b);
}
int m1_collate_n(const char* a, const char* b, int n) {
  if (n <= 0) return 0;
  return collate_texts(m1_prefix(a, n), m1_prefix(b, n));
}
int m1_collate_nocase(const char* a, const char* b) {
  return collate_texts(m1_lowered(a), m1_lowered(b));
}
int m1_collate_n_nocase(const char* a, const char* b, int n) {
  if (n <= 0) return 0;
  return collate_texts(m1_lowered(m1_prefix(a, n)), m1_lowered(m1_prefix(b, n)));
}

// ---- mode 2: 16-bit units (machine order for the text routines) ----

inline uint16_t unit_at(const char* p) {
  return static_cast<uint16_t>(byte_at(p) | (byte_at(p, 1) << 8));
}
inline void set_unit(char* p, uint16_t u) {
  p[0] = static_cast<char>(u & 0xFF);
  p[1] = static_cast<char>(u >> 8);
}

CpChar m2_get(const char* p) {
  return static_cast<CpChar>(byte_at(p) * 256 + byte_at(p, 1));
}
char* m2_advance(const char* p) {
  return const_cast<char*>(p + 2);
}
char* m2_put(char* p, CpChar c) {
  p[0] = static_cast<char>((c >> 8) & 0xFF);
  p[1] = static_cast<char>(c & 0xFF);
  return p + 2;
}
// Only a whole zero unit ends the text. strlen would stop at the zero byte that is half of a unit
// such as 0x0041.
int m2_length(const char* s) {
  int n = 0;
  while (unit_at(s + 2 * n)) ++n;
  return n;
}
int m2_byte_size(const char* s) {
  return 2 * m2_length(s);
}
char* m2_copy(char* d, const char* s) {
  // The extra 2 bytes carry the terminator: three units take 8 bytes. memmove allows source and
  // destination to overlap.
  memmove(d, s, static_cast<size_t>(2 * m2_length(s) + 2));
  return d;
}
char* m2_copy_n(char* d, const char* s, int n) {
  if (n <= 0) return d;
  int len = m2_length(s);
  int units = len < n ? len : n;
  // Fills 2 * n bytes: two units copied with n of 4 give 4 text bytes and 4 zero bytes. A source
  // of n or more units leaves no terminator.
  return fill_copy(d, s, 2 * units, 2 * n);
}
char* m2_copy_n_bytes(char* d, const char* s, int n) {
  // Halving rounds down, so an n of 7 bytes handles 3 units and the seventh byte is not written;
  // an n of 1 copies nothing.
  return m2_copy_n(d, s, n / 2);
}
char* m2_append(char* d, const char* s) {
  m2_copy(d + m2_byte_size(d), s);
  return d;
}
char* m2_append_n(char* d, const char* s, int n) {
  if (n <= 0) return d;
  char* end = d + m2_byte_size(d);
  int len = m2_length(s);
  int units = len < n ? len : n;
  memcpy(end, s, static_cast<size_t>(2 * units));
  set_unit(end + 2 * units, 0);
  return d;
}
char* m2_append_n_bytes(char* d, const char* s, int n) {
  return m2_append_n(d, s, n / 2);
}
char* m2_find_char(const char* s, CpChar c) {
  const char* p = s;
  for (; unit_at(p); p += 2)
    if (unit_at(p) == c) return const_cast<char*>(p);
  return c == 0 ? const_cast<char*>(p) : nullptr;
}
char* m2_find_last_char(const char* s, CpChar c) {
  const char* found = nullptr;
  const char* p = s;
  for (; unit_at(p); p += 2)
    if (unit_at(p) == c) found = p;
  return const_cast<char*>(c == 0 ? p : found);
}
char* m2_find_text(const char* s, const char* t) {
  for (const char* p = s;; p += 2) {
    const char* a = p;
    const char* b = t;
    // Testing b for its end also protects a: when s ends first, its zero unit differs from the
    // non-zero unit of t and the loop stops before reading past it.
    while (unit_at(b) && unit_at(a) == unit_at(b)) {
      a += 2;
      b += 2;
    }
    if (unit_at(b) == 0) return const_cast<char*>(p);
    if (unit_at(p) == 0) return nullptr;
  }
}
int m2_compare_n(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i, a += 2, b += 2) {
    uint16_t ua = unit_at(a), ub = unit_at(b);
    if (ua != ub) return ua < ub ? -1 : 1;
    if (ua == 0) return 0;
  }
  return 0;
}
int m2_compare(const char* a, const char* b) {
  return m2_compare_n(a, b, INT32_MAX);
}
int m2_compare_n_bytes(const char* a, const char* b, int n) {
  return m2_compare_n(a, b, n / 2);
}
CpChar m2_tolower(CpChar c) {
  // The mapping comes from the C library, so it follows the locale selected for LC_CTYPE. Values
  // beyond 16 bits pass through unchanged.
  return c > 0xFFFF ? c : static_cast<CpChar>(towlower(static_cast<wint_t>(c)));
}
CpChar m2_toupper(CpChar c) {
  return c > 0xFFFF ? c : static_cast<CpChar>(towupper(static_cast<wint_t>(c)));
}
// Mode 2 collates by unit value rather than by locale: "Z" (0x5A) sorts before "a" (0x61), but
// after it with nocase, where both sides are lowered first.
int m2_compare_case(const char* a, const char* b, int n, bool nocase) {
  for (int i = 0; i < n; ++i, a += 2, b += 2) {
    CpChar ua = unit_at(a), ub = unit_at(b);
    if (nocase) {
      ua = m2_tolower(ua);
      ub = m2_tolower(ub);
    }
    if (ua != ub) return ua < ub ? -1 : 1;
    if (ua == 0) return 0;
  }
  return 0;
}
int m2_collate(const char* a, const char* b) {
  return m2_compare_case(a, b, INT32_MAX, false);
}
int m2_collate_n(const char* a, const char* b, int n) {
  return m2_compare_case(a, b, n, false);
}
int m2_collate_nocase(const char* a, const char* b) {
  return m2_compare_case(a, b, INT32_MAX, true);
}
int m2_collate_n_nocase(const char* a, const char* b, int n) {
  return m2_compare_case(a, b, n, true);
}
// Each unit is mapped to exactly one unit, so the text keeps its length and is changed in place.
char* m2_change_case(char* s, bool upper) {
  for (char* p = s; unit_at(p); p += 2) {
    CpChar u = unit_at(p);
    set_unit(p, static_cast<uint16_t>(upper ? m2_toupper(u) : m2_tolower(u)));
  }
  return s;
}
char* m2_to_lower(char* s) {
  return m2_change_case(s, false);
}
char* m2_to_upper(char* s) {
  return m2_change_case(s, true);
}

// ---- mode 3: a lead byte from the lead-byte list and a non-zero trail byte ----

inline bool m3_pair(const char* p) {
  // A lead byte right before the terminator counts as a single byte; otherwise a step of 2 would
  // jump over the end of the text.
  return lead_byte_flags[byte_at(p)] && p[1] != 0;
}

CpChar m3_get(const char* p) {
  // The lead byte goes into the high half: 0x81 followed by 0x40 gives 0x8140, while a single byte
  // keeps its own value.
  return m3_pair(p) ? byte_at(p) * 256u + byte_at(p, 1) : byte_at(p);
}
char* m3_advance(const char* p) {
  return const_cast<char*>(p + (m3_pair(p) ? 2 : 1));
}
int m3_step(const char* p) {
  return m3_pair(p) ? 2 : 1;
}
int m3_length(const char* s) {
  int n = 0;
  for (const char* p = s; *p; p += m3_step(p)) ++n;
  return n;
}
int m3_bytes_of_chars(const char* s, int n) {
  const char* p = s;
  for (int i = 0; i < n && *p; ++i) p += m3_step(p);
  return static_cast<int>(p - s);
}
// Unlike the character copies of the other modes, it writes no padding and always adds a
// terminator, even for n of 0 or less. The destination therefore needs up to 2 * n + 1 bytes.
char* m3_copy_n(char* d, const char* s, int n) {
  int bytes = n > 0 ? m3_bytes_of_chars(s, n) : 0;
  memmove(d, s, static_cast<size_t>(bytes));
  d[bytes] = 0;
  return d;
}
char* m3_append_n(char* d, const char* s, int n) {
  if (n <= 0) return d;
  char* end = d + strlen(d);
  int bytes = m3_bytes_of_chars(s, n);
  memcpy(end, s, static_cast<size_t>(bytes));
  end[bytes] = 0;
  return d;
}
char* m3_find_char(const char* s, CpChar c) {
  const char* p = s;
  for (; *p; p += m3_step(p))
    if (m3_get(p) == c) return const_cast<char*>(p);
  return c == 0 ? const_cast<char*>(p) : nullptr;
}
char* m3_find_last_char(const char* s, CpChar c) {
  const char* found = nullptr;
  const char* p = s;
  for (; *p; p += m3_step(p))
    if (m3_get(p) == c) found = p;
  return const_cast<char*>(c == 0 ? p : found);
}
CpChar m3_tolower(CpChar c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
CpChar m3_toupper(CpChar c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}
// Walks both texts by characters; answers the first two differing values (mapped), or equal.
bool m3_first_difference(const char* a, const char* b, int n, bool nocase, CpChar& ca, CpChar& cb) {
  // ca and cb are filled by the loop, so they stay unset when n is 0 or less; callers use them
  // only after an answer of true.
  for (int i = 0; i < n; ++i) {
    ca = m3_get(a);
    cb = m3_get(b);
    if (nocase) {
      ca = cp_tolower(ca);
      cb = cp_tolower(cb);
    }
    if (ca != cb) return true;
    // Both values are equal at this point, so one test finds the end of both texts.
    if (ca == 0) return false;
    a += m3_step(a);
    b += m3_step(b);
  }
  return false;
}
int m3_compare_n(const char* a, const char* b, int n) {
  CpChar ca, cb;
  return m3_first_difference(a, b, n, false, ca, cb) ? 1 : 0;
}
int m3_collate(const char* a, const char* b) {
  CpChar ca, cb;
  if (!m3_first_difference(a, b, INT32_MAX, false, ca, cb)) return 0;
  // Values here fit in 16 bits, so the subtraction cannot overflow and its sign gives the order.
  return static_cast<int>(ca) - static_cast<int>(cb);
}
int m3_collate_n(const char* a, const char* b, int n) {
  return m3_compare_n(a, b, n);
}
int m3_collate_nocase(const char* a, const char* b) {
  CpChar ca, cb;
  if (!m3_first_difference(a, b, INT32_MAX, true, ca, cb)) return 0;
  return static_cast<int>(ca) - static_cast<int>(cb);
}
int m3_collate_n_nocase(const char* a, const char* b, int n) {
  CpChar ca, cb;
  return m3_first_difference(a, b, n, true, ca, cb) ? 1 : 0;
}
char* m3_change_case(char* s, bool upper) {
  for (char* p = s; *p;) {
    CpChar c = m3_get(p);
    CpChar m = upper ? cp_toupper(c) : cp_tolower(c);
    // The mode 3 mapping changes only ASCII letters, so a replacement is one byte for one byte and
    // put moves p on by the same step.
    if (m != c)
      p = code_page_routines.put(p, m);
    else
      p += m3_step(p);
  }
  return s;
}
char* m3_to_lower(char* s) {
  return m3_change_case(s, false);
}
char* m3_to_upper(char* s) {
  return m3_change_case(s, true);
}

// Rows are indexed by mode and entries go by position, so a new routine must take the same place
// in each row. Modes share a function where the work is the same: m0_length, which is strlen,
// serves as the byte size in modes 0, 1 and 3.
const CodePageRoutines routines_by_mode[4] = {
    {m0_get,
     m0_advance,
     m0_put,
     m0_length,
     m0_length,
     m0_copy,
     m0_copy_n,
     m0_copy_n,
     m0_append,
     m0_append_n,
     m0_append_n,
     m0_find_char,
     m0_find_last_char,
     m0_find_text,
     m0_compare,
     m0_compare_n,
     m0_compare_n,
     m0_collate,
     m0_collate_n,
     m0_collate_nocase,
     m0_collate_n_nocase,
     lower_1252,
     upper_1252,
     m0_to_lower,
     m0_to_upper},
    {m1_get,
     m1_advance,
     m1_put,
     m1_length,
     m0_length,
     m0_copy,
     m1_copy_n,
     m1_copy_n_bytes,
     m0_append,
     m1_append_n,
     m1_append_n_bytes,
     m1_find_char,
     m1_find_last_char,
     m1_find_text,
     m1_compare,
     m1_compare_n,
     m1_compare_n_bytes,
     m1_collate,
     m1_collate_n,
     m1_collate_nocase,
     m1_collate_n_nocase,
     m1_tolower,
     m1_toupper,
     m1_to_lower,
     m1_to_upper},
    {m2_get,
     m2_advance,
     m2_put,
     m2_length,
     m2_byte_size,
     m2_copy,
     m2_copy_n,
     m2_copy_n_bytes,
     m2_append,
     m2_append_n,
     m2_append_n_bytes,
     m2_find_char,
     m2_find_last_char,
     m2_find_text,
     m2_compare,
     m2_compare_n,
     m2_compare_n_bytes,
     m2_collate,
     m2_collate_n,
     m2_collate_nocase,
     m2_collate_n_nocase,
     m2_tolower,
     m2_toupper,
     m2_to_lower,
     m2_to_upper},
    {m3_get,
     m3_advance,
     m1_put,
     m3_length,
     m0_length,
     m0_copy,
     m3_copy_n,
     m0_copy_n,
     m0_append,
     m3_append_n,
     m0_append_n,
     m3_find_char,
     m3_find_last_char,
     m0_find_text,
     m0_compare,
     m3_compare_n,
     m0_compare_n,
     m3_collate,
     m3_collate_n,
     m3_collate_nocase,
     m3_collate_n_nocase,
     m3_tolower,
     m3_toupper,
     m3_to_lower,
     m3_to_upper},
};

// Selects the locale's character type and collation; numbers stay in the "C" locale.
bool select_locale(const char* name) {
  // The name is copied because a later setlocale call may overwrite the string it returned. It is
  // needed to undo the LC_CTYPE change when the collation cannot be selected, so that a failure
  // leaves both as they were.
  std::string old_ctype = setlocale(LC_CTYPE, nullptr);
  if (!setlocale(LC_CTYPE, name)) return false;
  if (!setlocale(LC_COLLATE, name)) {
    setlocale(LC_CTYPE, old_ctype.c_str());
    return false;
  }
  setlocale(LC_NUMERIC, "C");
  return true;
}

// A code page the C library can serve as its multibyte code page: Windows-1252 is built in, the
// others need an installed locale of that character set.
bool select_code_page(uint32_t code_page) {
  if (code_page == 1252) {
    // With mb_uses_locale false, mb_len answers 1 for each character and case goes through the
    // 1252 routines, so no installed locale is needed.
    setlocale(LC_CTYPE, "C");
    mb_uses_locale = false;
    return true;
  }
  static const struct {
    uint32_t code_page;
    const char* locales[3];
  } known[] = {
      {932, {"ja_JP.SJIS", "ja_JP.sjis", nullptr}},    {936, {"zh_CN.GBK", "zh_CN.gbk", nullptr}},
      {949, {"ko_KR.EUC-KR", "ko_KR.euckr", nullptr}}, {950, {"zh_TW.BIG5", "zh_TW.big5", nullptr}},
      {65001, {"C.UTF-8", "C.utf8", "en_US.UTF-8"}},
  };
  for (const auto& k : known) {
    if (k.code_page != code_page) continue;
    // Systems spell the same locale differently, so the spellings are tried in order and the first
    // one setlocale accepts is kept. Null entries only fill up the array.
    for (const char* name : k.locales) {
      if (name && setlocale(LC_CTYPE, name)) {
        mb_uses_locale = true;
        return true;
      }
    }
  }
  // A failed setlocale changes nothing, so both the locale and mb_uses_locale are still as they
  // were before the call.
  return false;
}

// Reads a hexadecimal number as "%x" does (leading blanks, optional 0x); answers false when none.
bool read_hex(const char*& p, unsigned& value) {
  while (*p == ' ' || *p == '\t') ++p;
  const char* q = p;
  // The prefix is skipped only when a hex digit follows; "0x" alone reads as the number 0 and
  // leaves p at the "x".
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && isxdigit(static_cast<u8>(q[2]))) q += 2;
  if (!isxdigit(static_cast<u8>(*q))) return false;
  value = 0;
  for (; isxdigit(static_cast<u8>(*q)); ++q) {
    int digit = *q <= '9' ? *q - '0' : (*q | 0x20) - 'a' + 10;
    // Up to 0xFFFFFFF another digit still fits in 32 bits. Beyond that the value sticks at
    // 0xFFFFFFFF while the remaining digits are consumed.
    if (value <= 0xFFFFFFF)
      value = value * 16 + static_cast<unsigned>(digit);
    else
      value = 0xFFFFFFFF;
  }
  p = q;
  return true;
}

// Replaces the whole list with comma-separated hex bytes and ranges: "81-9F,E0" flags 0x81 to 0x9F
// and 0xE0. A null list leaves no lead bytes, and an item that does not start with a number is
// skipped.
void set_lead_bytes(const char* list) {
  memset(lead_byte_flags, 0, sizeof lead_byte_flags);
  if (!list) return;
  std::string copy = list;
  size_t start = 0;
  // start may equal the size, as after a trailing comma; the empty item is then rejected by
  // read_hex, and start moves past the size to end the loop.
  while (start <= copy.size()) {
    size_t end = copy.find(',', start);
    if (end == std::string::npos) end = copy.size();
    std::string item = copy.substr(start, end - start);
    const char* p = item.c_str();
    unsigned first = 0, last = 0;
    if (read_hex(p, first)) {
      last = first;
      if (*p == '-') {
        ++p;
        unsigned second = 0;
        if (read_hex(p, second)) last = second;
      }
      // The limit of 255 keeps the index inside the array however large last is. A range whose end
      // lies below its start flags nothing.
      for (unsigned b = first; b <= last && b <= 255; ++b) lead_byte_flags[b] = 1;
    }
    start = end + 1;
  }
}

}  // namespace

// Holds a copy of one row. Mode 0 applies until set_code_page replaces it, and terminator_size has
// to change along with it because CharPtr uses the two together.
CodePageRoutines code_page_routines = routines_by_mode[0];
int32_t terminator_size = 1;
uint8_t lead_byte_flags[256] = {};

// Tries the locale first, then the code page; success with either forces mode 1 whatever mode was
// passed. Code page 1252 with mode 0 thus ends in mode 1. Only when both fail does the caller's
// mode count, and the warning does not stop it from being applied.
void set_code_page(const char* locale_name, uint32_t code_page, int mode, const char* lead_bytes) {
  if (locale_name && select_locale(locale_name)) {
    mb_uses_locale = true;
    mode = 1;
  } else if (select_code_page(code_page)) {
    mode = 1;
  } else {
    error_reporter.warn("Code Page %u not supported", code_page);
  }
  // The cast turns negative modes into large numbers, so one test rejects both -1 and 4. The table
  // and terminator size in force then stay.
  if (static_cast<unsigned>(mode) > 3) return;
  code_page_routines = routines_by_mode[mode];
  terminator_size = mode == 2 ? 2 : 1;
  // Only the mode 3 routines read the flags, so other modes leave an earlier list in place.
  if (mode == 3) set_lead_bytes(lead_bytes);
}

// Undoes everything set_code_page can change: locale, table, terminator size and lead bytes. With
// LC_COLLATE back at "C", strcoll orders by bytes again.
void reset_code_page() {
  setlocale(LC_CTYPE, "C");
  setlocale(LC_COLLATE, "C");
  setlocale(LC_NUMERIC, "C");
  mb_uses_locale = false;
  code_page_routines = routines_by_mode[0];
  terminator_size = 1;
  memset(lead_byte_flags, 0, sizeof lead_byte_flags);
}

// Goes through the table in force, so the same value can map differently after a change of mode.
CpChar cp_tolower(CpChar c) {
  return code_page_routines.to_lower_char(c);
}
CpChar cp_toupper(CpChar c) {
  return code_page_routines.to_upper_char(c);
}

namespace {

// A decimal number in the "C" locale: blanks, an optional sign, digits; 0 when there is none.
int64_t parse_decimal(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t v = 0;
  // Once v reaches 2^40 further digits are read but ignored, which keeps the multiplication far
  // from overflowing 64 bits.
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < INT64_C(1) << 40) v = v * 10 + (*p - '0');
  return negative ? -v : v;
}

}  // namespace

// The order of the lines is fixed: locale name, code page number, mode, then an optional list of
// lead bytes.
void read_code_page(FileTxt& file, CodePageFile& out) {
  char line[32];
  file.get_line(out.locale_name, 80);
  file.get_line(line, 30);
  out.code_page = static_cast<uint32_t>(parse_decimal(line));
  file.get_line(line, 30);
  out.mode = static_cast<int32_t>(parse_decimal(line));
  // Emptied before the end-of-file test, so a file that stops after the mode gives an empty list.
  out.lead_bytes[0] = 0;
  if (!file.is_eof()) file.get_line(out.lead_bytes, 120);
}

// Answers false, with the code page unchanged, only when the path is bad or the file does not
// exist. True means the values were passed on, even if set_code_page warned or refused the mode.
bool load_code_page(const char* file_name) {
  os::Path path = os::Path::data(file_name);
  if (!path.ok() || !os::file_exists(path)) return false;
  FileTxt file(path);
  CodePageFile values{};
  read_code_page(file, values);
  set_code_page(values.locale_name, values.code_page, values.mode, values.lead_bytes);
  return true;
}

/*
 * Loads a key-to-value text table and answers lookups in it; separately, remaps the high bytes of
 * a text in place. load reads the whole file into one buffer and cuts it up with terminators, so
 * keys and values are pointers into that buffer and last until free or the next load that opens
 * its file. The entries are then sorted and indexed by first byte; lookup depends on both and
 * falls back to the caller's own key.
 */
#include "foundation/translate.h"

#include <algorithm>
#include <cstring>

#include "foundation/file.h"
#include "foundation/mem.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

Transl transl;

namespace {

// Code page 850 to Windows-1252 for 0x80..0xFF; 0x3F keeps the byte.
const uint8_t high_chars[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 8_
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,  // 9_
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A_
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xC1, 0xC2, 0xC0, 0xA9, 0x3F, 0x3F, 0x3F, 0x3F, 0xA2, 0xA5, 0x3F,  // B_
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xE3, 0xC3, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xA4,  // C_
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x27, 0xCD, 0xCE, 0xCF, 0x3F, 0x3F, 0x3F, 0x3F, 0xA6, 0xCC, 0x3F,  // D_
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xDE, 0xFE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0x3F, 0xB4,  // E_
    0xB7, 0xB1, 0x3D, 0xBE, 0xB6, 0xA7, 0xF7, 0x3F, 0xB0, 0xA8, 0x3F, 0xB9, 0xB3, 0xB2, 0x3F, 0x3F,  // F_
};

constexpr char END_MARK = 0x1A;

// Compares bytes as unsigned, so keys with bytes from 0x80 sort above ASCII; a key that is a
// prefix of another comes first, as its terminator is lowest.
int compare_keys(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

}  // namespace

void Transl::load(const char* file_name) {
  os::Path path = os::Path::data(file_name);
  if (!path.ok() || !os::file_exists(path)) return;
  File file;
  if (!file.open(path, 0)) return;
  // Runs once the new file is open: a missing or unopenable file leaves the earlier table in
  // place.
  free();
  int64_t size = file.size();
  if (size < 0) size = 0;
  // One byte more than the file, so that a last value without its "~" still ends.
  text = static_cast<char*>(mem_get(static_cast<size_t>(size) + 1));
  // A failed read counts as an empty file, giving a loaded table of no entries.
  if (size > 0 && !file.read(text, static_cast<size_t>(size))) size = 0;
  text[size] = 0;
  file.close();

  // An entry needs a bar, so the bars are an upper bound for the entries; bars inside values only
  // leave spare slots.
  int bars = static_cast<int>(std::count(text, text + size, '|'));
  entries =
      static_cast<TranslEntry*>(mem_get_zero(sizeof(TranslEntry) * static_cast<size_t>(bars ? bars : 1)));
  // Each entry's key runs to its bar and its value to its tilde; a bar inside a value, or a value
  // cut off by the end of the file, ends the entry rather than the buffer.
  int done = 0;
  char* key = text;
  char* p = text;
  char* end = text + size;
  while (done < bars && p < end) {
    char* bar = static_cast<char*>(memchr(p, '|', static_cast<size_t>(end - p)));
    if (!bar) break;
    *bar = 0;
    char* value = bar + 1;
    char* tilde = static_cast<char*>(memchr(value, '~', static_cast<size_t>(end - value)));
    entries[done].key = key;
    entries[done].value = value;
    ++done;
    if (!tilde) break;
    *tilde = 0;
    p = tilde + 1;
    while (p < end && *p != '\r' && *p != END_MARK) ++p;
    if (p < end && *p == END_MARK) break;  // the end-of-file byte ends the text
    if (p < end && *p == '\r') {
      ++p;
      if (p < end && *p == '\n') ++p;
    }
    key = p;
  }
  count = done;
  // Equal keys end up in no fixed order, so which duplicate lookup answers is not fixed.
  std::sort(entries, entries + count,
            [](const TranslEntry& a, const TranslEntry& b) { return compare_keys(a.key, b.key) < 0; });
  memset(first_index, 0, sizeof first_index);
  // Positions are stored plus one so that 0 can mean none: sorted keys Abe, Ace, Bob give 1 for A
  // and 3 for B.
  for (int i = 0; i < count; ++i) {
    auto first = static_cast<unsigned char>(entries[i].key[0]);
    if (!first_index[first]) first_index[first] = static_cast<uint32_t>(i) + 1;
  }
  loaded = 1;
}

const char* Transl::lookup(const char* key) const {
  if (!key || !entries) return key;
  auto first = static_cast<unsigned char>(key[0]);
  uint32_t start = first_index[first];
  if (!start) return key;
  for (int i = static_cast<int>(start) - 1; i < count; ++i) {
    // Sorting keeps keys of one first byte together, so the first other byte ends the search.
    if (static_cast<unsigned char>(entries[i].key[0]) != first) break;
    if (compare_keys(entries[i].key, key) == 0) return entries[i].value;
  }
  return key;
}

void Transl::free() {
  if (text) mem_del(text);
  if (entries) mem_del(entries);
  text = nullptr;
  entries = nullptr;
  count = 0;
  memset(first_index, 0, sizeof first_index);
}

// A second run over the same text would change it again, since mapped bytes can be 0x80 or above.
void remap_high_chars(char* text, int max_length) {
  if (!text) return;
  for (int i = 0; i < max_length && text[i]; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) continue;
    uint8_t mapped = high_chars[c - 0x80];
    if (mapped != 0x3F) text[i] = static_cast<char>(mapped);
  }
}

/*
 * Turns the text entries of a settings pack, or one plain file, into a table of sections and
 * lines, and answers lookups from it. Both loaders hand their text to parse, which copies keys and
 * values into blocks of the table, so the source text can go right after. The sorting at the end
 * of parse is what makes the binary searches valid, so lookups belong after a finished load and
 * before free.
 */
#include "game/game_play_res.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/mem.h"
#include "foundation/reslx.h"
#include "foundation/resx.h"

GamePlayRes game_play_res;

namespace {

// Every block of the table is booked under this name.
constexpr const char* MEM_NAME = "gameplay";

// Sorting and searching must share this one order, or the binary searches miss names that are
// there.
int compare_names(const char* a, const char* b) {
  return std::strcmp(a, b);
}

// The settings pack a source belongs to, for the messages of lookups.
const char* shown_path(const char* path) {
  return path[0] ? path : "RESOURCE\\GAMEPLAY.RES";
}

}  // namespace

const GamePlayLine* GamePlaySection::find_key(const char* key) const {
  int low = 0, high = line_count - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = compare_names(key, lines[mid]->key);
    if (c == 0) return lines[mid];
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

// A repeated key is kept as a second line, not merged; which of the two find_key then returns
// depends on where the search lands.
void GamePlaySection::add_line(const GamePlayLine& line) {
  // The count is 16 bits wide: one more than 65535 would wrap it to 0.
  if (line_count == UINT16_MAX) error_reporter.fatal("Too many settings in section %s", name);
  // Only the pointer array can move here; the lines stay where they are, so value texts already
  // handed out remain good.
  lines = static_cast<GamePlayLine**>(
      mem.resize(lines, (line_count + 1) * sizeof(GamePlayLine*), MEM_NAME, __LINE__));
  auto* copy = static_cast<GamePlayLine*>(mem.get(sizeof(GamePlayLine), MEM_NAME, __LINE__));
  std::memcpy(copy, &line, sizeof line);
  lines[line_count++] = copy;
}

void GamePlaySection::sort_lines() {
  if (line_count > 1)
    std::sort(lines, lines + line_count,
              [](const GamePlayLine* a, const GamePlayLine* b) { return compare_names(a->key, b->key) < 0; });
}

GamePlayRes::~GamePlayRes() {
  free();
}

void GamePlayRes::init(const char* pack_path, int long_names) {
  std::snprintf(path, sizeof path, "%s", pack_path);
  Resx short_pack;
  Reslx long_pack;
  ResPack& pack = long_names ? static_cast<ResPack&>(long_pack) : static_cast<ResPack&>(short_pack);
  pack.open(pack_path, 0, 0);
  for (int i = pack.entry_count(); i >= 1; --i) {
    const uint32_t size = pack.size(i);
    const uint8_t* data = pack.load(i);
    const ResPackEntry* entry = pack.entry(i);
    char source[400];
    std::snprintf(source, sizeof source, "%s, entry %s", pack_path, entry ? entry->name : "?");
    if (!data && size) error_reporter.fatal("Error reading %s", source);
    parse(reinterpret_cast<const char*>(data), data ? size : 0, source);
  }
  pack.close();
}

void GamePlayRes::load_text_file(const char* file_path) {
  File file;
  file.open(file_path);
  const uint32_t size = file.size();
  char* text = static_cast<char*>(mem.get(size ? size : 1, MEM_NAME, __LINE__));
  if (size) file.read(text, size);
  file.close();
  parse(text, size, file_path);
  mem.del(text, MEM_NAME, __LINE__);
}

void GamePlayRes::parse(const char* text, uint32_t size, const char* source) {
  // Stays good while the section array grows, since each section is a block of its own and sorting
  // waits until the loop is over.
  GamePlaySection* current = nullptr;
  int first_bad_line = 0;
  int line_no = 1;
  uint32_t pos = 0;
  // A UTF-8 byte-order mark before the first line is not part of it.
  if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) pos = 3;
  char buffer[LINE_TEXT + 1];
  while (pos < size) {
    // One line: up to its end character or LINE_TEXT characters.
    int n = 0;
    while (pos < size && n < LINE_TEXT) {
      const char c = text[pos];
      if (c == '\r' || c == '\n' || c == '\0') break;
      buffer[n++] = c;
      ++pos;
    }
    buffer[n] = '\0';
    const int this_line = line_no;
    bool bad = false;
    // A line of exactly 265 characters followed by its end character loses nothing and is not
    // marked bad.
    if (n == LINE_TEXT) {
      // Cut: the rest of the line is lost.
      while (pos < size && text[pos] != '\r' && text[pos] != '\n' && text[pos] != '\0') {
        bad = true;
        ++pos;
      }
    }
    if (pos < size) {
      const char end = text[pos];
      if (end == '\r' || (end == '\n' && !(pos > 0 && text[pos - 1] == '\r'))) ++line_no;
      ++pos;
    }

    const unsigned char first = static_cast<unsigned char>(buffer[0]);
    if (first == '\0' || first == '\t' || first == ' ' || first == '/') {
      // empty line or comment
    } else if (first == '{') {
      const char* close = std::strrchr(buffer, '}');
      if (!close) error_reporter.fatal("%s, line %d: section header without \"}\"", source, this_line);
      const long length = close - (buffer + 1);
      if (length > GamePlaySection::MAX_NAME)
        error_reporter.fatal("%s, line %d: section name longer than %d characters", source, this_line,
                             GamePlaySection::MAX_NAME);
      char name[GamePlaySection::MAX_NAME + 1] = {};
      std::memcpy(name, buffer + 1, static_cast<size_t>(length));
      current = find_or_add_section(name);
    } else if (first == '[') {
      // The first bracket closes the key, so the value may hold more of them: "[KEY]a]b" gives KEY
      // the value "a]b".
      const char* close = std::strchr(buffer, ']');
      if (!close) error_reporter.fatal("%s, line %d: key without \"]\"", source, this_line);
      const long length = close - (buffer + 1);
      if (length > GamePlaySection::MAX_NAME)
        error_reporter.fatal("%s, line %d: key longer than %d characters", source, this_line,
                             GamePlaySection::MAX_NAME);
      if (!current) error_reporter.fatal("%s, line %d: key line before any section", source, this_line);
      // Zeroing supplies the end character of both texts, as neither copy below is sure to write
      // one. After an 8-character key a full line has 255 characters left, just what fits; after a
      // shorter key a longer value is cut at 255.
      GamePlayLine line = {};
      std::memcpy(line.key, buffer + 1, static_cast<size_t>(length));
      std::strncpy(line.value, close + 1, GamePlayLine::MAX_VALUE);
      current->add_line(line);
    } else if (first == '~') {
      // The break skips the check after the chain, so a cut end line is recorded here.
      if (bad && !first_bad_line) first_bad_line = this_line;
      break;
    } else {
      bad = true;
    }
    if (bad && !first_bad_line) first_bad_line = this_line;
  }
  if (first_bad_line)
    error_reporter.warn(
        "%s, line %d: a line longer than %d characters or starting with an unexpected character; "
        "such lines are skipped",
        source, first_bad_line, LINE_TEXT);
  // Everything is sorted again after each text, because a later pack entry may add sections or
  // reopen earlier ones.
  sort_sections();
  for (int i = 0; i < section_count_; ++i) sections_[i]->sort_lines();
}

// Walks linearly because sections added during a parse are not yet in order.
GamePlaySection* GamePlayRes::find_or_add_section(const char* name) {
  for (int i = 0; i < section_count_; ++i)
    if (compare_names(sections_[i]->name, name) == 0) return sections_[i];
  if (section_count_ == UINT16_MAX)
    error_reporter.fatal("Too many settings sections in %s", shown_path(path));
  sections_ = static_cast<GamePlaySection**>(
      mem.resize(sections_, (section_count_ + 1) * sizeof(GamePlaySection*), MEM_NAME, __LINE__));
  auto* section = static_cast<GamePlaySection*>(mem.get_zero(sizeof(GamePlaySection), MEM_NAME, __LINE__));
  std::snprintf(section->name, sizeof section->name, "%s", name);
  sections_[section_count_++] = section;
  return section;
}

void GamePlayRes::sort_sections() {
  if (section_count_ > 1)
    std::sort(sections_, sections_ + section_count_, [](const GamePlaySection* a, const GamePlaySection* b) {
      return compare_names(a->name, b->name) < 0;
    });
}

// Each section's lines go before the array that points to them. The reset at the end makes a
// second call, such as the destructor's, do nothing. Section pointers and value texts obtained
// earlier are dead afterwards.
void GamePlayRes::free() {
  for (int i = 0; i < section_count_; ++i) {
    GamePlaySection* section = sections_[i];
    for (int j = 0; j < section->line_count; ++j) mem.del(section->lines[j], MEM_NAME, __LINE__);
    if (section->lines) mem.del(section->lines, MEM_NAME, __LINE__);
    mem.del(section, MEM_NAME, __LINE__);
  }
  if (sections_) mem.del(sections_, MEM_NAME, __LINE__);
  sections_ = nullptr;
  section_count_ = 0;
}

GamePlaySection* GamePlayRes::find_section(const char* name) const {
  int low = 0, high = section_count_ - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = compare_names(name, sections_[mid]->name);
    if (c == 0) return sections_[mid];
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

const char* GamePlayRes::value(const char* section_name, const char* key) const {
  const GamePlaySection* section = find_section(section_name);
  if (!section)
    error_reporter.fatal("%s has no section %s (looking for key %s)", shown_path(path), section_name, key);
  const GamePlayLine* line = section ? section->find_key(key) : nullptr;
  if (!line) error_reporter.fatal("%s: section %s has no key %s", shown_path(path), section_name, key);
  return line ? line->value : "";
}

float GamePlayRes::real(const char* section, const char* key) const {
  return std::strtof(value(section, key), nullptr);
}

// 3000000000 gives 2147483647 whatever the width of long: a 32-bit long saturates in strtol, a
// 64-bit one is clamped here. "12.7" gives 12.
int32_t GamePlayRes::integer(const char* section, const char* key) const {
  const long v = std::strtol(value(section, key), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

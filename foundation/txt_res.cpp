/*
 * Loads numbered text tables from files and answers texts by section name and id or by number,
 * formatted or raw. load checks the lines first, then copies the texts into pools shared by all
 * tables, with the records pointing into them. Pool space is handed out in sequence and not given
 * back singly; a count of loaded tables decides when the pools go. Bad files end the program
 * through fail, while a lookup that finds no record yields a bracketed marker text.
 */
#include "foundation/txt_res.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/mem.h"
#include "foundation/shown_text.h"

namespace {

// Allocations of this unit are booked under this source name.
constexpr const char* MEM_SOURCE = "txtres";
// Fatal texts are built in a 400-character string, as every message of the text tables.
constexpr size_t MESSAGE_MAX = 400;

// The text pools shared by every table. They live while any table is loaded. Plain values only,
// so that a table freed during the program's exit never meets a destroyed container.
char** text_pools = nullptr;
size_t text_pool_slots = 0;
size_t text_pool_index = 0;
int text_pool_used = 0;
int loaded_tables = 0;

// Grows the pointer array by doubling from 20, so index 20 makes 40 slots. Growth may move the
// array, so a returned reference must not be kept across another call.
char*& pool_slot(size_t index) {
  if (index >= text_pool_slots) {
    size_t slots = text_pool_slots ? text_pool_slots * 2 : 20;
    while (slots <= index) slots *= 2;
    size_t bytes = slots * sizeof(char*);
    text_pools = static_cast<char**>(text_pools ? mem.resize(text_pools, bytes, MEM_SOURCE, __LINE__)
                                                : mem.get(bytes, MEM_SOURCE, __LINE__));
    for (size_t i = text_pool_slots; i < slots; ++i) text_pools[i] = nullptr;
    text_pool_slots = slots;
  }
  return text_pools[index];
}

// Hands out n bytes in sequence, moving to a new pool when they do not fit. n must be at most
// POOL_SIZE - 1, since a fresh pool is not checked again.
char* pool_take(int n) {
  if (!pool_slot(text_pool_index))
    pool_slot(text_pool_index) = static_cast<char*>(mem.get_zero(TxtRes::POOL_SIZE, MEM_SOURCE, __LINE__));
  if (text_pool_used + n > TxtRes::POOL_SIZE - 1) {
    ++text_pool_index;
    pool_slot(text_pool_index) = static_cast<char*>(mem.get_zero(TxtRes::POOL_SIZE, MEM_SOURCE, __LINE__));
    text_pool_used = 0;
  }
  char* p = text_pools[text_pool_index] + text_pool_used;
  text_pool_used += n;
  return p;
}

void pools_release() {
  for (size_t i = 0; i < text_pool_slots; ++i)
    if (text_pools[i]) mem.del(text_pools[i], MEM_SOURCE, __LINE__);
  if (text_pools) mem.del(text_pools, MEM_SOURCE, __LINE__);
  text_pools = nullptr;
  text_pool_slots = 0;
  text_pool_index = 0;
  text_pool_used = 0;
}

[[noreturn]] void fail(std::string message) {
  if (message.size() > MESSAGE_MAX) message.resize(MESSAGE_MAX);
  // Passed as an argument, so a percent sign from the file is not read as a directive.
  error_reporter.fatal("%s", message.c_str());
  // fatal returns only while another report runs; end here all the same.
  std::abort();
}

std::string where(const char* file_name) {
  return std::string("Text Resource File name : ") + file_name + "\n";
}

// A decimal field: blanks around an optional "-" and digits. Answers false when it is not one.
bool parse_int(const std::string& field, int32_t& out) {
  size_t i = 0, n = field.size();
  while (i < n && (field[i] == ' ' || field[i] == '\t')) ++i;
  while (n > i && (field[n - 1] == ' ' || field[n - 1] == '\t')) --n;
  bool negative = i < n && field[i] == '-';
  if (negative) ++i;
  if (i == n) return false;
  int64_t value = 0;
  for (; i < n; ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    value = value * 10 + (field[i] - '0');
    // Checked at each digit, so the 64-bit value cannot overflow; the limit on the magnitude also
    // refuses -2147483648.
    if (value > INT32_MAX) return false;
  }
  out = static_cast<int32_t>(negative ? -value : value);
  return true;
}

// The count line's decimal value: blanks, then digits; what follows the digits is not read
// ("  3 texts" counts 3). Answers false without a digit or beyond INT32_MAX.
bool parse_count(const char* line, int32_t& out) {
  size_t i = 0;
  while (line[i] == ' ' || line[i] == '\t') ++i;
  if (line[i] < '0' || line[i] > '9') return false;
  int64_t value = 0;
  for (; line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > INT32_MAX) return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

// Fields of one checked line; text_start is an offset into the string at the same position in
// lines, so it survives the string's move.
struct ParsedLine {
  int32_t number;
  int32_t id;
  std::string name;
  size_t text_start;  // where the text begins in the line
};

}  // namespace

TxtRes::~TxtRes() {
  free();
}

void TxtRes::load(const char* file_name) {
  FileTxt file(file_name);
  load(file, file_name);
}

// The old table is freed before reading, so pointers to its records end here. The new records are
// made only after the lines have passed, as fail does not return.
void TxtRes::load(FileTxt& file, const char* file_name) {
  free();
  char line[TEXT_LINE_MAX + 2];
  file.get_line(line, 10);
  file.get_line(line, 10);
  int32_t expected = 0;
  if (!parse_count(line, expected))
    fail("Text count wrong!\n" + where(file_name) + "Count : " + shown_text(line, 16));

  for (;;) {
    if (file.is_eof()) fail("Text start missing!\n" + where(file_name) + "No line begins with \"#\"");
    file.get_line(line, TEXT_LINE_MAX + 1);
    if (line[0] == '#') break;
  }

  // Read and check every line before anything is kept.
  std::vector<std::string> lines;
  std::vector<ParsedLine> parsed;
  while (!file.is_eof()) {
    memset(line, 0, sizeof line);
    // One byte beyond TEXT_LINE_MAX is allowed in, so an overlong line is noticed rather than cut.
    file.get_line(line, TEXT_LINE_MAX + 1);
    size_t len = strlen(line);
    if (len > static_cast<size_t>(TEXT_LINE_MAX)) {
      line[TEXT_LINE_MAX] = 0;
      fail("Text too long!\n" + where(file_name) + "Text : " + shown_text(line, 32));
    }
    // An empty line ends the texts; later lines are not read.
    if (len == 0) break;
    std::string text(line, len);
    // Only the first three bars split the line; later ones belong to the text. 12|DATE|1|A|B gives
    // number 12, name DATE, id 1 and, from text_start 10, the text A|B. A missing bar passes npos
    // on, so testing bar3 covers all three.
    size_t bar1 = text.find('|');
    size_t bar2 = bar1 == std::string::npos ? bar1 : text.find('|', bar1 + 1);
    size_t bar3 = bar2 == std::string::npos ? bar2 : text.find('|', bar2 + 1);
    ParsedLine p{};
    if (bar3 == std::string::npos || !parse_int(text.substr(0, bar1), p.number) ||
        !parse_int(text.substr(bar2 + 1, bar3 - bar2 - 1), p.id) ||
        bar2 - bar1 - 1 > static_cast<size_t>(SECTION_NAME_MAX))
      fail("Text line wrong!\n" + where(file_name) + "Text : " + shown_text(text, 32));
    p.name = text.substr(bar1 + 1, bar2 - bar1 - 1);
    p.text_start = bar3 + 1;
    lines.push_back(std::move(text));
    parsed.push_back(std::move(p));
  }
  if (static_cast<size_t>(expected) != lines.size())
    fail("Text count wrong!\n" + where(file_name) + "Count : " + std::to_string(expected) +
         ", text lines : " + std::to_string(lines.size()));

  count = expected;
  records = count ? static_cast<TxtResRecord*>(
                        mem.get_zero(sizeof(TxtResRecord) * static_cast<size_t>(count), MEM_SOURCE, __LINE__))
                  : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const std::string& text = lines[static_cast<size_t>(i)];
    const ParsedLine& p = parsed[static_cast<size_t>(i)];
    // The whole line's room is taken, the text kept at its start.
    char* stored = pool_take(static_cast<int>(text.size()) + 1);
    size_t text_len = text.size() - p.text_start;
    memcpy(stored, text.data() + p.text_start, text_len);
    stored[text_len] = 0;
    TxtResRecord& r = records[i];
    r.number = p.number;
    r.id = p.id;
    memcpy(r.name, p.name.c_str(), p.name.size() + 1);
    r.text = stored;
  }
  if (!count) pool_take(0);
  loaded = 1;
  ++loaded_tables;
}

void TxtRes::free() {
  if (records) mem.del(records, MEM_SOURCE, __LINE__);
  records = nullptr;
  count = 0;
  // Guarded by loaded, so a second free does not count the table down twice. Texts of a freed
  // table keep their pool space until the last loaded table goes.
  if (loaded) {
    loaded = 0;
    if (--loaded_tables == 0) pools_release();
  }
}

// Linear search; of records with the same name and id, the first in the file answers.
const TxtResRecord* TxtRes::find(const char* name, int index) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (records[i].id == index && strcmp(records[i].name, name) == 0) return &records[i];
  return nullptr;
}

// Binary search, so records must stand in ascending number order; load keeps the file's order.
// Without a match the last record probed comes back: among 10, 20, 30, asking for 25 gives 30.
// Null comes only from an empty table.
const TxtResRecord* TxtRes::find_number(int number) const {
  const TxtResRecord* probe = nullptr;
  int low = 0, high = count - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    probe = &records[mid];
    if (probe->number == number) break;
    if (number > probe->number)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return probe;
}

const char* TxtRes::get_text_args(const char* name, int index, std::span<const TxtArg> args) {
  const TxtResRecord* r = find(name, index);
  // Style 4 drops the thousands separators: a missing DATE 1200 shows [DATE 1200].
  if (!r) return txt_format("[%1s %2,4d]", name ? name : "", index);
  return txt_vformat(r->text, args);
}

// Directives stay unexpanded; a found text is a pointer into the shared pools, so it ends when
// they are released.
const char* TxtRes::get_raw(const char* name, int index) {
  const TxtResRecord* r = find(name, index);
  if (!r) return txt_format("[%1s %2,4d]", name ? name : "", index);
  return r->text;
}

const char* TxtRes::get_text_by_number_args(int number, std::span<const TxtArg> args) {
  const TxtResRecord* r = find_number(number);
  if (!r) return txt_format("[#%1,4d]", number);
  return txt_vformat(r->text, args);
}

const char* TxtRes::get_raw_by_number(int number) {
  const TxtResRecord* r = find_number(number);
  if (!r) return txt_format("[#%1,4d]", number);
  return r->text;
}

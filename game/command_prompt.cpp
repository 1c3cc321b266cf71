/*
 * Edits one line of text from key codes, keeps the last ten entered lines, and runs each entered
 * line as a command. CommandPrompt::input owns the text and the history; on Enter it hands a copy
 * of the line to CheatCommands::run_command. That splits the line by the FORMS table and
 * dispatches it only when it is valid. Effects reach the game through the CheatTargets passed in
 * with the key, so the command code keeps no state. The prompt ignores keys until open has been
 * called.
 */
#include "game/command_prompt.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CommandPrompt command_prompt;
CheatCommands cheat_commands;

namespace {

// Which arguments follow a command word, and in what order. In the two mixed forms only the first
// argument is required.
enum class Form { none, word, quoted, word_then_quoted, quoted_then_word };

struct WordForm {
  const char* word;
  Form form;
};

// A word must be listed here to reach dispatch through run_command. Entries are in lower case
// because parse lowers the typed word before comparing.
constexpr WordForm FORMS[] = {
    {"ep", Form::none},
    {"hp", Form::none},
    {"add_command_point", Form::none},
    {"toggle_fog_of_war", Form::none},
    {"kill_team", Form::word},
    {"kill_unit_recno", Form::word},
    {"objective_finish", Form::word},
    {"enable_fog_of_war", Form::word},
    {"kill_all", Form::quoted},
    {"kill_unit_in_place", Form::quoted},
    {"capture_place", Form::quoted},
    {"del_item", Form::quoted},
    {"kill_unit", Form::quoted},
    {"unit_level_up", Form::word_then_quoted},
    {"unit_add_all_att", Form::word_then_quoted},
    {"unit_add_strength", Form::word_then_quoted},
    {"unit_add_hp", Form::word_then_quoted},
    {"unit_add_ep", Form::word_then_quoted},
    {"unit_add_str", Form::word_then_quoted},
    {"unit_add_def", Form::word_then_quoted},
    {"unit_add_dex", Form::word_then_quoted},
    {"unit_add_lea", Form::word_then_quoted},
    {"unit_add_gold", Form::word_then_quoted},
    {"invincible", Form::word_then_quoted},
    {"unit_add_item", Form::quoted_then_word},
};

void skip_blanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// Moves p past the word, so that successive calls take successive arguments. Only blanks end a
// word, so a quote counts as an ordinary character. False means nothing but blanks was left.
bool read_word(const char*& p, std::string& out) {
  skip_blanks(p);
  const char* start = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  out.assign(start, p);
  return !out.empty();
}

// Without an opening and a closing quote this fails and leaves `out` as it was. An empty pair of
// quotes succeeds with an empty text, and blanks inside the quotes are kept.
bool read_quoted(const char*& p, std::string& out) {
  skip_blanks(p);
  if (*p != '"') return false;
  const char* close = std::strchr(p + 1, '"');
  if (!close) return false;
  out.assign(p + 1, close);
  p = close + 1;
  return true;
}

// Takes a 64-bit value so that callers can add two 32-bit numbers without overflow before the
// limit is applied.
int32_t clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

}  // namespace

// For example, unit_level_up 5 "Ann" gives first = 5 and second = Ann. Text after the expected
// arguments is ignored, so "ep 5" runs as "ep". A null, blank or unknown line comes back with
// valid still false.
CheatLine CheatCommands::parse(const char* text) {
  CheatLine line;
  if (!text) return line;
  const char* p = text;
  if (!read_word(p, line.word)) return line;
  for (char& c : line.word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const WordForm* form = nullptr;
  for (const WordForm& f : FORMS)
    if (line.word == f.word) form = &f;
  if (!form) return line;
  switch (form->form) {
    case Form::none:
      line.valid = true;
      break;
    case Form::word:
      line.valid = read_word(p, line.first);
      break;
    case Form::quoted:
      line.valid = read_quoted(p, line.first);
      break;
    case Form::word_then_quoted:
      line.valid = read_word(p, line.first);
      // The result is not tested because the name is optional: without one, second stays empty and
      // dispatch turns to the hero, or to the number alone for gold.
      if (line.valid) read_quoted(p, line.second);
      break;
    case Form::quoted_then_word:
      line.valid = read_quoted(p, line.first);
      if (line.valid) read_word(p, line.second);
      break;
  }
  return line;
}

void CheatCommands::run_command(const char* text, CheatTargets& to) {
  const CheatLine line = parse(text);
  if (line.valid) dispatch(line, to);
}

void CheatCommands::dispatch(const CheatLine& line, CheatTargets& to) {
  using S = CheatTargets::Stat;
  const std::string& w = line.word;
  // Text that is not a number gives 0, which the n <= 0 tests below refuse and enable_fog_of_war
  // takes as off.
  const int n = std::atoi(line.first.c_str());
  // A name that matches no unit gives 0 and does not fall back to the hero.
  const int target = line.second.empty() ? to.hero() : to.unit_by_name(line.second.c_str());
  if (w == "ep" || w == "hp") {
    const int hero = to.hero();
    if (!hero) return;
    if (w == "hp")
      to.set_stat(hero, S::HIT_POINTS, to.max_hit_points(hero));
    else
      to.set_stat(hero, S::ENERGY, to.max_energy(hero));
  } else if (w == "invincible") {
    int32_t ms;
    // Only the first character counts, so "1" and "10" both switch it on, and anything but 0 or 1
    // does nothing.
    if (line.first[0] == '1')
      ms = INVULNERABLE_MS;
    else if (line.first[0] == '0')
      ms = 0;
    else
      return;
    // Here the second argument names a nation, not a unit, so `target` plays no part.
    if (!line.second.empty()) {
      to.set_nation_invulnerable(line.second.c_str(), ms);
    } else if (const int hero = to.hero()) {
      to.set_invulnerable(hero, ms);
    }
  } else if (w == "unit_add_gold") {
    if (n <= 0) return;
    int32_t& gold = to.gold();
    // Gold of 99999990 plus 50 stops at 99999999. The low limit lets a debt remain: -100 plus 30
    // gives -70.
    gold = clamp(int64_t(gold) + std::min(n, MAX_GOLD), INT32_MIN, MAX_GOLD);
  } else if (w == "enable_fog_of_war") {
    to.set_fog_of_war(n != 0);
  } else if (w == "toggle_fog_of_war") {
    to.set_fog_of_war(!to.fog_of_war());
  } else if (w == "unit_level_up") {
    if (n > 0 && target) to.set_level(target, std::clamp(n, 1, MAX_LEVEL));
  } else if (w == "unit_add_hp" || w == "unit_add_ep") {
    if (n <= 0 || !target) return;
    const bool hp = w == "unit_add_hp";
    const int32_t cap = hp ? 9999 : 999;
    const S base_stat = hp ? S::MAX_HIT_POINTS_BASE : S::MAX_ENERGY_BASE;
    const int32_t base = to.stat(target, base_stat);
    // A base already above the cap is left alone, since the clamp would lower it.
    if (base > cap) return;
    const int32_t value = clamp(int64_t(base) + std::min(n, cap), 1, cap);
    to.set_stat(target, base_stat, value);
    // The current value is set to the new base as well, so the unit is also filled up to it.
    to.set_stat(target, hp ? S::HIT_POINTS : S::ENERGY, value);
  } else if (w == "unit_add_str" || w == "unit_add_def") {
    if (n <= 0 || !target) return;
    const bool str = w == "unit_add_str";
    const S s = str ? S::STRENGTH : S::DEFENSE;
    const int32_t now = to.stat(target, s);
    if (now > 999) return;
    const int32_t add = std::min(n, 999);
    to.set_stat(target, s, clamp(int64_t(now) + add, 1, 999));
    // Strength and defence carry hit points with them: with 5 per point, adding 10 also raises the
    // base maximum by 50, up to 9999.
    const int64_t per = str ? to.hit_points_per_strength() : to.hit_points_per_defense();
    to.set_stat(target, S::MAX_HIT_POINTS_BASE,
                clamp(int64_t(to.stat(target, S::MAX_HIT_POINTS_BASE)) + add * per, 1, 9999));
  } else if (w == "unit_add_dex" || w == "unit_add_lea") {
    if (n <= 0 || !target) return;
    const S s = w == "unit_add_dex" ? S::DEXTERITY : S::LEADERSHIP;
    const int32_t now = to.stat(target, s);
    if (now >= 1000) return;
    to.set_stat(target, s, clamp(int64_t(now) + std::min(n, 999), 1, 999));
  }
  // The other words of the parser have no effect of their own.
}

void CommandPrompt::init(int l, int t, int r, int lines, Font2D* f, int32_t c, int, int, int, int, int) {
  left = static_cast<int16_t>(l);
  top = static_cast<int16_t>(t);
  right = static_cast<int16_t>(r);
  line_count = lines;
  bottom = static_cast<int16_t>(t + lines * LINE_HEIGHT + 5);
  font = f;
  colour = c;
  unlocked = 0;
  // Resetting the count is enough to empty the history, because the arrow keys only select lines
  // below it.
  history_count = 0;
  history_cursor = -1;
  input_text[0] = '\0';
}

void CommandPrompt::open() {
  active = 1;
}

void CommandPrompt::close() {
  active = 0;
}

// The oldest line is at index 0 and the newest at history_count - 1. Text beyond 63 characters is
// cut, and repeated or empty lines are stored too.
void CommandPrompt::add_history(const char* text) {
  if (history_count < HISTORY_LINES) {
    std::snprintf(history[history_count++], LINE_SIZE, "%s", text);
    return;
  }
  // Runs upwards so that each line is copied down before its own slot is overwritten; the oldest
  // one drops out.
  for (int i = 1; i < HISTORY_LINES; ++i) std::memcpy(history[i - 1], history[i], LINE_SIZE);
  std::snprintf(history[HISTORY_LINES - 1], LINE_SIZE, "%s", text);
}

// The caller must pass an index from 0 to history_count - 1. The text is copied, so editing it
// leaves the history unchanged.
void CommandPrompt::select(int line) {
  history_cursor = line;
  std::memcpy(input_text, history[line], LINE_SIZE);
}

int CommandPrompt::input(int key, CheatTargets& targets) {
  if (!active) return 0;
  switch (key) {
    // These two codes must not reach the default case, which would drop the history selection.
    case 0:
    case 1:
      break;
    case KEY_ESCAPE:
      close();
      break;
    case KEY_ENTER: {
      char line[LINE_SIZE];
      std::memcpy(line, input_text, LINE_SIZE);
      // Stored before it is parsed, so mistyped commands can also be recalled and corrected.
      add_history(line);
      cheat_commands.run_command(line, targets);
      input_text[0] = '\0';
      history_cursor = -1;
      break;
    }
    // With three stored lines, repeated presses select 2, 1, 0 and then stay at 0.
    case KEY_UP:
      if (history_count == 0) break;
      if (history_cursor == -1)
        select(history_count - 1);
      else if (history_cursor > 0)
        select(history_cursor - 1);
      break;
    case KEY_DOWN:
      if (history_cursor == -1) break;
      if (history_cursor < history_count - 1) {
        select(history_cursor + 1);
      } else {
        // Stepping past the newest line leaves the history with an empty text; whatever was typed
        // before browsing is not brought back.
        history_cursor = -1;
        input_text[0] = '\0';
      }
      break;
    default: {
      // Typing edits the line; the selection is dropped.
      history_cursor = -1;
      const size_t length = std::strlen(input_text);
      if (key == KEY_BACKSPACE) {
        if (length > 0) input_text[length - 1] = '\0';
      } else if (key >= 32 && key < 127 && key != KEY_OPEN && length + 1 < static_cast<size_t>(LINE_SIZE)) {
        input_text[length] = static_cast<char>(key);
        input_text[length + 1] = '\0';
      }
      break;
    }
  }
  return 1;
}

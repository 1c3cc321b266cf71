// The hidden command prompt (global `command_prompt`) and its command words (global
// `cheat_commands`). The prompt is one line of text with a short history; once the main menu's code
// word has unlocked it, "~" opens it in play. Each entered line goes to `CheatCommands::run_command`,
// which splits it into a command word and its arguments and changes the game through
// `CheatTargets` (the units, the minimap and the gold are above this layer).
#pragma once

#include <cstdint>
#include <string>

class Font2D;

// What the command words change.
class CheatTargets {
 public:
  enum Stat {
    MAX_HIT_POINTS_BASE,
    HIT_POINTS,
    MAX_ENERGY_BASE,
    ENERGY,
    STRENGTH,
    DEFENSE,
    DEXTERITY,
    LEADERSHIP
  };

  virtual ~CheatTargets() = default;
  // The game's gold.
  virtual int32_t& gold() = 0;
  // The controlled hero, or the unit of that name: 0 when there is none.
  virtual int hero() = 0;
  virtual int unit_by_name(const char* name) = 0;
  virtual int32_t max_hit_points(int unit) = 0;
  virtual int32_t max_energy(int unit) = 0;
  virtual int32_t stat(int unit, Stat s) = 0;
  virtual void set_stat(int unit, Stat s, int32_t value) = 0;
  // The gameplay settings' hit points per point of strength and of defence (UNIT STR_HP, DEF_HP).
  virtual int32_t hit_points_per_strength() = 0;
  virtual int32_t hit_points_per_defense() = 0;
  virtual void set_invulnerable(int unit, int32_t ms) = 0;
  // Every existing unit of the nation; false when no live nation has that name.
  virtual bool set_nation_invulnerable(const char* nation, int32_t ms) = 0;
  virtual void set_level(int unit, int level) = 0;
  // The minimap's fog of war: on (vision area 10 off) or off (the whole world visible); its flag.
  virtual void set_fog_of_war(bool on) = 0;
  virtual bool fog_of_war() = 0;
};

// One parsed line: the command word and up to two arguments.
struct CheatLine {
  bool valid = false;  // a known word with its required arguments
  std::string word;    // lower case
  std::string first;
  std::string second;
};

class CheatCommands {
 public:
  static constexpr int32_t INVULNERABLE_MS = 999999999;
  static constexpr int32_t MAX_GOLD = 99999999;
  static constexpr int MAX_LEVEL = 30;

  // Splits a line by the argument forms of its command word.
  static CheatLine parse(const char* line);
  // Parses and runs one line; unknown words and missing arguments do nothing.
  void run_command(const char* line, CheatTargets& to);
  void dispatch(const CheatLine& line, CheatTargets& to);
};

class CommandPrompt {
 public:
  static constexpr int HISTORY_LINES = 10;
  static constexpr int LINE_SIZE = 64;  // characters with the terminator
  static constexpr int LINE_HEIGHT = 35;
  static constexpr int KEY_OPEN = '~';
  static constexpr int KEY_ESCAPE = 27, KEY_ENTER = 13, KEY_BACKSPACE = 8, KEY_UP = 0x4800, KEY_DOWN = 0x5000;

  // Stores the area (`bottom` = top + lines x 35 + 5), locks the prompt and empties the history.
  void init(int left, int top, int right, int lines, Font2D* font, int32_t colour, int a, int b, int c,
            int max_chars, int d);
  void free() {}
  void open();
  void close();
  int is_active() const { return active; }
  // The frame's key while open: answers 1 (everything is consumed while open), 0 when closed.
  // Lines entered go to `cheat_commands` with `targets`.
  int input(int key, CheatTargets& targets);
  void add_history(const char* text);

  uint32_t active = 0;
  int32_t history_count = 0;
  int32_t history_cursor = -1;
  char history[HISTORY_LINES][LINE_SIZE] = {};
  char input_text[LINE_SIZE] = {};
  int32_t line_count = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  Font2D* font = nullptr;
  int32_t colour = 0;
  uint8_t unlocked = 0;  // set by the main menu's code word; then "~" opens the prompt in play
  // The game speed before opening (restored on closing); the caller pauses and restores.
  float saved_speed = 0.0f;

 private:
  void select(int line);
};

extern CommandPrompt command_prompt;
extern CheatCommands cheat_commands;

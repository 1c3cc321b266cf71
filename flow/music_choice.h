// What the music player and the three ambience tracks play: chosen at the end of every logic pass
// from the application state, the screens, the scenario's end state and mode, where the hero stands
// and whether enemies are near, the weather and the time of day.
#pragma once

#include <cstdint>

struct Territory;

// Everything the choice looks at, gathered for one pass.
struct MusicSituation {
  int32_t state = 0;  // the application state's number
  bool movie_open = false;
  bool quick_load_running = false;  // the quick-save bar runs an unfinished quick load
  bool victory_screen = false;      // the final victory screen
  bool in_game_menu_background = false;
  int32_t ending_variant = 0;  // 1 or 2 while the ending screen is shown, else 0
  int32_t scenario_number = 0;
  int32_t part_mode = 0;  // 3: battle mode
  int32_t end_state = 0;  // 1 won, 2 lost
  // The hero, when there is one: the territory in its current-territory word, an enemy within the
  // battle-music radius, and whether it is hostile to that territory's nation.
  bool hero = false;
  const Territory* territory = nullptr;
  bool enemy_near = false;
  bool hostile_to_territory = false;
  bool raining = false;
  float time_of_day = 0;  // the game calendar's time, as the music table's ranges give it
  bool side_environment = false;
  uint32_t game_ms = 0;
  uint32_t real_ms = 0;
};

// The two players as the choice drives them; the program's adapter is `music_deck`.
class MusicDeck {
 public:
  virtual ~MusicDeck() = default;
  virtual int32_t music_track() = 0;
  virtual int32_t music_mode() = 0;
  virtual bool music_playing(int32_t track) = 0;  // 0: any track
  virtual void play_music(int32_t track, int32_t mode) = 0;
  virtual void stop_music() = 0;
  virtual void set_music_mode(int32_t mode) = 0;
  virtual int32_t ambience_track(int i) = 0;
  virtual int32_t ambience_mode(int i) = 0;
  virtual uint32_t ambience_start(int i) = 0;  // real clock ms
  virtual bool ambience_playing(int32_t track, int i) = 0;
  virtual void play_ambience(int32_t track, int i, int32_t mode) = 0;
  virtual void stop_ambience(int i) = 0;
  virtual void set_ambience_mode(int32_t mode, int i) = 0;
  // The common pause between side sounds, ms.
  virtual int32_t& ambience_pause() = 0;
  // The music table's kind of a track (0 for none).
  virtual int32_t kind_of(int32_t track) = 0;
};

class MusicChoice {
 public:
  // How long battle music goes on after the last enemy left, ms of game time.
  static constexpr uint32_t BATTLE_AFTERGLOW_MS = 8000;

  // One pass: the music, then the ambience tracks 0, 1 and 2. Answers the music kind chosen.
  int32_t choose(const MusicSituation& s, MusicDeck& deck);
  void reset() { wait_start_ = 0; }
  uint32_t wait_start() const { return wait_start_; }

 private:
  int32_t choose_music(const MusicSituation& s, MusicDeck& deck, bool& side);
  void choose_ambience(const MusicSituation& s, MusicDeck& deck, int32_t k, bool side);

  uint32_t wait_start_ = 0;
};

extern MusicChoice music_choice;

// The deck over `music_player` and `ambient_music_player`.
MusicDeck& music_deck();
// What the game looks like to the music choice now.
MusicSituation gather_music_situation();

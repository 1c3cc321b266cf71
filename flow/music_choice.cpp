/*
 * Decides once per pass which music and which three ambience tracks should play, and steers the
 * players towards that choice. gather_music_situation takes a snapshot of the game, and
 * MusicChoice::choose turns it into calls on a MusicDeck, first for the music and then for the
 * ambience, which depends on the kind of music chosen. Tracks are picked anew in each pass, so
 * much of the logic serves to leave a suitable running track alone. Between passes MusicChoice
 * keeps only the start of the wait after a battle; the rest of the state lives in the players.
 */
#include "flow/music_choice.h"

#include "control/player_controller.h"
#include "data/music_res.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "game/game_settings.h"
#include "game/territory_array.h"
#include "media/ambient_music_player.h"
#include "media/music_player.h"
#include "media/video_reader.h"
#include "screens/ending_interface.h"
#include "screens/victory_interface.h"
#include "units/unit.h"
#include "units/unit_array.h"

MusicChoice music_choice;

namespace {

// Music kinds of the music table.
constexpr int32_t NORMAL = 1, BATTLE = 2, MENU = 3, ENVIRONMENT = 4, SIDE = 5, LOST = 6, WON = 7, CAPITAL = 8,
                  ENDING_1 = 9, ENDING_2 = 10;
// Side-sound sub-kinds.
constexpr int32_t SUB_RAIN = 4, SUB_SIDE_QUIET = 6, SUB_SIDE_BATTLE = 7, SUB_SIDE_SECOND = 8, SUB_BATTLE = 9;
// Territory classes.
constexpr int CLASS_CASTLE = 3, CLASS_CAPITAL = 4;

bool in_menus(int32_t state) {
  return state == 0 || state == 1 || state == 3 || state == 15;
}

// It holds no state of its own and passes each call straight to the global players and the music
// table, so one shared instance is enough.
class PlayerDeck : public MusicDeck {
 public:
  int32_t music_track() override { return music_player.track_id; }
  int32_t music_mode() override { return music_player.mode; }
  bool music_playing(int32_t track) override { return music_player.is_playing(track); }
  void play_music(int32_t track, int32_t mode) override { music_player.play(track, mode); }
  void stop_music() override { music_player.stop(); }
  void set_music_mode(int32_t mode) override { music_player.set_mode(mode); }
  int32_t ambience_track(int i) override { return ambient_music_player.track_ids[i]; }
  int32_t ambience_mode(int i) override { return ambient_music_player.modes[i]; }
  uint32_t ambience_start(int i) override { return ambient_music_player.start_times[i]; }
  bool ambience_playing(int32_t track, int i) override { return ambient_music_player.is_playing(track, i); }
  void play_ambience(int32_t track, int i, int32_t mode) override {
    ambient_music_player.play(track, i, mode);
  }
  void stop_ambience(int i) override { ambient_music_player.stop(i); }
  void set_ambience_mode(int32_t mode, int i) override { ambient_music_player.set_mode(mode, i); }
  // The reference lets choose_ambience write a new pause directly into the player, where the next
  // pass finds it.
  int32_t& ambience_pause() override { return ambient_music_player.one_shot_delay; }
  int32_t kind_of(int32_t track) override {
    const MusicRecord* r = music_res[track];
    return r ? r->kind : 0;
  }
};

}  // namespace

MusicDeck& music_deck() {
  static PlayerDeck deck;
  return deck;
}

int32_t MusicChoice::choose(const MusicSituation& s, MusicDeck& deck) {
  // A movie has the music stopped and leaves the ambience alone.
  if (s.movie_open) {
    // This returns before the wait after a battle is touched, so a wait already begun keeps its
    // start time through a movie.
    deck.stop_music();
    return NORMAL;
  }
  bool side = false;
  const int32_t k = choose_music(s, deck, side);
  // Any other kind cancels the wait, so that the next battle to end gets its full time again.
  if (k != NORMAL) wait_start_ = 0;
  choose_ambience(s, deck, k, side);
  return k;
}

// Picks the kind and drives the music. It sets side to true only when the hero is inside a castle
// or capital territory that has a nation; the ambience uses this for its side sounds.
int32_t MusicChoice::choose_music(const MusicSituation& s, MusicDeck& deck, bool& side) {
  if (in_menus(s.state)) {
    const int32_t p = music_res.pick_random(MENU, 0, s.scenario_number);
    const int32_t current = deck.music_track();
    if (!current) {
      deck.play_music(p, MUSIC_LOOP);
    } else if (current == p) {
      // The pick may change from pass to pass. The same track is restarted only if it has stopped,
      // and a different menu track is left as it is.
      if (!deck.music_playing(p)) deck.play_music(p, MUSIC_LOOP);
    } else if (deck.kind_of(current) != MENU) {
      deck.play_music(p, MUSIC_LOOP);
    }
    return MENU;
  }
  if (s.quick_load_running) {
    deck.stop_music();
    return NORMAL;
  }
  if (s.state == 12) {
    deck.stop_music();
    return NORMAL;
  }
  if (s.victory_screen) {
    // A menu track over the final victory; a menu track that already plays goes on rather than
    // restarting (or changing to another menu track) every pass.
    const int32_t p = music_res.pick_random(MENU, 0, s.scenario_number);
    const bool menu_playing = deck.kind_of(deck.music_track()) == MENU && deck.music_playing(0);
    if (!menu_playing && !deck.music_playing(p)) {
      deck.stop_music();
      deck.play_music(p, MUSIC_LOOP);
    }
    return MENU;
  }
  // Later tests override earlier ones: capital, then battle, then lost or won, then an ending. A
  // won scenario with enemies near thus gives WON, and with ending variant 2 it gives ENDING_2.
  int32_t k = NORMAL;
  if (s.part_mode == 3) {
    k = BATTLE;
  } else if (s.hero) {
    const Territory* t = s.territory;
    if (t && t->player_inside && t->settlement == CLASS_CAPITAL) k = CAPITAL;
    if (s.enemy_near) k = BATTLE;
    if (t && t->player_inside && t->nation != -1) {
      if (s.hostile_to_territory || t->occupied) k = BATTLE;
      if (t->settlement == CLASS_CASTLE || t->settlement == CLASS_CAPITAL) side = true;
    }
  }
  if (s.end_state == 2) k = LOST;
  if (s.end_state == 1) k = WON;
  if (s.ending_variant == 1) k = ENDING_1;
  if (s.ending_variant == 2) k = ENDING_2;
  const int32_t p = music_res.pick_random(k, 0, s.scenario_number);
  if (deck.music_mode() == MUSIC_LOOP && !deck.music_playing(p)) {
    const int32_t current = deck.music_track();
    const int32_t current_kind = deck.kind_of(current);
    // These cases switch at once, without a fade: nothing is loaded, a menu track is left over, or
    // the scenario has just been won or lost.
    if (!current || current_kind == MENU || k == WON || k == LOST) {
      deck.play_music(p, MUSIC_LOOP);
    } else if (current == p) {
      deck.play_music(p, MUSIC_LOOP);
    } else if (current_kind == k) {
      // The same kind of music goes on.
    } else if (k == NORMAL && current_kind == BATTLE) {
      // A battle has just ended: its music goes on a while before it fades.
      if (wait_start_ == 0) wait_start_ = s.game_ms;
      // The wait is measured in game time. If it began at 10000, the music still plays at 18000,
      // since 8000 is not above the limit, and starts to fade at 18001.
      if (s.game_ms - wait_start_ > BATTLE_AFTERGLOW_MS) deck.set_music_mode(MUSIC_FADE);
    } else {
      deck.set_music_mode(MUSIC_FADE);
    }
  }
  // This is the second half of a change of music: the fade was ordered in an earlier pass, and
  // once nothing sounds any more, the present pass's pick starts.
  if (deck.music_mode() == MUSIC_FADE && !deck.music_playing(0)) deck.play_music(p, MUSIC_LOOP);
  return k;
}

void MusicChoice::choose_ambience(const MusicSituation& s, MusicDeck& deck, int32_t k, bool side) {
  const bool silent = s.state == 1 || s.state == 3 || s.state == 12 || s.state == 14 || s.state == 15 ||
                      s.end_state == 2 || s.ending_variant != 0 || s.quick_load_running || s.victory_screen ||
                      s.in_game_menu_background;
  // Tracks 1 and 2 share this one pause. A new value set for track 1 already counts when track 2
  // is tested in the same pass.
  int32_t& pause = deck.ambience_pause();
  for (int i = 0; i < 3; ++i) {
    if (silent) {
      deck.stop_ambience(i);
      continue;
    }
    const int32_t e = s.raining ? music_res.pick_random(ENVIRONMENT, SUB_RAIN, 0)
                                : music_res.find_for_time(ENVIRONMENT, s.time_of_day);
    // The sum is made in 64 bits so that a late start time plus the pause cannot wrap round. With
    // a start of 10000 and a pause of 30000, the track is due from 40001 on.
    const bool due = int64_t{s.real_ms} > int64_t{deck.ambience_start(i)} + pause;
    int32_t d = 0;
    if (i == 0) {
      d = e;
    } else if (i == 1 && e) {
      if (due) {
        if (side)
          d = music_res.pick_random(SIDE, k == BATTLE ? SUB_SIDE_BATTLE : SUB_SIDE_QUIET, 0);
        else if (k == BATTLE)
          d = music_res.pick_random(SIDE, SUB_BATTLE, 0);
        // The pause is renewed only if a sound was found, so without one the track stays due and
        // tries again in the next pass.
        if (d) pause = 30000 + misc_2.random(30000);
      }
    } else if (i == 2 && e) {
      if (side) {
        if (due) {
          d = music_res.pick_random(SIDE, SUB_SIDE_SECOND, 0);
          pause = 30000 + misc_2.random(30000);
        }
      } else if (s.side_environment && due) {
        const MusicRecord* env = music_res[e];
        d = music_res.pick_random(SIDE, env ? env->sub_kind : 0, 0);
        // This pause is twice the one used above: a random part of 10000 gives 80000 ms here and
        // 40000 there.
        pause = 60000 + 2 * misc_2.random(30000);
      }
    }
    if (d) {
      const int32_t mode = deck.ambience_mode(i);
      // A looping track that differs from the pick is faded, and the pick starts in a later pass
      // once the channel is quiet. A one-shot sound is left to finish.
      if (mode == MUSIC_LOOP) {
        if (!deck.ambience_playing(d, i)) {
          if (deck.ambience_track(i) == d)
            deck.play_ambience(d, i, i == 0 ? MUSIC_LOOP : MUSIC_ONCE);
          else
            deck.set_ambience_mode(MUSIC_FADE, i);
        }
      } else if (!deck.ambience_playing(0, i)) {
        deck.play_ambience(d, i, i == 0 ? MUSIC_LOOP : MUSIC_ONCE);
      }
    } else if (i == 0) {
      // Only the background track is stopped when there is no pick. For tracks 1 and 2 no pick
      // often just means not yet due, and stopping them would cut off a sound that is still
      // playing.
      deck.stop_ambience(0);
    }
  }
}

MusicSituation gather_music_situation() {
  MusicSituation s;
  s.state = state_number(sys.current_state);
  s.movie_open = video_player.is_open;
  s.scenario_number = game.scenario.number;
  s.time_of_day = game_info.time_of_day;
  s.side_environment = sys.music_side_environment != 0;
  s.game_ms = frame_clock.game_ms;
  s.real_ms = frame_clock.real_ms;
  Unit* hero = unit_array[static_cast<int32_t>(player_controller.unit_recno)];
  s.hero = hero != nullptr;
  // Enemies within the battle radius of the hero's leader turn the music to battle.
  s.enemy_near = hero && hero->find_target("E", battle_music_radius, true, 0, 0, 0) > 0;
  s.victory_screen = victory_interface.is_active() != 0;
  // The kind is shifted by one, so kind 0 becomes variant 1 and 0 stays free to mean that no
  // ending is shown.
  if (ending_interface.is_active()) s.ending_variant = ending_interface.kind + 1;
  // The hero's territory and enemies, the part's mode and end state, the weather and the flow
  // screens join here as their subsystems come; until then play is normal music around the clock.
  return s;
}

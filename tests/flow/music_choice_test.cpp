// The music choice against a recording deck: menus, movies, loading, victory, battle music with its
// afterglow, winning and losing, fades, and the three ambience tracks with their pauses.
#include "flow/music_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/music_res.h"
#include "foundation/misc.h"
#include "game/territory_array.h"
#include "media/music_player.h"

namespace {

// The table: 1 menu, 2 another menu, 3 normal, 4 battle, 5 won, 6 lost, 7 capital, 8 day, 9 night,
// 10 rain, 11 battle side sound, 12 quiet side sound, 13 second side sound, 14 day side sound.
void fill_table() {
  auto track = [](int16_t n, int kind, int sub, float start, float end) {
    MusicRecord r;
    r.record = n;
    r.kind = kind;
    r.sub_kind = sub;
    r.start = start;
    r.end = end;
    r.level_max = 99;
    return r;
  };
  music_res.records = {track(1, 3, 0, 0, 0),     track(2, 3, 0, 0, 0),      track(3, 1, 0, 0, 0),
                       track(4, 2, 0, 0, 0),     track(5, 7, 0, 0, 0),      track(6, 6, 0, 0, 0),
                       track(7, 8, 0, 0, 0),     track(8, 4, 3, 600, 1800), track(9, 4, 3, 1800, 100),
                       track(10, 4, 4, 2500, 0), track(11, 5, 7, 0, 0),     track(12, 5, 6, 0, 0),
                       track(13, 5, 8, 0, 0),    track(14, 5, 3, 0, 0)};
}

class RecordingDeck : public MusicDeck {
 public:
  int32_t music_track() override { return track; }
  int32_t music_mode() override { return mode; }
  bool music_playing(int32_t t) override { return playing && (t == 0 || t == track); }
  void play_music(int32_t t, int32_t m) override {
    log.push_back("play " + std::to_string(t));
    track = t;
    mode = m;
    playing = true;
  }
  void stop_music() override {
    log.push_back("stop");
    playing = false;
  }
  void set_music_mode(int32_t m) override {
    log.push_back("fade");
    mode = m;
  }
  int32_t ambience_track(int i) override { return amb_track[i]; }
  int32_t ambience_mode(int i) override { return amb_mode[i]; }
  uint32_t ambience_start(int i) override { return amb_start[i]; }
  bool ambience_playing(int32_t t, int i) override { return amb_playing[i] && (t == 0 || t == amb_track[i]); }
  void play_ambience(int32_t t, int i, int32_t m) override {
    log.push_back("amb" + std::to_string(i) + " play " + std::to_string(t) +
                  (m == MUSIC_LOOP ? " loop" : " once"));
    amb_track[i] = t;
    amb_mode[i] = m;
    amb_playing[i] = true;
    amb_start[i] = now;
  }
  void stop_ambience(int i) override {
    log.push_back("amb" + std::to_string(i) + " stop");
    amb_playing[i] = false;
  }
  void set_ambience_mode(int32_t m, int i) override {
    log.push_back("amb" + std::to_string(i) + " fade");
    amb_mode[i] = m;
  }
  int32_t& ambience_pause() override { return pause; }
  int32_t kind_of(int32_t t) override {
    const MusicRecord* r = music_res[t];
    return r ? r->kind : 0;
  }
  // The calls on the ambience tracks only.
  std::vector<std::string> ambience_log() const {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.rfind("amb", 0) == 0) out.push_back(l);
    return out;
  }
  // The calls on the music player only.
  std::vector<std::string> music_log() const {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.rfind("amb", 0) != 0) out.push_back(l);
    return out;
  }

  int32_t track = 0, mode = MUSIC_LOOP;
  bool playing = false;
  int32_t amb_track[3] = {}, amb_mode[3] = {}, pause = 0;
  uint32_t amb_start[3] = {};
  bool amb_playing[3] = {};
  uint32_t now = 0;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

class MusicChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fill_table();
    music_choice.reset();
    misc_2.set_seed(1234);
    play.state = 9;
    play.time_of_day = 1200;
    play.hero = true;
  }
  void TearDown() override { music_res.deinit(); }
  int32_t pass(MusicSituation s) {
    deck.log.clear();
    deck.now = s.real_ms;
    return music_choice.choose(s, deck);
  }
  RecordingDeck deck;
  MusicSituation play;
};

TEST_F(MusicChoiceTest, MenusKeepTheirTrackAndMoviesStopTheMusic) {
  MusicSituation menu;
  menu.state = 3;
  EXPECT_EQ(pass(menu), 3);
  ASSERT_EQ(deck.music_log().size(), 1u);
  const int32_t first = deck.track;
  EXPECT_TRUE(first == 1 || first == 2);
  // A menu track that plays is never replaced by another menu track.
  for (int i = 0; i < 20; ++i) {
    pass(menu);
    EXPECT_TRUE(deck.log.size() == 3u && deck.music_log().empty()) << i;  // ambience stopped, music left
  }
  EXPECT_EQ(deck.track, first);
  // A battle track playing in the menu is replaced.
  deck.track = 4;
  pass(menu);
  EXPECT_EQ(deck.kind_of(deck.track), 3);
  // With a movie open the music stops and the ambience is left alone.
  deck.amb_playing[0] = true;
  menu.movie_open = true;
  pass(menu);
  EXPECT_EQ(deck.log, (Log{"stop"}));
  // Loading a scenario stops the music.
  MusicSituation loading;
  loading.state = 12;
  pass(loading);
  EXPECT_EQ(deck.music_log(), (Log{"stop"}));
  // Over the final victory a menu track plays, once, not again every pass.
  MusicSituation victory = play;
  victory.victory_screen = true;
  deck.playing = false;
  EXPECT_EQ(pass(victory), 3);
  ASSERT_EQ(deck.music_log().size(), 2u);
  EXPECT_EQ(deck.kind_of(deck.track), 3);
  for (int i = 0; i < 20; ++i) {
    pass(victory);
    EXPECT_TRUE(deck.music_log().empty()) << i;
  }
}

TEST_F(MusicChoiceTest, BattleMusicGoesOnEightSecondsThenFades) {
  deck.track = 3;
  deck.playing = true;
  MusicSituation s = play;
  s.game_ms = 1000;
  s.enemy_near = true;
  EXPECT_EQ(pass(s), 2);
  EXPECT_EQ(deck.music_log(), (Log{"fade"}));
  // The normal track fades; once it is silent the battle track starts.
  deck.playing = false;
  pass(s);
  EXPECT_EQ(deck.music_log(), (Log{"play 4"}));
  // The enemy leaves: the battle track plays on for 8000 ms of game time.
  s.enemy_near = false;
  for (uint32_t t : {2000u, 6000u, 10000u}) {
    s.game_ms = t;
    pass(s);
    EXPECT_TRUE(deck.music_log().empty()) << t;
  }
  EXPECT_EQ(music_choice.wait_start(), 2000u);
  // A fight within that time simply continues the track and the wait starts anew later.
  s.enemy_near = true;
  s.game_ms = 10001;
  pass(s);
  EXPECT_TRUE(deck.music_log().empty());
  EXPECT_EQ(music_choice.wait_start(), 0u);
  s.enemy_near = false;
  s.game_ms = 20000;
  pass(s);
  s.game_ms = 28000;
  pass(s);
  EXPECT_TRUE(deck.music_log().empty());
  s.game_ms = 28001;
  pass(s);
  EXPECT_EQ(deck.music_log(), (Log{"fade"}));
  deck.playing = false;
  pass(s);
  EXPECT_EQ(deck.music_log(), (Log{"play 3"}));
}

TEST_F(MusicChoiceTest, WhatDecidesTheKindOfMusic) {
  Territory capital, castle, enemy_land;
  capital.player_inside = 1;
  capital.settlement = 4;
  capital.nation = -1;
  castle.player_inside = 1;
  castle.settlement = 3;
  castle.nation = 2;
  enemy_land = castle;
  enemy_land.settlement = 0;
  enemy_land.occupied = 1;
  struct Case {
    const char* what;
    void (*change)(MusicSituation&, const Territory*, const Territory*, const Territory*);
    int32_t kind;
  } cases[] = {
      {"plain play", [](MusicSituation&, const Territory*, const Territory*, const Territory*) {}, 1},
      {"battle mode",
       [](MusicSituation& s, const Territory*, const Territory*, const Territory*) { s.part_mode = 3; }, 2},
      {"the capital",
       [](MusicSituation& s, const Territory* c, const Territory*, const Territory*) { s.territory = c; }, 8},
      {"an enemy near the capital",
       [](MusicSituation& s, const Territory* c, const Territory*, const Territory*) {
         s.territory = c;
         s.enemy_near = true;
       },
       2},
      {"a castle of a friendly nation",
       [](MusicSituation& s, const Territory*, const Territory* c, const Territory*) { s.territory = c; }, 1},
      {"a castle of a hostile nation",
       [](MusicSituation& s, const Territory*, const Territory* c, const Territory*) {
         s.territory = c;
         s.hostile_to_territory = true;
       },
       2},
      {"an occupied territory",
       [](MusicSituation& s, const Territory*, const Territory*, const Territory* e) { s.territory = e; }, 2},
      {"no hero",
       [](MusicSituation& s, const Territory*, const Territory*, const Territory* e) {
         s.hero = false;
         s.territory = e;
       },
       1},
      {"won",
       [](MusicSituation& s, const Territory*, const Territory*, const Territory*) { s.end_state = 1; }, 7},
      {"lost in battle",
       [](MusicSituation& s, const Territory*, const Territory*, const Territory*) {
         s.end_state = 2;
         s.part_mode = 3;
       },
       6},
      {"the second ending",
       [](MusicSituation& s, const Territory*, const Territory*, const Territory*) { s.ending_variant = 2; },
       10},
  };
  for (const Case& c : cases) {
    MusicSituation s = play;
    c.change(s, &capital, &castle, &enemy_land);
    deck.track = 0;
    EXPECT_EQ(pass(s), c.kind) << c.what;
  }
  // Winning switches at once, without a fade.
  deck.track = 3;
  deck.mode = MUSIC_LOOP;
  deck.playing = true;
  MusicSituation won = play;
  won.end_state = 1;
  pass(won);
  EXPECT_EQ(deck.music_log(), (Log{"play 5"}));
}

TEST_F(MusicChoiceTest, AmbienceLoopsTheEnvironmentAndSpacesSideSounds) {
  deck.track = 3;
  deck.playing = true;
  MusicSituation s = play;
  s.real_ms = 100000;
  pass(s);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb0 play 8 loop"}));
  // Night: the looping track fades and the night one follows once it is silent.
  s.time_of_day = 2000;
  pass(s);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb0 fade"}));
  deck.amb_playing[0] = false;
  pass(s);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb0 play 9 loop"}));
  // Rain has its own environment: the night fades into it.
  s.raining = true;
  pass(s);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb0 fade"}));
  deck.amb_playing[0] = false;
  pass(s);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb0 play 10 loop"}));
  s.raining = false;
  // Between 100 and 600 no environment: track 0 stops, the side tracks start nothing.
  s.time_of_day = 300;
  pass(s);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb0 stop"}));

  // In a castle during a fight: side sounds on both tracks, then a pause of 30 to 60 s each time.
  Territory castle;
  castle.player_inside = 1;
  castle.settlement = 3;
  castle.nation = 2;
  s.time_of_day = 1200;
  s.territory = &castle;
  s.enemy_near = true;
  deck.amb_playing[0] = true;
  deck.amb_track[0] = 8;
  deck.amb_mode[0] = MUSIC_LOOP;
  pass(s);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb1 play 11 once", "amb2 play 13 once"}));
  EXPECT_GE(deck.pause, 30000);
  EXPECT_LT(deck.pause, 60000);
  deck.amb_playing[1] = deck.amb_playing[2] = false;
  const int32_t pause = deck.pause;
  s.real_ms += uint32_t(pause);
  pass(s);
  EXPECT_TRUE(deck.ambience_log().empty());
  s.real_ms += 1;
  pass(s);
  // Track 2 waits out the pause that track 1 has just drawn anew.
  ASSERT_FALSE(deck.ambience_log().empty());
  EXPECT_EQ(deck.ambience_log()[0], "amb1 play 11 once");
  // Outside castles a side environment draws the environment's own side sound, 60 to 120 s apart.
  s.territory = nullptr;
  s.enemy_near = false;
  s.side_environment = true;
  deck.amb_playing[1] = deck.amb_playing[2] = false;
  s.real_ms += 200000;
  pass(s);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb2 play 14 once"}));
  EXPECT_GE(deck.pause, 60000);
  EXPECT_LT(deck.pause, 120000);
  // In the menus every ambience track stops.
  MusicSituation menu;
  menu.state = 3;
  pass(menu);
  EXPECT_EQ(deck.ambience_log(), (Log{"amb0 stop", "amb1 stop", "amb2 stop"}));
}

}  // namespace

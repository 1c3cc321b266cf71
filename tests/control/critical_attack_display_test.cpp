// The critical-attack display on a hero with a small animation group built in the test: which
// combos are offered, the letters entered against the offer, and the banner's phases by time.
#include "control/critical_attack_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "tests/support/test_imports.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"

namespace {

// Tests the offer of attack-letter combos and the banner that follows a completed one. hero_with
// fills the fixture's AnimGroup, makes a unit the controlled hero and calls init, which collects
// the usable records. After that pick_combo offers one, enter_letter moves position along it, and
// the last letter hides the letters and starts the banner at the current game time. banner_frame
// works apart from this, turning a time and the unit_constants into scale, alpha and glows.
struct Combo {
  const char* code;
  char flag;
  int16_t action = act::ATTACK;
  int32_t jump = 0;
};

class CriticalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock = FrameClock{};
    frame_clock.game_ms = 50000;
    player_controller = PlayerController{};
    critical_attack_display = CriticalAttackDisplay{};
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "HERO");
    t.hit_points = 100;
    type = int16_t(unit_res.add(std::move(t)));
  }
  void TearDown() override {
    // The group is a member of the fixture, so the units drop their pointers to it here. Unit
    // numbers run from 1, and an empty slot gives null.
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->anim_group = nullptr;
    unit_array.clear();
    unit_res.deinit();
    critical_attack_display = CriticalAttackDisplay{};
    player_controller = PlayerController{};
    use_test_imports();
  }
  // The controlled hero with a group of these combos, and the display started for the part.
  Unit& hero_with(const std::vector<Combo>& combos) {
    group.records.clear();
    for (const Combo& c : combos) {
      AnimGroupEntry e;
      e.action = c.action;
      e.jump = c.jump;
      e.available = c.flag;
      std::snprintf(e.combo, sizeof e.combo, "%s", c.code);
      group.records.push_back(e);
    }
    Unit& u = *unit_array[unit_array.add(type)];
    u.anim_group = &group;
    u.hit_point = 100;
    // Must come before init, which is passed no unit and finds the hero, and through it the
    // records, by this number.
    player_controller.unit_recno = uint32_t(u.recno);
    critical_attack_display.init(0);
    return u;
  }
  std::string offered() const {
    const CriticalAttackDisplay& d = critical_attack_display;
    return std::string(d.letters, strnlen(d.letters, CriticalAttackDisplay::LETTERS));
  }

  AnimGroup group;
  int16_t type = 0;
};

TEST_F(CriticalDisplayTest, OnlyLightAndHeavyCombosOfTwoOrMoreAreOfferedAndOnlyFlaggedOnes) {
  // In order, the first six records fail for a single letter, a C, a D, a jump, another action and
  // no letters.
  hero_with({{"A", 'Y'},
             {"AC", 'Y'},
             {"ADA", 'Y'},
             {"AB", 'Y', act::ATTACK, 1},
             {"AB", 'Y', act::JATTACKB},
             {"", 'Y'},
             {"BBA", 'N'},
             {"AAB", 'Y'}});
  // Records 7 and 8 qualify; only the flagged one is ever offered.
  EXPECT_EQ(critical_attack_display.combos, (std::vector<int16_t>{7, 8}));
  // Record 7 carries the flag N. If an even draw ignored the flag, BBA would stay unseen through
  // twenty picks only once in 2^20 runs.
  for (int i = 0; i < 20; ++i) {
    critical_attack_display.pick_combo();
    EXPECT_EQ(offered(), "AAB");
    EXPECT_EQ(critical_attack_display.letter_count, 3);
    EXPECT_EQ(critical_attack_display.letters_shown, 1);
    EXPECT_EQ(critical_attack_display.position, 0);
  }
}

TEST_F(CriticalDisplayTest, NothingIsOfferedWhenNoCombosFlagOrTheDisplayIsOff) {
  struct Case {
    const char* what;
    std::vector<Combo> combos;
    bool enabled;
  } cases[] = {
      {"none flagged: no endless draw", {{"AA", 'N'}, {"AB", 'N'}}, true},
      {"no combo at all", {{"A", 'Y'}}, true},
      {"disabled", {{"AA", 'Y'}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hero_with(c.combos);
    critical_attack_display.enabled = c.enabled;
    critical_attack_display.pick_combo();
    EXPECT_EQ(critical_attack_display.letters_shown, 0);
    unit_array.clear();
  }
}

TEST_F(CriticalDisplayTest, LettersAdvanceTheOfferAndTheLastStartsTheBanner) {
  struct Case {
    const char* what;
    std::string input;  // letters entered one by one; '!' a light attack with the restart flag
    int16_t position;
    bool completed;
  } cases[] = {
      {"a heavy after the first light resets without ending", "AB", 0, false},
      {"then the whole sequence", "ABAAB", 3, true},
      {"in order", "AAB", 3, true},
      {"a jump resets", "AAD", 0, false},
      {"a restarting light starts over at one", "AA!", 1, false},
      {"letters after completion change nothing", "AABB", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& hero = hero_with({{"AAB", 'Y'}});
    critical_attack_display.pick_combo();
    // Moves the clock past the time of the offer, so banner_time can match only if it is taken
    // when the last letter comes in.
    frame_clock.game_ms += 100;
    // Against the offer AAB, the input ABAAB takes position through 1, 0, 1, 2, 3: the B in second
    // place resets it and the next A counts from one again. AA! gives 1, 2, 1, because the restart
    // flag makes that light the first letter anew.
    for (char l : c.input) {
      if (l == '!')
        critical_attack_display.enter_letter('A', true);
      else
        critical_attack_display.enter_letter(uint8_t(l), false);
    }
    const CriticalAttackDisplay& d = critical_attack_display;
    EXPECT_EQ(d.position, c.position);
    // The display's ready flag survives the fourth letter of AABB, while the hero's
    // critical_ready, checked below, does not.
    EXPECT_EQ(d.ready, c.completed);
    EXPECT_EQ(d.attack_banner, c.completed);
    EXPECT_EQ(d.letters_shown, !c.completed);
    // Any later input takes the critical blow back.
    EXPECT_EQ(hero.critical_ready, c.completed && c.input != "AABB");
    if (c.completed) EXPECT_EQ(d.banner_time, double(frame_clock.game_ms));
    unit_array.clear();
  }
  // Switched off, letters are not checked at all.
  Unit& hero = hero_with({{"AA", 'Y'}});
  critical_attack_display.pick_combo();
  // Switched off only after the offer is made, so AA is waiting and the two lights below would
  // complete it if they were checked.
  critical_attack_display.enabled = 0;
  critical_attack_display.enter_letter('A', false);
  critical_attack_display.enter_letter('A', false);
  EXPECT_EQ(critical_attack_display.position, 0);
  EXPECT_EQ(hero.critical_ready, 0);
}

// With lengths of 200 and four times 100, the phases end at 200, 300, 400, 500 and 600. At 250 the
// shrink is half done: 1.1 - 0.5 * 0.1 = 1.05. At 425 the second glow is a quarter in, so index 0
// has alpha 0.75 and index 1 has 0.25. A phase of length 0 is skipped: with g2 at 0, time 150 is
// already half way from index 1 to index 2.
TEST_F(CriticalDisplayTest, TheBannerZoomsToATenthMoreThenShrinksThenGlows) {
  struct Fades {
    int32_t f1, f2, g1, g2, g3;
  };
  struct Case {
    const char* what;
    Fades fades;
    double t;
    float scale, alpha;
    int glow0;
    float glow0_alpha;
    int glow1;
    float glow1_alpha;
    bool over;
  } cases[] = {
      {"half way in", {200, 100, 100, 100, 100}, 100, 0.55f, 0.5f, -1, 0, -1, 0, false},
      {"1.1 times at FADE_IN1", {200, 100, 100, 100, 100}, 200, 1.1f, 1.0f, -1, 0, -1, 0, false},
      {"shrinking", {200, 100, 100, 100, 100}, 250, 1.05f, 1.0f, -1, 0, -1, 0, false},
      {"own size, glow 1 coming", {200, 100, 100, 100, 100}, 350, 1.0f, 1.0f, 0, 0.5f, -1, 0, false},
      {"glow 1 to 2", {200, 100, 100, 100, 100}, 425, 1.0f, 1.0f, 0, 0.75f, 1, 0.25f, false},
      {"glow 2 to 3", {200, 100, 100, 100, 100}, 550, 1.0f, 1.0f, 1, 0.5f, 2, 0.5f, false},
      {"over", {200, 100, 100, 100, 100}, 601, 1.0f, 1.0f, -1, 0, -1, 0, true},
      {"no fade in: at once 1.1 and shrinking",
       {0, 100, 100, 100, 100},
       50,
       1.05f,
       1.0f,
       -1,
       0,
       -1,
       0,
       false},
      {"no fades at all: own size, glows", {0, 0, 100, 100, 100}, 50, 1.0f, 1.0f, 0, 0.5f, -1, 0, false},
      {"no glow 2: glow 2 to 3 next", {0, 0, 100, 0, 100}, 150, 1.0f, 1.0f, 1, 0.5f, 2, 0.5f, false},
      {"nothing timed: over at once", {0, 0, 0, 0, 0}, 1, 1.0f, 1.0f, -1, 0, -1, 0, true},
  };
  // The lengths are globals that banner_frame reads, so they are put back after the loop for the
  // tests that follow.
  const int32_t saved[5] = {unit_constants::fade_in1, unit_constants::fade_in2, unit_constants::glow_in1,
                            unit_constants::glow_in2, unit_constants::glow_in3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_constants::fade_in1 = c.fades.f1;
    unit_constants::fade_in2 = c.fades.f2;
    unit_constants::glow_in1 = c.fades.g1;
    unit_constants::glow_in2 = c.fades.g2;
    unit_constants::glow_in3 = c.fades.g3;
    const CriticalAttackDisplay::BannerFrame f = CriticalAttackDisplay::banner_frame(c.t);
    EXPECT_EQ(f.over, c.over);
    if (c.over) continue;
    EXPECT_NEAR(f.scale, c.scale, 1e-5f);
    EXPECT_NEAR(f.alpha, c.alpha, 1e-5f);
    EXPECT_EQ(f.glow[0], c.glow0);
    EXPECT_EQ(f.glow[1], c.glow1);
    // An index of -1 means no glow in that place, so its alpha is not compared.
    if (c.glow0 >= 0) EXPECT_NEAR(f.glow_alpha[0], c.glow0_alpha, 1e-5f);
    if (c.glow1 >= 0) EXPECT_NEAR(f.glow_alpha[1], c.glow1_alpha, 1e-5f);
  }
  unit_constants::fade_in1 = saved[0];
  unit_constants::fade_in2 = saved[1];
  unit_constants::glow_in1 = saved[2];
  unit_constants::glow_in2 = saved[3];
  unit_constants::glow_in3 = saved[4];
}

}  // namespace

// Flocks: the type file and its settings, the flock limit, the steering rules and the bounds.
#include "world/flock_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/misc.h"
#include "foundation/v3d_lib.h"
#include "game/game_play_res.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

// Settings for both kinds; BIRD sees all (USETRUTH yes), BUTTERFL sees nothing (range 0).
void use_settings(const char* bird_truth = "yes", const char* bird_range = "300") {
  const std::string bird = std::string("{BIRD}\r\n[MAXSPEED]8\r\n[MAXURGEN]0.25\r\n[KEEPAWAY]120\r\n") +
                           "[SEPARATE]60\r\n[DEFRANGE]" + bird_range + "\r\n[USETRUTH]" + bird_truth +
                           "\r\n[REACTENE]Yes\r\n~\r\n";
  const std::string butterfly =
      "{BUTTERFL}\r\n[MAXSPEED]2\r\n[MAXURGEN]0.1\r\n[KEEPAWAY]10\r\n[SEPARATE]20\r\n[DEFRANGE]0\r\n"
      "[USETRUTH]no\r\n[REACTENE]No\r\n~\r\n";
  game_play_res.free();
  game_play_res.parse(bird.data(), uint32_t(bird.size()), "BIRD");
  game_play_res.parse(butterfly.data(), uint32_t(butterfly.size()), "BUTTERFL");
}

TEST(FlockTypeTest, TheTypeFileAndItsSettings) {
  use_settings();
  struct Case {
    const char* what;
    std::string text;
    int kind;
    const char* name;
    int flocks, boids;
    float max_speed;
  };
  const Case cases[] = {
      {"a bird type", "TYPE BIRD\r\nNUMFLOCK 3\r\nNUMENTITY 12\r\nWIDTH 400 HEIGHT 300\r\n", 1, "BIRD", 3, 12,
       8},
      {"a butterfly, keywords in any case, comments passed over",
       "// flocks of the valley\r\n# more words TYPE BIRD\r\ntype BUTTERFLY\r\nnumflock 2\r\n", 0,
       "BUTTERFLY", 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlockType t;
    t.kind = 7;
    t.load_text(c.text.data(), uint32_t(c.text.size()), "FLOCK.TXT");
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_STREQ(t.name, c.name);
    EXPECT_EQ(t.flocks_wanted, c.flocks);
    EXPECT_EQ(t.boids_per_flock, c.boids);
    EXPECT_EQ(t.max_speed, c.max_speed);
    // Both urgency limits come from MAXURGEN.
    EXPECT_EQ(t.min_urgency, t.max_urgency);
    EXPECT_FLOAT_EQ(t.max_change, t.max_speed * t.max_urgency);
    EXPECT_FLOAT_EQ(t.desired_speed, t.max_speed / 2);
  }
  FlockType bird;
  bird.read_settings("BIRD");
  EXPECT_EQ(bird.use_truth, 1);
  EXPECT_EQ(bird.react_to_enemies, 1);
  FlockType butterfly;
  butterfly.read_settings("BUTTERFLY");  // the section is its first 8 characters
  EXPECT_EQ(butterfly.use_truth, 0);
  EXPECT_EQ(butterfly.react_to_enemies, 0);
  EXPECT_EQ(butterfly.keep_away, 10.0f);
  FlockType missing;
  EXPECT_FALSE(missing.load("SCRIPT\\NO_SUCH_FLOCKS.TXT"));
  game_play_res.free();
}

TEST(FlockTypeTest, ANumberOutsideItsFieldRefusesTheFile) {
  use_settings();
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"TYPE BIRD\r\nHEIGHT 120000\r\n", "FLOCK.TXT: HEIGHT 120000 is not a number from 0 to 32767."},
      {"WIDTH -40000\r\n", "FLOCK.TXT: WIDTH -40000 is not a number from 0 to 32767."},
      {"NUMFLOCK 1e30\r\n", "FLOCK.TXT: NUMFLOCK 1e+30 is not a number from 0 to 32767."},
      {"NUMFLOCK -2\r\n", "FLOCK.TXT: NUMFLOCK -2 is not a number from 0 to 32767."},
      // Every boid steers by every other of its flock each frame.
      {"NUMENTITY 30000\r\n", "FLOCK.TXT: NUMENTITY 30000 is not a number from 0 to 1024."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FlockType t;
    EXPECT_FATAL(t.load_text(c.text, uint32_t(std::strlen(c.text)), "FLOCK.TXT"), c.message);
  }
  FlockType largest;
  const std::string text = "NUMFLOCK 32767\r\nNUMENTITY 1024\r\nWIDTH 32767\r\n";
  largest.load_text(text.data(), uint32_t(text.size()), "FLOCK.TXT");
  EXPECT_EQ(largest.flocks_wanted, 32767);
  EXPECT_EQ(largest.boids_per_flock, 1024);
  game_play_res.free();
}

TEST(FlockTypeTest, AtMostFiveFlocksAndRemovalFreesTheirBoids) {
  use_settings();
  misc_2.set_seed(3);
  const int recno = flock_system.add(nullptr);
  FlockType& t = *flock_system[recno];
  t.bounds = BBox{D3DVECTOR{0, 0, 0}, D3DVECTOR{600, 600, 200}};
  t.read_settings("BIRD");
  const uint32_t battle_seed = misc.seed();
  for (int i = 0; i < 6; ++i) t.add_flock(4);
  EXPECT_EQ(misc.seed(), battle_seed) << "the boids draw from the effects' generator";
  EXPECT_EQ(t.flock_counter, 6);
  EXPECT_EQ(int(t.flocks.size()), 5);
  EXPECT_EQ(int(t.boids.size()), 20);
  for (const Boid* b : t.boids) {
    EXPECT_TRUE(t.bounds.contains(b->position));
    EXPECT_EQ(b->velocity.z, 0.0f);
    EXPECT_GE(std::fabs(b->velocity.x), 0.1f);
    EXPECT_EQ(b->friend_distance, BOID_NONE);
  }
  // The flock's boids are linked in order.
  const Flock* second = t.flock(2);
  ASSERT_NE(second, nullptr);
  int linked = 0;
  for (const Boid* b = second->first; b; b = b->next) {
    EXPECT_EQ(b->flock, 2);
    ++linked;
  }
  EXPECT_EQ(linked, 4);
  // Above five the counter only comes down; at five a flock goes with its boids.
  t.remove_flock(2);
  EXPECT_EQ(int(t.flocks.size()), 5);
  t.remove_flock(2);
  EXPECT_EQ(int(t.flocks.size()), 4);
  EXPECT_EQ(int(t.boids.size()), 16);
  EXPECT_EQ(t.flock(2), nullptr);
  flock_system.remove(recno);
  EXPECT_EQ(flock_system[recno], nullptr);
  // The slot is reused.
  EXPECT_EQ(flock_system.add(nullptr), recno);
  flock_system.deinit();
  game_play_res.free();
}

TEST(BoidTest, SteeringRules) {
  use_settings();
  FlockType t;
  t.read_settings("BIRD");
  t.bounds = BBox{D3DVECTOR{0, 0, 0}, D3DVECTOR{6000, 6000, 6000}};
  Boid a, b;
  a.position = {1000, 1000, 1000};
  b.position = {1030, 1000, 1000};
  a.velocity = {1, 0, 0};
  b.velocity = {0, 2, 0};
  a.next = &b;
  b.prev = &a;
  a.perception_range = b.perception_range = 300;
  EXPECT_EQ(a.can_see(t, a), BOID_NONE);
  EXPECT_FLOAT_EQ(a.can_see(t, b), 30.0f);
  a.see_friends(t, &a);
  EXPECT_EQ(a.friends_seen, 1);
  EXPECT_EQ(a.nearest_friend, &b);
  // Nearer than the separation (60): away from the friend, by the clamped urgency 0.25.
  D3DVECTOR k = a.keep_distance(t);
  EXPECT_FLOAT_EQ(k.x, -0.25f);
  b.position.x = 1100;
  a.see_friends(t, &a);
  k = a.keep_distance(t);
  EXPECT_FLOAT_EQ(k.x, 0.25f);
  // Heading of the friend, toward the friends' centre, each at the lower urgency.
  EXPECT_FLOAT_EQ(a.match_heading(t).y, 0.25f);
  EXPECT_FLOAT_EQ(a.steer_to_centre(t).x, 0.25f);
  // An enemy within the keep-away distance (120) pushes away by the whole offset.
  a.nearest_enemy = &b;
  a.enemy_distance = 100;
  EXPECT_FLOAT_EQ(a.flee_enemies(t).x, -100.0f);
  a.enemy_distance = 130;
  EXPECT_FLOAT_EQ(a.flee_enemies(t).x, 0.0f);
  // Cruising: a slow boid speeds up along its motion, a fast one slows down.
  a.speed = 1;
  misc_2.set_seed(1);
  const D3DVECTOR up = a.cruise(t);
  EXPECT_NEAR(length(up), 0.25f, 1e-5f);
  a.speed = 8;
  const D3DVECTOR down = a.cruise(t);
  EXPECT_LT(down.x, 0.0f);
  // With USETRUTH "no" and DEFRANGE 0 no boid sees another.
  use_settings("no", "0");
  FlockType blind;
  blind.read_settings("BIRD");
  a.perception_range = 0;
  a.see_friends(blind, &a);
  EXPECT_EQ(a.friends_seen, 0);
  EXPECT_EQ(a.can_see(blind, b), BOID_NONE);
  game_play_res.free();
}

TEST(BoidTest, FlightStaysInsideTheBoundsAndUnderTheMaximumSpeed) {
  use_settings();
  misc_2.set_seed(5);
  const int recno = flock_system.add(nullptr);
  FlockType& t = *flock_system[recno];
  t.read_settings("BIRD");
  t.bounds = BBox{D3DVECTOR{0, 0, 0}, D3DVECTOR{900, 900, 300}};
  t.add_flock(6);
  t.add_flock(6);
  t.set_active(1);
  for (int step = 0; step < 600; ++step) {
    t.update();
    for (const Boid* b : t.boids) {
      ASSERT_TRUE(std::isfinite(b->position.x) && std::isfinite(b->velocity.y)) << step;
      ASSERT_LE(b->speed, t.max_speed + 1e-3f);
      // A step moves at most one velocity beyond the box before the wrap puts it back.
      ASSERT_GE(b->position.x, -t.max_speed - 1);
      ASSERT_LE(b->position.x, 900 + t.max_speed + 1);
    }
  }
  // An inactive type does not move.
  t.set_active(0);
  const D3DVECTOR before = t.boids[0]->position;
  t.update();
  EXPECT_EQ(t.boids[0]->position.x, before.x);
  flock_system.deinit();
  game_play_res.free();
}

TEST(BoidTest, LeavingTheBoxOnXReappearsAtTheOppositeFace) {
  FlockType t;
  t.bounds = BBox{D3DVECTOR{0, 0, 0}, D3DVECTOR{600, 600, 600}};
  Boid b;
  b.position = {601, 300, 300};
  b.velocity = {1, 0, 0};
  b.world_bound(t);
  EXPECT_EQ(b.position.x, 0.0f);
  b.position = {-1, 300, 300};
  b.world_bound(t);
  EXPECT_EQ(b.position.x, 600.0f);
  // Only one axis wraps in a step.
  b.position = {700, 700, 300};
  b.world_bound(t);
  EXPECT_EQ(b.position.x, 0.0f);
  EXPECT_EQ(b.position.y, 700.0f);
  // Heading into a face within a sixth of the box's width: the boid turns back.
  b.position = {550, 300, 300};
  b.velocity = {1, 0, 0};
  EXPECT_TRUE(b.world_bound(t));
  b.position = {300, 300, 300};
  EXPECT_FALSE(b.world_bound(t));
  EXPECT_TRUE(is_tree_name("oak_Tree_2"));
  EXPECT_FALSE(is_tree_name("BUSH"));
}

}  // namespace

namespace {

TEST(FlockSampleTest, TheValleysFlockFileReadsWithItsSettings) {
  ScopedCwd cwd(sample_data_dir());
  game_play_res.init("RESOURCE\\GAMEPLAY.RES", 0);
  FlockType t;
  ASSERT_TRUE(t.load("SCRIPT\\FLOCK\\VALLEY.txt"));
  EXPECT_EQ(t.kind, 1);
  EXPECT_EQ(t.flocks_wanted, 2);
  EXPECT_EQ(t.boids_per_flock, 12);
  EXPECT_GT(t.max_speed, 0.0f);
  EXPECT_GT(t.default_range, 0.0f);
  game_play_res.free();
}

}  // namespace

// The weapon trail: sample expiry and the pull of the oldest sample onto the window, the rows of a
// rebuild, a whole swing with the ribbon's collapse, and a weapon that disappears.
#include "world/weapon_trail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "models/plane.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "world/world_imports.h"

namespace {

Actor* weapon_actor = nullptr;

// A sword of two points along its blade, held by an actor in a sector.
class WeaponTrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock.game_ms = 10000;
    sector_.init(BBox{D3DVECTOR{-5000, -5000, -5000}, D3DVECTOR{5000, 5000, 5000}});
    sword_.init();
    sector_.add_actor(&sword_);
    weapon_actor = &sword_;
    world_imports.item_actor = [](int32_t recno) { return recno == 7 ? weapon_actor : nullptr; };
    points_.count = 2;
    points_.points[0] = D3DVECTOR{0, 0, 10};
    points_.points[1] = D3DVECTOR{0, 0, 90};
  }
  void TearDown() override {
    sword_.deinit();
    use_test_imports();
    frame_clock.game_ms = 0;
  }
  void at(float x) { sword_.set_position(D3DVECTOR{x, 0, 0}); }
  const Vertex24* ribbon(const WeaponTrail& t) {
    int32_t stride = 0;
    return reinterpret_cast<const Vertex24*>(t.actor->plane->get_vertices(&stride));
  }

  SceneSector sector_;
  Actor sword_;
  TrailPoints points_;
};

TEST_F(WeaponTrailTest, TheRibbonGridIsMadeOnceForTheLargestTrail) {
  WeaponTrail t;
  t.init(7, points_);
  ASSERT_NE(t.actor, nullptr);
  EXPECT_EQ(t.actor->kind, Actor::KIND_TRAIL);
  EXPECT_EQ(t.actor->owner, &t);
  // Until it records, the actor draws the grid its weapon type's trails share.
  ASSERT_TRUE(t.actor->plane->is_instance && t.actor->plane->source);
  const Plane& p = *t.actor->plane->source;
  EXPECT_EQ(p.vertex_count, 2 * 501);
  EXPECT_EQ(p.triangle_count, 2 * 1 * 500);
  EXPECT_EQ(p.in_world_space, 1);
  const Vertex24* v = ribbon(t);
  EXPECT_EQ(v[0].tex.v, 1.0f);
  EXPECT_EQ(v[1].tex.v, 0.0f);
  EXPECT_FLOAT_EQ(v[2 * 250].tex.u, 0.5f);
  // Without a texture of its own the trail is not shown before it starts.
  EXPECT_EQ(t.actor->sector, nullptr);
  // One point makes no ribbon, none makes nothing.
  for (int16_t n : {int16_t(1), int16_t(0)}) {
    TrailPoints few = points_;
    few.count = n;
    WeaponTrail u;
    u.init(7, few);
    EXPECT_EQ(u.actor, nullptr);
    u.start(0);
    EXPECT_EQ(u.active, 0);
  }
}

// The trails of one weapon type share one grid; a trail that records writes its own copy and the
// others keep theirs; the grid stays while any trail uses it.
TEST_F(WeaponTrailTest, TrailsOfOneWeaponShareTheGridUntilTheyRecord) {
  auto first = std::make_unique<WeaponTrail>();
  WeaponTrail second, other;
  first->init(7, points_);
  second.init(7, points_);
  TrailPoints longer = points_;
  longer.points[1].z = 120.0f;
  other.init(7, longer);
  ASSERT_NE(first->definition, nullptr);
  EXPECT_EQ(first->definition, second.definition);
  EXPECT_NE(other.definition, first->definition);

  at(300);
  first->start(0);
  EXPECT_FALSE(first->actor->plane->is_instance);
  EXPECT_FLOAT_EQ(ribbon(*first)[0].position.x, 300.0f);
  // The other trail of the sword still draws the untouched grid at the blade's points.
  EXPECT_TRUE(second.actor->plane->is_instance);
  EXPECT_FLOAT_EQ(ribbon(second)[0].position.x, 0.0f);
  EXPECT_FLOAT_EQ(ribbon(second)[1].position.z, 90.0f);

  // The first trail goes; the second keeps the grid it shares and can still record.
  first.reset();
  EXPECT_FLOAT_EQ(ribbon(second)[1].position.z, 90.0f);
  second.start(0);
  EXPECT_FLOAT_EQ(ribbon(second)[0].position.x, 300.0f);
}

TEST_F(WeaponTrailTest, ExpiryPullsTheOldestSampleOntoTheWindow) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, float>> samples;  // time, x of the points
    uint32_t window;
    int left;
    float oldest_x;
  };
  const Case cases[] = {
      {"all inside the window", {{9900, 0}, {9950, 10}}, 150, 2, 0},
      {"a single old sample goes", {{9000, 0}}, 150, 0, 0},
      {"the oldest is pulled halfway", {{9800, 0}, {9900, 10}, {9950, 20}}, 150, 3, 5},
      {"older ones go, then the pull", {{9000, 0}, {9700, 0}, {9800, 0}, {9900, 10}}, 150, 2, 5},
      {"the second on the window start: the oldest goes", {{9800, 0}, {9850, 10}, {9990, 20}}, 150, 2, 10},
      {"a one-ms window keeps the newest only", {{9960, 0}, {9980, 10}, {9990, 20}}, 1, 1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WeaponTrail t;
    t.init(7, points_);
    for (const auto& [time, x] : c.samples) {
      D3DVECTOR p[5] = {{x, 0, 0}, {x, 0, 80}};
      t.samples.push(p, time);
    }
    t.expire(c.window);
    EXPECT_EQ(t.samples.count(), c.left);
    if (c.left) {
      EXPECT_FLOAT_EQ(t.samples.oldest->positions[0].x, c.oldest_x);
    }
  }
}

TEST_F(WeaponTrailTest, DistantSamplesGetInterpolatedRows) {
  struct Case {
    float apart;
    int rows;
  };
  // 10 apart: k = 4, rows at 1/4, 2/4 and 3/4; 4 apart: k = 1, none; 20 apart: k = 9, eight.
  const Case cases[] = {{10, 5}, {4, 2}, {2, 2}, {20, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    WeaponTrail t;
    t.init(7, points_);
    D3DVECTOR a[5] = {{0, 0, 0}, {0, 0, 80}}, b[5] = {{c.apart, 0, 0}, {c.apart, 0, 80}};
    t.samples.push(a, 9990);
    t.samples.push(b, 10000);
    t.rebuild();
    EXPECT_EQ(t.rows, c.rows);
    const Vertex24* v = ribbon(t);
    // Row 0 is the newest sample; the rows between run from it to the older one; the rest of the
    // grid folds onto the last row.
    EXPECT_FLOAT_EQ(v[0].position.x, c.apart);
    EXPECT_FLOAT_EQ(v[2 * (c.rows - 1)].position.x, 0.0f);
    EXPECT_FLOAT_EQ(v[2 * 500].position.x, 0.0f);
    for (int r = 1; r < c.rows; ++r) EXPECT_LE(v[2 * r].position.x, v[2 * (r - 1)].position.x);
    EXPECT_FLOAT_EQ(v[2 * (c.rows - 1)].tex.u, float(c.rows - 1) / float(c.rows));
    EXPECT_EQ(t.dirty, 0);
  }
  EXPECT_FLOAT_EQ(WeaponTrail::hermite({0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {1, 0, 0}, 0).x, 0.0f);
  EXPECT_FLOAT_EQ(WeaponTrail::hermite({0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {1, 0, 0}, 1).x, 10.0f);
}

TEST_F(WeaponTrailTest, ASwingKeepsAShortBandAndCollapsesAfterwards) {
  WeaponTrail t;
  t.init(7, points_);
  at(0);
  t.start(0);
  EXPECT_EQ(t.duration, 1300u);
  EXPECT_EQ(t.active, 1);
  EXPECT_EQ(t.actor->sector, &sector_);
  // The grid starts collapsed onto the weapon.
  EXPECT_FLOAT_EQ(ribbon(t)[2 * 300 + 1].position.z, 90.0f);
  int most = 0, frames = 0;
  for (uint32_t ms = 0; ms <= 1300; ms += 17, ++frames) {
    frame_clock.game_ms = 10000 + ms;
    at(float(ms));  // a unit a millisecond
    t.update();
    most = std::max(most, t.samples.count());
  }
  // 150 ms at a sample every 17 ms: about nine samples at a time.
  EXPECT_GE(most, 8);
  EXPECT_LE(most, 11);
  EXPECT_GT(t.rows, most);  // samples 17 apart get rows between them
  // After the recording the band shrinks onto the weapon and the trail switches itself off.
  int after = 0;
  while (t.active && after < 30) {
    frame_clock.game_ms += 17;
    t.update();
    ++after;
  }
  EXPECT_EQ(t.active, 0);
  EXPECT_LT(after, 15);
  EXPECT_EQ(t.actor->sector, nullptr);
  // It can start again at any time.
  t.start(500);
  EXPECT_EQ(t.active, 1);
  EXPECT_EQ(t.duration, 500u);
}

TEST_F(WeaponTrailTest, AWeaponThatIsGoneTakesTheRibbonAway) {
  WeaponTrail t;
  t.init(7, points_);
  t.start(0);
  ASSERT_EQ(t.actor->sector, &sector_);
  weapon_actor = nullptr;
  frame_clock.game_ms += 17;
  t.update();
  EXPECT_EQ(t.active, 0);
  EXPECT_EQ(t.actor->sector, nullptr);
  t.start(0);
  EXPECT_EQ(t.active, 0);
  // The sector can still be set; an inactive trail does not join it.
  t.set_sector(&sector_);
  EXPECT_EQ(t.actor->sector, nullptr);
}

// A prepared trail makes its ribbon only when it first starts and holds the ribbon's texture until
// then; started, it shares the ribbon of an eager trail of the same points and texture. Every
// texture reference is given back, also by a trail that never started.
TEST_F(WeaponTrailTest, APreparedTrailMakesItsRibbonOnItsFirstStart) {
  Texture* texture = texture_array.new_texture_2d();
  texture->set_name("TRAIL_TEST");
  TrailPoints named = points_;
  std::snprintf(named.texture, sizeof named.texture, "TRAIL_TEST");
  const int32_t before = texture->ref_count;
  {
    WeaponTrail lazy;
    lazy.prepare(7, named);
    EXPECT_EQ(lazy.actor, nullptr);
    EXPECT_EQ(lazy.definition, nullptr);
    EXPECT_EQ(texture->ref_count, before + 1);
    lazy.set_sector(&sector_);
    EXPECT_EQ(lazy.actor, nullptr);

    // An eager trail with a texture of its own stands in the weapon's sector from the start.
    WeaponTrail eager;
    eager.init(7, named);
    ASSERT_NE(eager.actor, nullptr);
    EXPECT_EQ(eager.actor->sector, &sector_);
    EXPECT_EQ(texture->ref_count, before + 3) << "the prepared trail's, the shared ribbon's and the actor's";

    at(300);
    lazy.start(0);
    ASSERT_NE(lazy.actor, nullptr);
    EXPECT_EQ(lazy.definition, eager.definition);
    EXPECT_EQ(lazy.actor->kind, Actor::KIND_TRAIL);
    EXPECT_EQ(lazy.actor->sector, &sector_);
    EXPECT_EQ(lazy.active, 1);
    EXPECT_FLOAT_EQ(ribbon(lazy)[0].position.x, 300.0f);
    EXPECT_EQ(texture->ref_count, before + 3) << "the shared ribbon's and each actor's; the held one went";
  }
  EXPECT_EQ(texture->ref_count, before);
  {
    WeaponTrail never;
    never.prepare(7, named);
    EXPECT_EQ(texture->ref_count, before + 1);
  }
  EXPECT_EQ(texture->ref_count, before);
  // Points too few for a ribbon hold nothing.
  TrailPoints one = named;
  one.count = 1;
  WeaponTrail single;
  single.prepare(7, one);
  EXPECT_EQ(texture->ref_count, before);
  single.start(0);
  EXPECT_EQ(single.actor, nullptr);
  EXPECT_EQ(single.active, 0);
  texture_array.release(texture);
}

}  // namespace

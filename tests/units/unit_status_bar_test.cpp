// The units' life bars and labels on the combat fixture's soldiers, standing in an active world's
// scene and seen by a camera 200 units away: the fill follows the hit points, a side change
// rebuilds in the same frame, who shows a bar in which mode, what a member's label says, the
// citizens' and the far units' shrunk bars.
#include "units/unit_status_bar.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/vertex_records.h"
#include "gui/quad_sprite.h"
#include "models/actor.h"
#include "tests/units/combat_fixture.h"
#include "tests/world/world_fixture.h"
#include "units/troop.h"
#include "world/camera_manager.h"

namespace {

using combat_fixture::CombatTest;
using combat_fixture::rec;

class UnitStatusBarTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    area_ = std::make_unique<ActiveWorld>();
    camera_.init();
    camera_.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    look_from(200.0f);
    camera_manager.show_status_bars = camera_manager.show_name_labels = 1;
    units_imports.control_mode = [] { return mode_; };
    units_imports.cut_scene_mode = [] { return cut_scene_; };
    mode_ = 0;
    cut_scene_ = false;
  }
  void TearDown() override {
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) {
        u->status_bar.reset();
        u->actor = nullptr;
      }
    camera_.deinit();
    CombatTest::TearDown();
    area_.reset();
  }
  // The camera looks level at the unit at the origin from `distance` away.
  void look_from(float distance) {
    CameraView v;
    v.target = {0.0f, 0.0f, 95.0f};
    v.distance = distance;
    camera_.set_view(v);
    camera_.update_projection();
  }
  // A soldier in the world with a visible body and its status bar.
  Unit& shown(int16_t nation, float x = 0.0f, int16_t type = 0) {
    Unit& u = make(nation, x, 0.0f, 0.0f, type);
    u.world = &area_->world;
    u.actor = &body_;
    u.update_tier = 1;
    u.status_bar = std::make_unique<UnitStatusBar>();
    u.status_bar->init(u.recno);
    return u;
  }
  Scene& scene() { return *area_->world.engine_scene(); }
  static Vertex24* vertices(QuadSprite* s) {
    return reinterpret_cast<Vertex24*>(s->plane()->get_vertices(nullptr));
  }

  static inline int32_t mode_ = 0;
  static inline bool cut_scene_ = false;
  std::unique_ptr<ActiveWorld> area_;
  Camera camera_;
  Actor body_;
};

TEST_F(UnitStatusBarTest, TheFillFollowsTheHitPointsBetweenTheInsets) {
  Unit& u = shown(2);
  UnitStatusBar& bar = *u.status_bar;
  ASSERT_NE(bar.bar_sprite, nullptr);
  const float left = -0.5f + UnitStatusBar::FILL_LEFT, right = 0.5f - UnitStatusBar::FILL_RIGHT;
  struct Case {
    int32_t hp;
    float x, u;
  } cases[] = {{1000, right, UnitStatusBar::FILL_U},
               {0, left, 0.0f},
               {250, left + 0.25f * (right - left), 0.25f * UnitStatusBar::FILL_U}};
  for (const Case& c : cases) {
    u.hit_point = c.hp;
    bar.refresh(camera_);
    const Vertex24* v = vertices(bar.bar_sprite);
    for (int q = 0; q < 2; ++q) {
      const Vertex24* fill = v + 4 + 4 * q;
      // The left edge stays at the inset; the right one moves with the fill.
      EXPECT_NEAR(fill[0].position.y, left, 1e-6f) << c.hp;
      EXPECT_NEAR(fill[2].position.y, c.x, 1e-6f) << c.hp;
      EXPECT_NEAR(fill[3].position.y, c.x, 1e-6f) << c.hp;
      EXPECT_NEAR(fill[2].tex.u, c.u, 1e-6f) << c.hp;
      // Top and bottom insets.
      EXPECT_NEAR(fill[0].position.z, 0.5f - UnitStatusBar::FILL_TOP, 1e-6f);
      EXPECT_NEAR(fill[1].position.z, -0.5f + UnitStatusBar::FILL_BOTTOM, 1e-6f);
    }
  }
}

TEST_F(UnitStatusBarTest, ASideChangeRebuildsTheBarAndLabelInTheSameFrame) {
  Unit& hero = shown(1, -300.0f);
  rec.controlled = hero.recno;
  Unit& u = shown(3);
  u.make_leader();
  u.status_bar->init(u.recno);  // again, now leading a troop
  u.status_bar->update(camera_);
  UnitStatusBar& bar = *u.status_bar;
  ASSERT_EQ(bar.hostile, 0);
  ASSERT_NE(bar.label_sprite, nullptr);
  ASSERT_EQ(bar.bar_shown, 1);
  u.nation_recno = 2;  // at war with the hero's nation
  u.status_bar->update(camera_);
  EXPECT_EQ(bar.hostile, 1);
  ASSERT_NE(bar.bar_sprite, nullptr);
  ASSERT_NE(bar.label_sprite, nullptr);
  // Both rebuilt and back in the scene at once.
  EXPECT_EQ(bar.bar_shown, 1);
  EXPECT_EQ(bar.label_shown, 1);
  // The hero's own bar stays out (he is the controlled unit): only this unit's two sprites.
  EXPECT_EQ(scene().sprite_count(), 2);
}

TEST_F(UnitStatusBarTest, WhoShowsABar) {
  struct Case {
    const char* what;
    bool hero, command, cut_scene, visible, switch_on;
    int32_t tier;
    bool shown;
  } cases[] = {
      {"a soldier near", false, false, false, true, true, 1, true},
      {"the hero outside the command mode", true, false, false, true, true, 1, false},
      {"the hero in the command mode", true, true, false, true, true, 1, true},
      {"during a cut scene", false, false, true, true, true, 1, false},
      {"an invisible body", false, false, false, false, true, 1, false},
      {"bars switched off", false, false, false, true, false, 1, false},
      {"tier 2", false, false, false, true, true, 2, true},
      {"tier 3 (beyond 4000)", false, false, false, true, true, 3, false},
  };
  for (const Case& c : cases) {
    Unit& u = shown(2);
    rec.controlled = c.hero ? u.recno : 0;
    if (c.hero) unit_array.player_unit = u.recno;
    u.status_bar->init(u.recno);
    mode_ = c.command ? 4 : 0;
    cut_scene_ = c.cut_scene;
    body_.set_visible(c.visible);
    camera_manager.show_status_bars = c.switch_on;
    u.update_tier = c.tier;
    u.status_bar->update(camera_);
    EXPECT_EQ(u.status_bar->bar_shown, c.shown ? 1 : 0) << c.what;
    u.status_bar.reset();
    unit_array.player_unit = 0;
  }
  EXPECT_EQ(scene().sprite_count(), 0);
}

TEST_F(UnitStatusBarTest, AMembersLabelCarriesItsLeadersShortNameAndItsOwnLevel) {
  Unit& leader = shown(2);
  leader.short_name = "Gaston";
  leader.name = "Gaston the Bold";
  leader.make_leader();
  Unit& member = shown(2, 50.0f);
  member.level = 7;
  member.join_leader(leader.recno);
  member.status_bar->update(camera_);
  UnitStatusBar& bar = *member.status_bar;
  ASSERT_NE(bar.label_sprite, nullptr);
  EXPECT_STREQ(bar.label_name, "Gaston");
  EXPECT_EQ(bar.label_level, 7);
  leader.status_bar->init(leader.recno);
  EXPECT_STREQ(leader.status_bar->label_name, "Gaston the Bold");

  // A new level rebuilds the label.
  member.level = 8;
  member.status_bar->update(camera_);
  EXPECT_EQ(bar.label_level, 8);
  // Leaving the troop and leading none loses the label.
  member.leave_leader();
  member.status_bar->update(camera_);
  EXPECT_EQ(bar.label_sprite, nullptr);
  EXPECT_STREQ(bar.label_name, "");
}

TEST_F(UnitStatusBarTest, CitizensAndFarUnitsShowNoBarOfVisibleSize) {
  UnitType citizen;
  std::snprintf(citizen.name, sizeof citizen.name, "PEASANT");
  citizen.hit_points = 10;
  citizen.unit_class = UNIT_CITIZEN;
  citizen.trigger_mask = 0x1;
  const int16_t peasant = int16_t(unit_res.add(std::move(citizen)));
  Unit& c = shown(2, 0.0f, peasant);
  c.status_bar->update(camera_);
  ASSERT_NE(c.status_bar->bar_sprite, nullptr);
  EXPECT_FLOAT_EQ(c.status_bar->bar_sprite->width(), UnitStatusBar::HIDDEN_SIZE);
  // The kill panel clears the flag: the citizen's bar grows to its size.
  c.status_bar->hide_common = 0;
  c.status_bar->update(camera_);
  EXPECT_GT(c.status_bar->bar_sprite->width(), UnitStatusBar::HIDDEN_SIZE);

  unit_res[soldier_]->unit_class = UNIT_LIGHT_INFANTRY;
  Unit& s = shown(2);
  s.status_bar->update(camera_);
  const float near_width = s.status_bar->bar_sprite->width();
  EXPECT_GT(near_width, UnitStatusBar::HIDDEN_SIZE);
  look_from(3000.0f);
  s.status_bar->update(camera_);
  EXPECT_FLOAT_EQ(s.status_bar->bar_sprite->width(), UnitStatusBar::HIDDEN_SIZE);
  // The command mode keeps far bars at their size.
  mode_ = 4;
  s.status_bar->update(camera_);
  EXPECT_GT(s.status_bar->bar_sprite->width(), UnitStatusBar::HIDDEN_SIZE);
}

TEST_F(UnitStatusBarTest, UnitsThatCannotBeHitOrArePlayersOthersGetNoBar) {
  UnitType prop;
  std::snprintf(prop.name, sizeof prop.name, "STATUE");
  prop.hit_points = 10;
  prop.trigger_mask = 0x800;  // sounds only
  const int16_t statue = int16_t(unit_res.add(std::move(prop)));
  EXPECT_EQ(shown(2, 0.0f, statue).status_bar->bar_sprite, nullptr);
  Unit& player_side = make(1, 0.0f, 0.0f, 0.0f);
  player_side.ai_controlled = 0;
  player_side.status_bar = std::make_unique<UnitStatusBar>();
  player_side.status_bar->init(player_side.recno);
  EXPECT_EQ(player_side.status_bar->bar_sprite, nullptr);
  // A deleted unit's bar stays empty.
  UnitStatusBar none;
  none.init(999);
  EXPECT_EQ(none.unit, 0);
}

}  // namespace

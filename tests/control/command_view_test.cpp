// The command view over a small scene: the test whether a view shows only the map (the terrain's
// edge, the minimap's area, the viewport, a corner that never reaches the view's height), the
// entry distance near the map's edge, the ground corners kept for the minimap, and the items in
// the middle of the view that turn see-through and solid again.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "tests/models/gl_scene.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/world_imports.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float ITEM_RADIUS = 30.7f;  // counts as 30
// The minimap's area ends at this x.
float minimap_edge = 1e9f;

// An item's actor of its own definition, standing in a sector.
struct ItemBody {
  ActorDef definition;
  Actor actor;
  ItemBody(SceneSector& sector, Item& item, const D3DVECTOR& at) {
    const Sphere sphere{{0, 0, 0}, ITEM_RADIUS};
    Plane* model = wall_plane(D3DVECTOR{0, 0, 0}, D3DVECTOR{0, -20, 0}, D3DVECTOR{0, 0, 20});
    definition.create_from_plane(model, &sphere);
    actor.definition = &definition;
    actor.init();
    actor.set_position(at);
    actor.kind = Actor::KIND_ITEM;
    actor.owner = &item;
    item.actor = &actor;
    sector.add_actor(&actor);
  }
  ~ItemBody() { actor.deinit(); }
};

class CommandViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player_controller = PlayerController{};
    main_camera.init();
    main_camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    for (CameraMotion& m : motions_) m.init();
    camera_manager.motions = motions_;
    camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
    world_imports.item_actor = [](int32_t recno) -> Actor* {
      const Item* item = item_array[recno];
      return item ? item->actor : nullptr;
    };
    ground(5000);
    main_camera.set_scene(&scene_);
    ItemInfo wall;
    wall.can_be_transparent = 1;
    wall_type_ = item_res.add(wall);
    solid_type_ = item_res.add(ItemInfo{});
  }
  void TearDown() override {
    for (int32_t r = 1; r <= item_array.size(); ++r)
      if (!item_array.is_deleted(r)) item_array[r]->actor = nullptr;
    for (CameraMotion& m : motions_) m.free_see_through_list();
    bodies_.clear();
    item_array.deinit();
    item_res.deinit();
    unit_array.clear();
    unit_res.deinit();
    main_camera.set_scene(nullptr);
    scene_.free_all();
    main_camera.deinit();
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    player_controller = PlayerController{};
    use_test_imports();
  }

  // One sector over everything; its ground a flat square at z 0 reaching `reach` from the origin
  // (none when 0), and optionally a steep face across the x axis at x 1500 rising to z 20000.
  void ground(float reach, bool face = false) {
    bodies_.clear();
    scene_.free_all();
    BBox all;
    all.min = {-50000, -50000, -1000};
    all.max = {50000, 50000, 30000};
    scene_.clear(&all);
    sector_ = scene_.add_sector();
    sector_->init(all);
    if (reach > 0 || face) {
      auto* p = new Plane(1, 0);
      p->init(0, 0, 0, 1);
      const uint16_t m = uint16_t(p->add_materials(1));
      if (reach > 0)
        add_facing_quad(*p, D3DVECTOR{0, 0, 0}, D3DVECTOR{reach, 0, 0}, D3DVECTOR{0, reach, 0}, 0xFFFFFFFF,
                        m);
      if (face) {
        // Seen from either side.
        add_facing_quad(*p, D3DVECTOR{1500, 0, 10000}, D3DVECTOR{0, -20000, 0}, D3DVECTOR{0, 0, 10000},
                        0xFFFFFFFF, m);
        add_facing_quad(*p, D3DVECTOR{1500, 0, 10000}, D3DVECTOR{0, 20000, 0}, D3DVECTOR{0, 0, 10000},
                        0xFFFFFFFF, m);
      }
      sector_->set_mesh(p);
    }
    scene_.build_tree();
  }
  static CameraView view(D3DVECTOR at, float distance, float pitch = PI / 4, float heading = 0) {
    CameraView v;
    v.target = at;
    v.heading = heading;
    v.pitch = pitch;
    v.distance = distance;
    return v;
  }
  Item& add_item(int16_t type, const D3DVECTOR& at) {
    Item& item = *item_array[item_array.create(type)];
    bodies_.push_back(std::make_unique<ItemBody>(*sector_, item, at));
    return item;
  }
  // The inward planes of the middle of the main camera's view.
  static void middle_planes(D3DXPLANE planes[6]) {
    main_camera.update_projection();
    BBox box;
    PlayerController::rts_drag_volume(256, 192, 768, 576, planes, box);
  }
  static float least_distance(const D3DXPLANE planes[6], const D3DVECTOR& p) {
    float least = 1e30f;
    for (int i = 0; i < 6; ++i) least = std::min(least, plane_distance(planes[i], p));
    return least;
  }

  CameraMotion motions_[CameraManager::MODES];
  Scene scene_;
  SceneSector* sector_ = nullptr;
  std::vector<std::unique_ptr<ItemBody>> bodies_;
  int16_t wall_type_ = 0, solid_type_ = 0;
};

TEST_F(CommandViewTest, AViewFitsOnlyWhenEveryCornerSeesGroundInsideTheMinimap) {
  struct Case {
    const char* what;
    float reach;
    bool face;
    float minimap_x;  // the minimap's area ends at this x
    int32_t viewport_right;
    CameraView v;
    bool fits;
  };
  const Case cases[] = {
      {"ground all round", 5000, false, 1e9f, 1023, view({0, 0, 0}, 1000), true},
      {"a corner past the terrain", 800, false, 1e9f, 1023, view({0, 0, 0}, 1000), false},
      {"nearer the same terrain fits", 800, false, 1e9f, 1023, view({-300, 0, 0}, 300), true},
      {"a corner outside the minimap", 5000, false, 900, 1023, view({0, 0, 0}, 1000), false},
      {"inside the minimap", 5000, false, 900, 1023, view({-300, 0, 0}, 300), true},
      {"a corner outside the viewport", 5000, false, 1e9f, 800, view({0, 0, 0}, 1000), false},
      {"no ground mesh", 0, false, 1e9f, 1023, view({0, 0, 0}, 1000), false},
      // Looking nearly level at a cliff: the upper rays meet it but rise away from the point's
      // height, so they have no point for the minimap.
      {"a corner that never reaches the point's height", 5000, true, 1e9f, 1023, view({0, 0, 0}, 300, 0.05f),
       false},
  };
  for (const Case& k : cases) {
    ground(k.reach, k.face);
    main_camera.set_scene(&scene_);
    minimap_edge = k.minimap_x;
    control_imports.minimap_contains = [](float x, float) { return x < minimap_edge; };
    main_camera.set_viewport(nullptr, nullptr, 0, 0, k.viewport_right, 767);
    const CameraView before = view({7, 8, 9}, 500, 0.5f, 1.0f);
    main_camera.set_view(before);
    EXPECT_EQ(player_controller.rts_view_footprint(k.v), k.fits) << k.what;
    // The camera keeps its own view.
    CameraView after;
    main_camera.get_view(after);
    EXPECT_EQ(after.target.x, 7.0f) << k.what;
    EXPECT_EQ(after.distance, 500.0f) << k.what;
  }
}

TEST_F(CommandViewTest, ACornerThatNeverReachesThePointsHeightKeepsItsOldFootprint) {
  ground(5000, true);
  PlayerController& c = player_controller;
  for (auto& corner : c.view_footprint) corner[0] = corner[1] = corner[2] = 12345.0f;
  main_camera.set_view(view({0, 0, 0}, 300, 0.05f));
  ASSERT_TRUE(c.rts_update_view_footprint());
  // The upper corners (0 and 2) keep their points; the lower ones come down onto the ground ahead of
  // the eye (x -300).
  for (int i : {0, 2}) EXPECT_EQ(c.view_footprint[i][0], 12345.0f) << i;
  for (int i : {1, 3}) {
    EXPECT_GT(c.view_footprint[i][0], -300.0f) << i;  // ahead of the eye
    EXPECT_NEAR(c.view_footprint[i][2], 0.0f, 1e-3) << i;
  }
  // The bottom right corner lies to the right (-y) of the bottom left.
  EXPECT_LT(c.view_footprint[3][1], c.view_footprint[1][1]);
  // A point outside the viewport fails.
  main_camera.set_viewport(nullptr, nullptr, 0, 0, 800, 600);
  EXPECT_FALSE(c.rts_update_view_footprint());
}

TEST_F(CommandViewTest, EnteringNearTheMapsEdgeStartsLower) {
  // The minimap ends between the far reach of the views 2300 and 2500 back.
  PlayerController& c = player_controller;
  const auto far_reach = [](float distance) {
    PlayerController& c = player_controller;
    main_camera.set_view(view({0, 0, 0}, distance));
    EXPECT_TRUE(c.rts_update_view_footprint());
    return c.view_footprint[0][0];
  };
  minimap_edge = (far_reach(2300) + far_reach(2500)) / 2;
  control_imports.minimap_contains = [](float x, float) { return x < minimap_edge; };
  camera_manager.current_mode = 0;
  main_camera.set_view(view({0, 0, 0}, 300, 0.3f));
  c.rts_distance = 2500;
  c.rts_camera_up();
  EXPECT_FLOAT_EQ(camera_manager.camera(PlayerController::RTS_CAMERA_MODE).get_target().distance, 2300);
}

TEST_F(CommandViewTest, ItemsInTheMiddleOfTheViewTurnSeeThroughAndSolidAgain) {
  main_camera.set_view(view({0, 0, 0}, 1000));
  D3DXPLANE planes[6];
  middle_planes(planes);
  // A point `by` outside the middle of the view, across its side toward +y (side 1) or -y (-1).
  const auto outside_by = [&planes](float side, float by) {
    float inside = 0, outside = 4000;
    for (int i = 0; i < 60; ++i) {
      const float mid = (inside + outside) / 2;
      (least_distance(planes, D3DVECTOR{0, side * mid, 0}) >= 0 ? inside : outside) = mid;
    }
    const D3DVECTOR edge{0, side * inside, 0}, beyond{0, side * (inside + 1), 0};
    int k = 0;
    for (int i = 0; i < 6; ++i)
      if (plane_distance(planes[i], beyond) < plane_distance(planes[k], beyond)) k = i;
    return edge - D3DVECTOR{planes[k].a, planes[k].b, planes[k].c} * by;
  };
  // An item whose sphere (30 once truncated) reaches in by half a unit, one 0.5 short of reaching,
  // one in the middle whose type may not turn see-through, one in the middle that may.
  const D3DVECTOR touching_at = outside_by(1, 29.5f), short_at = outside_by(-1, 30.5f);
  Item& touching = add_item(wall_type_, touching_at);
  Item& short_of_it = add_item(wall_type_, short_at);
  Item& solid = add_item(solid_type_, {0, 0, 0});
  Item& centre = add_item(wall_type_, {0, 0, 0});
  ASSERT_NEAR(least_distance(planes, touching_at), -29.5f, 0.05f);
  ASSERT_NEAR(least_distance(planes, short_at), -30.5f, 0.05f);

  PlayerController& c = player_controller;
  CameraMotion& m = camera_manager.camera(PlayerController::RTS_CAMERA_MODE);
  EXPECT_EQ(c.rts_see_through_items(), 2);
  EXPECT_EQ(touching.actor->see_through, 1);
  EXPECT_EQ(centre.actor->see_through, 1);
  EXPECT_EQ(short_of_it.actor->see_through, 0);
  EXPECT_EQ(solid.actor->see_through, 0);
  EXPECT_EQ(centre.actor->plane->tint, D3DCOLOR(0x60FFFFFF));
  // A second pass keeps them.
  EXPECT_EQ(c.rts_see_through_items(), 2);
  EXPECT_TRUE(m.is_see_through(centre.actor));

  // Out of the command mode nothing changes, even for an item that left the middle.
  touching.actor->set_position(outside_by(1, 500));
  camera_manager.current_mode = 0;
  EXPECT_EQ(c.rts_see_through_items(), 0);
  EXPECT_EQ(touching.actor->see_through, 1);
  EXPECT_EQ(m.see_through_count, 2);

  // Back in it, the item that left turns solid and leaves the list.
  camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
  EXPECT_EQ(c.rts_see_through_items(), 1);
  EXPECT_EQ(touching.actor->see_through, 0);
  EXPECT_FALSE(m.is_see_through(touching.actor));
  EXPECT_EQ(centre.actor->see_through, 1);
}

}  // namespace

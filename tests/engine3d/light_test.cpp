// Lights: the device record each type builds, device light slots, the ambient sum and its list.
#include "engine3d/light.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine3d/frame.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

// The helpers read light state back from the device, so a test checks what enable and disable sent
// there as well as what Light reports. The ambient list is shared by all lights, not held by the
// fixture, so the tests that enable ambient lights empty it again before they end.
class LightTest : public RecordingSceneTest {
 protected:
  // A read that leaves v untouched answers 0, which matches none of the expected sums, since those
  // all have 0xFF in the alpha byte.
  uint32_t ambient_state() {
    uint32_t v = 0;
    dev()->get_render_state(D3DRS_AMBIENT, &v);
    return v;
  }
  bool slot_on(uint32_t i) {
    int32_t on = 0;
    dev()->get_light_enable(i, &on);
    return on != 0;
  }
  // The colour is written straight into the field after init, so invalidate is called to have the
  // next update rebuild the record from it.
  std::unique_ptr<Light> make(int32_t type, Colour colour = Colour(240, 240, 240, 255)) {
    auto l = std::make_unique<Light>();
    l->init(type);
    l->colour = colour;
    l->invalidate();
    return l;
  }
};

TEST_F(LightTest, AmbientLightsAreSummedPerChannelAndClamped) {
  struct Case {
    std::vector<Colour> lights;
    uint32_t want;
  };
  // Channels add separately and stop at 255: 200 + 200 gives FF while 100 + 100 gives C8. In the
  // last row 10 + 1 + 250 is 261 and clamps, 20 + 2 is 0x16 and 30 + 3 is 0x21. Alpha is FF in the
  // result even though those lights have alpha 0.
  const Case cases[] = {
      {{}, 0xFF000000u},
      {{Colour(200, 100, 0, 255)}, 0xFFC86400u},
      {{Colour(200, 100, 0, 255), Colour(200, 100, 0, 255)}, 0xFFFFC800u},
      {{Colour(10, 20, 30, 0), Colour(1, 2, 3, 0), Colour(250, 0, 0, 0)}, 0xFFFF1621u},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<Light>> lights;
    for (const Colour& col : c.lights) {
      lights.push_back(make(Light::AMBIENT, col));
      lights.back()->enable();
    }
    EXPECT_EQ(Light::sum_ambient(), c.want);
    // With no light enabled this case has sent nothing to the device, so only the computed sum is
    // checked.
    if (lights.empty()) continue;
    EXPECT_EQ(ambient_state(), c.want);
    // The shared list must be back to zero entries before the next case, or its sum would include
    // these lights.
    for (auto it = lights.rbegin(); it != lights.rend(); ++it) (*it)->disable();
    EXPECT_EQ(Light::ambient_count(), 0);
    EXPECT_EQ(ambient_state(), 0xFF000000u);
  }
}

// Red shows the counting: 50 + 1 + 50 is 0x65 with a listed twice, 51 is 0x33 after one disable,
// and 1 is left when only b remains.
TEST_F(LightTest, AnAmbientLightEnabledTwiceCountsTwiceAndLeavesOnce) {
  auto a = make(Light::AMBIENT, Colour(50, 60, 70, 255));
  auto b = make(Light::AMBIENT, Colour(1, 1, 1, 255));
  a->enable();
  b->enable();
  a->enable();
  EXPECT_EQ(Light::ambient_count(), 3);
  EXPECT_EQ(ambient_state(), 0xFF65798Du);
  // Disabling removes one entry, searched from the end.
  a->disable();
  EXPECT_EQ(Light::ambient_count(), 2);
  EXPECT_EQ(ambient_state(), 0xFF333D47u);
  a->disable();
  EXPECT_EQ(Light::ambient_count(), 1);
  EXPECT_EQ(ambient_state(), 0xFF010101u);
  // A light that is not listed removes nothing.
  a->disable();
  EXPECT_EQ(Light::ambient_count(), 1);
  b->disable();
}

// Sixteen lights of red 10 sum to 160, which is 0xA0. Two further lights are refused, yet just one
// box is captured, so the warning is not repeated for the second refusal.
TEST_F(LightTest, ASeventeenthAmbientLightIsRefusedWithOneWarning) {
  std::vector<std::unique_ptr<Light>> lights;
  for (int i = 0; i < 18; ++i) lights.push_back(make(Light::AMBIENT, Colour(10, 0, 0, 255)));
  for (int i = 0; i < 16; ++i) lights[static_cast<size_t>(i)]->enable();
  EXPECT_TRUE(captured_boxes().empty());
  lights[16]->enable();
  lights[17]->enable();
  EXPECT_EQ(Light::ambient_count(), 16);
  EXPECT_EQ(ambient_state(), 0xFFA00000u);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "Too many ambient lights: at most 16 are summed");
  // The refused light was never listed, so disabling it takes nobody else's entry.
  lights[17]->disable();
  EXPECT_EQ(Light::ambient_count(), 16);
  for (int i = 15; i >= 0; --i) lights[static_cast<size_t>(i)]->disable();
  EXPECT_EQ(Light::ambient_count(), 0);
}

// Slot 0 is freed while b still holds slot 1, so c has to reuse the lowest free slot instead of
// taking slot 2.
TEST_F(LightTest, DeviceLightsTakeTheFirstFreeSlotAndGiveItBack) {
  auto a = make(Light::DIRECTIONAL);
  auto b = make(Light::POINT);
  auto c = make(Light::SPOT);
  EXPECT_EQ(a->device_index(), -1);
  a->enable();
  b->enable();
  EXPECT_EQ(a->device_index(), 0);
  EXPECT_EQ(b->device_index(), 1);
  EXPECT_TRUE(slot_on(0));
  EXPECT_TRUE(slot_on(1));
  a->disable();
  EXPECT_EQ(a->device_index(), -1);
  EXPECT_FALSE(slot_on(0));
  c->enable();
  EXPECT_EQ(c->device_index(), 0);
  // Enabling a light that is on keeps it in one slot.
  c->enable();
  EXPECT_EQ(c->device_index(), 0);
  // Only b and c are on, so a second slot taken by the repeated enable of c would raise this count
  // to 3.
  int on = 0;
  for (uint32_t i = 0; i < 8; ++i) on += slot_on(i);
  EXPECT_EQ(on, 2);
  b->disable();
  c->disable();
  EXPECT_FALSE(slot_on(0));
  EXPECT_FALSE(slot_on(1));
}

TEST_F(LightTest, UsableLights) {
  struct Case {
    int32_t type;
    bool init, on, baked, usable;
  };
  // The unusable rows fail for one reason each: a spot or point light that never ran init, a light
  // that is off, a baked light, and a type value outside the four known ones.
  const Case cases[] = {
      {Light::AMBIENT, true, true, false, true},
      {Light::DIRECTIONAL, true, true, false, true},
      {Light::SPOT, true, true, false, true},
      {Light::POINT, true, true, false, true},
      {Light::SPOT, false, true, false, false},
      {Light::POINT, false, true, false, false},
      {Light::DIRECTIONAL, true, false, false, false},
      {Light::DIRECTIONAL, true, true, true, false},
      {7, true, true, false, false},
  };
  for (const Case& c : cases) {
    Light l;
    if (c.init) l.init(c.type);
    // Type is written directly so that a light that skipped init still carries the type under
    // test. Setting on the same way involves no device slot.
    l.type = c.type;
    l.on = c.on;
    l.baked = c.baked;
    EXPECT_EQ(l.is_usable(), c.usable) << c.type << " " << c.init << c.on << c.baked;
    // A light that is not usable is never enabled on the device by its owners, and a point or spot
    // light without a frame has no placement.
    if (!c.init && (c.type == Light::SPOT || c.type == Light::POINT)) {
      EXPECT_EQ(l.get_frame(), nullptr);
    }
  }
}

TEST_F(LightTest, TheDeviceRecordOfEachType) {
  struct Case {
    int32_t type;
    uint32_t device_type;
    bool ambient_record;
  };
  const Case cases[] = {
      {Light::AMBIENT, D3DLIGHT_DIRECTIONAL, true},
      {Light::DIRECTIONAL, D3DLIGHT_DIRECTIONAL, false},
      {Light::SPOT, D3DLIGHT_SPOT, false},
      {Light::POINT, D3DLIGHT_POINT, false},
  };
  for (const Case& c : cases) {
    // At intensity 0.5 the channels become 255/255 * 0.5 = 0.5, 102/255 * 0.5 = 0.2 and 51/255 *
    // 0.5 = 0.1. Alpha is not scaled and stays 1.
    auto l = make(c.type, Colour(255, 102, 51, 255));
    l->intensity = 0.5f;
    l->position = {10, 20, 30};
    l->heading = 0.3f;
    l->pitch = 0.7f;
    l->range = 500;
    l->theta = 0.25f;
    l->phi = 0.5f;
    l->attenuation[0] = 0.1f;
    l->attenuation[1] = 0.2f;
    l->attenuation[2] = 0.3f;
    l->invalidate();
    EXPECT_EQ(l->update(), 1);
    EXPECT_EQ(l->update(), 0) << "nothing changed";
    const GpuLight& r = l->record();
    EXPECT_EQ(r.type, c.device_type);
    // An ambient light is recorded as a directional one whose colour sits in the ambient field
    // with black diffuse. The other types put the colour in diffuse and leave ambient at zero,
    // alpha included.
    const GpuColourValue& lit = c.ambient_record ? r.ambient : r.diffuse;
    EXPECT_NEAR(lit.r, 0.5f, 1e-5f);
    EXPECT_NEAR(lit.g, 0.2f, 1e-5f);
    EXPECT_NEAR(lit.b, 0.1f, 1e-5f);
    EXPECT_NEAR(lit.a, 1.0f, 1e-5f);
    if (c.ambient_record) {
      EXPECT_EQ(r.diffuse.r + r.diffuse.g + r.diffuse.b, 0.0f);
      EXPECT_EQ(r.diffuse.a, 1.0f);
      EXPECT_EQ(r.specular.a, 1.0f);
    } else {
      EXPECT_EQ(r.ambient.r + r.ambient.g + r.ambient.b + r.ambient.a, 0.0f);
      EXPECT_EQ(r.specular.r, r.diffuse.r);
    }
    D3DMATRIX m;
    // The light shines along row 2 of the orientation matrix built from its heading and pitch,
    // with roll and distance zero.
    matrix_orientation(m, 0.3f, 0.7f, 0.0f, 0.0f);
    EXPECT_NEAR(r.direction.x, m.m[2][0], 1e-5f);
    EXPECT_NEAR(r.direction.y, m.m[2][1], 1e-5f);
    EXPECT_NEAR(r.direction.z, m.m[2][2], 1e-5f);
    EXPECT_NEAR(r.position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(r.position.z, 30.0f, 1e-4f);
    EXPECT_EQ(r.range, 500.0f);
    EXPECT_EQ(r.falloff, 1.0f);
    EXPECT_EQ(r.theta, 0.25f);
    EXPECT_EQ(r.phi, 0.5f);
    EXPECT_EQ(r.attenuation2, 0.3f);
  }
}

TEST_F(LightTest, APointLightFollowsItsFramesParent) {
  auto l = make(Light::POINT);
  // A tolerance of zero makes this an exact comparison.
  EXPECT_NEAR(l->sphere.radius, 10000.0f, 0.0f);
  Frame parent;
  matrix_translation(parent.local, D3DVECTOR{100, 0, 0});
  parent.invalidate();
  // The light's position is relative to the parent, so x is 100 + 1 = 101 here and 200 + 1 = 201
  // after the move.
  l->get_frame()->set_parent(&parent);
  l->position = {1, 2, 3};
  l->invalidate();
  l->update();
  EXPECT_NEAR(l->record().position.x, 101.0f, 1e-4f);
  // Moving the parent marks the light dirty through the frame.
  matrix_translation(parent.local, D3DVECTOR{200, 0, 0});
  parent.invalidate();
  EXPECT_EQ(l->update(), 1);
  EXPECT_NEAR(l->record().position.x, 201.0f, 1e-4f);
  // Locals are destroyed in reverse order, so parent goes before the light; the link is cut while
  // both still exist.
  l->get_frame()->detach();
}

TEST_F(LightTest, CopyTakesTheWorldPlacementAndEqualsComparesParameters) {
  auto a = make(Light::POINT, Colour(1, 2, 3, 4));
  Frame parent;
  matrix_translation(parent.local, D3DVECTOR{50, 0, 0});
  parent.invalidate();
  a->get_frame()->set_parent(&parent);
  a->position = {5, 0, 0};
  a->invalidate();
  a->update();
  Light b;
  // The copy gets a frame of its own without a parent, holding the source's world position: 50
  // from the parent plus 5 from the light gives 55.
  b.copy(*a);
  EXPECT_TRUE(b.equals(*a));
  ASSERT_NE(b.get_frame(), nullptr);
  EXPECT_EQ(b.get_frame()->parent, nullptr);
  EXPECT_NEAR(b.get_frame()->get_world_matrix()->m[3][0], 55.0f, 1e-4f);
  b.intensity = 2.0f;
  EXPECT_FALSE(b.equals(*a));
  auto d = make(Light::DIRECTIONAL);
  // Copying from a light without a frame also drops the frame b had from the earlier copy.
  b.copy(*d);
  EXPECT_EQ(b.get_frame(), nullptr);
  EXPECT_TRUE(b.equals(*d));
  a->get_frame()->detach();
}

TEST_F(LightTest, ADeletedLightLeavesItsOwnerListAndTheDevice) {
  LightList list;
  auto* l = new Light();
  l->init(Light::AMBIENT);
  auto* other = new Light();
  other->init(Light::DIRECTIONAL);
  list.push_back(other);
  list.push_back(l);
  // The owner pointer is what lets the destructor find the list to remove the light from; it is
  // set by hand here.
  l->owner = &list;
  l->enable();
  other->enable();
  // The directional light uses a device slot, so it does not add to the ambient count.
  EXPECT_EQ(Light::ambient_count(), 1);
  delete l;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], other);
  EXPECT_EQ(Light::ambient_count(), 0);
  delete other;
  EXPECT_FALSE(slot_on(0));
}

}  // namespace

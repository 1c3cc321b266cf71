// Light modifiers: mode names, the flicker envelope tick by tick with scripted draws, the limits a
// flicker keeps to, the back-and-forth mode, and the array's records as lights come and go.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine3d/light.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "world/modify_light_array.h"

namespace {

// Draws handed out in order; 0.5 once the script runs out.
std::vector<float> script;
size_t script_at = 0;
float scripted() {
  return script_at < script.size() ? script[script_at++] : 0.5f;
}
void use_draws(std::vector<float> draws) {
  script = std::move(draws);
  script_at = 0;
}

TEST(LightModifierTest, ModeNamesAnyCase) {
  const struct {
    const char* text;
    int32_t mode;
  } rows[] = {{"RANDOM_ATTENUATION", 1},
              {"random_attenuation", 1},
              {"Random_Attenuation", 1},
              {"NONE", 0},
              {"none", 0},
              {"LINEAR", 0},
              {"", 0},
              {"RANDOM", 0}};
  for (const auto& r : rows) EXPECT_EQ(ModifyLightArray::mode_by_name(r.text), r.mode) << r.text;
  EXPECT_EQ(ModifyLightArray::mode_by_name(nullptr), 0);
}

// Limits 1 and 2 at 1 unit per second: a base phase of 1000 ms, stretched by (r1 - 0.25) x 0.5.
TEST(LightModifierTest, FlickerEnvelopeSwellsOverARisingPhaseAndFadesOverAFallingOne) {
  Light a, b;
  LightModifier m;
  m.set_mode(LightModifier::RANDOM_ATTENUATION);
  m.set_range(1.0f, 2.0f, 1.0f);
  m.add_light(&a);
  m.add_light(&b);
  struct Row {
    uint32_t now;
    std::vector<float> draws;  // r1 (only when a phase starts), then r2
    float value;
    int32_t direction;
    int32_t phase_length;
  };
  const Row rows[] = {
      // The first tick starts a rising phase: r1 0.25 keeps 1000 ms; the amount is 0.
      {1000, {0.25f, 1.0f}, 1.0f, 1, 1000},
      // Half way: amount 0.5^4 = 0.0625, r2 1.0 gives lower + 0.5 x amount.
      {1500, {1.0f}, 1.03125f, 1, 1000},
      // Below 0.5 the value would drop under the lower limit: clamped.
      {1500, {0.0f}, 1.0f, 1, 1000},
      // The phase is over: the full span, and a falling phase of (0.75 - 0.25) x 0.5 x 1000 + 1000.
      {2000, {0.75f, 1.0f}, 1.5f, -1, 1250},
      // Falling: t = (start + length - now) / length = 0.5 again.
      {2625, {1.0f}, 1.03125f, -1, 1250},
      // The falling phase ran out: a new rising phase from the lower limit.
      {3250, {1.0f, 1.0f}, 1.0f, 1, 1375},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.now);
    use_draws(r.draws);
    m.step(r.now, 33, scripted);
    EXPECT_EQ(script_at, r.draws.size()) << "draws taken";
    EXPECT_FLOAT_EQ(a.attenuation[1], r.value);
    EXPECT_FLOAT_EQ(b.attenuation[1], r.value);
    EXPECT_EQ(m.direction, r.direction);
    EXPECT_EQ(m.phase_length, r.phase_length);
    EXPECT_EQ(a.dirty, 1);
  }
}

TEST(LightModifierTest, RangeAroundTheBaseAttenuationBoundsTheFlicker) {
  misc_2.set_seed(7);
  Light light;
  light.attenuation[1] = 1.0f;
  modify_light_array.init();
  attach_light_modifier(&light, "Random_Attenuation", 3, 0.25f, 0.5f);
  LightModifier* m = modify_light_array.find_group(3);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->lower_limit, 0.75f);
  EXPECT_FLOAT_EQ(m->upper_limit, 1.25f);
  float lo = 10.0f, hi = -10.0f;
  for (int tick = 1; tick <= 400; ++tick) {
    frame_clock.game_ms = 1000u + uint32_t(tick) * 33u;
    modify_light_array.update();
    lo = std::fmin(lo, light.attenuation[1]);
    hi = std::fmax(hi, light.attenuation[1]);
  }
  // At most lower + half the span: 0.75 to 1.0, and the flicker does move.
  EXPECT_GE(lo, 0.75f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_GT(hi, lo);
  modify_light_array.deinit();
  EXPECT_EQ(light.owner, nullptr) << "the modifier's end clears the light's link";
}

// Fault mended: an item's flickering light got a modifier without limits, which pinned its linear
// attenuation to 0 on the first tick. It now flickers about its own attenuation; other modes leave
// it alone, and each item light has a modifier of its own.
TEST(LightModifierTest, AnItemLightFlickersAboutItsOwnAttenuation) {
  const struct {
    const char* mode;
    bool flickers;
  } rows[] = {{"RANDOM_ATTENUATION", true}, {"NONE", false}, {"FLICKER", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    misc_2.set_seed(11);
    Light light, other;
    light.attenuation[1] = other.attenuation[1] = 0.004f;
    modify_light_array.init();
    const int first = add_item_light_modifier(&light, r.mode);
    const int second = add_item_light_modifier(&other, r.mode);
    EXPECT_NE(first, second);
    ASSERT_NE(modify_light_array[first], nullptr);
    EXPECT_EQ(modify_light_array[first]->light(1), &light);
    float lo = 10.0f, hi = -10.0f;
    for (int tick = 1; tick <= 200; ++tick) {
      frame_clock.game_ms = 1000u + uint32_t(tick) * 33u;
      modify_light_array.update();
      lo = std::fmin(lo, light.attenuation[1]);
      hi = std::fmax(hi, light.attenuation[1]);
    }
    if (r.flickers) {
      EXPECT_GE(lo, 0.003f - 1e-7f);
      EXPECT_LE(hi, 0.004f + 1e-7f);
      EXPECT_GT(hi, lo);
    } else {
      EXPECT_FLOAT_EQ(lo, 0.004f);
      EXPECT_FLOAT_EQ(hi, 0.004f);
    }
    modify_light_array.deinit();
  }
}

// Faults mended: a rate of 0 made the phase length a division by zero (an infinite length cast to
// an integer); equal limits give a phase length of 0, which the envelope divided by.
TEST(LightModifierTest, ZeroRateAndEqualLimitsNeverDivideByZero) {
  const struct {
    float lower, upper, rate;
  } rows[] = {{0.5f, 0.5f, 2.0f}, {0.5f, 1.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.lower << ".." << r.upper << " at " << r.rate);
    Light light;
    LightModifier m;
    m.set_mode(LightModifier::RANDOM_ATTENUATION);
    m.set_range(r.lower, r.upper, r.rate);
    m.add_light(&light);
    EXPECT_EQ(m.phase_length_for(1.0f), 0);
    for (uint32_t now = 100; now < 2000; now += 33) {
      use_draws({1.0f, 1.0f});
      m.step(now, 33, scripted);
      ASSERT_TRUE(std::isfinite(light.attenuation[1]));
      ASSERT_GE(light.attenuation[1], r.lower);
      ASSERT_LE(light.attenuation[1], r.upper);
      // Equal limits keep the lights at that limit.
      if (r.lower == r.upper) {
        ASSERT_EQ(light.attenuation[1], r.lower);
      }
    }
  }
  // The back-and-forth mode at rate 0 stands still.
  Light still;
  still.attenuation[1] = 0.7f;
  LightModifier m;
  m.set_mode(LightModifier::OSCILLATION);
  m.set_range(0.5f, 1.0f, 0.0f);
  m.add_light(&still);
  for (int i = 0; i < 5; ++i) m.step(100, 33, scripted);
  EXPECT_FLOAT_EQ(still.attenuation[1], 0.7f);
}

TEST(LightModifierTest, OscillationTurnsAtEachLimit) {
  Light light;
  light.attenuation[1] = 1.0f;
  LightModifier m;
  m.set_mode(LightModifier::OSCILLATION);
  m.set_range(1.0f, 2.0f, 10.0f);  // 0.5 per 50 ms tick
  m.add_light(&light);
  const float expected[] = {1.5f, 2.0f, 1.5f, 1.0f, 1.5f};
  for (float e : expected) {
    m.step(0, 50, scripted);
    EXPECT_FLOAT_EQ(light.attenuation[1], e);
  }
}

TEST(LightModifierTest, AModifierWithoutLightsGoesAtTheNextUpdateAndItsRecordIsReused) {
  modify_light_array.init();
  auto light = std::make_unique<Light>();
  Light kept;
  const int first = modify_light_array.add();
  const int second = modify_light_array.add();
  modify_light_array[first]->add_light(light.get());
  modify_light_array[second]->add_light(&kept);
  modify_light_array[second]->group = 4;
  ASSERT_EQ(modify_light_array[first]->light_count(), 1);
  // A deleted light leaves its modifier's list by itself.
  light.reset();
  EXPECT_EQ(modify_light_array[first]->light_count(), 0);
  modify_light_array.update();
  EXPECT_TRUE(modify_light_array.is_deleted(first));
  EXPECT_FALSE(modify_light_array.is_deleted(second));
  EXPECT_EQ(modify_light_array.add(), first) << "the freed record is reused";
  // A map light of a group joins the group's modifier.
  Light joining;
  attach_light_modifier(&joining, "RANDOM_ATTENUATION", 4, 0.1f, 1.0f);
  EXPECT_EQ(modify_light_array[second]->light_count(), 2);
  EXPECT_EQ(modify_light_array[second]->light(2), &joining);
  modify_light_array[second]->remove_light_ptr(&kept);
  EXPECT_EQ(kept.owner, nullptr);
  EXPECT_EQ(modify_light_array[second]->light(1), &joining);
  modify_light_array.deinit();
}

}  // namespace

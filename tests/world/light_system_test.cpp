// The light system: the light files as the sample data writes them, the 396- and 404-byte records,
// the day keys and their blends over the day, the seeded weather roll, rain starting and ending.
#include "world/light_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/scene.h"
#include "foundation/misc.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tests/world/world_fixture.h"
#include "world/particle_emitter_res.h"
#include "world/weather_system.h"
#include "world/world_imports.h"

namespace {

constexpr float DEG_TO_RAD = 0.017453292519943295f;

LightSet make_set(const char* name, float red, float heading, float rayleigh) {
  LightSet s;
  s.set_name(name);
  s.count = 2;
  s.lights[0] = LightSetEntry{1, 1, red, red / 2, 10.0f, 255.0f, 0.5f, heading};
  s.lights[1] = LightSetEntry{0, 1, 20.0f, 20.0f, 20.0f, 255.0f, 0.0f, 0.0f};
  s.scatter.reset();
  s.scatter.rayleigh_multiplier = rayleigh;
  return s;
}

DayClock at(float minute) {
  return DayClock{minute, 0.0f, 1440.0f};
}

TEST(LightFilesTest, TheSampleFilesReadAsTheirSetsKeysAndScattering) {
  ScopedCwd cwd(sample_data_dir());
  int per_set = 0;
  std::vector<LightSet> sets = read_light_sets("MAP\\common.lgt", false, &per_set);
  read_scatter_file("MAP\\common.sca", sets);
  ASSERT_EQ(per_set, 3);
  ASSERT_EQ(sets.size(), 4u);
  struct Row {
    const char* name;
    float sun_red, sun_heading_deg, sun_pitch_deg;
    uint8_t third_enabled;
    float rayleigh;
  };
  const Row rows[] = {{"Night", 40, 210, 40, 0, 0.05f},
                      {"Dawn", 230, 90, 15, 1, 0.25f},
                      {"Noon", 255, 150, 60, 1, 0.2f},
                      {"Dusk", 220, 270, 15, 1, 0.25f}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(rows[i].name);
    const LightSet& s = sets[i];
    EXPECT_EQ(s.name_text(), rows[i].name);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.lights[0].type, 1);
    EXPECT_EQ(s.lights[0].red, rows[i].sun_red);
    EXPECT_NEAR(s.lights[0].heading, rows[i].sun_heading_deg * DEG_TO_RAD, 1e-5);
    EXPECT_NEAR(s.lights[0].pitch, rows[i].sun_pitch_deg * DEG_TO_RAD, 1e-5);
    EXPECT_EQ(s.lights[2].enabled, rows[i].third_enabled);
    EXPECT_FLOAT_EQ(s.scatter.rayleigh_multiplier, rows[i].rayleigh);
    EXPECT_EQ(s.scatter.sun_intensity, 100.0f);
    const float* d = s.scatter.sun_direction;
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5);
  }
  // A disabled light of the main sets keeps all its fields 0.
  EXPECT_EQ(sets[0].lights[2].red, 0.0f);
  EXPECT_EQ(sets[0].lights[2].alpha, 0.0f);

  const DayFile day = read_day_file("MAP\\VALLEY\\VALLEY.day");
  EXPECT_EQ(day.rain_chance, 20.0f);
  EXPECT_FLOAT_EQ(day.rain_strength, 0.6f);
  EXPECT_FLOAT_EQ(day.snow_strength, 0.5f);
  EXPECT_EQ(day.cloud_texture_1, "cloud01");
  ASSERT_EQ(day.keys.size(), 5u);
  EXPECT_EQ(day.keys[2].first, "Noon");
  EXPECT_EQ(day.keys[2].second.start, 480.0f);
  EXPECT_EQ(day.keys[2].second.duration, 120.0f);

  // The special sets have every field, whatever their enabled flag.
  std::vector<LightSet> special = read_light_sets("MAP\\special.lgt", true, nullptr);
  ASSERT_EQ(special.size(), 3u);
  EXPECT_EQ(special[0].name_text(), "RAIN");
  EXPECT_EQ(special[2].name_text(), "Lightning");
}

TEST(LightFilesTest, BadFilesAreFatalNamingTheFile) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      // The records hold nine lights: ten would write past them.
      {"Lights: 10\r\nSets: 1\r\n", "MAP\\common.lgt: 10 lights per set (0 to 9)"},
      {"Lights: -1\r\nSets: 1\r\n", "MAP\\common.lgt: -1 lights per set (0 to 9)"},
      {"Lights: 1\r\nSets: -3\r\n", "MAP\\common.lgt: bad light set count -3"},
      {"Lights: 1\r\nSets: 3\r\nEnabled: 0\r\n", "MAP\\common.lgt: the file ends before its 3 light sets"},
      // A whole number outside the int range is refused, not converted.
      {"Lights: 1e30\r\nSets: 1\r\n", "MAP\\common.lgt: Lights 1e+30 is out of range."},
      {"Lights: 1\r\nSets: 1\r\nEnabled: 1\r\nName: Noon\r\nType: 1\r\nRed: 3e9\r\n",
       "MAP\\common.lgt: Red 3e+09 is out of range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_data_file(dir.path(), "MAP\\common.lgt", c.text);
    EXPECT_FATAL(read_light_sets("MAP\\common.lgt", false, nullptr), c.error);
  }
  EXPECT_FATAL_CONTAINS(read_day_file("MAP\\NONE\\NONE.day"), "NONE.day");
  write_data_file(dir.path(), "MAP\\A\\A.day", "Keys: -1e20\r\n");
  EXPECT_FATAL(read_day_file("MAP\\A\\A.day"), "MAP\\A\\A.day: Keys -1e+20 is out of range.");
}

TEST(LightRecordTest, SetsAndBlendsKeepTheirLayoutAndAFullWidthName) {
  LightSet s = make_set("", 100.0f, 1.0f, 0.7f);
  // 64 characters: the name fills the field and has no terminator.
  const std::string long_name(64, 'N');
  s.set_name(long_name + "tail");
  EXPECT_EQ(s.name_text(), long_name);
  s.lights[8].alpha = 7.0f;
  s.count = 9;
  uint8_t bytes[LightSet::RECORD_SIZE];
  write_light_set(s, bytes);
  EXPECT_EQ(std::memcmp(bytes, long_name.data(), 64), 0);
  EXPECT_EQ(bytes[64], 9);
  EXPECT_EQ(bytes[66], 1);  // the first entry's type, then its enabled flag
  EXPECT_EQ(bytes[67], 1);
  float red = 0, alpha8 = 0, rayleigh = 0;
  std::memcpy(&red, bytes + 68, 4);
  std::memcpy(&alpha8, bytes + 66 + 8 * 26 + 14, 4);
  std::memcpy(&rayleigh, bytes + 300 + 76, 4);
  EXPECT_EQ(red, 100.0f);
  EXPECT_EQ(alpha8, 7.0f);
  EXPECT_FLOAT_EQ(rayleigh, 0.7f);

  LightSet back;
  ASSERT_TRUE(read_light_set(bytes, back));
  EXPECT_EQ(back.name_text(), long_name);
  EXPECT_EQ(back.lights[8].alpha, 7.0f);
  LightSystem ls;
  ls.set_tables({back}, {back}, {});
  EXPECT_EQ(ls.find_set(long_name.c_str()), 1);
  EXPECT_EQ(ls.find_key(long_name.c_str()), 1);

  LightBlend blend;
  blend.rates = s;
  blend.minutes_left = 12.5f;
  blend.share = 0.25f;
  uint8_t blend_bytes[LightBlend::RECORD_SIZE];
  write_light_blend(blend, blend_bytes);
  LightBlend blend_back;
  ASSERT_TRUE(read_light_blend(blend_bytes, blend_back));
  EXPECT_EQ(blend_back.minutes_left, 12.5f);
  EXPECT_EQ(blend_back.share, 0.25f);
  EXPECT_EQ(blend_back.rates.name_text(), long_name);

  // A count outside 0..9 is refused and leaves the record as it was.
  for (int16_t bad : {int16_t(10), int16_t(-1), int16_t(300)}) {
    std::memcpy(bytes + 64, &bad, 2);
    LightSet kept = make_set("kept", 1, 0, 0);
    EXPECT_FALSE(read_light_set(bytes, kept)) << bad;
    EXPECT_EQ(kept.name_text(), "kept");
    std::memcpy(blend_bytes + 64, &bad, 2);
    EXPECT_FALSE(read_light_blend(blend_bytes, blend_back)) << bad;
  }
}

class LightDayTest : public ::testing::Test {
 protected:
  LightDayTest() {
    weather_system.reset(0);
    ls.set_tables({make_set("Night", 0.0f, 350.0f * DEG_TO_RAD, 0.1f),
                   make_set("Noon", 120.0f, 10.0f * DEG_TO_RAD, 0.7f)},
                  {make_set("RAIN", 30.0f, 0.0f, 1.3f), make_set("SNOW", 200.0f, 0.0f, 1.0f)},
                  {DayKey{1, 0.0f, 0.0f}, DayKey{2, 600.0f, 60.0f}, DayKey{1, 1200.0f, 0.0f}});
    ls.apply_time(at(0.0f));
    ls.last_minute = 0.0f;
  }
  ~LightDayTest() override {
    weather_system.reset(0);
    particle_emitter_res.deinit();
    engine_imports.cut_scene_active = [] { return false; };
  }
  LightSystem ls;
};

TEST_F(LightDayTest, DayKeysBlendTheColoursAnglesAndScatteringOverTheDay) {
  struct Step {
    float minute;
    int key;
    float red, heading_deg, rayleigh;
  };
  // Noon's blend starts when its key is due (600) and moves a sixtieth of the way per minute; the
  // heading from 350 to 10 degrees turns back through 340 degrees, unwrapped.
  const Step steps[] = {{300, 1, 0, 350, 0.1f},   {600, 2, 0, 350, 0.1f},  {615, 2, 30, 265, 0.25f},
                        {630, 2, 60, 180, 0.4f},  {660, 2, 120, 10, 0.7f}, {700, 2, 120, 10, 0.7f},
                        {1200, 3, 120, 10, 0.7f}, {1210, 3, 120, 10, 0.7f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.minute);
    ls.update(at(s.minute));
    EXPECT_EQ(ls.current_key(), s.key);
    EXPECT_NEAR(ls.current.lights[0].red, s.red, 1e-3);
    EXPECT_NEAR(ls.current.lights[0].heading, s.heading_deg * DEG_TO_RAD, 1e-4);
    EXPECT_NEAR(ls.current.scatter.rayleigh_multiplier, s.rayleigh, 1e-5);
  }
  // Key 3 (back to night) has no blend minutes: it changes nothing.
  EXPECT_EQ(ls.day_blend.minutes_left, 0.0f);
}

TEST_F(LightDayTest, AtAKeyBoundaryTheLaterKeyWins) {
  ls.set_tables({make_set("A", 0, 0, 0), make_set("B", 50, 0, 0), make_set("C", 90, 0, 0)}, {},
                {DayKey{1, 0, 0}, DayKey{2, 500, 10}, DayKey{3, 600, 10}});
  ls.apply_time(at(0.0f));
  ls.update(at(600.0f));
  EXPECT_EQ(ls.current_key(), 3);
  EXPECT_EQ(ls.day_blend.rates.name_text(), "C");
}

TEST_F(LightDayTest, TheRollPlansRainAndSnowFromTheSeededNumbers) {
  struct Case {
    float rain_chance, snow_chance;
    uint32_t seed;
  };
  const Case cases[] = {{0, 0, 1}, {100, 0, 7}, {0, 100, 7}, {100, 100, 12345}, {50, 50, 99}, {50, 50, 4242}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    ls.rain_chance = c.rain_chance;
    ls.snow_chance = c.snow_chance;
    ls.rain_start = ls.snow_start = 17.0f;  // a failed draw keeps the planned start
    misc_2.set_seed(c.seed);
    Misc replay;
    replay.set_seed(c.seed);
    float rain = 17.0f, snow = 17.0f;
    if (static_cast<float>(replay.random(100)) < c.rain_chance)
      rain = static_cast<float>(replay.random(1440));
    if (static_cast<float>(replay.random(100)) < c.snow_chance)
      snow = static_cast<float>(replay.random(1440));
    ls.roll_weather(at(0.0f));
    EXPECT_EQ(ls.rain_start, rain);
    EXPECT_EQ(ls.snow_start, snow);
    if (c.rain_chance == 100) {
      EXPECT_NE(ls.rain_start, 17.0f);
    }
    if (c.rain_chance == 0) {
      EXPECT_EQ(ls.rain_start, 17.0f);
    }
    EXPECT_EQ(misc_2.seed(), replay.seed());
  }
  // Within the day's own minutes.
  misc_2.set_seed(5);
  ls.rain_chance = 100;
  ls.snow_chance = 0;
  ls.roll_weather(DayClock{0.0f, 300.0f, 400.0f});
  EXPECT_GE(ls.rain_start, 300.0f);
  EXPECT_LT(ls.rain_start, 400.0f);
}

TEST_F(LightDayTest, RainBlendsInWaitsForCutScenesAndEndsBackInTheDaySet) {
  // The rain's particle script comes from the data folder.
  ScopedCwd cwd(sample_data_dir());
  ls.rain_strength = 0.5f;
  ls.rain_start = 100.0f;
  static bool cut_scene;
  cut_scene = true;
  engine_imports.cut_scene_active = [] { return cut_scene; };
  ls.update(at(120.0f));
  EXPECT_FALSE(weather_system.is_active(1));  // not during a cut scene
  cut_scene = false;
  misc_2.set_seed(3);
  Misc replay;
  replay.set_seed(3);
  const float length = static_cast<float>(replay.random(180) + 400);
  ls.update(at(121.0f));
  ASSERT_TRUE(weather_system.is_active(1));
  EXPECT_EQ(ls.weather_blend.share, 0.5f);
  EXPECT_EQ(ls.day_blend.share, 0.5f);
  // The spell's minutes start counting in the same update (one minute since 120).
  EXPECT_FLOAT_EQ(ls.rain_left, length - 1.0f);
  // Thirty minutes of the 60-minute blend at strength 0.5: a quarter of the way to RAIN's red.
  ls.update(at(151.0f));
  EXPECT_NEAR(ls.current.lights[0].red, 30.0f * 0.25f, 1e-3);
  // The blend completes halfway (strength 0.5): red 15.
  ls.update(at(400.0f));
  EXPECT_NEAR(ls.current.lights[0].red, 15.0f, 1e-3);
  // During rain a day blend moves only (1 - strength) of its way.
  ls.start_day_blend(2, 60.0f);
  ls.update(at(430.0f));
  EXPECT_TRUE(weather_system.is_active(1));
  EXPECT_NEAR(ls.current.lights[0].red, 15.0f + (120.0f - 15.0f) * 0.5f * 0.5f, 1e-3);
  // The spell ends: rain stops, its start is cleared and the due day key's set blends in again.
  const float end = 121.0f + length + 1.0f;
  ls.update(at(end));
  EXPECT_FALSE(weather_system.is_active(1));
  EXPECT_EQ(ls.rain_start, 0.0f);
  EXPECT_EQ(ls.weather_blend.share, 0.0f);
  EXPECT_EQ(ls.day_blend.rates.name_text(), end >= 600.0f ? "Noon" : "Night");
}

TEST_F(LightDayTest, APlannedStartOfMinuteZeroNeverStarts) {
  ls.rain_start = 0.0f;
  ls.snow_start = 0.0f;
  for (float m : {0.0f, 1.0f, 500.0f}) ls.update(at(m));
  EXPECT_FALSE(weather_system.is_active(0));
}

}  // namespace

namespace {

int flares = 0;
int32_t flare_x = 0, flare_y = 0;

TEST(LightSunTest, TheFlareFollowsTheSunByDayAndRainHidesItButSnowDoesNot) {
  ScopedCwd cwd(sample_data_dir());
  Scene scene;
  LightSystem ls;
  ls.init("VALLEY\\VALLEY", &scene, at(720.0f));
  ASSERT_EQ(ls.current.name_text(), "Noon");
  world_imports.draw_lens_flare = [](int32_t x, int32_t y, float) { ++flares, flare_x = x, flare_y = y; };
  Camera camera;
  camera.init();
  camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  camera.set_planes(4.0f, 4096.0f, 16384.0f);
  // Face the sun: it stands against the sun direction, half the far clip from the eye.
  const float* d = ls.current.scatter.sun_direction;
  const float heading = std::atan2(-d[1], -d[0]), pitch = std::atan2(-d[2], std::hypot(d[0], d[1]));
  bool facing = false;
  for (float hs : {1.0f, -1.0f})
    for (float ps : {1.0f, -1.0f}) {
      if (facing) break;
      CameraView v;
      v.distance = 0.0f;
      v.heading = hs * heading;
      v.pitch = ps * pitch;
      camera.set_view(v);
      flares = 0;
      ls.draw_sun_and_moon(camera);
      facing = flares == 1;
    }
  ASSERT_TRUE(facing);
  EXPECT_TRUE(ls.sun_on_screen);
  EXPECT_NEAR(flare_x, 512, 2);
  EXPECT_NEAR(flare_y, 384, 2);
  struct Case {
    int kind;
    int flares;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 1}}) {
    SCOPED_TRACE(c.kind);
    weather_system.reset(0);
    weather_system.start(c.kind);
    flares = 0;
    ls.draw_sun_and_moon(camera);
    EXPECT_EQ(flares, c.flares);
  }
  weather_system.reset(0);
  // Looking away from the sun there is no flare.
  CameraView away = camera.current_view();
  away.heading += 3.14159265f;
  away.pitch = -away.pitch;
  camera.set_view(away);
  flares = 0;
  ls.draw_sun_and_moon(camera);
  EXPECT_EQ(flares, 0);
  EXPECT_FALSE(ls.sun_on_screen);
  ls.deinit();
  camera.deinit();
  use_test_imports();
}

}  // namespace

// The options record: layout, round trip, size checks, defaults by clock, video check, failed saves.
#include "game/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "tests/engine3d/recording_device.h"
#include "tests/support/test_support.h"

namespace {

// Packed fields are read by value: the record has no alignment.
template <typename T>
T V(T value) {
  // The test macros take their arguments by reference, which a misaligned field cannot properly
  // serve; the copy returned here is aligned.
  return value;
}

Config make_defaults(uint64_t mhz) {
  Config c;
  // Zeroed first so that bytes the defaults do not set are known too. The byte-wise comparison of
  // whole records and the check of an untouched key binding depend on it.
  std::memset(&c, 0, sizeof c);
  // The clock is given in hertz; the 64-bit product holds 3500 MHz, which a signed 32-bit value
  // could not.
  c.set_defaults_for_clock(mhz * 1000000u);
  return c;
}

std::string raw_of(const Config& c) {
  std::string bytes(Config::FILE_SIZE, '\0');
  c.write_raw(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

TEST(ConfigRecord, FieldsAreLittleEndianAtTheirOffsets) {
  Config c = make_defaults(1200);
  // Each byte of these values is different, so a swapped order would show: 0x1234 must be stored
  // as 0x34, then 0x12.
  c.music_volume = 0x1234;
  c.far_clip = 0x01020304;
  c.brightness = -0.2f;
  const std::string b = raw_of(c);
  ASSERT_EQ(b.size(), 2821u);
  EXPECT_EQ(static_cast<uint8_t>(b[58]), 0x34);
  EXPECT_EQ(static_cast<uint8_t>(b[59]), 0x12);
  EXPECT_EQ(static_cast<uint8_t>(b[152]), 0x04);
  EXPECT_EQ(static_cast<uint8_t>(b[155]), 0x01);
  // The explicit length of 11 keeps the terminating zero in the comparison; a plain literal would
  // end before it.
  EXPECT_EQ(b.substr(23, 11), std::string("New Player\0", 11));
  uint32_t bits;
  const float f = -0.2f;
  // The expected bytes come from shifting the float's bit pattern, so they do not depend on the
  // byte order of the machine running the test.
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(static_cast<uint8_t>(b[168]), bits & 0xff);
  EXPECT_EQ(static_cast<uint8_t>(b[171]), bits >> 24);
  EXPECT_EQ(static_cast<uint8_t>(b[10]), 1);   // difficulty
  EXPECT_EQ(static_cast<uint8_t>(b[107]), 3);  // control_scheme
}

TEST(ConfigRecord, DefaultsFollowTheProcessorClock) {
  // The clocks sit on both sides of the steps. Grass is off at 700 MHz and on at 701, shadows go
  // from 2 to 3 between 1500 and 1501, and the range goes from 1500 to 1600 between 1999 and 2000.
  // Beyond 2000 nothing rises further.
  struct Case {
    uint64_t mhz;
    int shadow, water, grass, range, density;
  } cases[] = {
      {0, 1, 0, 0, 500, 30},     {700, 1, 0, 0, 500, 30},   {701, 1, 0, 1, 500, 30},
      {1000, 1, 0, 1, 700, 40},  {1200, 2, 1, 1, 900, 40},  {1500, 2, 1, 1, 1100, 60},
      {1501, 3, 1, 1, 1100, 60}, {1999, 3, 1, 1, 1500, 70}, {2000, 3, 1, 1, 1600, 80},
      {3500, 3, 1, 1, 1600, 80},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mhz);
    const Config c = make_defaults(k.mhz);
    EXPECT_EQ(V(c.shadow_detail), k.shadow);
    EXPECT_EQ(V(c.water_detail), k.water);
    EXPECT_EQ(V(c.dynamic_grass), k.grass);
    EXPECT_EQ(V(c.grass_range), k.range);
    EXPECT_EQ(V(c.grass_density), k.density);
    EXPECT_EQ(V(c.bump_water), 1);
    EXPECT_EQ(V(c.camera_follows_hero), 0);
    EXPECT_EQ(V(c.no_auto_target), 0);
  }
}

TEST(ConfigRecord, FixedDefaults) {
  const Config c = make_defaults(1200);
  EXPECT_EQ(V(c.difficulty_param), 1);
  EXPECT_EQ(V(c.difficulty_flag), 1);
  EXPECT_EQ(V(c.general_6), 45);
  EXPECT_EQ(V(c.general_16), 20u);
  EXPECT_STREQ(c.player_name, "New Player");
  EXPECT_EQ(V(c.music_volume), 77);
  EXPECT_EQ(V(c.ambient_volume), 39);
  EXPECT_EQ(V(c.effect_volume), 100);
  // The fifth switch of group a is off by default, while group b is fully on.
  const uint8_t a[5] = {1, 1, 1, 1, 0}, b[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(c.switches_a, a, 5), 0);
  EXPECT_EQ(std::memcmp(c.switches_b, b, 5), 0);
  EXPECT_EQ(V(c.switch_a_word), 0u);
  EXPECT_EQ(V(c.colour_bits), 32u);
  EXPECT_EQ(V(c.far_clip), 8193u);
  EXPECT_FLOAT_EQ(V(c.camera_angle_limit), 90.0f);
  EXPECT_FLOAT_EQ(V(c.contrast), 1.1f);
}

TEST(ConfigRecord, DifficultyTable) {
  // Indexed by level - 1. The values are not evenly spaced: level 2 gives 3 and level 5 gives 7.
  // The flag is 1 for the first three levels only.
  const int params[8] = {1, 3, 4, 6, 7, 8, 9, 10};
  for (int level = 1; level <= 8; ++level) {
    Config c = make_defaults(1000);
    c.set_difficulty(level);
    EXPECT_EQ(V(c.difficulty), level);
    EXPECT_EQ(V(c.difficulty_param), params[level - 1]);
    EXPECT_EQ(V(c.difficulty_flag), level <= 3 ? 1 : 0);
  }
}

TEST(ConfigRecord, SwitchGroups) {
  Config c = make_defaults(1000);
  c.switches_a_on();
  // Switching group a on leaves its fifth switch at 0 and sets the separate word to 1. The length
  // is given because the text contains a zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.switches_a), 5), std::string("\1\1\1\1\0", 5));
  EXPECT_EQ(V(c.switch_a_word), 1u);
  c.switches_a_off();
  c.switches_b_off();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.switches_a), 5), std::string(5, '\0'));
  EXPECT_EQ(V(c.switch_a_word), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.switches_b), 5), std::string(5, '\0'));
  c.switches_b_on();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.switches_b), 5), std::string(5, '\1'));
  c.general_15 = 7;
  c.clear_general_15();
  EXPECT_EQ(V(c.general_15), 0);
}

TEST(ConfigRecord, RandomDifficultyValuesComeFromTheTable) {
  Config c = make_defaults(1000);
  const int params[8] = {1, 3, 4, 6, 7, 8, 9, 10};
  // The draw is random, so it is repeated and only membership in the table is checked. The
  // difficulty level itself stays at 1: just the parameter and the flag change.
  for (int i = 0; i < 50; ++i) {
    c.pick_random_difficulty_values();
    EXPECT_NE(std::find(params, params + 8, V(c.difficulty_param)), params + 8);
    EXPECT_LE(V(c.difficulty_flag), 1);
    EXPECT_EQ(V(c.difficulty), 1);
  }
}

TEST(ConfigRecord, PercentForOffsetWrapsTheSumAt16Bits) {
  // The result is 100 + 10 * (sum cut to signed 16 bits - parameter). For 4 and -2 that is 100 +
  // 10 * (2 - 4) = 80. 32767 + 1 wraps to -32768, and 65536 + 5 becomes 5, while the parameter
  // subtracted keeps its full 32 bits.
  const struct {
    int32_t param;
    int n;
    int expected;
  } cases[] = {
      {1, 0, 100},
      {1, 3, 130},
      {4, -2, 80},
      {32767, 1, 100 + 10 * (-32768 - 32767)},
      {65536, 5, 100 + 10 * (5 - 65536)},
  };
  Config c = make_defaults(1000);
  EXPECT_EQ(c.base_percent(), 100);
  for (const auto& k : cases) {
    c.difficulty_param = k.param;
    EXPECT_EQ(c.percent_for_offset(k.n), k.expected) << k.param << " + " << k.n;
  }
}

TEST(ConfigRecord, CopyGeneralAndOptionsBlocks) {
  Config to = make_defaults(1000);
  // Made for another clock, so its defaults differ from those of the target and a copied field can
  // be told from a kept one.
  Config from = make_defaults(2000);
  from.difficulty_param = 9;
  from.general_16 = 77;
  from.transient_a = 1;
  std::strcpy(from.player_name, "Autre");
  to.copy_general(from);
  EXPECT_EQ(V(to.difficulty_param), 9);
  EXPECT_EQ(V(to.general_16), 77u);
  // The general copy takes the difficulty and general values but leaves out the transient flag and
  // the player's name.
  EXPECT_EQ(V(to.transient_a), 0);
  EXPECT_STREQ(to.player_name, "New Player");

  from.music_volume = 12;
  from.help_texts = 0;
  from.far_clip = 4000;
  from.gamma = 2.5f;
  from.bindings_saved = 1;
  // Marking the last byte shows that the bindings block is copied to its end.
  from.saved_bindings[Config::BINDINGS_SIZE - 1] = 0xAB;
  from.camera_follows_hero = 1;
  from.no_auto_target = 1;
  // Set opposite to the source, so that copying these two by mistake would show.
  to.camera_follows_hero = 0;
  to.no_auto_target = 0;
  to.copy_options(from);
  EXPECT_EQ(V(to.music_volume), 12);
  EXPECT_EQ(V(to.help_texts), 0);
  EXPECT_EQ(V(to.far_clip), 4000u);
  EXPECT_FLOAT_EQ(V(to.gamma), 2.5f);
  EXPECT_EQ(V(to.bindings_saved), 1);
  EXPECT_EQ(to.saved_bindings[Config::BINDINGS_SIZE - 1], 0xAB);
  EXPECT_EQ(V(to.shadow_detail), V(from.shadow_detail));
  // Kept from the record copied into.
  const Config keep = make_defaults(1000);
  EXPECT_EQ(V(to.camera_follows_hero), 0);
  EXPECT_EQ(V(to.no_auto_target), 0);
  EXPECT_EQ(V(to.water_detail), V(keep.water_detail));
  EXPECT_EQ(V(to.bump_water), V(keep.bump_water));
  EXPECT_EQ(V(to.dynamic_grass), V(keep.dynamic_grass));
  EXPECT_EQ(V(to.grass_range), V(keep.grass_range));
  EXPECT_EQ(V(to.grass_density), V(keep.grass_density));
  // Guards the checks above: if both clocks gave the same range, a copied value would look like a
  // kept one.
  EXPECT_NE(V(from.grass_range), V(keep.grass_range));
}

class ConfigFile : public ::testing::Test {
 protected:
  TempDir dir;
  // The file names used in these tests are relative, so loads and saves happen inside the
  // temporary folder.
  ScopedCwd cwd{dir.path()};
};

TEST_F(ConfigFile, RoundTripClearsTheTransientFlags) {
  Config c = make_defaults(1200);
  c.transient_a = 1;
  c.transient_c = 7;
  c.gamma = 2.5f;
  c.invert_mouse = 1;
  c.saved_bindings[2639] = 0xAB;
  ASSERT_EQ(c.save_to("CONFIG.DAT"), 1);
  EXPECT_EQ(std::filesystem::file_size(dir / "CONFIG.DAT"), 2821u);
  // The save goes through this temporary name and must leave nothing under it afterwards.
  EXPECT_FALSE(std::filesystem::exists(dir / "CONFIG.DAT.tmp"));
  Config d;
  std::memset(&d, 0, sizeof d);
  ASSERT_EQ(d.load("CONFIG.DAT"), 1);
  EXPECT_EQ(V(d.transient_a), 0);
  EXPECT_EQ(V(d.transient_c), 0);
  // The loaded record has its transient flags cleared, so they are cleared here too; after that
  // the two records must agree in each byte.
  c.transient_a = c.transient_c = 0;
  EXPECT_EQ(std::memcmp(&c, &d, sizeof c), 0);
}

// A file of another size is not read, and one line on standard error says so (no box); a missing
// file is the first start and says nothing.
TEST_F(ConfigFile, OtherSizesAreIgnoredWithANoteMissingFilesSilently) {
  const Config c = make_defaults(1200);
  for (size_t size : {size_t{0}, size_t{2820}, size_t{2822}}) {
    SCOPED_TRACE(size);
    std::string bytes = raw_of(c);
    // Cuts the valid record to nothing or to one byte short, or adds one byte at the end, so only
    // the length can be the reason for refusing it.
    bytes.resize(size, 'x');
    write_file(dir / "CONFIG.DAT", bytes);
    Config d = make_defaults(500);
    captured_boxes().clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(d.load("CONFIG.DAT"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Tessarine] CONFIG.DAT is " + std::to_string(size) +
                  " bytes long, not 2821: the default options are used\n");
    EXPECT_TRUE(captured_boxes().empty());
  }
  Config d;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(d.load("NOPE.DAT"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConfigFile, KeepLocalReadKeepsTheMachineSettings) {
  Config file = make_defaults(2000);
  file.music_volume = 5;
  file.difficulty = 3;
  file.saved_bindings[0] = 9;
  Config local = make_defaults(800);
  local.music_volume = 60;
  const std::string bytes = raw_of(file);
  // The last argument asks to keep the local settings: volume, grass range and bindings stay as
  // they were, while the difficulty of 3 comes from the file.
  local.read_raw(reinterpret_cast<const uint8_t*>(bytes.data()), 1);
  EXPECT_EQ(V(local.music_volume), 60);
  EXPECT_EQ(V(local.grass_range), make_defaults(800).grass_range);
  EXPECT_EQ(V(local.saved_bindings[0]), 0);
  EXPECT_EQ(V(local.difficulty), 3);
}

TEST_F(ConfigFile, PlayerNameIsBoundedWithoutTerminator) {
  Config c = make_defaults(1200);
  // Fills the whole field and leaves no place for a terminator. After loading, both name() and
  // strlen must still stop at 20 characters, without running on into the bytes behind.
  std::memset(c.player_name, 'A', sizeof c.player_name);
  c.profile_44 = 'B';
  ASSERT_EQ(c.save_to("CONFIG.DAT"), 1);
  Config d;
  ASSERT_EQ(d.load("CONFIG.DAT"), 1);
  EXPECT_EQ(d.name(), std::string(20, 'A'));
  EXPECT_EQ(std::strlen(d.player_name), 20u);
}

// The options turn these numbers into slider positions: a damaged file gives numbers inside the
// sliders' ranges, and one that is not a number gives the default.
TEST_F(ConfigFile, NumbersOfTheSlidersAreHeldToTheirRanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // One value for each way out of range. Not-a-number falls back to the default, -0.2 for
  // brightness, whereas infinity counts as merely too far and goes to the nearest end: gamma
  // becomes 1, just as a sensitivity of -7 becomes -1 and a far clip of 0x80000000 becomes 16385.
  Config c = make_defaults(1200);
  c.brightness = nan;
  c.contrast = 1e30f;
  c.gamma = -inf;
  c.mouse_sensitivity = -7.0f;
  c.camera_angle_limit = 4e9f;
  c.far_clip = 0x80000000u;
  ASSERT_EQ(c.save_to("CONFIG.DAT"), 1);
  Config d = make_defaults(1200);
  ASSERT_EQ(d.load("CONFIG.DAT"), 1);
  EXPECT_EQ(V(d.brightness), -0.2f);
  EXPECT_EQ(V(d.contrast), 3.0f);
  EXPECT_EQ(V(d.gamma), 1.0f);
  EXPECT_EQ(V(d.mouse_sensitivity), -1.0f);
  EXPECT_EQ(V(d.camera_angle_limit), 180.0f);
  EXPECT_EQ(V(d.far_clip), 16385u);
  // Values inside the ranges are kept as they are.
  Config e = make_defaults(1200);
  e.gamma = 5.5f;
  e.far_clip = 1025;
  ASSERT_EQ(e.save_to("CONFIG.DAT"), 1);
  // Loads over the record that was just held to its limits, so 5.5 and 1025 must come from the
  // file.
  ASSERT_EQ(d.load("CONFIG.DAT"), 1);
  EXPECT_EQ(V(d.gamma), 5.5f);
  EXPECT_EQ(V(d.far_clip), 1025u);
}

TEST_F(ConfigFile, PlayerNameOnlyBecomesAPlainFileName) {
  Config c = make_defaults(1200);
  EXPECT_TRUE(c.profile_path().ok());
  // Parent folders, either kind of slash, a colon and an empty name cannot form a plain file name;
  // the result is then an error instead of a path.
  for (const char* bad : {"..", "../../etc/x", "a\\b", "a/b", "", "C:x"}) {
    SCOPED_TRACE(bad);
    std::snprintf(c.player_name, sizeof c.player_name, "%s", bad);
    EXPECT_FALSE(c.profile_path().ok());
  }
}

TEST_F(ConfigFile, FailedSaveWarnsAndKeepsTheOldFile) {
  Config old = make_defaults(700);
  ASSERT_EQ(old.save_to("CONFIG.DAT"), 1);
  // The old file was written for a different clock than the record saved below, so even a partial
  // overwrite would change these bytes.
  const std::string before = read_file(dir / "CONFIG.DAT");
  Config c = make_defaults(2000);
  // The save writes here first, so each case blocks this name. A folder makes opening fail, a link
  // to /dev/full opens but refuses the data, and a folder without write permission stops the file
  // from being created.
  const std::filesystem::path temp = dir / "CONFIG.DAT.tmp";
  struct Case {
    const char* what;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    void (*block)(const std::filesystem::path& dir, const std::filesystem::path& temp);
    void (*unblock)(const std::filesystem::path& dir, const std::filesystem::path& temp);
    const char* reason;
  } cases[] = {
      // The temporary file cannot be made: its name is taken by a folder.
      {"folder in the way", [](auto&, auto& t) { std::filesystem::create_directory(t); },
       [](auto&, auto& t) { std::filesystem::remove(t); }, "Is a directory"},
      // The disk is full: every write fails.
      {"disk full", [](auto&, auto& t) { std::filesystem::create_symlink("/dev/full", t); },
       [](auto&, auto& t) { std::filesystem::remove(t); }, "No space left on device"},
      // A read-only folder (permissions do not bind the superuser).
      {"read-only folder", [](auto& d, auto&) { chmod(d.c_str(), 0555); },
       [](auto& d, auto&) { chmod(d.c_str(), 0755); }, "Permission denied"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // For the superuser the folder would stay writable and the save would succeed, so the case is
    // left out.
    if (std::string(k.what) == "read-only folder" && geteuid() == 0) continue;
    captured_boxes().clear();
    k.block(dir.path(), temp);
    EXPECT_EQ(c.save_to("CONFIG.DAT"), 0) << "the save stays soft";
    // Undone before the checks, so the next case starts from an open folder. Removing a name that
    // is already gone is no error, so it does not matter whether the save cleaned it up.
    k.unblock(dir.path(), temp);
    EXPECT_EQ(read_file(dir / "CONFIG.DAT"), before);
    // Asserted rather than expected, because the next line reads the first box.
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_EQ(captured_boxes()[0].text,
              std::string("Cannot write CONFIG.DAT (") + k.reason + "): the options were not saved");
  }
}

TEST(ConfigVideo, LowersDetailsToTheDevice) {
  // A device that can do everything; the other cases take away or change a single ability, or two,
  // so each lowered detail has a known cause.
  VideoCaps full;
  full.stencil_bits = 8;
  full.clip_planes_or_ps = full.render_targets_ok = full.bump_env_check_ok = true;
  full.bumpenvmap_op = full.v8u8_texture_ok = true;
  full.blend_stages = 4;
  struct Case {
    const char* what;
    VideoCaps caps;
    int shadow_in, water_in;
    int shadow, water, bump;
  };
  VideoCaps d16 = full;
  // Without stencil bits shadow detail drops from 3 to 1, while the water is untouched.
  d16.stencil_bits = 0;
  VideoCaps bare = full;
  bare.clip_planes_or_ps = false;
  VideoCaps bare_no_bump = bare;
  // Without clip planes reflecting water falls from 2 to 1; when the bump check fails as well, it
  // falls to 0.
  bare_no_bump.bump_env_check_ok = false;
  VideoCaps one_stage = full;
  one_stage.blend_stages = 1;
  VideoCaps gf3 = full;
  // On this adapter bump water is turned off only together with water detail 2; with detail 1 it
  // stays on.
  gf3.geforce3 = true;
  VideoCaps no_v8u8 = full;
  no_v8u8.v8u8_texture_ok = false;
  const Case cases[] = {
      {"full device", full, 3, 2, 3, 2, 1},
      {"no stencil", d16, 3, 2, 1, 2, 1},
      {"no clip planes", bare, 2, 2, 2, 1, 1},
      {"no clip planes nor bump check", bare_no_bump, 2, 2, 2, 0, 1},
      {"one blend stage", one_stage, 1, 1, 1, 1, 0},
      {"geforce3 reflecting", gf3, 1, 2, 1, 2, 0},
      {"geforce3 bump water", gf3, 1, 1, 1, 1, 1},
      {"no V8U8 texture", no_v8u8, 1, 0, 1, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The defaults set bump water to 1, so a 0 in the last column means that the check turned it
    // off.
    Config c = make_defaults(2000);
    c.shadow_detail = static_cast<uint8_t>(k.shadow_in);
    c.water_detail = static_cast<uint8_t>(k.water_in);
    c.validate_video(k.caps);
    EXPECT_EQ(V(c.shadow_detail), k.shadow);
    EXPECT_EQ(V(c.water_detail), k.water);
    EXPECT_EQ(V(c.bump_water), k.bump);
  }
}

TEST(ConfigVideo, TrialResourcesAndTheAdapterDecideOnTheDevice) {
  struct Case {
    const char* what;
    const char* failing;  // a recorder call that fails, or ""
    const char* description;
    // The adapter is recognised by this text, whatever the case of its letters.
    uint32_t adapter;
    int water_in;
    int water, bump;
    bool render_trial;  // the 64 x 64 render texture is tried
  };
  // Unlike the test above, no capabilities are passed in: the check tries to make the resources
  // itself. A missing depth surface lowers the water from 2 to 1, and failing textures turn off
  // bump water too.
  const Case cases[] = {
      {"everything made", "", "Recording adapter", 0, 2, 2, 1, true},
      {"no depth surface", "CreateDepthStencilSurface", "Recording adapter", 0, 2, 1, 1, true},
      {"no textures", "CreateTexture", "Recording adapter", 0, 2, 1, 0, true},
      {"geforce3 reflecting water", "", "NVIDIA GeForce3 Ti 200", 0, 2, 2, 0, true},
      {"geforce3 on the second adapter", "", "NVIDIA GEFORCE3", 1, 2, 2, 0, true},
      {"simple water makes no render texture", "", "Recording adapter", 0, 1, 1, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    use_recording_backend();
    const std::vector<GpuDisplayMode> modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
    // Two adapters with the same single mode, so that the case using adapter 1 has one to open.
    gpu_recorder.adapters = {modes, modes};
    gpu_recorder.adapter_description = k.description;
    config.adapter = k.adapter;
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    // Cleared after the device is made, so the counts below cover only the check itself.
    gpu_recorder.log.clear();
    // Set only now, so the failure hits the trial resources and not the creation of the device.
    if (*k.failing) gpu_recorder.failures[k.failing] = D3DERR_OUTOFVIDEOMEMORY;
    config.shadow_detail = 1;
    config.water_detail = static_cast<uint8_t>(k.water_in);
    config.bump_water = 1;
    const int32_t live_before = render_device.device->live_default_resources();
    config.validate_video();
    EXPECT_EQ(static_cast<int>(config.water_detail), k.water);
    EXPECT_EQ(static_cast<int>(config.bump_water), k.bump);
    EXPECT_EQ(gpu_recorder.count("AdapterIdentifier " + std::to_string(k.adapter) + " 0"), 1);
    // The recorder logs a call with its arguments, and a failing call is logged as well: the case
    // without textures still expects this one once.
    const std::string render_texture = "CreateTexture 64 64 1 0x1 " + std::to_string(D3DFMT_X8R8G8B8) + " 0";
    EXPECT_EQ(gpu_recorder.count(render_texture), k.render_trial ? 1 : 0);
    // The bump texture is tried in each case, even where simple water needs no render texture.
    EXPECT_EQ(gpu_recorder.count("CreateTexture 256 256 1 0x0 " + std::to_string(D3DFMT_V8U8) + " 1"), 1);
    // Whatever was made is released again.
    EXPECT_EQ(render_device.device->live_default_resources(), live_before);
    leave_recording_backend();
  }
}

}  // namespace

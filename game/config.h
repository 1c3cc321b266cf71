// The player's options record (global `config`), kept in memory exactly as "CONFIG.DAT" stores it:
// 2821 bytes, byte-packed, little-endian, no header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/os_path.h"

// What the render device offers, as the video check needs it.
struct VideoCaps {
  int stencil_bits = 0;            // of the device's depth format
  bool clip_planes_or_ps = false;  // user clip planes or any pixel-shader version
  bool render_targets_ok = false;  // a 64 x 64 render texture and depth surface could be made
  bool bump_env_check_ok = false;  // the device's bump-environment-map check passed
  bool bumpenvmap_op = false;      // texture operation caps hold BUMPENVMAP
  bool v8u8_texture_ok = false;    // a 256 x 256 V8U8 texture could be made
  int blend_stages = 0;
  bool geforce3 = false;  // adapter description holds "geforce3"
};

#pragma pack(push, 1)
class Config {
 public:
  static constexpr uint32_t FILE_SIZE = 2821;
  static constexpr int NAME_SIZE = 21;
  // The name of a player who has not chosen one; earlier builds wrote the old one into profiles.
  static constexpr char DEFAULT_PLAYER_NAME[] = "New Player";
  static constexpr char OLD_DEFAULT_PLAYER_NAME[] = "Nouveau Joueur";
  static constexpr int BINDINGS_SIZE = 2640;

  void init() {}
  // Answers non-zero only when the file exists, is exactly FILE_SIZE bytes and was read whole; a
  // file that exists but is not read says so on standard error. What it read is held to ranges.
  int load(const char* name);
  // Holds the numbers the options turn into slider positions to the ranges the options offer
  // (brightness -1..1, contrast 0.5..3, gamma 0.5..6, mouse sensitivity -1..1, camera angle
  // 0..180, view distance 1025..16385); one that is not a number takes its default.
  void hold_to_ranges();
  // Reads FILE_SIZE bytes; with keep_local the machine's own settings keep their values.
  int read_raw(const uint8_t* bytes, int keep_local);
  void write_raw(uint8_t* bytes) const;
  // Writes "CONFIG.DAT"; answers 0 when it cannot be written.
  int save() const;
  // Writes through a temporary file in the same folder, so the old file survives a failure; a
  // failure is a warning naming the file and the reason, and answers 0.
  int save_to(const char* name) const;
  // The defaults; clock-dependent ones from the processor clock measured by the profiler.
  void set_defaults();
  void set_defaults_for_clock(uint64_t clock_hz);
  void set_difficulty(int level);
  void switches_a_on();
  void switches_b_on();
  void switches_a_off();
  void switches_b_off();
  // Operations nothing in the game calls, kept with the record.
  void pick_random_difficulty_values();
  void clear_general_15() { general_15 = 0; }
  // The general block (offsets 0 to 19) of another record.
  void copy_general(const Config& from);
  // The options block and the saved bindings of another record, except the hero-camera, auto-target,
  // water and grass settings.
  void copy_options(const Config& from);
  int base_percent() const { return 100; }
  int percent_for_offset(int n) const;
  // Lowers the video details to what the current device offers.
  void validate_video(const VideoCaps& caps);
  // The same against the render device that exists.
  void validate_video();

  // The player name, bounded to the field even without a terminator.
  std::string name() const;
  // "SAVE\" + player name + ".dat" under the data folder; !ok() for a name that is not a plain
  // file name.
  os::Path profile_path() const;

  int32_t difficulty_param;
  uint8_t difficulty_flag;
  uint8_t general_5;
  int16_t general_6;
  uint8_t general_8;
  uint8_t general_9;
  uint8_t difficulty;
  uint32_t general_11;
  uint8_t general_15;
  uint32_t general_16;
  uint8_t transient_a;
  uint8_t transient_b;
  uint8_t transient_c;
  char player_name[NAME_SIZE];
  uint8_t profile_44;
  uint8_t profile_45;
  uint32_t profile_46;
  uint8_t profile_50;
  uint8_t option_51;
  uint8_t option_52;
  int16_t option_53;
  uint8_t help_texts;
  uint8_t option_56;
  uint8_t option_57;
  int16_t music_volume;
  int16_t ambient_volume;
  int16_t option_62;
  uint8_t sound_effects;
  int16_t effect_volume;
  uint8_t sound_3d;
  uint8_t option_68;
  uint8_t switches_a[5];
  uint8_t switches_b[5];
  uint32_t option_79;
  uint32_t switch_a_word;
  uint32_t option_87;
  uint32_t option_91;
  uint32_t option_95;
  uint32_t option_99;
  uint32_t option_103;
  uint32_t control_scheme;
  float mouse_sensitivity;
  uint8_t invert_mouse;
  uint8_t camera_follows_hero;
  uint8_t no_auto_target;
  float camera_angle_limit;
  uint32_t option_122;
  uint32_t adapter;
  uint32_t screen_width;
  uint32_t screen_height;
  uint32_t colour_bits;
  uint32_t refresh_rate;
  uint8_t texture_detail;
  uint8_t video_147;
  uint8_t video_148;
  uint8_t video_149;
  uint8_t trilinear_filter;
  uint8_t video_151;
  uint32_t far_clip;
  uint8_t shadow_detail;
  uint8_t water_detail;
  uint8_t bump_water;
  uint8_t dynamic_grass;
  int32_t grass_range;
  int32_t grass_density;
  float brightness;
  float contrast;
  float gamma;
  uint8_t bindings_saved;
  uint8_t saved_bindings[BINDINGS_SIZE];
};
#pragma pack(pop)

static_assert(sizeof(Config) == Config::FILE_SIZE);
static_assert(sizeof Config::OLD_DEFAULT_PLAYER_NAME <= Config::NAME_SIZE);
static_assert(offsetof(Config, difficulty) == 10);
static_assert(offsetof(Config, general_11) == 11);
static_assert(offsetof(Config, general_16) == 16);
static_assert(offsetof(Config, transient_a) == 20);
static_assert(offsetof(Config, player_name) == 23);
static_assert(offsetof(Config, profile_44) == 44);
static_assert(offsetof(Config, profile_46) == 46);
static_assert(offsetof(Config, option_51) == 51);
static_assert(offsetof(Config, help_texts) == 55);
static_assert(offsetof(Config, music_volume) == 58);
static_assert(offsetof(Config, sound_effects) == 64);
static_assert(offsetof(Config, effect_volume) == 65);
static_assert(offsetof(Config, switches_a) == 69);
static_assert(offsetof(Config, switches_b) == 74);
static_assert(offsetof(Config, option_79) == 79);
static_assert(offsetof(Config, control_scheme) == 107);
static_assert(offsetof(Config, mouse_sensitivity) == 111);
static_assert(offsetof(Config, camera_angle_limit) == 118);
static_assert(offsetof(Config, adapter) == 126);
static_assert(offsetof(Config, refresh_rate) == 142);
static_assert(offsetof(Config, texture_detail) == 146);
static_assert(offsetof(Config, far_clip) == 152);
static_assert(offsetof(Config, shadow_detail) == 156);
static_assert(offsetof(Config, grass_range) == 160);
static_assert(offsetof(Config, grass_density) == 164);
static_assert(offsetof(Config, brightness) == 168);
static_assert(offsetof(Config, gamma) == 176);
static_assert(offsetof(Config, bindings_saved) == 180);
static_assert(offsetof(Config, saved_bindings) == 181);

extern Config config;

/*
 * Converts the options record to and from its file form, fills it with defaults, copies parts of
 * it between records and lowers video options the device cannot support. The record in memory has
 * the same layout as the file, and the FIELDS table drives both directions of the conversion. load
 * checks the size, converts the bytes and then holds some values to their ranges; save_to converts
 * and replaces the file through a temporary one. A failed load keeps the option values already
 * present, so defaults have to be set before it is called.
 */
#include "game/config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "engine3d/render_device.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/misc.h"
#include "game/profiler.h"
#include "platform/d3dx/d3dx_texture.h"
#include "platform/os/os_file.h"

Config config;

namespace {

// One offset serves both the record in memory and the file, because their layouts are the same.
struct FieldSpan {
  uint16_t offset;
  uint16_t width;  // 2 and 4 are little-endian numbers; other widths are bytes
};

#define CONFIG_FIELD(f)                    \
  FieldSpan {                              \
    offsetof(Config, f), sizeof(Config::f) \
  }
// Must follow the order of the record: the compile-time check below walks the table from offset 0.
// A field's width alone decides its conversion, so a byte array of width 2 or 4 would be treated
// as a number.
constexpr FieldSpan FIELDS[] = {
    CONFIG_FIELD(difficulty_param), CONFIG_FIELD(difficulty_flag),
    CONFIG_FIELD(general_5),        CONFIG_FIELD(general_6),
    CONFIG_FIELD(general_8),        CONFIG_FIELD(general_9),
    CONFIG_FIELD(difficulty),       CONFIG_FIELD(general_11),
    CONFIG_FIELD(general_15),       CONFIG_FIELD(general_16),
    CONFIG_FIELD(transient_a),      CONFIG_FIELD(transient_b),
    CONFIG_FIELD(transient_c),      CONFIG_FIELD(player_name),
    CONFIG_FIELD(profile_44),       CONFIG_FIELD(profile_45),
    CONFIG_FIELD(profile_46),       CONFIG_FIELD(profile_50),
    CONFIG_FIELD(option_51),        CONFIG_FIELD(option_52),
    CONFIG_FIELD(option_53),        CONFIG_FIELD(help_texts),
    CONFIG_FIELD(option_56),        CONFIG_FIELD(option_57),
    CONFIG_FIELD(music_volume),     CONFIG_FIELD(ambient_volume),
    CONFIG_FIELD(option_62),        CONFIG_FIELD(sound_effects),
    CONFIG_FIELD(effect_volume),    CONFIG_FIELD(sound_3d),
    CONFIG_FIELD(option_68),        CONFIG_FIELD(switches_a),
    CONFIG_FIELD(switches_b),       CONFIG_FIELD(option_79),
    CONFIG_FIELD(switch_a_word),    CONFIG_FIELD(option_87),
    CONFIG_FIELD(option_91),        CONFIG_FIELD(option_95),
    CONFIG_FIELD(option_99),        CONFIG_FIELD(option_103),
    CONFIG_FIELD(control_scheme),   CONFIG_FIELD(mouse_sensitivity),
    CONFIG_FIELD(invert_mouse),     CONFIG_FIELD(camera_follows_hero),
    CONFIG_FIELD(no_auto_target),   CONFIG_FIELD(camera_angle_limit),
    CONFIG_FIELD(option_122),       CONFIG_FIELD(adapter),
    CONFIG_FIELD(screen_width),     CONFIG_FIELD(screen_height),
    CONFIG_FIELD(colour_bits),      CONFIG_FIELD(refresh_rate),
    CONFIG_FIELD(texture_detail),   CONFIG_FIELD(video_147),
    CONFIG_FIELD(video_148),        CONFIG_FIELD(video_149),
    CONFIG_FIELD(trilinear_filter), CONFIG_FIELD(video_151),
    CONFIG_FIELD(far_clip),         CONFIG_FIELD(shadow_detail),
    CONFIG_FIELD(water_detail),     CONFIG_FIELD(bump_water),
    CONFIG_FIELD(dynamic_grass),    CONFIG_FIELD(grass_range),
    CONFIG_FIELD(grass_density),    CONFIG_FIELD(brightness),
    CONFIG_FIELD(contrast),         CONFIG_FIELD(gamma),
    CONFIG_FIELD(bindings_saved),   CONFIG_FIELD(saved_bindings),
};
#undef CONFIG_FIELD

// The fields follow one another without a gap and fill the record.
constexpr bool fields_tile_record() {
  uint32_t at = 0;
  // `at` is the end of the fields seen so far, so a gap, an overlap, a missing field or a wrong
  // order shows up as a different offset.
  for (const FieldSpan& f : FIELDS) {
    if (f.offset != at) return false;
    at += f.width;
  }
  return at == Config::FILE_SIZE;
}
// A field added to Config without an entry in the table stops the build here, instead of being
// silently lost on saving.
static_assert(fields_tile_record());

// The fields a keep-local read leaves as they were: this machine's sound, control and video settings.
#define CONFIG_FIELD(f)                    \
  FieldSpan {                              \
    offsetof(Config, f), sizeof(Config::f) \
  }
// The order is free here, as each field is put back on its own. A field missing from this list
// takes the value read from the data.
constexpr FieldSpan LOCAL_FIELDS[] = {
    CONFIG_FIELD(option_57),          CONFIG_FIELD(music_volume),
    CONFIG_FIELD(ambient_volume),     CONFIG_FIELD(option_62),
    CONFIG_FIELD(sound_effects),      CONFIG_FIELD(effect_volume),
    CONFIG_FIELD(option_68),          CONFIG_FIELD(help_texts),
    CONFIG_FIELD(option_122),         CONFIG_FIELD(control_scheme),
    CONFIG_FIELD(mouse_sensitivity),  CONFIG_FIELD(invert_mouse),
    CONFIG_FIELD(camera_angle_limit), CONFIG_FIELD(adapter),
    CONFIG_FIELD(screen_width),       CONFIG_FIELD(screen_height),
    CONFIG_FIELD(colour_bits),        CONFIG_FIELD(refresh_rate),
    CONFIG_FIELD(texture_detail),     CONFIG_FIELD(video_147),
    CONFIG_FIELD(video_148),          CONFIG_FIELD(far_clip),
    CONFIG_FIELD(video_149),          CONFIG_FIELD(trilinear_filter),
    CONFIG_FIELD(video_151),          CONFIG_FIELD(shadow_detail),
    CONFIG_FIELD(water_detail),       CONFIG_FIELD(bump_water),
    CONFIG_FIELD(dynamic_grass),      CONFIG_FIELD(grass_range),
    CONFIG_FIELD(grass_density),      CONFIG_FIELD(brightness),
    CONFIG_FIELD(contrast),           CONFIG_FIELD(gamma),
    CONFIG_FIELD(bindings_saved),     CONFIG_FIELD(saved_bindings),
};
#undef CONFIG_FIELD

struct DifficultyRow {
  int32_t param;
  uint8_t flag;
};
// Row level - 1 belongs to difficulty level 1 to 8; level 4, for example, gives parameter 6 and
// flag 0.
constexpr DifficultyRow DIFFICULTY[8] = {{1, 1}, {3, 1}, {4, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}};

}  // namespace

// `data` must hold FILE_SIZE bytes. Values are taken as they come: limiting them to their ranges
// is left to the caller, as load does.
int Config::read_raw(const uint8_t* data, int keep_local) {
  uint8_t kept[FILE_SIZE];
  // The copy has to be taken before the loop below, which overwrites every field.
  if (keep_local) std::memcpy(kept, this, FILE_SIZE);
  uint8_t* self = reinterpret_cast<uint8_t*>(this);
  for (const FieldSpan& f : FIELDS) {
    if (f.width == 2) {
      const uint16_t v16 = bytes::get_u16(data + f.offset);
      std::memcpy(self + f.offset, &v16, 2);
    } else if (f.width == 4) {
      // Floats pass through here too, as their 32-bit pattern. Copying through a local variable
      // avoids any demand on alignment or type in the record.
      const uint32_t v = bytes::get_u32(data + f.offset);
      std::memcpy(self + f.offset, &v, 4);
    } else {
      std::memcpy(self + f.offset, data + f.offset, f.width);
    }
  }
  if (keep_local) {
    for (const FieldSpan& f : LOCAL_FIELDS) std::memcpy(self + f.offset, kept + f.offset, f.width);
  }
  return 1;
}

// The inverse of read_raw. As the table leaves no gap, every byte of `data` is written, and
// save_to can pass an uninitialised buffer.
void Config::write_raw(uint8_t* data) const {
  const uint8_t* self = reinterpret_cast<const uint8_t*>(this);
  for (const FieldSpan& f : FIELDS) {
    if (f.width == 2) {
      uint16_t v16;
      std::memcpy(&v16, self + f.offset, 2);
      bytes::put_u16(data + f.offset, v16);
    } else if (f.width == 4) {
      uint32_t v;
      std::memcpy(&v, self + f.offset, 4);
      bytes::put_u32(data + f.offset, v);
    } else {
      std::memcpy(data + f.offset, self + f.offset, f.width);
    }
  }
}

namespace {

// A stored value held to the range its option offers; one that is not a number takes the default.
float held(float v, float lo, float hi, float fallback) {
  // Has to come before the clamp, which would let a NaN through because all its comparisons are
  // false. An infinity also takes the fallback, not the nearest limit.
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, lo, hi);
}

}  // namespace

// The fallbacks are the same values that set_defaults_for_clock assigns, so a change there belongs
// here too. far_clip is an integer and needs only the clamp: 0 becomes 1025.
void Config::hold_to_ranges() {
  brightness = held(brightness, -1.0f, 1.0f, -0.2f);
  contrast = held(contrast, 0.5f, 3.0f, 1.1f);
  gamma = held(gamma, 0.5f, 6.0f, 1.0f);
  mouse_sensitivity = held(mouse_sensitivity, -1.0f, 1.0f, 0.0f);
  camera_angle_limit = held(camera_angle_limit, 0.0f, 180.0f, 90.0f);
  far_clip = std::clamp<uint32_t>(far_clip, 1025, 16385);
}

// Answers 1 only when a file of exactly FILE_SIZE bytes was read in full. A missing file is an
// ordinary case and answers 0 without a note.
int Config::load(const char* name) {
  const os::Path path = os::Path::data(name);
  if (!path.ok() || !os::file_exists(path)) return 0;
  const os::FileHandle file = os::file_open(path, os::OpenMode::read);
  if (file == os::INVALID_FILE) return 0;
  int result = 0;
  const int64_t size = os::file_size(file);
  // The format is recognised by its length alone, so adding a field makes existing files
  // unreadable to this check.
  if (size == FILE_SIZE) {
    uint8_t bytes[FILE_SIZE];
    size_t got = 0;
    if (os::file_read(file, bytes, FILE_SIZE, &got) && got == FILE_SIZE) result = read_raw(bytes, 0);
    if (!result) error_reporter.note("%s cannot be read: the default options are used", name);
  } else {
    error_reporter.note("%s is %lld bytes long, not %u: the default options are used", name,
                        static_cast<long long>(size), FILE_SIZE);
  }
  os::file_close(file);
  // Cleared even when reading failed, so values stored in the file for these three never carry
  // over into a session.
  transient_a = 0;
  transient_b = 0;
  transient_c = 0;
  // The name is used as a text: it always ends inside its field.
  player_name[NAME_SIZE - 1] = 0;
  if (result) hold_to_ranges();
  return result;
}

int Config::save() const {
  return save_to("CONFIG.DAT");
}

// The save stays soft, but the player learns that the options were not kept.
static int not_saved(const char* name, const std::string& reason) {
  error_reporter.warn("Cannot write %s (%s): the options were not saved", name, reason.c_str());
  return 0;
}

// The bytes go to a .tmp file that then takes the final name, so a write that fails halfway leaves
// the previous options file intact.
int Config::save_to(const char* name) const {
  const os::Path path = os::Path::data(name);
  if (!path.ok()) return not_saved(name, path.last_error());
  // Placed beside the target, so that the rename stays within one folder.
  const os::Path temp = os::Path::host(path.native() + ".tmp");
  uint8_t bytes[FILE_SIZE];
  write_raw(bytes);
  const os::FileHandle file = os::file_open(temp, os::OpenMode::create);
  if (file == os::INVALID_FILE) return not_saved(name, os::last_file_error());
  // Synced before the rename, so that the final name is not given to contents still waiting to
  // reach the disk.
  const bool written = os::file_write(file, bytes, FILE_SIZE) && os::file_sync(file);
  // Fetched before the file is closed, as a later file call could replace the last error.
  std::string reason = written ? std::string() : os::last_file_error();
  os::file_close(file);
  if (written && !os::rename_file(temp, path)) reason = os::last_file_error();
  // An empty reason stands for success at this point; both a failed write and a failed rename fill
  // it.
  if (!reason.empty()) {
    os::remove_file(temp);
    return not_saved(name, reason);
  }
  os::Path::forget_listings();
  return 1;
}

// Outside 1 to 8 only `difficulty` changes, while the parameter and the flag keep their previous
// values.
void Config::set_difficulty(int level) {
  difficulty = static_cast<uint8_t>(level);
  if (level < 1 || level > 8) return;
  difficulty_param = DIFFICULTY[level - 1].param;
  difficulty_flag = DIFFICULTY[level - 1].flag;
}

void Config::switches_a_on() {
  // The fifth switch stays off, unlike in switches_b_on, which sets all five.
  const uint8_t on[5] = {1, 1, 1, 1, 0};
  std::memcpy(switches_a, on, 5);
  switch_a_word = 1;
}

void Config::switches_b_on() {
  std::memset(switches_b, 1, 5);
}

void Config::switches_a_off() {
  std::memset(switches_a, 0, 5);
  switch_a_word = 0;
}

void Config::switches_b_off() {
  std::memset(switches_b, 0, 5);
}

// The two draws are independent, so the pair may come from different rows, such as parameter 10
// with flag 1. `difficulty` itself is not changed.
void Config::pick_random_difficulty_values() {
  difficulty_param = DIFFICULTY[misc.random(8)].param;
  difficulty_flag = DIFFICULTY[misc.random(8)].flag;
}

// Relies on the record's order: everything before transient_a is copied, which is the difficulty
// and general fields. Moving a field across that point changes what is copied.
void Config::copy_general(const Config& from) {
  std::memcpy(this, &from, offsetof(Config, transient_a));
}

// Copies from option_51 to the end of the record, saved bindings included, but keeps seven of this
// record's own values. They are set aside first because the block copy runs over them. The player
// name and profile fields lie before the block and stay.
void Config::copy_options(const Config& from) {
  const uint8_t camera = camera_follows_hero;
  const uint8_t target = no_auto_target;
  const uint8_t water = water_detail;
  const uint8_t bump = bump_water;
  const uint8_t grass = dynamic_grass;
  const int32_t range = grass_range;
  const int32_t density = grass_density;
  const size_t start = offsetof(Config, option_51);
  std::memcpy(reinterpret_cast<uint8_t*>(this) + start, reinterpret_cast<const uint8_t*>(&from) + start,
              FILE_SIZE - start);
  camera_follows_hero = camera;
  no_auto_target = target;
  water_detail = water;
  bump_water = bump;
  dynamic_grass = grass;
  grass_range = range;
  grass_density = density;
}

int Config::percent_for_offset(int n) const {
  // Wide arithmetic: a record read from a file may hold any parameter.
  const int16_t sum = static_cast<int16_t>(static_cast<int64_t>(difficulty_param) + n);
  // Each step of n is worth 10 percent, so n = -2 gives 80 and n = 3 gives 130. That holds while
  // the sum fits 16 bits; beyond it the narrowed sum wraps and the result jumps.
  return static_cast<int>(100 + 10 * (static_cast<int64_t>(sum) - difficulty_param));
}

void Config::set_defaults() {
  set_defaults_for_clock(cpu_usage.clock);
}

void Config::set_defaults_for_clock(uint64_t clock_hz) {
  set_difficulty(1);
  general_5 = 1;
  general_6 = 45;
  general_8 = 1;
  general_9 = 2;
  general_15 = 0;
  general_16 = 20;
  bindings_saved = 0;

  transient_a = transient_b = transient_c = 0;

  std::memcpy(player_name, DEFAULT_PLAYER_NAME, sizeof DEFAULT_PLAYER_NAME);
  profile_44 = 0;
  profile_45 = 1;
  profile_46 = 1;
  profile_50 = 0;

  option_51 = 1;
  option_52 = 5;
  option_53 = 3;
  help_texts = 2;
  option_56 = 0;
  option_57 = 1;
  music_volume = 77;
  ambient_volume = 39;
  option_62 = 100;
  sound_effects = 1;
  effect_volume = 100;
  sound_3d = 1;
  option_68 = 1;
  switches_a_on();
  switches_b_on();
  // Must follow switches_a_on, which sets this word to 1.
  switch_a_word = 0;
  option_79 = 20;
  option_87 = 100;
  option_91 = 100;
  option_95 = 90;
  option_99 = 100;
  option_103 = 70;
  control_scheme = 3;
  mouse_sensitivity = 0.0f;
  invert_mouse = 0;
  camera_angle_limit = 90.0f;
  option_122 = 0;
  adapter = 0;
  screen_width = 1024;
  screen_height = 768;
  colour_bits = 32;
  refresh_rate = 60;
  texture_detail = 1;
  video_147 = 2;
  video_148 = 3;
  video_149 = 5;
  trilinear_filter = 1;
  video_151 = 1;
  far_clip = 8193;
  brightness = -0.2f;
  contrast = 1.1f;
  gamma = 1.0f;

  // Whole megahertz; the detail levels and grass values below are chosen from it.
  const int32_t m = static_cast<int32_t>(clock_hz / 1000000u);
  shadow_detail = m <= 1000 ? 1 : (m <= 1500 ? 2 : 3);
  water_detail = m > 1000 ? 1 : 0;
  bump_water = 1;
  dynamic_grass = m > 700 ? 1 : 0;
  if (m <= 700) {
    grass_range = 500;
    grass_density = 30;
  } else if (m >= 2000) {
    grass_range = 1600;
    grass_density = 80;
  } else {
    // Integer division makes the values rise in steps between 700 and 2000 MHz. At 1350 the range
    // is (650 * 11 / 1300 + 5) * 100 = 1000 and the density (650 * 5 / 1300 + 3) * 10 = 50. At
    // 2000 the formulas would give 1600 and 80, the fixed values used from there on.
    grass_range = ((m - 700) * 11 / 1300 + 5) * 100;
    grass_density = ((m - 700) * 5 / 1300 + 3) * 10;
  }
}

// Options are only ever lowered. The order matters, because each water test works on the result of
// the one before and the bump test reads the final water level.
void Config::validate_video(const VideoCaps& caps) {
  if ((shadow_detail == 2 || shadow_detail == 3) && caps.stencil_bits < 4) shadow_detail = 1;
  if (water_detail == 2) {
    if (!caps.clip_planes_or_ps || !caps.render_targets_ok) water_detail = 1;
  }
  // Also catches a level just lowered from 2, so one call can take the water from 2 down to 0.
  if (water_detail == 1 && !caps.bump_env_check_ok) water_detail = 0;
  if (bump_water) {
    if (!caps.bumpenvmap_op || !caps.v8u8_texture_ok || caps.blend_stages < 2) bump_water = 0;
    // On this card the two effects exclude each other and the water level wins. If the tests above
    // lowered the water to 1, bump_water may stay.
    if (water_detail == 2 && caps.geforce3) bump_water = 0;
  }
}

std::string Config::name() const {
  // Bounded by the field whatever it holds.
  size_t n = 0;
  while (n < NAME_SIZE - 1 && player_name[n]) ++n;
  return std::string(player_name, n);
}

os::Path Config::profile_path() const {
  const std::string n = name();
  // The name becomes a file name, so separators, a colon or the dot names could lead out of the
  // SAVE folder. Such names, and an empty one, get a default-constructed path.
  if (n.empty() || n == "." || n == ".." || n.find_first_of("/\\:") != std::string::npos) return os::Path();
  return os::Path::data("SAVE\\" + n + ".dat");
}

namespace {

// A failed query answers false, so the card is then treated like any other.
bool adapter_is_geforce3(const RenderDevice& d) {
  GpuCreationParameters created;
  GpuAdapterIdentifier id;
  if (d.device->get_creation_parameters(&created) != D3D_OK) return false;
  if (d.d3d->get_adapter_identifier(created.adapter_ordinal, 0, &id) != D3D_OK) return false;
  // The length is bounded by the array in case the description fills it without a terminator.
  std::string text(id.description, strnlen(id.description, sizeof id.description));
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("geforce3") != std::string::npos;
}

// A 64 x 64 render texture in the back-buffer format and a depth surface of that size.
bool render_targets_can_be_made(const RenderDevice& d) {
  GpuTexture* texture = nullptr;
  if (d3dx_create_texture(d.device, 64, 64, 1, D3DUSAGE_RENDERTARGET, d.present_params.back_buffer_format,
                          D3DPOOL_DEFAULT, &texture) != D3D_OK)
    return false;
  // Only whether it can be made matters. Releasing it before the depth surface is tried means a
  // failure there leaves nothing behind.
  texture->release();
  GpuSurface* depth = nullptr;
  if (d.device->create_depth_stencil_surface(64, 64, d.depth_format, 0, &depth) != D3D_OK) return false;
  depth->release();
  return true;
}

// V8U8 holds signed two-channel offsets, the kind of texture that environment bump mapping reads.
bool v8u8_texture_can_be_made(const RenderDevice& d) {
  GpuTexture* texture = nullptr;
  if (d.device->create_texture(256, 256, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &texture) != D3D_OK)
    return false;
  texture->release();
  return true;
}

}  // namespace

void Config::validate_video() {
  const RenderDevice& d = render_device;
  // Without a device there is nothing to test against, so the options stay as they are.
  if (!d.device || !d.d3d) return;
  VideoCaps caps;
  caps.stencil_bits = d.stencil_bits;
  caps.geforce3 = adapter_is_geforce3(d);
  // Either feature is enough: user clip planes or any pixel shader support.
  caps.clip_planes_or_ps = d.caps.max_user_clip_planes > 0 || d.caps.pixel_shader_version != 0;
  // The trial resources are made only when their answer can change a field.
  caps.render_targets_ok = water_detail == 2 && caps.clip_planes_or_ps && render_targets_can_be_made(d);
  caps.bump_env_check_ok = d.bump_mapping_ok != 0;
  caps.bumpenvmap_op = (d.caps.texture_op_caps & D3DTEXOPCAPS_BUMPENVMAP) != 0;
  // When the trial is skipped the answer is false, which changes nothing: either bump_water is
  // already off or the missing texture operation turns it off by itself.
  caps.v8u8_texture_ok = bump_water && caps.bumpenvmap_op && v8u8_texture_can_be_made(d);
  caps.blend_stages = static_cast<int>(d.caps.max_texture_blend_stages);
  validate_video(caps);
}

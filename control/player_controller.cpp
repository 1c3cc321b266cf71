#include "control/player_controller.h"

#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "game/save_stream.h"
#include "media/mouse_key.h"

namespace {

// Offsets of the modelled fields in the saved record.
constexpr size_t AT_UNIT = 0, AT_MAIN_CHARACTER = 4, AT_COMMAND_POINTS = 8, AT_MODE = 16,
                 AT_PREVIOUS_MODE = 20, AT_FOLLOW_CAMERA = 24, AT_CAMERA_VALUES = 76, AT_DETECT_BLOCK = 124,
                 AT_KEY_FRESH = 146;

}  // namespace

PlayerController player_controller;

void PlayerController::reset() {
  static bool said = false;
  if (said) return;
  said = true;
  error_reporter.note("PlayerController::reset: the player control is not built yet; nothing happens");
}

void PlayerController::restore_cursor() {
  switch (mode) {
    case 0:
    case 1:
    case 3:
      mouse.hide_cursor();
      break;
    case 2:
      mouse.show_cursor();
      break;
    case COMMAND_MODE:
      dragging = 0;
      break;
    default:
      break;
  }
}

void PlayerController::write_record(std::vector<uint8_t>& out) const {
  const size_t at = out.size();
  const bool loaded = loaded_image_.size() == RECORD_SIZE;
  if (loaded)
    out.insert(out.end(), loaded_image_.begin(), loaded_image_.end());
  else
    out.resize(at + RECORD_SIZE, 0);
  uint8_t* p = out.data() + at;
  // A controller as constructed has its attack keys fresh.
  if (!loaded) std::memset(p + AT_KEY_FRESH, 1, 4);
  bytes::put_u32(p + AT_UNIT, unit_recno);
  bytes::put_u32(p + AT_MAIN_CHARACTER, main_character);
  bytes::put_u32(p + AT_COMMAND_POINTS, static_cast<uint32_t>(command_points));
  bytes::put_u32(p + AT_MODE, static_cast<uint32_t>(mode));
  bytes::put_u32(p + AT_PREVIOUS_MODE, static_cast<uint32_t>(previous_mode));
  bytes::put_u32(p + AT_FOLLOW_CAMERA, 0);
  std::memcpy(p + AT_CAMERA_VALUES, camera_values, CAMERA_VALUES_SIZE);
  p[AT_DETECT_BLOCK] = charmove_detect_block;
}

void PlayerController::read_record(const uint8_t* p) {
  loaded_image_.assign(p, p + RECORD_SIZE);
  unit_recno = bytes::get_u32(p + AT_UNIT);
  main_character = bytes::get_u32(p + AT_MAIN_CHARACTER);
  command_points = bytes::get_i32(p + AT_COMMAND_POINTS);
  mode = bytes::get_i32(p + AT_MODE);
  previous_mode = bytes::get_i32(p + AT_PREVIOUS_MODE);
  std::memcpy(camera_values, p + AT_CAMERA_VALUES, CAMERA_VALUES_SIZE);
  // Run-time state does not survive a load.
  charmove_detect_block = 0;
  dragging = 0;
  loaded_image_[AT_DETECT_BLOCK] = 0;
  bytes::put_u32(&loaded_image_[AT_FOLLOW_CAMERA], 0);
  std::memset(&loaded_image_[AT_KEY_FRESH], 1, 4);
}

int PlayerController::write(SaveWriter& w) const {
  std::vector<uint8_t> record;
  write_record(record);
  w.record(record);
  // Not built yet: the camera manager's cameras give this block; until then the controller's own.
  return w.record(camera_values, CAMERA_VALUES_SIZE);
}

int PlayerController::read(SaveReader& r) {
  std::vector<uint8_t> record(RECORD_SIZE);
  uint8_t camera[CAMERA_VALUES_SIZE];
  if (!r.record(record.data(), record.size()) || !r.record(camera, sizeof camera)) return 0;
  read_record(record.data());
  std::memcpy(camera_values, camera, sizeof camera);
  return 1;
}

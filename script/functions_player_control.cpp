// Player control (ids 157, 158, 217, 261, 262, 380, 381, 384, 391): which unit is the main
// character under the player's hand, switching heroes, leaving the command mode, the control mode,
// and the switches of the controller and the critical-attack display.
#include "control/critical_attack_display.h"
#include "control/player_controller.h"
#include "foundation/misc.h"
#include "nations/nation_array.h"
#include "script/script_families.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"

namespace {

constexpr int32_t MAIN_CHARACTER = 1, SECOND_UNIT = 2;

// Kind 1: the unit becomes the hero the player steers, the player's nation becomes his, and the
// follow camera starts again behind him. An absent or dead unit answers 0 and changes nothing, so
// the controller never holds a stale record. Kind 2 stores the second unit as given.
void set_main_character(ScriptCall& call) {
  const int32_t recno = call.integer(0);
  switch (call.integer(1)) {
    case MAIN_CHARACTER: {
      Unit* u = unit_array[recno];
      if (!u || u->is_dead()) return call.answer(0);
      u->ai_controlled = 0;
      unit_array.main_character = static_cast<int16_t>(recno);
      player_controller.main_character = static_cast<uint32_t>(recno);
      player_controller.set_controlled_unit(recno);
      nation_array.player_nation = u->nation_recno;
      // The minimap would centre on him here; there is no minimap yet.
      if (camera_manager.motions) {
        CameraMotion& motion = camera_manager.camera(0);
        CameraView view = motion.get_target();
        view.heading = u->get_facing();
        motion.restart(view, Misc::now_ms());
      }
      break;
    }
    case SECOND_UNIT:
      player_controller.second_unit = static_cast<uint16_t>(recno);
      break;
    default:
      break;
  }
  call.answer(1);
}

void get_main_character(ScriptCall& call) {
  call.answer(static_cast<int32_t>(player_controller.unit_recno));
}

void set_ride_mode(ScriptCall& call) {
  player_controller.riding = static_cast<uint8_t>(call.integer(0));
  call.answer(1);
}

void switch_controllable_unit(ScriptCall& call) {
  player_controller.switch_to_next_hero(call.integer(0));
  call.answer(1);
}

void quit_rts_mode(ScriptCall& call) {
  player_controller.set_mode(player_controller.previous_mode);
  call.answer(1);
}

void get_charmove_mode(ScriptCall& call) {
  call.answer(player_controller.mode);
}

void is_rts_mode(ScriptCall& call) {
  call.answer(player_controller.mode == PlayerController::COMMAND_MODE ? 1 : 0);
}

void set_critical_attack_enabled(ScriptCall& call) {
  critical_attack_display.enabled = static_cast<uint8_t>(call.integer(0));
  call.answer(1);
}

// Cleared again when a scenario part starts.
void set_charmove_detect_block_flag(ScriptCall& call) {
  player_controller.charmove_detect_block = static_cast<uint8_t>(call.integer(0));
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {157, set_main_character},
    {158, get_main_character},
    {217, set_ride_mode},
    {261, switch_controllable_unit},
    {262, quit_rts_mode},
    {380, get_charmove_mode},
    {381, is_rts_mode},
    {384, set_critical_attack_enabled},
    {391, set_charmove_detect_block_flag},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_player_control() {
  return functions;
}

// The control of the current hero (global `player_controller`).
// Until its subsystem fills it in: the control mode and the cursor it wants.
#pragma once

#include <cstdint>
#include <vector>

class SaveReader;
class SaveWriter;
class Unit;
struct CameraView;
struct HeroKeys;

class PlayerController {
 public:
  static constexpr int32_t COMMAND_MODE = 4;
  // Saved games store the controller as one record of this size, field by field at its offsets.
  static constexpr uint32_t RECORD_SIZE = 4718;
  static constexpr uint32_t CAMERA_VALUES_SIZE = 40;

  void switch_mode(int /*mode*/) {}
  // Back to no controlled unit and the first hero mode for a new part. The control of units comes
  // with them: until then this only says so once.
  void reset();
  // After an interface closes: the cursor as the current control mode wants it (hidden in the hero
  // modes 0, 1 and 3, shown in mode 2; the command mode drops its drag).
  void restore_cursor();

  // The saved-game record. The fields this build does not model yet keep the bytes they were loaded
  // with; the follow-camera pointer is a 4-byte slot written as 0.
  void write_record(std::vector<uint8_t>& out) const;
  // Reads a record of RECORD_SIZE bytes, then resets the run-time state (the follow camera, the
  // detect-block flag and the attack keys' fresh flags).
  void read_record(const uint8_t* data);
  // The saved-game section: the record and the camera's value block.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  int32_t mode = 0;           // 0..3 the hero control modes, 4 the command mode
  int32_t previous_mode = 0;  // the mode before the current one (the command mode keeps its keys)
  uint8_t dragging = 0;

  uint32_t unit_recno = 0;      // the controlled hero, 0 none
  uint32_t main_character = 0;  // the scenario's main character
  int32_t command_points = 0;
  uint8_t camera_values[CAMERA_VALUES_SIZE] = {};  // the saved camera's value block
  uint8_t charmove_detect_block = 0;

  // hero action state
  int32_t tap_code = 0;                        // last tap of a direction or dodge key
  uint32_t tap_time = 0;                       // game ms of that tap
  uint8_t attack_key_state[3] = {};            // key A, key B, both: 0 idle, 1 pressed, 2 released, 3 again
  uint8_t attack_key_reserved = 0;             // cleared with the key states
  uint8_t attack_key_fresh[4] = {1, 1, 1, 1};  // 1 when the key's state may feed the combo again
  uint8_t combo_queued = 0;                    // a combo or chain step waits for its window
  uint32_t combo_time = 0;                     // game ms the combo's last attack started
  int16_t combo_letter = 0;                    // the queued step: 1 A, 2 B
  uint8_t chain_count = 0;                     // chain steps in the current chain (0 counts as 1)
  int32_t jump_hold_ms = 0;                    // ms the jump key has been held
  int32_t auto_target = 0;                     // the unit the last melee attack turned toward
  int16_t landing_state = 0;                   // 0 on the ground, 1 rising or falling, 2 just landed
  uint32_t run_start_time = 0;                 // game ms the hero started to run, 0 not running
  uint8_t aiming = 0;                          // the hero aims a ranged weapon
  uint8_t riding = 0;                          // the hero rides a mount
  float ride_heading = 0.0f;                   // the rider's move angle (radians) after the last steer
  float ride_facing = 0.0f;                    // the rider's reference facing (degrees)
  int16_t item_control = 0;                    // the hero climbs an item he is attached to
  float last_move_angle = 0.0f;                // camera-relative direction of the last movement input
  uint8_t heading_hold = 0;                    // camera heading hold: 0 off, 1 releasing, 2 held
  float held_heading = 0.0f;                   // the held camera heading (degrees)

  // ---- the hero's actions (angles in degrees relative to the camera: 90 ahead, 270 back, 180
  // left, 0 or 360 right, -1 none; an answer of 1 means the input was used) ----
  static float direction_angle(bool ahead, bool back, bool left, bool right);
  static int32_t direction_code(bool ahead, bool back, bool left, bool right);
  // A camera-relative direction as a world angle in whole degrees 0..359, from the heading of the
  // camera values; -1 for a non-finite heading.
  static float camera_relative_angle(const CameraView& values, float direction);
  // The controlled hero, null when there is none or he no longer exists.
  Unit* hero() const;
  float animation_time_left() const;
  float animation_length() const;
  void hold_camera_heading(bool hold);
  void update_camera_heading();

  int32_t move_action() const;
  void run_or_stop(int32_t code, bool walk);
  bool step_move(bool ahead, bool back, bool left, bool right);
  void steer(float direction, int32_t speed, float time_left);
  int16_t jump(bool fire, int32_t speed, float direction, float hold_ms);
  int16_t attack(bool key_a, bool key_b, bool rush);
  int16_t chain_attack(bool key);
  int16_t energy_attack(bool key);
  int16_t guard(bool key);
  int16_t down_attack(bool key);
  void zoom_camera(int32_t direction);
  void quick_heal(int32_t recno);
  void quick_energy(int32_t recno);
  void update_auto_target();
  // The interaction key's chain, mounts, riding and ladders.
  int16_t free_prisoner();
  int16_t interact_unit();
  int16_t hire_mercenary();
  int16_t recruit_unit();
  int16_t interact_item();
  int16_t open_barracks();
  int16_t open_workshop();
  int16_t mount(bool key);
  int16_t dismount(bool key);
  int16_t ride_input(bool interact, bool key_a, bool key_b, bool hold, float direction, int32_t code,
                     int32_t speed);
  int16_t attach_to_item(bool key);
  int16_t item_input(bool hold, float direction, int32_t code, int32_t speed);
  int16_t aim_input(bool aim_key, bool fire_key, float direction, int32_t speed);
  int16_t start_aim(bool key);
  void clear_aim();
  // Keyboard hero control: reads scheme 0's keys, or runs on the given ones.
  int16_t input_mode0();
  int16_t input_mode0(const HeroKeys& keys);

 private:
  // The record's bytes as last loaded (zero before), for the fields not modelled above.
  std::vector<uint8_t> loaded_image_;
};

extern PlayerController player_controller;

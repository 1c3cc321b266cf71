// The control of the current hero (global `player_controller`).
// Until its subsystem fills it in: the control mode and the cursor it wants.
#pragma once

#include <cstdint>
#include <vector>

class SaveReader;
class SaveWriter;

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

 private:
  // The record's bytes as last loaded (zero before), for the fields not modelled above.
  std::vector<uint8_t> loaded_image_;
};

extern PlayerController player_controller;

// One of the game's 40 end-condition slots: an objective or losing condition with its HUD text,
// parameters and awards.
//
// The saved record, 26 bytes: 0 type (u8), 1 description (u32, 1 when the text follows the record),
// 5 territory link (u32, likewise), 9 finish (i16), 11 parameter 1, 13 parameter 2, 15 enabled
// (i16 each), 17 gold award, 21 experience award (i32 each), 25 awarded (u8). Byte 25 is counted
// as reserved in some descriptions of the record; it holds the mark that the awards were paid, so
// a loaded game does not pay them again. Each text that follows is an owned text of the saved game
// (its length with the terminator, then its bytes).
#pragma once

#include <cstdint>

#include "foundation/byte_io.h"

class EndCondition {
 public:
  static constexpr uint32_t RECORD_SIZE = 26;

  EndCondition() = default;
  ~EndCondition() { clear(); }
  EndCondition(const EndCondition&) = delete;
  EndCondition& operator=(const EndCondition&) = delete;

  // Frees the texts and zeroes the slot; the slot stays enabled.
  void clear();
  // Copies of the text become the description or the territory link; a null text changes nothing.
  void set_description(const char* text);
  void set_territory_link(const char* text);
  // The record as saved games store it: the texts' pointer slots hold 1 when the text exists.
  void write_record(bytes::Writer& out) const;
  // Reads a record; the texts are not part of it and are left empty.
  void read_record(bytes::Reader& in);

  uint8_t type = 0;  // 0 required, 1 losing, 2 optional, 3 met at victory
  char* description = nullptr;
  char* territory_link = nullptr;
  int16_t finish = 0;  // 0 open, 1 met, 2 failed
  int16_t para1 = 0;
  int16_t para2 = 0;
  int16_t enabled = 1;
  int32_t gold_award = 0;
  int32_t experience_award = 0;
  uint8_t awarded = 0;  // the awards were paid
};

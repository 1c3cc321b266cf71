// The scenario that is loaded (inside the game object). Here only its number and its place in the
// game record; the part list, counters and generals come with the scenario file reader.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/byte_io.h"

class Scenario {
 public:
  static constexpr uint32_t RECORD_SIZE = 649;

  // Back to no scenario.
  void reset() { number = 0; }
  // The record as saved games store it.
  void write_record(bytes::Writer& out) const;
  void read_record(bytes::Reader& in);

  int32_t number = 0;  // 0 when none is loaded
};

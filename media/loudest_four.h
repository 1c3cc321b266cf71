// The requests of one frame for one effect of the sound-effect mixer: the four loudest.
#pragma once

#include <cstdint>

class LoudestFour {
 public:
  static constexpr int16_t SIZE = 4;

  struct Request {
    int32_t volume;
    int32_t pan;
  };

  // Keeps the four loudest requests; earlier ones win ties.
  void insert(int32_t volume, int32_t pan);
  // Index of the loudest request (the first on ties).
  int16_t loudest() const;
  void clear() { count = 0; }

  const uint8_t* wave = nullptr;  // the image in "A_WAVE1.RES", null for the 2D player's bank
  uint32_t wave_size = 0;
  int16_t bank_entry = 0;
  int16_t count = 0;
  Request requests[SIZE] = {};
};

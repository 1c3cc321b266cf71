/*
 * Fills the free places in order of arrival; once all are taken, a louder request pushes the
 * quietest one out.
 */
#include "media/loudest_four.h"

#include <utility>

void LoudestFour::insert(int32_t volume, int32_t pan) {
  if (count < SIZE) {
    requests[count++] = {volume, pan};
    return;
  }
  // Each swap carries the quieter request onward: 40 inserted into 30, 10, 20, 50 leaves 40, 30,
  // 20, 50 and drops 10.
  Request carried{volume, pan};
  for (Request& r : requests)
    if (r.volume < carried.volume) std::swap(r, carried);
}

int16_t LoudestFour::loudest() const {
  int16_t best = 0;
  for (int16_t i = 1; i < count; ++i)
    if (requests[i].volume > requests[best].volume) best = i;
  return best;
}

// Camera track files over arbitrary bytes: every text reads into at most the tracks it may declare,
// each with at most 60 keys, terminated names and a finite step, and every lookup stays inside them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "world/camera_track_array.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    CameraTrackArray tracks;
    tracks.load_text(data, uint32_t(size), "FUZZ.cm", 10240, -512);
    if (tracks.count() < 0 || tracks.count() > CameraTrackArray::MAX_TRACKS) std::abort();
    for (int n = 1; n <= tracks.count(); ++n) {
      CameraTrack* t = tracks.track(n);
      if (!t || (t->number != 0 && t->number != n)) std::abort();
      if (t->key_count < 0 || t->key_count > CameraTrack::MAX_KEYS) std::abort();
      if (std::memchr(t->name, 0, sizeof t->name) == nullptr) std::abort();
      if (std::memchr(t->second_name, 0, sizeof t->second_name) == nullptr) std::abort();
      if (!std::isfinite(t->step) || t->step < 0) std::abort();
      const float inside[3] = {t->box_min[0], t->box_min[1], t->box_min[2]};
      const int found = tracks.find(t->name, inside);
      if (found < 0 || found > tracks.count()) std::abort();
      const int animated = tracks.find_animated(t->second_name);
      if (animated < 0 || animated > tracks.count()) std::abort();
      if (tracks.refresh_track(n) != 1) std::abort();
    }
    if (tracks.track(0) || tracks.track(tracks.count() + 1)) std::abort();
  });
  return 0;
}

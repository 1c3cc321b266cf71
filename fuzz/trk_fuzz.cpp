// Track files over arbitrary bytes: a ".trk" text is refused with an error naming the file, or it
// reads, and then names and path queries between its nodes stay inside the tracks and end.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "physics/track_res.h"
#include "physics/waypoint_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    TrackRes res;
    res.offset_x = 10240;
    res.offset_y = -512;
    res.load_text(data, uint32_t(size), "FUZZ.trk");
    WaypointList list;
    for (int n = 0; n <= res.track_count() + 1 && n < 16; ++n) {
      const Track* t = res.track(n);
      if (t) res.find_track(t->name);
      const int nodes = t ? t->node_count() : 1;
      for (int i = 0; i < nodes && i < 16; ++i) {
        const float* a = t ? t->nodes[size_t(i)].position : nullptr;
        const float* b = t ? t->nodes[size_t(nodes - 1 - i)].position : nullptr;
        const float start[3] = {a ? a[0] + 15 : 0, a ? a[1] - 7 : 0, 0};
        const float goal[3] = {b ? b[0] : 0, b ? b[1] : 0, b ? b[2] : 0};
        for (int budget : {0, 3, 1000}) {
          res.find_path(list, n, start, goal, budget);
          res.find_path_2(list, n, start, goal, budget);
        }
      }
    }
  });
  return 0;
}

// Walk areas over arbitrary bytes: a ".PFD" image is refused with an error naming the file, or it
// reads, and then every query at and around each polygon, the group numbering and a merge stay
// inside the walk area's arrays; path searches between the polygons end, with every waypoint a
// number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/waypoint_list.h"

namespace {

// A query coordinate near v, inside the int range.
int32_t near_int(double v) {
  return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    PathSpace space;
    space.read(data, size, "FUZZ.PFD");
    physis_sys.create();
    const float box[6] = {-1000, -1000, -1000, 1000, 1000, 1000};
    physis_sys.attach_path_spaces(&space, nullptr, 0, 0, box);
    const int count = std::min(space.polygon_count(), 64);
    for (int n = 1; n <= count; ++n) {
      const PathPolygon& p = *space.polygon(n);
      const PathPoint* v = p.vertex(1);
      const float x = v ? float(v->x) : float(p.min[0]), y = v ? float(v->y) : float(p.min[1]);
      for (float r : {0.0f, 25.0f}) {
        space.polygon_at(x + 1, y + 1, r);
        space.polygon_at_height(x, y, float(p.min[2]), r);
        int above, below;
        float above_h, below_h;
        space.floor_at(x, y, 0, r, &above, &above_h, &below, &below_h, true);
      }
      float normal[3], wall_a[3], wall_b[3];
      p.normal_at(normal, x, y);
      space.polygon_height(n, x + 0.5f, y - 0.5f);
      space.polygon(n)->check_move(x, y, x + 40, y + 40, wall_a, wall_b, 30, false);
      int neighbour, found = 0;
      IntPair exit;
      space.segment_exit(&neighbour, &exit, n, {near_int(x), near_int(y)},
                         {near_int(double(x) + 1000), near_int(double(y) + 700)});
      space.find_within_steps(&found, n, {x, y, 0}, 10, 0, 2);
      space.nearest_polygon(near_int(double(x) + 5), near_int(double(y) - 5));
    }
    // Searches from each polygon's first vertex to the next polygon's, some of them bounded.
    WaypointList list;
    for (int n = 1; n <= count; ++n) {
      const PathPoint* a = space.polygon(n)->vertex(1);
      const PathPoint* b = space.polygon(n % count + 1)->vertex(1);
      if (!a || !b) continue;
      space.find_path(float(a->x), float(a->y), float(a->z), float(b->x) + 0.5f, float(b->y), float(b->z),
                      list, n % 3 == 0 ? 250.0f : 20.0f, n % 2 ? n : 0, n % 4 ? 500 : 2,
                      float(n % 5) * 10 - 20, float(n % 3) * 40, 0.5f);
      for (int i = 0; i <= list.size(); ++i) {
        const Waypoint& w = *list.point(i);
        if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) std::abort();
      }
    }
    physis_sys.create();
    space.mark_groups();
    space.merge_polygons(true);
    space.polygon_at(0, 0, 10);
  });
  return 0;
}

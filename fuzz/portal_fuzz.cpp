// A scene's anti-portals (.POR) over arbitrary bytes: the quads read into the scene and the engine
// scene, and segment tests against them answer for any corners.
#include <cstdint>

#include "foundation/file_txt.h"
#include "fuzz/fuzz_scene.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WorldScene* s = fuzz_scene();
  fuzz_guard([&] {
    FileTxt text(data, static_cast<uint32_t>(size));
    s->read_anti_portals(text);
    for (int i = 0; i < s->portal_record_count() && i < 64; ++i) {
      const AntiPortal& p = *s->portal_record(i);
      D3DVECTOR centre = (p.corners[0] + p.corners[2]) * 0.5f;
      s->segment_hits_anti_portal(centre.x - 100, centre.y - 100, centre.z, centre.x + 100, centre.y + 100,
                                  centre.z, 50);
    }
    s->segment_hits_anti_portal(1024, 2048, 0, 9216, 10240, 0, 0);
  });
  fuzz_scene_done();
  return 0;
}

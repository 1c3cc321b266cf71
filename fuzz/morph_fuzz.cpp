// Morphs over arbitrary bytes. The input is a u32 length n, an ".MDA" image of n bytes (or what
// is there), then an ".MA" image of the rest. A morph that reads appends a moved copy of itself,
// is driven by its weight tracks and written into a mesh over several game-clock ticks: refused
// with an error naming the file, or shaped without reaching outside its arrays or the mesh.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "fuzz/fuzz_support.h"
#include "models/morph.h"
#include "models/plane.h"

namespace {

// The frame clock's game time.
uint32_t& clock_ms = frame_clock.game_ms;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool math = v3d_lib.open(bin_dir().string() + "/") || v3d_lib.open("./");
  if (!math) std::abort();
  clock_ms = 1000;
  bytes::Reader whole(data, size);
  const size_t mda_size = std::min<size_t>(whole.u32(), whole.left());
  const uint8_t* mda = data + whole.pos();
  const uint8_t* ma = mda + mda_size;
  const size_t ma_size = whole.left() - mda_size;
  fuzz_guard([&] {
    Morph morph;
    bytes::Reader in(mda, mda_size);
    morph.read("fuzz", in, "FUZZ.MDA", nullptr);
    if (morph.target_count() < 1 || morph.vertex_count < 0) std::abort();
    Plane plane(1, 0);
    plane.init(0, 0, 1, 1);
    plane.add_vertices(64);
    morph.apply_to_plane(plane, nullptr);
    D3DMATRIX shift{};
    for (int i = 0; i < 4; ++i) shift.m[i][i] = 1;
    shift.m[3][0] = 10;
    bytes::Reader again(mda, mda_size);
    morph.append(again, "FUZZ.MDA", &shift);
    morph.blend_to_target(morph.targets.back().name, 50);
    clock_ms += 20;
    morph.apply_to_plane(plane, nullptr);
    morph.animation = new MorphAnimation();
    bytes::Reader tracks(ma, ma_size);
    morph.animation->read(tracks, morph, "FUZZ.MA");
    if (morph.animation->tracks.size() != morph.targets.size()) std::abort();
    morph.animation_on = 1;
    morph.animation_start = clock_ms;
    for (uint32_t step : {1u, 17u, 1000u, 100000u}) {
      clock_ms += step;
      morph.apply_to_plane(plane, nullptr);
    }
  });
  return 0;
}

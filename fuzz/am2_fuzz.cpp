// The ".AM2" key file over arbitrary bytes: refused with an error naming the file, or read whole;
// what was read poses a plane without faults, and the root motion of its actions is taken out (its
// first track named as the root "Bip01", its second as the base "Mother") and sampled.
#include <cstdint>
#include <memory>

#include "foundation/file_mem.h"
#include "fuzz/fuzz_support.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/bone_tree.h"
#include "models/plane.h"
#include "units/anim_res.h"

namespace {

// Names the first two tracks' bones "Bip01" and "Mother", the second the first's parent.
void give_root(AnimDef& d) {
  if (d.bone_count < 1) return;
  const int32_t bones = std::min<int32_t>(d.bone_count, 4);
  d.bone_tree = new BoneTree();
  d.bone_tree->resize(bones);
  d.bone_tree->bones[0].name_id = bone_name_res.intern("Bip01");
  if (bones > 1) {
    d.bone_tree->bones[1].name_id = bone_name_res.intern("Mother");
    d.bone_tree->set_parent(0, 1);
  }
}

void extract_root_motion(std::unique_ptr<AnimDef> d) {
  static const int32_t n = [] {
    const int32_t added = animation_res.add();
    animation_res[added]->init("ANIM\\", "FUZZ");
    return added;
  }();
  AnimResEntry& e = *animation_res[n];
  d->quiet = 1;
  give_root(*d);
  e.definition = std::move(d);
  e.tracks.clear();
  AnimDef& def = *e.definition;
  for (int32_t a = 1; a <= def.action_count && a <= 8; ++a)
    for (int twice = 0; twice < 2; ++twice)
      animation_res.prepare_bone_track(n, def.actions[size_t(a - 1)].action_id);
  for (const RootMotionTrack& t : e.tracks) {
    if (t.count < 0 || t.count > RootMotionTrack::MAX_POINTS) std::abort();
    float x, y;
    for (float time : {-1.0f, 0.0f, 17.0f, 250.0f, 1e9f}) t.sample(time, x, y);
  }
  e.definition.reset();
  e.tracks.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    FileMem image;
    image.open_memory(data, uint32_t(size), 1, 0);
    auto d = std::make_unique<AnimDef>();
    d->read_am2(image);
    d->sort_actions();
    d->load_state = 2;
    Plane plane(1, 0);
    plane.init(0, 0, 4, 8);
    std::vector<int32_t> map(size_t(d->bone_count));
    for (int32_t i = 0; i < d->bone_count; ++i) map[size_t(i)] = i < 8 ? i : AnimDef::NONE;
    for (int32_t a = 1; a <= d->action_count && a <= 8; ++a)
      for (float t : {0.0f, 33.0f, 1e6f})
        d->evaluate_pose(&plane, a, 0, t, a & 1, map.data(), int32_t(map.size()), nullptr, 0, nullptr,
                         nullptr);
    extract_root_motion(std::move(d));
  });
  return 0;
}

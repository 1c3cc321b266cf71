// Whole models over arbitrary bytes: the main mesh with its companions (levels of detail "#2" to
// "#5", shadow mesh "#S", shadow volume "#V"), loaded at once and in steps. The input is a flags
// byte (bit 0: skinned), then for the main file and each companion in that order a u32 length and
// that many bytes (what is there), 0xFFFFFFFF or the end of the input for a file that is not
// there (tools/build_data write_model_bundle). Every mesh is read or refused; a skinned level or
// shadow mesh never names more bones than the main mesh, and the skins deform within their meshes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/v3d_lib.h"
#include "fuzz/fuzz_support.h"
#include "models/model.h"
#include "models/plane.h"
#include "models/skin.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"

namespace {

constexpr uint32_t ABSENT = 0xFFFFFFFF;

void check(Model& model) {
  Plane* main = model.plane;
  if (!main || model.loaded != 1) std::abort();
  for (int32_t i = 1; i <= Plane::LODS; ++i) {
    Plane* level = main->get_lod_plane(i, 0);
    if (!level) continue;
    if (model.skinned) {
      Skin* skin = model.skin->get_child(i);
      if (!skin || level->frame_count > main->frame_count || skin->count > level->vertex_count) std::abort();
      skin->deform(*level);
    }
  }
  if (model.skinned) {
    if (model.skin->count > main->vertex_count) std::abort();
    model.skin->deform(*main);
    Plane* shadow = main->get_shadow_mesh();
    Skin* shadow_skin = model.skin->get_shadow_skin();
    if (shadow && shadow_skin) {
      if (shadow->frame_count > main->frame_count || shadow_skin->count > shadow->vertex_count) std::abort();
      shadow_skin->deform(*shadow);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool math = v3d_lib.open(bin_dir().string() + "/") || v3d_lib.open("./");
  if (!math) std::abort();
  static FuzzFolder dir;
  const ScopedCwd cwd = dir.enter();
  // The files of the previous input go.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry);
  bytes::Reader in(data, size);
  const bool skinned = (in.u8() & 1) != 0;
  const std::string main = skinned ? "M.AM1" : "M.SMO";
  for (int i = 0; i < Model::REQUESTS; ++i) {
    const std::string name = i == 0 ? main : Model::companion_name(main, i);
    const uint32_t n = in.left() >= 4 ? in.u32() : ABSENT;
    if (n == ABSENT && i > 0) continue;
    const size_t length = std::min<size_t>(n == ABSENT ? 0 : n, in.left());
    write_file(dir / name, std::string(reinterpret_cast<const char*>(in.here()), length));
    in.skip(length);
  }
  os::Path::forget_listings();
  fuzz_guard([&] {
    Model model;
    model.load(main.c_str(), skinned, 1);
    check(model);
  });
  fuzz_guard([&] {
    Model model;
    model.request_load(main.c_str(), skinned, 1);
    while (!model.is_loaded()) {
      os::sleep_alertable(1);
      model.load_step();
    }
    check(model);
  });
  return 0;
}

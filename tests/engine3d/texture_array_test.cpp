/*
 * Drives the global texture_array against a recording device, with small DDS and TGA files written
 * to a temporary folder. A test writes its files, calls init() and asks for textures by name and
 * kind; a last argument of 1 starts a background read instead, which poll_loads or wait_loads
 * later turns into a device texture. The tests follow reference counts, the named, unnamed and
 * pending lists and the keep-cache, which they share through that one global object. The rest
 * checks what the loader makes of the files: mip levels, alpha and bump maps.
 */
#include "engine3d/texture_array.h"

#include <filesystem>
#include <memory>

#include "engine3d/render_device.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_bump.h"
#include "engine3d/texture_cube.h"
#include "foundation/async_reader.h"
#include "platform/gpu/gpu_recording.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/engine3d/texture_folder_test.h"
#include "tests/platform_d3dx/texture_bytes.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace texture_bytes;

class TextureArrayTest : public TextureFolderTest {
 protected:
  // A fatal assertion in the base SetUp leaves only that function, so it is checked before going
  // on. init() is left to the tests, which may first add files or change detail_.
  void SetUp() override {
    TextureFolderTest::SetUp();
    if (HasFatalFailure()) return;
    detail_ = 1;
    put("TEXTURE/MISC/plain.DDS", dds(dds_argb8, 4, 4, 0, false, Bytes(64, 0xFF)));
    put("TEXTURE/MISC/other.TGA", tga(2, 2, 2, 32, 0, Bytes(16, 0xFF)));
    put("TEXTURE/MISC/cube.DDS", dds(dds_argb8, 2, 2, 0, true, Bytes(6 * 16, 0xFF)));
    for (int i = 0; i < 5; ++i)
      put("TEXTURE/many" + std::to_string(i) + ".DDS", dds(dds_dxt1, 4, 4, 0, false, Bytes(8)));
  }
  void init() {
    os::Path::forget_listings();
    texture_array.init(detail_);
  }
  // An unchanged count shows that a request was met without loading.
  int created() const { return gpu_recorder.count("CreateTexture "); }
  // Alertable waits until every pending read is done.
  void wait_reads() {
    // Gives up after 500 sleeps of 5 ms, nominally 2.5 s, so that a lost read fails the test
    // instead of hanging it. Only the reads are awaited: the entries stay pending until poll_loads
    // or wait_loads handles them.
    for (int round = 0; round < 500; ++round) {
      bool all = true;
      for (int32_t i = 0; i < texture_array.pending_count; ++i)
        if (!texture_array.pending[i]->read_request->is_done()) all = false;
      if (all) return;
      os::sleep_alertable(5);
    }
    FAIL() << "reads did not finish";
  }

  int detail_ = 1;  // the texture-detail option
};

TEST_F(TextureArrayTest, SharedByNameInAnyCase) {
  init();
  Texture* a = texture_array.get_texture("plain", 1, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, Texture::TWO_D);
  EXPECT_EQ(a->width, 4);
  EXPECT_EQ(texture_array.get_texture("PLAIN", 1, 0), a);
  EXPECT_EQ(a->ref_count, 2);
  EXPECT_EQ(created(), 1);
  // Two users let go, yet the count ends at 1, because the keep-cache has a reference when the
  // last user is gone. Both calls return 0 since the texture stays in the named list.
  EXPECT_EQ(texture_array.release(a), 0);
  EXPECT_EQ(texture_array.release(a), 0);
  EXPECT_EQ(a->ref_count, 1) << "the keep-cache holds the last reference";
  EXPECT_EQ(texture_array.keep_count, 1);
  EXPECT_EQ(texture_array.find("plain"), a);
}

TEST_F(TextureArrayTest, KeepCacheAgesTwoPasses) {
  init();
  Texture* a = texture_array.get_texture("plain", 1, 0);
  texture_array.release(a);
  // trim_cache returns how many textures remain cached. With a maximum age of 2 an unused one
  // survives two passes and goes in the third.
  EXPECT_EQ(texture_array.trim_cache(2), 1);
  EXPECT_EQ(texture_array.trim_cache(2), 1);
  EXPECT_EQ(texture_array.trim_cache(2), 0);
  EXPECT_EQ(texture_array.find("plain"), nullptr) << "deleted in the third pass";

  // Asked for again while it waits: found without loading; its age restarts at the request.
  Texture* b = texture_array.get_texture("plain", 1, 0);
  texture_array.release(b);
  texture_array.trim_cache(2);
  const int before = created();
  EXPECT_EQ(texture_array.get_texture("plain", 1, 0), b);
  EXPECT_EQ(created(), before);
  // Had the age not restarted, the pass before the request would count too, and the second pass
  // here would already return 0.
  EXPECT_EQ(texture_array.trim_cache(2), 1);
  EXPECT_EQ(texture_array.trim_cache(2), 1);
  EXPECT_EQ(texture_array.trim_cache(2), 0) << "the cache lets go of its reference while the user holds it";
  EXPECT_EQ(b->ref_count, 1);
  // Released again: enters the cache with a fresh age.
  texture_array.release(b);
  EXPECT_EQ(texture_array.keep_count, 1);
  EXPECT_EQ(texture_array.trim_cache(0), 0) << "max age 0 empties the cache";
  EXPECT_EQ(texture_array.find("plain"), nullptr);
}

TEST_F(TextureArrayTest, WithoutKeepCacheTheLastReleaseDeletes) {
  init();
  texture_array.keep_cache = 0;
  Texture* other = texture_array.get_texture("other", 1, 0);
  Texture* a = texture_array.get_texture("plain", 1, 0);
  ASSERT_NE(other, nullptr);
  // Positions count from 1, which leaves 0 to mean that nothing was removed: "plain" stands second
  // here and "other" first.
  EXPECT_EQ(texture_array.release(a), 2) << "its former position in the named list";
  EXPECT_EQ(texture_array.find("plain"), nullptr);
  EXPECT_EQ(texture_array.release(other), 1);
  EXPECT_EQ(texture_array.named_count, 0);
  EXPECT_EQ(texture_array.release(nullptr), 0);
}

TEST_F(TextureArrayTest, KindsAndUnknownNames) {
  init();
  // Kinds run from 1 to 3: flat, cube and bump. A kind outside that range, an unknown name or a
  // null one gives null, and must leave neither a list entry nor a device texture behind.
  EXPECT_EQ(texture_array.get_texture("plain", 4, 0), nullptr);
  EXPECT_EQ(texture_array.get_texture("plain", 0, 0), nullptr);
  EXPECT_EQ(texture_array.get_texture("nothing", 1, 0), nullptr);
  EXPECT_EQ(texture_array.get_texture(nullptr, 1, 0), nullptr);
  EXPECT_EQ(texture_array.named_count + texture_array.unnamed_count, 0);
  EXPECT_EQ(created(), 0);
  Texture* cube = texture_array.get_texture("cube", 2, 0);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->kind, Texture::CUBE);
  EXPECT_EQ(cube->alpha_kind(), 0);
  // Each of the six faces has a 2 x 2 level of 16 bytes and a 1 x 1 level of 4, 120 bytes in all.
  EXPECT_EQ(cube->memory_size(), 6 * (16 + 4));
}

TEST_F(TextureArrayTest, DetailOptionOrdersTheQualityFolders) {
  put("TEXTUREL/TERRAIN/grass.DDS", dds(dds_argb8, 8, 8, 0, false, Bytes(256)));
  put("TEXTURE/TERRAIN/grass.DDS", dds(dds_argb8, 16, 16, 0, false, Bytes(1024)));
  put("TEXTUREH/TERRAIN/grass.DDS", dds(dds_argb8, 32, 32, 0, false, Bytes(4096)));
  // Exists in the high-quality folder alone, yet is expected at each detail setting: the setting
  // changes the order of the folders and does not shut any of these out.
  put("TEXTUREH/onlyhigh.TGA", tga(2, 2, 2, 24, 0, Bytes(12)));
  put("INT8X6/grass.TGA", tga(2, 1, 1, 24, 0, Bytes(3)));
  // The width tells which folder the file came from: 8 for TEXTUREL, 16 for TEXTURE, 32 for
  // TEXTUREH. Detail 3 behaves like 2.
  struct Case {
    uint8_t detail;
    int32_t width;
  } cases[] = {{0, 8}, {1, 16}, {2, 32}, {3, 32}};
  for (const auto& c : cases) {
    detail_ = c.detail;
    init();
    Texture* t = texture_array.get_texture("TERRAIN\\grass", 1, 0);
    EXPECT_EQ(t, nullptr) << "a folder part names a group, and TERRAIN is none";
    t = texture_array.get_texture("grass", 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 1) << "INT8X6 comes before the quality folders";
    texture_array.deinit();
    // Renamed while the manager is down, so the next init() no longer finds the folder and the
    // quality folders decide. It is renamed back at the end of the pass because the next case
    // starts with it in place.
    fs::rename(dir_.path() / "INT8X6", dir_.path() / "int_hidden");
    init();
    t = texture_array.get_texture("grass", 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, c.width) << "detail " << int(c.detail);
    EXPECT_NE(texture_array.get_texture("onlyhigh", 1, 0), nullptr);
    texture_array.deinit();
    fs::rename(dir_.path() / "int_hidden", dir_.path() / "INT8X6");
  }
}

TEST_F(TextureArrayTest, RenamedDuplicatesAreFoundAndRemovedInEitherOrder) {
  init();
  texture_array.keep_cache = 0;
  for (int order = 0; order < 2; ++order) {
    Texture* a = texture_array.new_texture_2d();
    Texture* b = texture_array.new_texture_2d();
    Texture* c = texture_array.new_texture_2d();
    // A new texture has no name and waits in the unnamed list; set_name moves it to the named one.
    EXPECT_EQ(texture_array.unnamed_count, 3);
    a->set_name("dup");
    b->set_name("zzz");
    c->set_name("aaa");
    // Now two entries compare equal when case is ignored, so a search by name alone could stop at
    // the wrong one. locate_named has to find the very object it is given.
    b->set_name("DUP");
    EXPECT_EQ(texture_array.named_count, 3);
    EXPECT_EQ(texture_array.unnamed_count, 0);
    EXPECT_NE(texture_array.locate_named(a), 0);
    EXPECT_NE(texture_array.locate_named(b), 0);
    // The first pass releases a before b, the second b before a, so each of the twins is once
    // removed while the other is still listed.
    EXPECT_GT(texture_array.release(order ? b : a), 0);
    EXPECT_GT(texture_array.release(order ? a : b), 0);
    c->set_name("");
    EXPECT_EQ(texture_array.unnamed_count, 1);
    EXPECT_GT(texture_array.release(c), 0);
    EXPECT_EQ(texture_array.named_count + texture_array.unnamed_count, 0);
  }
}

TEST_F(TextureArrayTest, LongNamesAreFiledAsKept) {
  init();
  texture_array.keep_cache = 0;
  const std::string long_name(40, 'q');
  Texture* t = texture_array.new_texture_2d();
  t->set_name(long_name.c_str());
  // The 40 characters are cut to 32, and the list must be keyed by the cut name, or later lookups
  // by t->name would miss the entry.
  EXPECT_EQ(std::string(t->name), long_name.substr(0, 32));
  EXPECT_EQ(texture_array.find(long_name.substr(0, 32).c_str()), t);
  EXPECT_EQ(texture_array.release(t), 1) << "found and removed under the name it carries";
  EXPECT_EQ(texture_array.named_count, 0);
}

TEST_F(TextureArrayTest, BackgroundLoadsFinishTwoPerFrame) {
  // Background reads need the reader running; the fixture shuts it down after the test.
  async_reader.init();
  init();
  Texture* t[5];
  for (int i = 0; i < 5; ++i) {
    t[i] = texture_array.get_texture(("many" + std::to_string(i)).c_str(), 1, 1);
    ASSERT_NE(t[i], nullptr);
    EXPECT_EQ(t[i]->ref_count, 2) << "the load holds a reference of its own";
    EXPECT_EQ(t[i]->is_loaded(), 0);
    EXPECT_EQ(t[i]->alpha_kind(), -1) << "caches answer while loading, without the device";
  }
  EXPECT_EQ(texture_array.get_texture("MANY0", 1, 1), t[0]) << "a pending texture is shared";
  EXPECT_EQ(t[0]->ref_count, 3);
  // Gives back the extra reference, 3 to 2, so that all five textures end with a count of 1 below.
  texture_array.release(t[0]);
  // Device textures are made only when a load is completed by polling, not when its read ends.
  EXPECT_EQ(created(), 0);
  wait_reads();
  // Each call completes at most two loads, even with all reads done, so the pending count goes 5,
  // 3, 1, 0.
  texture_array.poll_loads(0);
  EXPECT_EQ(texture_array.pending_count, 3);
  EXPECT_EQ(created(), 2);
  texture_array.poll_loads(0);
  texture_array.poll_loads(0);
  EXPECT_EQ(texture_array.pending_count, 0);
  for (Texture* x : t) {
    EXPECT_EQ(x->is_loaded(), 1);
    EXPECT_EQ(x->ref_count, 1);
    EXPECT_EQ(x->alpha_bits(), 1) << "DXT1";
    EXPECT_EQ(x->alpha_kind(), -2) << "compressed texels are not scanned";
  }
}

TEST_F(TextureArrayTest, WaitLoadsFinishesEveryLoadAndKinds) {
  async_reader.init();
  init();
  Texture* cube = texture_array.get_texture("cube", 2, 1);
  // The requested kind decides, not the file: the same flat TGA would load as a plain texture with
  // kind 1.
  Texture* bump = texture_array.get_texture("other", 3, 1);
  Texture* plain = texture_array.get_texture("plain", 1, 1);
  // Needs no wait_reads or polling first, and is not bound to two loads a call.
  texture_array.wait_loads();
  EXPECT_EQ(texture_array.pending_count, 0);
  EXPECT_EQ(cube->is_loaded(), 1);
  EXPECT_EQ(cube->kind, Texture::CUBE);
  EXPECT_EQ(bump->kind, Texture::BUMP);
  EXPECT_EQ(plain->kind, Texture::TWO_D);
  EXPECT_EQ(plain->alpha_kind(), 0);
}

// A texture whose every user lets go before its background load finishes is freed by the load's
// completion; nothing touches it or its read afterwards, and a manager emptied while reads are
// outstanding cancels them.
TEST_F(TextureArrayTest, TextureReleasedBeforeItsLoadCompletes) {
  async_reader.init();
  init();
  texture_array.keep_cache = 0;
  Texture* t = texture_array.get_texture("plain", 1, 1);
  // The user's release takes the count from 2 to 1. The load still holds the texture, so it stays
  // listed and 0 is returned.
  EXPECT_EQ(texture_array.release(t), 0);
  EXPECT_EQ(t->ref_count, 1);
  wait_reads();
  // Completing the load drops the last reference, and with the keep-cache off that deletes the
  // texture; t must not be used after this.
  texture_array.poll_loads(1);
  EXPECT_EQ(texture_array.pending_count, 0);
  EXPECT_EQ(texture_array.find("plain"), nullptr) << "deleted by the completion's release";
  for (int i = 0; i < 5; ++i)
    texture_array.release(texture_array.get_texture(("many" + std::to_string(i)).c_str(), 1, 1));
  texture_array.deinit();
  // Gives late completions of the cancelled reads a chance to run, so that one still reaching for
  // a deleted texture would do so inside this test.
  for (int i = 0; i < 10; ++i) os::sleep_alertable(5);
  EXPECT_EQ(texture_array.pending_count, 0);
}

TEST_F(TextureArrayTest, MipLevelsSettingReachesTheLoader) {
  put("TEXTURE/big.DDS", dds(dds_argb8, 16, 16, 0, false, Bytes(1024)));
  init();
  // 0 asks for the full chain: 16, 8, 4, 2 and 1 texels wide make the five levels.
  EXPECT_EQ(texture_array.get_mip_levels(), 0);
  Texture* full = texture_array.get_texture("big", 1, 0);
  EXPECT_EQ(full->levels, 5);
  // With the cache on, the second request would return the old five-level texture and the new
  // setting would not be seen.
  texture_array.keep_cache = 0;
  texture_array.release(full);
  texture_array.set_mip_levels(1);
  Texture* one = texture_array.get_texture("big", 1, 0);
  EXPECT_EQ(one->levels, 1);
}

TEST_F(TextureArrayTest, AlphaClassification) {
  init();
  Bytes opaque(64, 0xFF);
  // Alpha need not be 0xFF to pass as opaque: 0xFC still does, 0xFB does not. One texel below the
  // limit, here number 9 with its alpha at byte 39, makes the whole texture translucent.
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 0xFC;
  Bytes one_translucent = opaque;
  one_translucent[4 * 9 + 3] = 0xFB;
  put("TEXTURE/opaque.DDS", dds(dds_argb8, 4, 4, 0, false, opaque));
  put("TEXTURE/translucent.DDS", dds(dds_argb8, 4, 4, 0, false, one_translucent));
  // Little-endian texels 0xFFFF and 0x7FFF; the second has its top bit, the alpha, clear.
  put("TEXTURE/a1.DDS", dds(dds_a1r5g5b5, 2, 1, 0, false, {0xFF, 0xFF, 0xFF, 0x7F}));
  put("TEXTURE/a4.DDS", dds(dds_a4r4g4b4, 1, 1, 0, false, {0xFF, 0xFF}));
  put("TEXTURE/a8.DDS", dds(dds_a8, 2, 1, 0, false, {0xFF, 0x10}));
  put("TEXTURE/x8.DDS", dds(dds_xrgb8, 1, 1, 0, false, {0, 0, 0, 0}));
  put("TEXTURE/dxt5.DDS", dds(dds_dxt5, 4, 4, 0, false, Bytes(16)));
  put("TEXTURE/v8u8.DDS", dds(dds_v8u8, 1, 1, 0, false, Bytes(2)));
  // Run again because the files above were written after the first init().
  init();
  // Kind 0 is opaque, 1 translucent and -2 a format whose texels are not scanned. A format without
  // alpha, such as x8, counts as opaque with 0 bits, even though its unused byte is zero.
  struct Case {
    const char* name;
    int32_t kind, bits;
  } cases[] = {{"opaque", 0, 8}, {"translucent", 1, 8}, {"a1", 1, 1},     {"a4", 0, 4},
               {"a8", 1, 8},     {"x8", 0, 0},          {"dxt5", -2, -1}, {"v8u8", -2, -1}};
  for (const auto& c : cases) {
    Texture* t = texture_array.get_texture(c.name, 1, 0);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->alpha_kind(), c.kind) << c.name;
    EXPECT_EQ(t->alpha_bits(), c.bits) << c.name;
    EXPECT_EQ(t->alpha_bits_cache, c.bits) << c.name << ": -1 stays uncached, asked again";
  }
}

TEST_F(TextureArrayTest, BumpMapsFromHeightMaps) {
  // 3 x 1 heights 0x10, 0x80, 0xF0 (the blue byte): cyclic neighbours.
  put("TEXTURE/h3.TGA", tga(2, 3, 1, 32, 0x20, {0x10, 0, 0, 255, 0x80, 0, 0, 255, 0xF0, 0, 0, 255}));
  put("TEXTURE/h1.TGA", tga(2, 1, 1, 32, 0x20, {0x77, 0, 0, 255}));
  init();
  texture_array.set_mip_levels(1);
  Texture* t = texture_array.get_texture("h3", 3, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, Texture::BUMP);
  GpuTexture* bump = static_cast<TextureBump*>(t)->texture;
  ASSERT_NE(bump, nullptr);
  GpuSurfaceDesc d;
  bump->get_level_desc(0, &d);
  EXPECT_EQ(d.format, uint32_t(D3DFMT_V8U8));
  GpuLockedRect r;
  ASSERT_EQ(bump->lock_rect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
  // V8U8 takes two bytes a texel, the horizontal slope first, so p[2] and p[3] belong to the
  // middle one: 0x10 - 0xF0 = -224, which is 0x20 in eight bits.
  const auto* p = static_cast<const uint8_t*>(r.bits);
  EXPECT_EQ(p[2], 0x20) << "middle: left 0x10 minus right 0xF0, low 8 bits";
  EXPECT_EQ(p[3], 0x00) << "one row: up and down are the texel itself";
  EXPECT_EQ(p[0], uint8_t(0xF0 - 0x80)) << "column 0: left neighbour is the last column";
  bump->unlock_rect(0);
  // A single texel is its own neighbour on all sides, so both slopes are 0.
  Texture* single = texture_array.get_texture("h1", 3, 0);
  bump = static_cast<TextureBump*>(single)->texture;
  ASSERT_EQ(bump->lock_rect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<const uint8_t*>(r.bits)[0], 0);
  EXPECT_EQ(static_cast<const uint8_t*>(r.bits)[1], 0);
  bump->unlock_rect(0);
}

TEST_F(TextureArrayTest, BadFileIsFatalNamingIt) {
  // The top level alone takes 256 blocks of 16 bytes, 4096 in all, and the file carries 100.
  put("TEXTURE/broken.DDS", dds(dds_dxt5, 64, 64, 7, false, Bytes(100)));
  init();
  EXPECT_FATAL_CONTAINS(texture_array.get_texture("broken", 1, 0), "Cannot read texture");
  EXPECT_FATAL_CONTAINS(texture_array.get_texture("broken", 1, 0), "broken.DDS: the image data is cut short");
}

TEST_F(TextureArrayTest, BrokenBackgroundLoadStaysWithoutInterface) {
  put("TEXTURE/broken.DDS", dds(dds_dxt5, 64, 64, 7, false, Bytes(100)));
  async_reader.init();
  init();
  Texture* t = texture_array.get_texture("broken", 1, 1);
  texture_array.wait_loads();
  // Unlike the direct load, a failed background load raises no fatal error here. The texture stays
  // with its user, not loaded, and the load's own reference is given back.
  EXPECT_EQ(t->is_loaded(), 0);
  EXPECT_EQ(t->base, nullptr);
  EXPECT_EQ(t->ref_count, 1);
}

}  // namespace

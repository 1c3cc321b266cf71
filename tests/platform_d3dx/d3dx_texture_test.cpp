/*
 * Checks the texture loaders by feeding them small files built in memory or written to a temporary
 * folder, on a device that records the calls made to it. A test calls a loader, then reads the
 * result back through the texture's level count, description and locked bytes, and for some
 * outcomes through the loader's last error text or the recorder's call counts. The recorder is
 * global state, so it is reset before a device is created. Textures are released inside the tests,
 * because teardown expects the device's last reference to go.
 */
#include "platform/d3dx/d3dx_texture.h"

#include <cstring>

#include "platform/d3dx/d3dx_image.h"
#include "platform/gpu/gpu_recording.h"
#include "tests/platform_d3dx/jpeg_bytes.h"
#include "tests/platform_d3dx/texture_bytes.h"
#include "tests/support/test_support.h"

namespace {

using namespace texture_bytes;

class D3dxTexture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Failures and call counts live in a global recorder. DeviceRefusalIsPassedOn leaves a failure
    // entry behind, so without this reset later device calls could fail or be miscounted.
    gpu_recorder.reset();
    d3d_ = gpu_create_recording_direct3d();
    ASSERT_NE(d3d_, nullptr);
    GpuPresentParams params;
    params.back_buffer_width = 1024;
    params.back_buffer_height = 768;
    params.back_buffer_format = D3DFMT_X8R8G8B8;
    params.back_buffer_count = 1;
    ASSERT_EQ(
        d3d_->create_device(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &dev_),
        D3D_OK);
  }
  void TearDown() override {
    // GoogleTest still runs TearDown after a fatal failure in SetUp, so either pointer may be null
    // here.
    if (dev_) {
      EXPECT_EQ(dev_->release(), 0u);
    }
    if (d3d_) d3d_->release();
  }
  // A level's bytes, row by row without padding.
  static Bytes level_bytes(GpuTexture* t, uint32_t level) {
    GpuSurfaceDesc d;
    EXPECT_EQ(t->get_level_desc(level, &d), D3D_OK);
    GpuLockedRect r;
    EXPECT_EQ(t->lock_rect(level, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The tight byte count of one row. The locked pitch may be larger, so the loop steps by pitch
    // but copies only this many bytes.
    const uint64_t row = d3dx_row_bytes(d.format, d.width);
    // Compressed formats are stored as rows of 4 x 4 blocks: a height of 8 gives 2 rows, and a
    // height of 1 still gives (1 + 3) / 4 = 1.
    const uint32_t rows = d3dx_is_compressed(d.format) ? (d.height + 3) / 4 : d.height;
    Bytes out;
    for (uint32_t y = 0; y < rows; ++y) {
      auto* p = static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch;
      out.insert(out.end(), p, p + row);
    }
    t->unlock_rect(level);
    return out;
  }
  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* dev_ = nullptr;
};

// Bytes 3, 10, 17 and so on, modulo 256. As 7 is odd, no value repeats within 256 bytes, so data
// taken from a wrong offset shows. A shorter sequence is the start of a longer one.
Bytes sequence(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
  return b;
}

TEST_F(D3dxTexture, DdsLevelsArriveAsTheyAreInTheFile) {
  // Levels of 4 x 4, 2 x 2 and 1 x 1 pixels at 4 bytes each: 64 + 16 + 4.
  const Bytes pixels = sequence(64 + 16 + 4);
  const Bytes file = dds(dds_argb8, 4, 4, 3, false, pixels);
  GpuTexture* t = nullptr;
  D3dxImageInfo info;
  ASSERT_EQ(d3dx_create_texture_from_file_in_memory_ex(
                dev_, file.data(), uint32_t(file.size()), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t),
            D3D_OK);
  EXPECT_EQ(info.width, 4u);
  EXPECT_EQ(info.mip_levels, 3u);
  EXPECT_EQ(info.format, uint32_t(D3DFMT_A8R8G8B8));
  EXPECT_EQ(info.image_file_format, uint32_t(D3DXIFF_DDS));
  ASSERT_EQ(t->get_level_count(), 3u);
  EXPECT_EQ(level_bytes(t, 0), Bytes(pixels.begin(), pixels.begin() + 64));
  EXPECT_EQ(level_bytes(t, 2), Bytes(pixels.end() - 4, pixels.end()));
  t->release();
}

TEST_F(D3dxTexture, MipCountOptions) {
  // A 8 x 4 A8R8G8B8 file without mips: the default makes the whole chain, box-filtered.
  Bytes pixels(8 * 4 * 4, 0);
  // Byte 2 of a pixel is red. The row is 8 pixels wide, so whole columns alternate and each 2 x 2
  // box holds two 100s and two 200s.
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 2] = (i / 4) % 2 ? 200 : 100;  // red alternates
  const Bytes file = dds(dds_argb8, 8, 4, 0, false, pixels);
  struct Case {
    uint32_t mips, expected;
  } cases[] = {{D3DX_DEFAULT, 4}, {0, 4}, {1, 1}, {2, 2}, {30, 4}};
  // The full chain is 8 x 4, 4 x 2, 2 x 1, 1 x 1, so a request for 30 levels is cut to 4.
  for (const auto& c : cases) {
    GpuTexture* t = nullptr;
    ASSERT_EQ(d3dx_create_texture_from_file_in_memory_ex(
                  dev_, file.data(), uint32_t(file.size()), D3DX_DEFAULT, D3DX_DEFAULT, c.mips, 0,
                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(t->get_level_count(), c.expected) << c.mips;
    if (c.expected > 1) {
      const Bytes l1 = level_bytes(t, 1);
      ASSERT_EQ(l1.size(), 4u * 2 * 4);
      EXPECT_EQ(l1[2], 150) << "mean of 100 and 200";
    }
    t->release();
  }
  // A DXT1 file keeps the levels it holds: the chain cannot be filtered without recompressing.
  const Bytes dxt = dds(dds_dxt1, 8, 8, 2, false, sequence(32 + 8));
  GpuTexture* t = nullptr;
  ASSERT_EQ(d3dx_create_texture_from_file_in_memory(dev_, dxt.data(), uint32_t(dxt.size()), &t), D3D_OK);
  // An 8 x 8 chain could have 4 levels, so 2 shows that none was added.
  EXPECT_EQ(t->get_level_count(), 2u);
  GpuSurfaceDesc d;
  t->get_level_desc(0, &d);
  EXPECT_EQ(d.format, uint32_t(D3DFMT_DXT1)) << "compressed data stays compressed";
  // The first level is four 8-byte blocks, bytes 0 to 31; the second is one block, bytes 32 to 39.
  const Bytes all = sequence(40);
  EXPECT_EQ(level_bytes(t, 1), Bytes(all.begin() + 32, all.end()));
  t->release();
}

TEST_F(D3dxTexture, FormatsOfTheOtherFileKinds) {
  // The pixel bytes must be as long as the headers imply. A 2-pixel row of 24-bit BMP is 6 bytes
  // padded to 8, hence 16 bytes, while TGA and DDS rows are unpadded and need 12.
  struct Case {
    const char* name;
    Bytes file;
    uint32_t format;
  } cases[] = {
      {"tga 24", tga(2, 2, 2, 24, 0, Bytes(12, 9)), D3DFMT_X8R8G8B8},
      {"tga 32", tga(2, 2, 2, 32, 0, Bytes(16, 9)), D3DFMT_A8R8G8B8},
      {"bmp 24", bmp(2, 2, 24, Bytes(16, 9)), D3DFMT_X8R8G8B8},
      {"dds r8g8b8", dds(dds_rgb8, 2, 2, 0, false, Bytes(12, 9)), D3DFMT_X8R8G8B8},
      {"dds v8u8", dds(dds_v8u8, 2, 2, 0, false, Bytes(8, 9)), D3DFMT_V8U8},
  };
  for (const auto& c : cases) {
    GpuTexture* t = nullptr;
    ASSERT_EQ(d3dx_create_texture_from_file_in_memory(dev_, c.file.data(), uint32_t(c.file.size()), &t),
              D3D_OK)
        << c.name << ": " << d3dx_last_error();
    GpuSurfaceDesc d;
    t->get_level_desc(0, &d);
    EXPECT_EQ(d.format, c.format) << c.name;
    t->release();
  }
  // R8G8B8 pixels are widened to X8R8G8B8 on the way.
  const Bytes file = dds(dds_rgb8, 1, 1, 0, false, {1, 2, 3});
  GpuTexture* t = nullptr;
  ASSERT_EQ(d3dx_create_texture_from_file_in_memory(dev_, file.data(), uint32_t(file.size()), &t), D3D_OK);
  EXPECT_EQ(level_bytes(t, 0), (Bytes{1, 2, 3, 255}));
  t->release();
}

TEST_F(D3dxTexture, ConvertsToAskedUncompressedFormats) {
  const Bytes file = dds(dds_argb8, 1, 1, 0, false, {0xFF, 0x00, 0xFF, 0x80});  // B, G, R, A
  // Expected bytes are little-endian words. Red and blue full, green zero and alpha 0x80 give
  // 0xF81F in 5-6-5, 0xFC1F with the one alpha bit set, and 0x8F0F in 4-4-4-4. The X8 format gets
  // 0xFF in its unused byte.
  struct Case {
    uint32_t format;
    Bytes expected;
  } cases[] = {
      {D3DFMT_R5G6B5, {0x1F, 0xF8}},
      {D3DFMT_A1R5G5B5, {0x1F, 0xFC}},
      {D3DFMT_A4R4G4B4, {0x0F, 0x8F}},
      {D3DFMT_X8R8G8B8, {0xFF, 0x00, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    GpuTexture* t = nullptr;
    ASSERT_EQ(d3dx_create_texture_from_file_in_memory_ex(
                  dev_, file.data(), uint32_t(file.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, c.format,
                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(level_bytes(t, 0), c.expected) << c.format;
    t->release();
  }
  // DXT data is not decompressed.
  const Bytes dxt = dds(dds_dxt1, 4, 4, 0, false, Bytes(8));
  GpuTexture* t = nullptr;
  EXPECT_EQ(d3dx_create_texture_from_file_in_memory_ex(dev_, dxt.data(), uint32_t(dxt.size()), D3DX_DEFAULT,
                                                       D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                       D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);
}

TEST_F(D3dxTexture, CubeMaps) {
  // A cube file holds one face after another, each with its whole chain: 64 + 16 + 4 = 84 bytes
  // per face.
  const uint64_t face = 16 * 4 + 4 * 4 + 4;
  const Bytes pixels = sequence(size_t(face * 6));
  const Bytes file = dds(dds_argb8, 4, 4, 3, true, pixels);
  GpuCubeTexture* cube = nullptr;
  ASSERT_EQ(d3dx_create_cube_texture_from_file_in_memory(dev_, file.data(), uint32_t(file.size()), &cube),
            D3D_OK);
  EXPECT_EQ(cube->get_level_count(), 3u);
  EXPECT_EQ(cube->get_type(), uint32_t(D3DRTYPE_CUBETEXTURE));
  GpuLockedRect r;
  ASSERT_EQ(cube->lock_rect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Negative Z is the sixth face, so its second level starts at 5 * 84 + 64 = 484. Comparing 16
  // bytes in one go relies on a pitch of 8 for this 2 x 2 level.
  EXPECT_EQ(std::memcmp(r.bits, pixels.data() + 5 * face + 64, 16), 0);
  cube->unlock_rect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1);
  cube->release();
  EXPECT_EQ(gpu_recorder.count("CreateCubeTexture 4 3"), 1);

  // A plain texture file is no cube map; a cube file loads as a plain texture from its first face.
  const Bytes flat = dds(dds_argb8, 4, 4, 0, false, Bytes(64));
  EXPECT_EQ(d3dx_create_cube_texture_from_file_in_memory(dev_, flat.data(), uint32_t(flat.size()), &cube,
                                                         "flat.dds"),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(d3dx_last_error(), "flat.dds: the file is not a cube map");
  GpuTexture* t = nullptr;
  ASSERT_EQ(d3dx_create_texture_from_file_in_memory(dev_, file.data(), uint32_t(file.size()), &t), D3D_OK);
  EXPECT_EQ(level_bytes(t, 0), Bytes(pixels.begin(), pixels.begin() + 64));
  t->release();
}

TEST_F(D3dxTexture, BadFilesAreRefusedNamingTheFile) {
  TempDir dir;
  // Each file breaks one rule. The 64 x 64 DXT5 level alone needs 4096 bytes and gets 100, a 2 x 2
  // image has just 2 levels, and the JPEG has only its header size changed, so it must be refused
  // on the claimed size.
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"short.dds", dds(dds_dxt5, 64, 64, 7, false, Bytes(100)), "the image data is cut short"},
      {"mips.dds", dds(dds_argb8, 2, 2, 5, false, Bytes(100)), "mip count 5 exceeds the 2 levels"},
      {"short.tga", tga(2, 100, 100, 24, 0, Bytes(10)), "the image data is cut short"},
      {"short.bmp", bmp(64, 64, 24, Bytes(10)), "the image data is cut short"},
      {"empty.tga", {}, "the file is empty"},
      {"huge.jpg", with_jpeg_size(encode_jpeg(16, 16, 3), 16384, 16384),
       "the image size 16384 x 16384 exceeds the device's texture limit of 2048 x 2048"},
      {"cut.dds", {'D', 'D'}, "the file is too short for a DDS header"},
  };
  for (const auto& c : cases) {
    const std::string path = (dir / c.name).string();
    write_file(path, std::string(c.file.begin(), c.file.end()));
    GpuTexture* t = nullptr;
    EXPECT_EQ(d3dx_create_texture_from_file(dev_, path.c_str(), &t), D3DXERR_INVALIDDATA) << c.name;
    EXPECT_EQ(t, nullptr);
    // A reverse search from position 0 can match only at the start, so this asks whether the
    // message begins with the path.
    EXPECT_EQ(d3dx_last_error().rfind(path + ": ", 0), 0u) << d3dx_last_error();
    EXPECT_NE(d3dx_last_error().find(c.reason), std::string::npos) << d3dx_last_error();
  }
  GpuTexture* t = nullptr;
  const std::string missing = (dir / "missing.dds").string();
  // A file that cannot be opened has its own result code, distinct from the one for bad contents.
  EXPECT_EQ(d3dx_create_texture_from_file(dev_, missing.c_str(), &t), D3DERR_NOTFOUND);
  EXPECT_EQ(d3dx_last_error(), missing + ": cannot open the file");
  // The count covers all the cases above as well as the unopened file.
  EXPECT_EQ(gpu_recorder.count("CreateTexture"), 0) << "nothing reaches the device for a bad file";
}

TEST_F(D3dxTexture, DeviceRefusalIsPassedOn) {
  gpu_recorder.failures["CreateTexture"] = E_OUTOFMEMORY;
  const Bytes file = dds(dds_argb8, 2, 2, 0, false, Bytes(16));
  GpuTexture* t = nullptr;
  EXPECT_EQ(d3dx_create_texture_from_file_in_memory(dev_, file.data(), uint32_t(file.size()), &t, "x.dds"),
            E_OUTOFMEMORY);
  EXPECT_NE(d3dx_last_error().find("x.dds"), std::string::npos);
  // The failure entry is still set, so creating a texture directly must return the same code as
  // loading one.
  EXPECT_EQ(d3dx_create_texture(dev_, 64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), E_OUTOFMEMORY);
}

TEST_F(D3dxTexture, CreateTextureAdaptsToTheDevice) {
  GpuTexture* t = nullptr;
  // Zero levels asks for the full chain, whose length follows the longer side: 64, 32, 16, 8, 4,
  // 2, 1. The 24-bit format comes back as the 32-bit one without alpha.
  ASSERT_EQ(d3dx_create_texture(dev_, 64, 16, 0, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  EXPECT_EQ(t->get_level_count(), 7u);
  GpuSurfaceDesc d;
  t->get_level_desc(0, &d);
  EXPECT_EQ(d.format, uint32_t(D3DFMT_X8R8G8B8));
  t->release();
}

}  // namespace

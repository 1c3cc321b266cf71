// Textures of every file kind loaded through the D3DX stand-in, drawn on a quad and read back.

#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3dx/d3dx_texture.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_options.h"
#include "tests/platform_d3dx/texture_bytes.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_support.h"

namespace {

using namespace texture_bytes;

// Must match vertex format 0x144 in order and size: a position already in screen space with rhw, a
// diffuse colour and one pair of texture coordinates, 28 bytes in all.
struct TlVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

class D3dxTextureGl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(create_gl_device(screen_present_params(), &d3d_, &dev_)); }
  // The device goes before the object that created it. Its last release must answer 0, so a
  // reference still held on the device makes the test fail.
  void TearDown() override {
    if (dev_) {
      EXPECT_EQ(dev_->release(), 0u);
    }
    if (d3d_) d3d_->release();
  }

  // Draws the texture on the 64 x 64 square at (0, 0) over a grey background, point-sampled,
  // optionally alpha-blended, and answers the presented image as 0xAARRGGBB words.
  std::vector<uint32_t> draw(GpuTexture* t, bool blend) {
    dev_->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    dev_->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->set_render_state(D3DRS_LIGHTING, 0);
    dev_->set_render_state(D3DRS_ZENABLE, 0);
    dev_->set_render_state(D3DRS_ALPHABLENDENABLE, blend ? 1 : 0);
    dev_->set_render_state(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->set_render_state(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->set_texture_stage_state(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    dev_->set_texture_stage_state(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    // Point sampling without mip levels keeps neighbouring texels from mixing, which lets most
    // tests ask for exact colours.
    dev_->set_texture_stage_state(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    dev_->set_texture(0, t);
    // Direct3D 8 puts pixel centres on whole coordinates, so the corners are moved by half a
    // pixel. The square then covers pixels 0 to 63 exactly, and a 4 x 4 texture gets 16 x 16
    // pixels for each texel.
    const std::vector<TlVertex> v = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                     {63.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                     {-0.5f, 63.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                     {63.5f, 63.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    GpuVertexBuffer* vb = nullptr;
    EXPECT_EQ(dev_->create_vertex_buffer(uint32_t(v.size() * sizeof(TlVertex)), D3DUSAGE_WRITEONLY, 0x144,
                                         D3DPOOL_MANAGED, &vb),
              D3D_OK);
    uint8_t* p = nullptr;
    vb->lock(0, 0, &p, 0);
    std::memcpy(p, v.data(), v.size() * sizeof(TlVertex));
    vb->unlock();
    dev_->set_stream_source(0, vb, sizeof(TlVertex));
    dev_->set_vertex_shader(0x144);
    dev_->begin_scene();
    EXPECT_EQ(dev_->draw_primitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    dev_->end_scene();
    // The buffer and the texture are unbound before release, so the device does not keep them in
    // use after the draw.
    dev_->set_stream_source(0, nullptr, 0);
    dev_->set_texture(0, nullptr);
    vb->release();
    dev_->present();
    GpuSurface* s = nullptr;
    // The front buffer is copied at the size of the whole screen, so the surface is 1024 x 768
    // although just its top-left 64 x 64 pixels are kept.
    EXPECT_EQ(dev_->create_image_surface(1024, 768, D3DFMT_A8R8G8B8, &s), D3D_OK);
    EXPECT_EQ(dev_->get_front_buffer(s), D3D_OK);
    GpuLockedRect r;
    s->lock_rect(&r, nullptr, D3DLOCK_READONLY);
    std::vector<uint32_t> px(64 * 64);
    // Rows are pitch bytes apart, far more than the 256 bytes taken from each.
    for (int y = 0; y < 64; ++y)
      std::memcpy(&px[y * 64], static_cast<uint8_t*>(r.bits) + y * r.pitch, 64 * 4);
    s->unlock_rect();
    s->release();
    return px;
  }

  // The caller releases the texture. A failed load is recorded with its reason but does not end
  // the test.
  GpuTexture* load(const Bytes& file) {
    GpuTexture* t = nullptr;
    EXPECT_EQ(d3dx_create_texture_from_file_in_memory(dev_, file.data(), uint32_t(file.size()), &t), D3D_OK)
        << d3dx_last_error();
    return t;
  }

  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* dev_ = nullptr;
};

// The colour at the centre of texel (tx, ty) of a 4 x 4 texture drawn on the square.
uint32_t texel(const std::vector<uint32_t>& px, int tx, int ty) {
  // Texel (1, 0) is read at pixel (24, 8), well away from its edges. Alpha is forced to 255, so
  // comparisons are about colour alone.
  return px[(ty * 16 + 8) * 64 + tx * 16 + 8] | 0xFF000000;
}

// Compares blue, green and red separately and ignores alpha; a difference equal to the tolerance
// still passes.
bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > tolerance) return false;
  return true;
}

// A 4 x 4 picture: top half red, bottom half blue, the top-left texel green.
uint32_t picture(int x, int y) {
  // The single green corner gives away a picture that is flipped or mirrored, and the red and blue
  // halves one whose channels are swapped.
  if (x == 0 && y == 0) return 0xFF00FF00;
  return y < 2 ? 0xFFFF0000 : 0xFF0000FF;
}

void expect_picture(const std::vector<uint32_t>& px, int tolerance, const char* what) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_TRUE(near(texel(px, x, y), picture(x, y), tolerance))
          << what << " texel " << x << "," << y << std::hex << " got " << texel(px, x, y) << " want "
          << picture(x, y);
}

// Writes the picture as file rows, blue byte first. With bottom_up the last row, y 3, goes out
// first, as BMP and plain TGA files expect; alpha is written for 4-byte pixels only.
Bytes bgra_rows(bool bottom_up, int bytes_per_pixel, int row_pad) {
  Bytes out;
  for (int i = 0; i < 4; ++i) {
    const int y = bottom_up ? 3 - i : i;
    for (int x = 0; x < 4; ++x) {
      const uint32_t c = picture(x, y);
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
      out.push_back(uint8_t(c >> 16));
      if (bytes_per_pixel == 4) out.push_back(uint8_t(c >> 24));
    }
    out.insert(out.end(), size_t(row_pad), 0);
  }
  return out;
}

TEST_F(D3dxTextureGl, UncompressedFileKindsDraw) {
  // The BMP needs no row padding, since 4 pixels of 3 bytes make 12, already a multiple of 4.
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"dds A8R8G8B8", dds(dds_argb8, 4, 4, 0, false, bgra_rows(false, 4, 0))},
      {"dds R8G8B8", dds(dds_rgb8, 4, 4, 0, false, bgra_rows(false, 3, 0))},
      {"tga 24 bottom-up", tga(2, 4, 4, 24, 0, bgra_rows(true, 3, 0))},
      {"tga 32 top-down", tga(2, 4, 4, 32, 0x28, bgra_rows(false, 4, 0))},
      {"bmp 24", bmp(4, 4, 24, bgra_rows(true, 3, 0))},
  };
  for (const auto& c : cases) {
    GpuTexture* t = load(c.file);
    ASSERT_NE(t, nullptr) << c.name;
    expect_picture(draw(t, false), 0, c.name);
    t->release();
  }
}

TEST_F(D3dxTextureGl, R5G6B5DdsDraws) {
  Bytes rows;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t c = picture(x, y);
      // Keeps the top 5, 6 and 5 bits: full red gives 0xF800, green 0x07E0 and blue 0x001F. The
      // picture uses only 0 and 255 per channel, so it survives this without loss and can be
      // compared exactly.
      const uint16_t v = uint16_t((c >> 16 & 0xF8) << 8 | (c >> 8 & 0xFC) << 3 | (c & 0xF8) >> 3);
      rows.push_back(uint8_t(v));
      rows.push_back(uint8_t(v >> 8));
    }
  GpuTexture* t = load(dds(dds_r5g6b5, 4, 4, 0, false, rows));
  expect_picture(draw(t, false), 0, "R5G6B5");
  t->release();
}

// DXT blocks: colour 0 red 0xF800, colour 1 blue 0x001F; rows 0-1 index 0, rows 2-3 index 1.
const Bytes kColourBlock = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};

TEST_F(D3dxTextureGl, CompressedDdsStaysCompressedAndDraws) {
  GpuTexture* t = load(dds(dds_dxt1, 4, 4, 0, false, kColourBlock));
  GpuSurfaceDesc d;
  t->get_level_desc(0, &d);
  // The loader must keep the blocks as they are, not unpack them to a plain format.
  EXPECT_EQ(d.format, uint32_t(D3DFMT_DXT1));
  const auto px = draw(t, false);
  EXPECT_EQ(texel(px, 1, 0), 0xFFFF0000u);
  EXPECT_EQ(texel(px, 3, 1), 0xFFFF0000u);
  EXPECT_EQ(texel(px, 0, 2), 0xFF0000FFu);
  EXPECT_EQ(texel(px, 3, 3), 0xFF0000FFu);
  t->release();

  // DXT5: alpha 255 (index 0) for the top half, alpha 0 (index 1) below; blended over grey.
  Bytes dxt5 = {255, 0, 0, 0, 0, 0x49, 0x92, 0x24};
  // The alpha half of a DXT5 block comes first: two end values, then sixteen 3-bit indices, lowest
  // bits first. The last three bytes read as 0x249249, which is index 1 eight times.
  dxt5.insert(dxt5.end(), kColourBlock.begin(), kColourBlock.end());
  t = load(dds(dds_dxt5, 4, 4, 0, false, dxt5));
  const auto blended = draw(t, true);
  EXPECT_EQ(texel(blended, 2, 0), 0xFFFF0000u);
  EXPECT_EQ(texel(blended, 2, 3), 0xFF808080u) << "transparent texels show the background";
  t->release();

  // DXT3: explicit 4-bit alpha, 0xF for the top half, 0 below.
  Bytes dxt3 = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // Sixteen texels of 4 bits fill the 8 alpha bytes, two bytes a row, and the colour block
  // follows.
  dxt3.insert(dxt3.end(), kColourBlock.begin(), kColourBlock.end());
  t = load(dds(dds_dxt3, 4, 4, 0, false, dxt3));
  const auto blended3 = draw(t, true);
  EXPECT_EQ(texel(blended3, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(texel(blended3, 1, 2), 0xFF808080u);
  t->release();
}

// The colour edge at row 16 lies on a block boundary, so no compressed block mixes red and blue
// and the halves stay nearly pure.
Bytes jpeg_picture() {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer itself and sets out and size when compression finishes.
  // The bytes are therefore copied after jpeg_finish_compress, and the buffer is freed here, as
  // jpeg_destroy_compress leaves it alone.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 32;
  info.image_height = 32;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(32 * 3);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint32_t c = y < 16 ? 0xFF0000 : 0x0000FF;
      row[x * 3] = uint8_t(c >> 16);
      row[x * 3 + 1] = uint8_t(c >> 8);
      row[x * 3 + 2] = uint8_t(c);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

TEST_F(D3dxTextureGl, JpegDraws) {
  GpuTexture* t = load(jpeg_picture());
  const auto px = draw(t, false);
  // The file is 32 x 32, so texel() here just names sample points: (1, 0) reads file pixel (12, 4)
  // in the red half and (2, 3) reads (20, 28) in the blue half.
  EXPECT_TRUE(near(texel(px, 1, 0), 0xFFFF0000, 24)) << std::hex << texel(px, 1, 0);
  EXPECT_TRUE(near(texel(px, 2, 3), 0xFF0000FF, 24)) << std::hex << texel(px, 2, 3);
  t->release();
}

}  // namespace

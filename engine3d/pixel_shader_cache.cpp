/*
 * Creates clip shaders on demand and keeps them in a growing array of pointers searched by stage
 * mode. The entries and the array are owned here; release frees them along with the device's
 * shaders, and the destructor ends up there too. set_constants fills register 0 and uses the entry
 * just to check that there is one.
 */
#include "engine3d/pixel_shader_cache.h"

#include "engine3d/render_device.h"
#include "foundation/file_mem.h"
#include "foundation/mem.h"

static const char* const MEM_SOURCE = "pshader";

PixelShaderCache::PixelShaderCache() : entries(nullptr), capacity(0), count(0) {}

PixelShaderCache::~PixelShaderCache() {
  destroy();
}

const char* PixelShaderCache::file_for(uint32_t stage_mode) {
  switch (stage_mode) {
    case 1:
    case 0x20020:
      return "SHADER\\clip_at.pso";
    case 0x20000:
      return "SHADER\\clip_am.pso";
    default:
      return nullptr;
  }
}

PixelShaderCache::Entry* PixelShaderCache::get_clip_shader(uint8_t format, uint32_t stage_mode) {
  GpuDevice* device = render_device.device;
  if (!device || render_device.caps.pixel_shader_version < d3dps_version(1, 0) || format != 7 ||
      render_device.caps.max_user_clip_planes != 0)
    return nullptr;
  uint32_t planes = 0;
  // This test comes before the search, so a shader already in the cache is still withheld while no
  // clip plane is enabled.
  if (device->get_render_state(D3DRS_CLIPPLANEENABLE, &planes) != D3D_OK || planes == 0) return nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (entries[i]->key == stage_mode) return entries[i];
  const char* name = file_for(stage_mode);
  if (!name) return nullptr;
  FileMem file;
  if (!file.load(name)) return nullptr;
  uint32_t handle = 0;
  // The size goes in as 32-bit words, so a 200-byte file passes 50.
  GpuResult r = file.data ? device->create_pixel_shader(reinterpret_cast<const uint32_t*>(file.data),
                                                        file.data_size / 4, &handle)
                          : D3DERR_INVALIDCALL;
  file.close();
  if (r != D3D_OK) return nullptr;
  // Capacity grows 0, 2, 4, so the third shader moves two pointers to a new array. The entries
  // themselves stay put, and an Entry* handed out earlier remains valid until release.
  if (count == capacity) {
    int32_t grown = capacity + 2;
    auto** bigger = static_cast<Entry**>(mem.get(sizeof(Entry*) * grown, MEM_SOURCE, __LINE__));
    for (int32_t i = 0; i < count; ++i) bigger[i] = entries[i];
    if (entries) mem.del(entries, MEM_SOURCE, __LINE__);
    entries = bigger;
    capacity = grown;
  }
  auto* entry = static_cast<Entry*>(mem.get(sizeof(Entry), MEM_SOURCE, __LINE__));
  entry->key = stage_mode;
  entry->handle = handle;
  entries[count++] = entry;
  return entry;
}

void PixelShaderCache::set_constants(const Entry* entry, int tinted) {
  if (!entry || !render_device.device) return;
  float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (tinted) {
    // The texture factor as a colour: each channel scaled into 0..1, the range of the shader's registers.
    uint32_t factor = 0xFFFFFFFF;
    // The bytes run alpha, red, green, blue from the top: 0xFF804020 gives c = 0.502, 0.251,
    // 0.125, 1.
    render_device.device->get_render_state(D3DRS_TEXTUREFACTOR, &factor);
    c[0] = float((factor >> 16) & 255) / 255.0f;
    c[1] = float((factor >> 8) & 255) / 255.0f;
    c[2] = float(factor & 255) / 255.0f;
    c[3] = float(factor >> 24) / 255.0f;
  }
  render_device.device->set_pixel_shader_constant(0, c, 1);
}

void PixelShaderCache::release() {
  for (int32_t i = 0; i < count; ++i) {
    if (render_device.device) render_device.device->delete_pixel_shader(entries[i]->handle);
    mem.del(entries[i], MEM_SOURCE, __LINE__);
  }
  if (entries) mem.del(entries, MEM_SOURCE, __LINE__);
  // Clearing all three fields lets release run again without freeing twice, and lets
  // get_clip_shader start filling from nothing.
  entries = nullptr;
  capacity = 0;
  count = 0;
}

void PixelShaderCache::destroy() {
  release();
}

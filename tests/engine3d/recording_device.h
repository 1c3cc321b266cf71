// The render device on the recording backend: start and stop shared by the device tests, and the
// matrix helpers they compare transforms with.
#pragma once

#include <initializer_list>

#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "platform/gpu/gpu_options.h"
#include "platform/gpu/gpu_recording.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

// Selects the recording backend with a fresh recorder, default options and a clean clock.
inline void use_recording_backend() {
  gpu_select_backend(GpuBackend::recording);
  gpu_recorder.reset();
  gpu_options.reset();
  config.set_defaults();
  sys.fast_present = 1;
  frame_clock.real_ms = 0;
  captured_boxes().clear();
  os::Path::forget_listings();
}

// Releases the device and goes back to the OpenGL backend.
inline void leave_recording_backend() {
  render_device.release();
  gpu_select_backend(GpuBackend::opengl);
  gpu_options.reset();
  os::Path::forget_listings();
}

// A 1024 x 768 X8R8G8B8 device of a new recording Direct3D object.
inline void create_recording_device(GpuDirect3D** d3d, GpuDevice** device) {
  gpu_recorder.reset();
  *d3d = gpu_create_recording_direct3d();
  GpuPresentParams params;
  params.back_buffer_width = 1024;
  params.back_buffer_height = 768;
  params.back_buffer_format = D3DFMT_X8R8G8B8;
  params.back_buffer_count = 1;
  ASSERT_EQ(
      (*d3d)->create_device(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, device),
      D3D_OK);
}

// A matrix from its rows.
inline GpuMatrix rows(std::initializer_list<std::initializer_list<float>> r) {
  GpuMatrix m;
  int i = 0;
  for (auto& row : r) {
    int j = 0;
    for (float v : row) m.m[i][j++] = v;
    ++i;
  }
  return m;
}

// Row-vector matrix product, written out here so the tests do not share the engine's math.
inline GpuMatrix mul(const GpuMatrix& x, const GpuMatrix& y) {
  GpuMatrix out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += x.m[i][k] * y.m[k][j];
      out.m[i][j] = sum;
    }
  return out;
}

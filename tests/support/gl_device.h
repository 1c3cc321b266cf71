// Devices of the OpenGL backend for the pixel tests: the stand-in's own device on a hidden window,
// and the engine's render device on it.
#pragma once

#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "game/config.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_options.h"
#include "tests/support/test_support.h"

// One 1024 x 768 X8R8G8B8 back buffer, flipped.
inline GpuPresentParams screen_present_params() {
  GpuPresentParams params;
  params.back_buffer_width = 1024;
  params.back_buffer_height = 768;
  params.back_buffer_format = D3DFMT_X8R8G8B8;
  params.back_buffer_count = 1;
  params.swap_effect = D3DSWAPEFFECT_FLIP;
  return params;
}

// A new Direct3D object of the OpenGL backend and a device on it, with default options.
inline void create_gl_device(GpuPresentParams params, GpuDirect3D** d3d, GpuDevice** device) {
  gpu_options.reset();
  gpu_select_backend(GpuBackend::opengl);
  *d3d = gpu_create_direct3d();
  ASSERT_NE(*d3d, nullptr);
  ASSERT_EQ(
      (*d3d)->create_device(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, device),
      D3D_OK);
}

// The render device's frame made `width` x `height` through the display request and device reset
// that the options' resolution takes (the frame itself keeps the size it was created with there);
// with no window the window's part is taken as done.
inline void resize_gl_render_device(int width, int height) {
  render_device.present_params.back_buffer_width = uint32_t(width);
  render_device.present_params.back_buffer_height = uint32_t(height);
  render_device.set_window_display = [](void*, int, int, bool) { return true; };
  render_device.request_display(DisplaySettings{width, height, 0, 1});
  render_device.reset_device();
  render_device.set_window_display = nullptr;
  ASSERT_EQ(render_device.display.width, width) << render_device.display_message;
  ASSERT_EQ(render_device.display.height, height);
}

// The render device created on the OpenGL backend with default options, without a window.
inline void create_gl_render_device() {
  gpu_select_backend(GpuBackend::opengl);
  gpu_options.reset();
  config.set_defaults();
  sys.fast_present = 1;
  sys.hwnd = nullptr;
  ASSERT_EQ(render_device.create(sys.video_options()), 1);
}

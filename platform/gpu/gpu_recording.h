// The recording backend: a device that draws nothing, logs every call as a text line and answers
// from a configurable fake adapter, so tests can check what the engine asks of the device.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

struct GpuRecorder {
  GpuRecorder() { reset(); }
  // Adapters and their display modes, in enumeration order.
  std::vector<std::vector<GpuDisplayMode>> adapters;
  // Formats accepted as render targets and back buffers.
  std::vector<uint32_t> render_target_formats;
  // Depth-stencil formats accepted (gpu_options.depth_formats replaces them when set).
  std::vector<uint32_t> depth_formats;
  // Depth formats that do not match a render-target format: pairs {render target, depth}.
  std::vector<std::pair<uint32_t, uint32_t>> depth_mismatches;
  // Texture formats accepted by check_device_format and create_texture (empty: all).
  std::vector<uint32_t> texture_formats;
  GpuCaps caps;
  // The description every adapter reports.
  std::string adapter_description;
  // Calls that fail, by name ("CreateDevice", "GetDeviceCaps", "AdapterCaps", "GetBackBuffer",
  // "GetDepthStencilSurface", "Reset", "Present", "CreateVertexBuffer", "CreateIndexBuffer",
  // "LockVertexBuffer", "LockIndexBuffer", "CreateTexture", "CreateDepthStencilSurface",
  // "CreatePixelShader", "CreateVertexShader", "EnumAdapterModes"), with the result they answer.
  std::map<std::string, GpuResult> failures;
  // What test_cooperative_level answers while the device is lost.
  GpuResult lost_level = D3DERR_DEVICENOTRESET;
  // Every call, one line each ("Present", "SetRenderState 22 2", ...).
  std::vector<std::string> log;
  // The GLSL body of the last vertex shader created.
  std::string last_vertex_shader;
  // The device created last (not referenced).
  GpuDevice* device = nullptr;

  // Back to one adapter with 1024 x 768 modes (X8R8G8B8 and R5G6B5 at 60 Hz), every common format
  // accepted, caps of a hardware device with shaders, no failures and an empty log.
  void reset();
  // Lines that start with `prefix`.
  std::vector<std::string> lines(const std::string& prefix) const;
  int count(const std::string& prefix) const { return static_cast<int>(lines(prefix).size()); }
  GpuResult failure(const char* name) const;
  void add(const std::string& line) { log.push_back(line); }
};

extern GpuRecorder gpu_recorder;

GpuDirect3D* gpu_create_recording_direct3d();

// The OpenGL backend of the graphics stand-in (4.5 compatibility profile through SDL2).
//
// The back buffer is an off-screen 1024 x 768 (or as asked) target; present runs it through the
// gamma ramp into the front image (which get_front_buffer reads) and shows that scaled to the
// window with its aspect kept. A device created without a window draws off screen only.
//
// Vertex shaders given to create_vertex_shader are GLSL statements run inside main() with:
//   inputs   vec4 v0 .. v16 (the declared registers; undeclared ones read (0, 0, 0, 1)),
//   uniform  vec4 c[96] (the vertex shader constants),
//   outputs  vec4 oPos (clip space, depth 0..1), oD0, oD1, oT[4], float oFog, oPts.
//
// The fixed-function pipeline (lighting, texture coordinates, the texture-stage combiner, fog) is
// generated GLSL (gpu_ffp.h), one program per combination of the states that shape the code, kept for
// the device's life; other state values are uniforms.
#pragma once

#include "platform/gpu/gpu.h"

GpuDirect3D* gpu_create_gl_direct3d();

// Stand-in only: how many programs an OpenGL device has linked (0 for another device).
uint64_t gpu_gl_programs_built(GpuDevice* device);

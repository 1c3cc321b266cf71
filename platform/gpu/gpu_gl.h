// The OpenGL backend of the graphics stand-in (4.5 compatibility profile through SDL2).
//
// The back buffer is an off-screen 1024 x 768 (or as asked) target. Present shows it in the window:
// through the gamma ramp when the ramp is not the identity, one to one when the window has the back
// buffer's size, else scaled with the aspect kept. get_front_buffer reads the image last presented. A
// device created without a window draws off screen only.
//
// Presents to a window follow the display: with vertical sync, and never more often than the
// display's refresh rate (60 a second on a virtual display or a software renderer, where vertical sync
// does not hold the program back). TESS_NO_PACING=1 in the environment turns both off (benchmarks). On
// a virtual display (SDL's offscreen and dummy drivers) nothing is shown: presents keep the pace only.
//
// Vertex shaders given to create_vertex_shader are GLSL statements run inside main() with:
//   inputs   vec4 v0 .. v16 (the declared registers; undeclared ones read (0, 0, 0, 1)),
//   uniform  vec4 c[96] (the vertex shader constants),
//   outputs  vec4 oPos (clip space, depth 0..1), oD0, oD1, oT[4], float oFog, oPts.
//
// The fixed-function pipeline (lighting, texture coordinates, the texture-stage combiner, fog) is
// generated GLSL (gpu_ffp.h), one program per combination of the states that shape the code, kept for
// the device's life; other state values are uniforms. A draw sends only the state groups that changed
// since the last, and within a group only the values that differ from what the context holds.
//
// While warming up (set_warm_up), draws go to a hidden 1 x 1 target with the formats of the current
// targets, each drawing only its first primitive, and clears do nothing. Drawn so ahead of time
// (behind a load screen or in a load step), a scene's state combinations have their programs linked
// and the software rasteriser's code for them built before the frame that first shows them. Each
// time warming up goes on, one program or combination is built at most (50 to 500 ms each): a later
// draw that needs another is put off (warm_up_put_off), so that a caller's step stays short.
#pragma once

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_device_state.h"

GpuDirect3D* gpu_create_gl_direct3d();

// Stand-in only: what an OpenGL device has done, for tests and benchmarks.
struct GpuGlStats {
  uint64_t programs_built = 0;  // programs linked
  uint64_t keys_built = 0;      // program keys made from the states that shape code
  uint64_t state_calls = 0;     // GL calls that set state or uniforms for draws
  uint64_t draws = 0;
  uint64_t front_copies = 0;  // presented pictures copied aside before the back buffer was drawn on
  uint64_t ramp_passes = 0;   // full-screen passes that put the picture through the gamma ramp
  // Draws with a combination of program, vertex layout, targets' formats, textures' kinds and formats,
  // samplers and blend, depth, stencil and alpha states not drawn before: the software rasteriser
  // builds machine code for each at its first draw.
  uint64_t variants_drawn = 0;
  uint64_t warm_draws = 0;  // draws made while warming up
  // Draws at which each group (GpuStateGroup) was sent.
  uint64_t groups_sent[gpu_state_group_count] = {};
};

// The counts of an OpenGL device (all zero for another device).
GpuGlStats gpu_gl_stats(GpuDevice* device);
// Stand-in only: how many programs an OpenGL device has linked (0 for another device).
uint64_t gpu_gl_programs_built(GpuDevice* device);

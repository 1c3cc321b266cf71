// Shape tests over arbitrary shapes and motions. The bytes give bounded numbers (whole sixty-fourths
// from -512 to 512, zero included), shape kinds, turns and scales; every swept, overlap, segment and
// clipping test and the quartic root finder run on them. A test that reports a hit writes a fraction
// within 0..1; nothing answers a value that is not a number, reads outside its input or crashes.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "foundation/byte_io.h"
#include "foundation/v3d_lib.h"
#include "fuzz/fuzz_support.h"
#include "physics/contact_geometry.h"
#include "physics/cylinder_sweep.h"
#include "physics/obb_sweep.h"
#include "physics/outcode_clip.h"
#include "physics/overlap_tests.h"
#include "physics/segment_casts.h"
#include "physics/swept_shapes.h"

namespace {

// Turns the fuzz bytes into bounded values, taken in call order. Once the bytes run out, numbers
// and bytes read as zero, so a short input still builds a full set of shapes, the later ones
// degenerate.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : in_(data, size) {}
  // Two bytes are read as a signed 16-bit value: 0xFFC0 is -64 and gives -1.0. A single byte left
  // over gives 0 and stays unread, so byte() can still take it.
  float number() { return float(int16_t(in_.left() >= 2 ? in_.u16() : 0)) / 64.0f; }
  float length() { return std::fabs(number()); }
  uint8_t byte() { return in_.left() >= 1 ? in_.u8() : 0; }
  D3DVECTOR vector() {
    // Separate declarators fix the reading order as x, y, z; as function arguments the three reads
    // could happen in any order.
    const float x = number(), y = number(), z = number();
    return {x, y, z};
  }
  BBox box() {
    const D3DVECTOR a = vector(), b = vector();
    // Sorting the two corners on each axis keeps min <= max, while equal coordinates still give a
    // flat box.
    BBox out;
    out.min = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    out.max = {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    return out;
  }
  Sphere sphere() {
    const D3DVECTOR c = vector();
    return {c, length()};
  }
  Cylinder cylinder() {
    const D3DVECTOR c = vector();
    const float r = length(), h = length();
    return {c, r, h};
  }
  D3DMATRIX placement() {
    D3DMATRIX m;
    // The second division brings the angles to between -8 and 8.
    const float h = number() / 64.0f, p = number() / 64.0f, r = number() / 64.0f;
    matrix_rotation_angles(m, h, p, r);
    matrix_set_position(m, vector());
    return m;
  }
  PlacedShape placed() {
    PlacedShape s;
    s.shape.kind = int32_t(byte() % 6) - 1;  // -1..4: unknown kinds too
    // All three shapes are filled whatever the kind, so a placed shape takes 44 bytes of a long
    // enough input and the kind byte does not shift what follows.
    s.shape.sphere = sphere();
    s.shape.box = box();
    s.shape.cylinder = cylinder();
    s.world = placement();
    // Steps of a quarter: byte 6 gives 1.5, and byte 17 gives 0, which collapses the shape to a
    // point.
    s.scale = float(byte() % 17) / 4.0f;  // 0 to 4
    // The scale goes into the rotation rows and leaves the position in row 3 alone. The matrix and
    // s.scale must agree, so change them together.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s.world.m[r][c] *= s.scale;
    return s;
  }

 private:
  bytes::Reader in_;
};

// A reported time is a fraction of the step.
void check_hit(bool hit, float t) {
  // Written as a negated range so that a NaN, which fails both comparisons, traps as well; t < 0
  // || t > 1 would let it through.
  if (hit && !(t >= 0.0f && t <= 1.0f)) __builtin_trap();
}

// Runs one test with t preset to -1, a value outside the valid range. A miss must leave it
// untouched, and a hit that forgets to write it fails check_hit.
template <class Test>
void sweep(Test&& test) {
  float t = -1.0f;
  const bool hit = test(t);
  if (!hit && t != -1.0f) __builtin_trap();
  check_hit(hit, t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static opens the maths library once per process, first from the program's folder and then
  // from the current one.
  static const bool math = v3d_lib.open(bin_dir().string() + "/") || v3d_lib.open("./");
  if (!math) std::abort();
  fuzz_guard([&] {
    // The order of reads below is the input format: adding or moving one changes what the later
    // bytes of saved inputs mean.
    Input in(data, size);
    const PlacedShape a = in.placed();
    const PlacedShape b = in.placed();
    const D3DVECTOR m = in.vector();
    sweep([&](float& t) { return sweep_placed_shapes(t, a, m, b); });
    // The same relative motion seen from the other shape. The two answers are not compared; each
    // is checked by itself.
    sweep([&](float& t) { return sweep_placed_shapes(t, b, -m, a); });
    (void)placed_shapes_overlap(a, b);

    const Sphere s1 = in.sphere(), s2 = in.sphere();
    const Cylinder c1 = in.cylinder(), c2 = in.cylinder();
    const BBox b1 = in.box(), b2 = in.box();
    const OrientedBox o1 = obb_from_box(in.box(), in.placement());
    const OrientedBox o2 = obb_from_box(in.box(), in.placement());
    const D3DVECTOR p = in.vector();
    // The plane is used as read, so its normal can have any length in range, zero included.
    const D3DXPLANE plane{in.number(), in.number(), in.number(), in.number()};
    const int axis = in.byte() % 4;
    const bool touching = in.byte() & 1;
    sweep([&](float& t) { return sweep_sphere_sphere(t, s1, m, s2); });
    sweep([&](float& t) { return sweep_sphere_axis_line(t, s1.centre, m, p, s1.radius, axis); });
    sweep([&](float& t) { return sweep_sphere_plane(t, s1, m, plane); });
    sweep([&](float& t) { return sweep_sphere_box(t, s1, m, b1); });
    sweep([&](float& t) { return sweep_sphere_obb(t, s1, m, o1); });
    sweep([&](float& t) { return sweep_obb_sphere(t, o1, m, s1); });
    sweep([&](float& t) { return sweep_box_sphere(t, b1, m, s1); });
    sweep([&](float& t) { return sweep_obb_box(t, o1, m, b1); });
    sweep([&](float& t) { return sweep_obb_into_box(t, o1, m, b1, touching); });
    sweep([&](float& t) { return sweep_box_obb(t, b1, m, o1); });
    sweep([&](float& t) { return sweep_obb_obb(t, o1, m, o2); });
    sweep([&](float& t) { return sweep_box_box(t, b1, m, b2); });
    sweep([&](float& t) { return sweep_sphere_cylinder(t, s1, m, c1); });
    sweep([&](float& t) { return sweep_cylinder_sphere(t, c1, m, s1); });
    sweep([&](float& t) { return sweep_cylinder_box(t, c1, m, b1); });
    sweep([&](float& t) { return sweep_box_cylinder(t, b1, m, c1); });
    sweep([&](float& t) { return sweep_cylinder_obb(t, c1, m, o1); });
    sweep([&](float& t) { return sweep_obb_cylinder(t, o1, m, c1); });
    sweep([&](float& t) { return sweep_cylinder_cylinder(t, c1, m, c2); });
    // Both radii come from length(), so they are not negative.
    sweep([&](float& t) { return sweep_sphere_ring(t, s1.centre, m, p, c1.radius, s1.radius); });
    // The segment tests report through t like the sweeps, so the same check covers them: untouched
    // on a miss, 0 to 1 on a hit.
    sweep([&](float& t) { return intersect_segment_box(t, p, m, b1.min, b1.max); });
    sweep([&](float& t) { return intersect_segment_cylinder(t, p, m, c1); });
    sweep([&](float& t) { return intersect_segment_sphere(t, p, m, s1); });
    sweep([&](float& t) { return intersect_segment_plane(t, p, m, plane); });

    (void)cylinder_overlaps_sphere(c1, s1);
    (void)cylinder_overlaps_box(c1, b1);
    (void)sphere_overlaps_box(s1, b1);
    (void)obb_overlaps_box(o1, b1);
    const D3DXPLANE p2{in.number(), in.number(), in.number(), in.number()};
    (void)cylinder_meets_cylinder_in_wedge(c1, plane, p2, c2);
    (void)cylinder_meets_sphere_in_wedge(c1, plane, p2, s1);
    (void)cylinder_meets_box_in_wedge(c1, plane, p2, b1.min, b1.max);

    float x0 = in.number(), y0 = in.number(), x1 = in.number(), y1 = in.number();
    (void)clip_segment_2d(x0, y0, x1, y1, b1.min.x, b1.max.x, b1.min.y, b1.max.y);
    (void)clip_segment_3d(p.x, p.y, p.z, m.x, m.y, m.z, b1.min.x, b1.max.x, b1.min.y, b1.max.y, b1.min.z,
                          b1.max.z);
    float poly[12];
    // At most 6 points of two floats each, which fills poly's 12 exactly; 0 tests an empty
    // polygon.
    const int n = in.byte() % 7;
    for (int i = 0; i < 2 * n; ++i) poly[i] = in.number();
    (void)polygon_overlaps_rect(poly, n, b1.min.x, b1.max.x, b1.min.y, b1.max.y);

    const double k[5] = {in.number(), in.number(), in.number(), in.number(), in.number()};
    const double root = first_root_in_range(k[0], k[1], k[2], k[3], k[4], 0.0, 1.0);
    // This holds for all coefficients, five zeros included.
    if (std::isnan(root)) __builtin_trap();
    // An answer is either -1 or a root inside the range asked for, 0 to 1. With k[0] and k[1] both
    // zero this check is skipped and just the NaN test applies.
    if ((k[0] != 0.0 || k[1] != 0.0) && root != -1.0 && !(root >= 0.0 && root <= 1.0)) __builtin_trap();
  });
  return 0;
}

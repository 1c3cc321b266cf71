/*
 * Finds the earliest fraction t of a motion at which two boxes touch. The three tests for pairs
 * with an oriented box first compare horizontal circles, then call sweep_obb_into_box in the frame
 * of each box in turn and keep the earlier contact. That function tries six faces through
 * sweep_obb_face, which reduces a contact to a 2D test in the face's plane. obb_local_frame
 * supplies the frames, and two axis-aligned boxes take a shorter way by time intervals. t is
 * written only on a hit, so the caller's value survives a miss.
 */
#include "physics/obb_sweep.h"

#include <cmath>

#include "physics/outcode_clip.h"
#include "physics/overlap_tests.h"
#include "physics/swept_shapes.h"

namespace {

// An axis lying in the face's plane: its extent along the face's normal is below this.
constexpr float FLAT_AXIS = 1e-4f;

float coord(const D3DVECTOR& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The axis of a face's normal: x when a is not 0, else y when b is not 0, else z.
int face_axis(const D3DXPLANE& face) {
  return face.a != 0.0f ? 0 : face.b != 0.0f ? 1 : 2;
}

// The two in-plane axes of a face across axis k, in the order of its 2D coordinates.
void plane_axes(int k, int& u, int& v) {
  // For k = 1 this gives u = 0 and v = 2, so the 2D coordinates are x and z.
  u = k == 0 ? 1 : 0;
  v = k == 2 ? 1 : 2;
}

// With z set to 0 here and the motion's z dropped in circles_meet, the sphere sweep measures
// horizontal distance alone. Heights are left to the later tests.
Sphere horizontal_circle(D3DVECTOR centre, float radius) {
  return Sphere{{centre.x, centre.y, 0.0f}, radius};
}

// The radius of the circle through the corners of the footprint: 6 by 8 gives sqrt(36 + 64) / 2 =
// 5.
float half_horizontal_diagonal(const BBox& box) {
  const float dx = box.max.x - box.min.x;
  const float dy = box.max.y - box.min.y;
  return std::sqrt(dx * dx + dy * dy) / 2.0f;
}

// axis_z does not enter, so the circle encloses the footprint of a box whose axis_z is vertical.
float half_axes_diagonal(const OrientedBox& box) {
  return std::sqrt(length_sq(box.axis_x) + length_sq(box.axis_y)) / 2.0f;
}

D3DVECTOR centre_of(const BBox& box) {
  return (box.min + box.max) * 0.5f;
}

// The horizontal pre-filter of the box tests; false when the circles never meet, else whether they
// touch at the start.
bool circles_meet(bool& started_touching, Sphere moving, D3DVECTOR motion, Sphere standing) {
  float t = 1.0f;
  if (!sweep_sphere_sphere(t, moving, {motion.x, motion.y, 0.0f}, standing)) return false;
  started_touching = t == 0.0f;
  return true;
}

}  // namespace

// Each axis holds a full edge, neither a half edge nor a unit vector. That is why corners are
// formed elsewhere as the centre plus or minus 0.5 of each axis.
OrientedBox OrientedBox::from_box(const BBox& box) {
  OrientedBox o;
  o.axis_x = {box.max.x - box.min.x, 0.0f, 0.0f};
  o.axis_y = {0.0f, box.max.y - box.min.y, 0.0f};
  o.axis_z = {0.0f, 0.0f, box.max.z - box.min.z};
  o.centre = centre_of(box);
  return o;
}

OrientedBox obb_from_box(const BBox& box, const D3DMATRIX& matrix) {
  OrientedBox o = OrientedBox::from_box(box);
  obb_transform(o, matrix);
  return o;
}

// Edge lengths live in the axes themselves, so a scale in the matrix resizes the box without
// further work.
void obb_transform(OrientedBox& box, const D3DMATRIX& matrix) {
  vector_transform(box.axis_x, matrix);
  vector_transform(box.axis_y, matrix);
  vector_transform(box.axis_z, matrix);
  point_transform(box.centre, matrix);
}

// The whole box is copied before it is changed, so out and in may be the same object.
void obb_transform_copy(OrientedBox& out, const OrientedBox& in, const D3DMATRIX& matrix) {
  out = in;
  obb_transform(out, matrix);
}

// The unit axes become the matrix columns, so a row vector times the matrix yields its dot product
// with each axis, and the last row brings the minimum corner to the origin. This needs axes at
// right angles. An unrotated box with edges of 2 centred at (10, 0, 0) has o = (9, -1, -1), and
// its centre lands on (1, 1, 1), the middle of 0 to 2.
bool obb_local_frame(const OrientedBox& box, BBox& box_out, D3DMATRIX& matrix_out) {
  const float lx = length(box.axis_x);
  const float ly = length(box.axis_y);
  const float lz = length(box.axis_z);
  // Written as a negated test so that a length that is not a number is refused along with 0.
  if (!(lx > 0.0f && ly > 0.0f && lz > 0.0f)) return false;
  const D3DVECTOR ux = box.axis_x * (1.0f / lx);
  const D3DVECTOR uy = box.axis_y * (1.0f / ly);
  const D3DVECTOR uz = box.axis_z * (1.0f / lz);
  const D3DVECTOR o = box.centre - (box.axis_x + box.axis_y + box.axis_z) * 0.5f;
  box_out.min = {0.0f, 0.0f, 0.0f};
  box_out.max = {lx, ly, lz};
  matrix_out = D3DMATRIX{{{ux.x, uy.x, uz.x, 0.0f},
                          {ux.y, uy.y, uz.y, 0.0f},
                          {ux.z, uy.z, uz.z, 0.0f},
                          {-dot_product(ux, o), -dot_product(uy, o), -dot_product(uz, o), 1.0f}}};
  return true;
}

// Two cheap rejections come first, one along the rectangle's axes and one along a's, and the exact
// overlap test runs only for what they leave.
bool obb_touches_face(const OrientedBox& a, D3DXPLANE face, D3DVECTOR size) {
  const int k = face_axis(face);
  const float along = k == 0 ? face.a : k == 1 ? face.b : face.c;
  // A negative normal component means the face at coordinate 0, a positive one the far face at the
  // box's size.
  const float f = along < 0.0f ? 0.0f : coord(size, k);
  float lo[3] = {0.0f, 0.0f, 0.0f};
  float hi[3] = {size.x, size.y, size.z};
  // Flattening the face's own axis makes the rectangle a box without thickness, so corners that
  // all lie on one side of the plane share an outcode bit too.
  lo[k] = hi[k] = f;
  uint32_t all = ~0u;
  for (int n = 0; n < 8; ++n) {
    const float sx = (n & 4) ? 0.5f : -0.5f;
    const float sy = (n & 2) ? 0.5f : -0.5f;
    const float sz = (n & 1) ? 0.5f : -0.5f;
    const D3DVECTOR p = a.centre + a.axis_x * sx + a.axis_y * sy + a.axis_z * sz;
    all &= outcode_3d(p.x, p.y, p.z, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  }
  // A bit left here means that all eight corners lie beyond the same bound, so a cannot reach the
  // rectangle. Zero proves no contact yet.
  if (all != 0) return false;

  D3DVECTOR rect[4];
  if (k == 0) {
    rect[0] = {f, 0.0f, 0.0f}, rect[1] = {f, size.y, 0.0f}, rect[2] = {f, size.y, size.z},
    rect[3] = {f, 0.0f, size.z};
  } else if (k == 1) {
    rect[0] = {0.0f, f, 0.0f}, rect[1] = {size.x, f, 0.0f}, rect[2] = {size.x, f, size.z},
    rect[3] = {0.0f, f, size.z};
  } else {
    rect[0] = {0.0f, 0.0f, f}, rect[1] = {size.x, 0.0f, f}, rect[2] = {size.x, size.y, f},
    rect[3] = {0.0f, size.y, f};
  }
  // Two opposite corners are enough to place all six face planes: low lies on the three faces at
  // the negative ends of the axes, high on the three at the positive ends.
  const D3DVECTOR diagonal = (a.axis_x + a.axis_y + a.axis_z) * 0.5f;
  const D3DVECTOR low = a.centre - diagonal;
  const D3DVECTOR high = a.centre + diagonal;
  const D3DVECTOR points[6] = {low, low, low, high, high, high};
  const D3DVECTOR normals[6] = {-a.axis_x, -a.axis_y, -a.axis_z, a.axis_x, a.axis_y, a.axis_z};
  for (int i = 0; i < 6; ++i) {
    D3DXPLANE plane;
    plane_from_point_normal(plane, points[i], normals[i]);
    bool all_beyond = true;
    // The comparison is strict, so a rectangle corner lying exactly in a's face plane does not
    // count as separated.
    for (const D3DVECTOR& corner : rect) all_beyond = all_beyond && plane_distance(plane, corner) > 0.0f;
    if (all_beyond) return false;
  }
  // The two quick rejections leave boxes that pass beside the rectangle's edges: decide exactly.
  BBox rect_box;
  rect_box.min = {lo[0], lo[1], lo[2]};
  rect_box.max = {hi[0], hi[1], hi[2]};
  return obb_overlaps_box(a, rect_box);
}

bool sweep_obb_face(float& t, const OrientedBox& a, D3DVECTOR motion, D3DXPLANE face, D3DVECTOR size) {
  const D3DVECTOR n{face.a, face.b, face.c};
  const D3DVECTOR axes[3] = {a.axis_x, a.axis_y, a.axis_z};
  float p[3];
  for (int i = 0; i < 3; ++i) p[i] = dot_product(axes[i], n);
  // half is how far a reaches from its centre along the normal, so a sphere of that radius meets
  // the plane at the same moment as the box. An unrotated box with edges 2, 4 and 6 has half = (0
  // + 0 + 6) / 2 = 3 against a z face.
  const float half = (std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2])) / 2.0f;
  float ts = 1.0f;
  if (!sweep_sphere_plane(ts, Sphere{a.centre, half}, motion, face)) return false;
  // The box already reaches the plane at the start. It counts as a hit only if the motion leads
  // against the normal and a really meets the rectangle; a box moving away or along the face is
  // let go.
  if (ts == 0.0f) {
    if (dot_product(n, motion) < 0.0f && obb_touches_face(a, face, size)) {
      t = 0.0f;
      return true;
    }
    return false;
  }

  const D3DVECTOR q = a.centre + motion * ts;
  const int k = face_axis(face);
  int cu = 0;
  int cv = 0;
  plane_axes(k, cu, cv);
  const float su = coord(size, cu);
  const float sv = coord(size, cv);
  bool flag[3];
  float sigma[3];
  int flags = 0;
  // sigma turns each axis to point along the normal, so subtracting half of each from q gives the
  // part that meets the plane. For p = (2, -1, 3), sigma is (1, -1, 1) and that corner lies (2 + 1
  // + 3) / 2 = 3 below the centre, which equals half. The number of flat axes then tells whether a
  // corner, an edge or a face leads.
  for (int i = 0; i < 3; ++i) {
    flag[i] = std::fabs(p[i]) < FLAT_AXIS;
    sigma[i] = p[i] < 0.0f ? -1.0f : 1.0f;
    flags += flag[i] ? 1 : 0;
  }

  bool hit = false;
  if (flags == 2) {
    // a's face across the unflagged axis lies in the plane: polygon against rectangle.
    const int iu = !flag[0] ? 0 : !flag[1] ? 1 : 2;
    const int iv = iu == 0 ? 1 : 0;
    const int iw = iu == 2 ? 1 : 2;
    const D3DVECTOR lead = axes[iu] * sigma[iu];
    const D3DVECTOR& v = axes[iv];
    const D3DVECTOR& w = axes[iw];
    // The corners go round the face in ring order, as polygon_overlaps_rect joins neighbouring
    // points into edges.
    const D3DVECTOR corners[4] = {q - (lead + v + w) * 0.5f, q - (lead - v + w) * 0.5f,
                                  q - (lead - v - w) * 0.5f, q - (lead + v - w) * 0.5f};
    float pts[8];
    for (int i = 0; i < 4; ++i) {
      pts[2 * i] = coord(corners[i], cu);
      pts[2 * i + 1] = coord(corners[i], cv);
    }
    hit = polygon_overlaps_rect(pts, 4, 0.0f, su, 0.0f, sv);
  } else if (flags == 1 || flags == 3) {
    // a's edge along the flagged axis lies in the plane: segment against rectangle.
    const int ie = flags == 3 ? 0 : flag[0] ? 0 : flag[1] ? 1 : 2;
    const int ig = ie == 0 ? 1 : 0;
    const int ih = ie == 2 ? 1 : 2;
    const D3DVECTOR side = axes[ig] * sigma[ig] + axes[ih] * sigma[ih];
    const D3DVECTOR from = q - (side + axes[ie]) * 0.5f;
    const D3DVECTOR to = q - (side - axes[ie]) * 0.5f;
    float x0 = coord(from, cu), y0 = coord(from, cv), x1 = coord(to, cu), y1 = coord(to, cv);
    hit = clip_segment_2d(x0, y0, x1, y1, 0.0f, su, 0.0f, sv);
  } else {
    // a's leading corner.
    const D3DVECTOR corner = q - (axes[0] * sigma[0] + axes[1] * sigma[1] + axes[2] * sigma[2]) * 0.5f;
    const float x = coord(corner, cu);
    const float y = coord(corner, cv);
    hit = 0.0f <= x && x <= su && 0.0f <= y && y <= sv;
  }
  if (hit) t = ts;
  return hit;
}

bool sweep_obb_into_box(float& t, const OrientedBox& a, D3DVECTOR motion, const BBox& b,
                        bool started_touching) {
  // The flag comes from the circles alone, so real contact is checked here, and a hit gives t = 0
  // whichever way the motion points. Corners of b inside a are not looked at; the callers cover
  // those by exchanging the roles.
  if (started_touching) {
    if (b.contains(a.centre)) {
      t = 0.0f;
      return true;
    }
    for (int n = 0; n < 8; ++n) {
      const float sx = (n & 4) ? 0.5f : -0.5f;
      const float sy = (n & 2) ? 0.5f : -0.5f;
      const float sz = (n & 1) ? 0.5f : -0.5f;
      if (b.contains(a.centre - a.axis_x * sx - a.axis_y * sy - a.axis_z * sz)) {
        t = 0.0f;
        return true;
      }
    }
  }
  const D3DVECTOR size = b.max - b.min;
  OrientedBox moved = a;
  // Only the centre moves, since the axes are directions. Afterwards b stands at (0, 0, 0) to
  // size, as sweep_obb_face requires.
  moved.centre -= b.min;
  // Normals point outward and the fourth number places the plane: z - size.z = 0 is the top, -x =
  // 0 the side at x = 0.
  const D3DXPLANE faces[6] = {{0.0f, 0.0f, 1.0f, -size.z}, {0.0f, 0.0f, -1.0f, 0.0f},
                              {1.0f, 0.0f, 0.0f, -size.x}, {0.0f, 1.0f, 0.0f, -size.y},
                              {-1.0f, 0.0f, 0.0f, 0.0f},   {0.0f, -1.0f, 0.0f, 0.0f}};
  bool hit = false;
  float best = 1.0f;
  for (const D3DXPLANE& face : faces) {
    float tf = 1.0f;
    if (sweep_obb_face(tf, moved, motion, face, size)) keep_earliest(hit, best, tf);
  }
  if (hit) t = best;
  return hit;
}

// One pass tries the leading parts of a against the faces of b, so a corner of b that runs into a
// face of a needs the second pass with the roles exchanged.
bool sweep_obb_box(float& t, const OrientedBox& a, D3DVECTOR motion, const BBox& b) {
  bool started = false;
  if (!circles_meet(started, horizontal_circle(a.centre, half_axes_diagonal(a)), motion,
                    horizontal_circle(centre_of(b), half_horizontal_diagonal(b))))
    return false;
  bool hit = false;
  float best = 1.0f;
  float tt = 1.0f;
  if (sweep_obb_into_box(tt, a, motion, b, started)) keep_earliest(hit, best, tt);
  // The other way round, in a's frame: b moves by -motion against a.
  BBox own;
  D3DMATRIX into;
  // If a has an edge of length 0 there is no such frame, and the result of the first pass stands.
  if (obb_local_frame(a, own, into)) {
    // The motion is turned as a direction, without translation. t is a fraction of the motion, so
    // values from both frames can be compared directly.
    D3DVECTOR back = -motion;
    vector_transform(back, into);
    if (sweep_obb_into_box(tt, obb_from_box(b, into), back, own, started)) keep_earliest(hit, best, tt);
  }
  if (hit) t = best;
  return hit;
}

bool sweep_box_obb(float& t, const BBox& a, D3DVECTOR motion, const OrientedBox& b) {
  bool started = false;
  if (!circles_meet(started, horizontal_circle(centre_of(a), half_horizontal_diagonal(a)), motion,
                    horizontal_circle(b.centre, half_axes_diagonal(b))))
    return false;
  bool hit = false;
  float best = 1.0f;
  float tt = 1.0f;
  // a is already axis-aligned in the outer frame, so this pass needs no matrix: b moves against it
  // by the reversed motion.
  if (sweep_obb_into_box(tt, b, -motion, a, started)) keep_earliest(hit, best, tt);
  BBox own;
  D3DMATRIX into;
  if (obb_local_frame(b, own, into)) {
    D3DVECTOR m = motion;
    vector_transform(m, into);
    if (sweep_obb_into_box(tt, obb_from_box(a, into), m, own, started)) keep_earliest(hit, best, tt);
  }
  if (hit) t = best;
  return hit;
}

// Neither box is aligned with the outer axes, so both passes need a local frame. A box with an
// edge of length 0 cannot be the standing one, and if both have such an edge the answer is false.
bool sweep_obb_obb(float& t, const OrientedBox& a, D3DVECTOR motion, const OrientedBox& b) {
  bool started = false;
  if (!circles_meet(started, horizontal_circle(a.centre, half_axes_diagonal(a)), motion,
                    horizontal_circle(b.centre, half_axes_diagonal(b))))
    return false;
  bool hit = false;
  float best = 1.0f;
  float tt = 1.0f;
  BBox own;
  D3DMATRIX into;
  if (obb_local_frame(b, own, into)) {
    OrientedBox moved;
    obb_transform_copy(moved, a, into);
    D3DVECTOR m = motion;
    vector_transform(m, into);
    if (sweep_obb_into_box(tt, moved, m, own, started)) keep_earliest(hit, best, tt);
  }
  if (obb_local_frame(a, own, into)) {
    OrientedBox moved;
    obb_transform_copy(moved, b, into);
    D3DVECTOR m = -motion;
    vector_transform(m, into);
    if (sweep_obb_into_box(tt, moved, m, own, started)) keep_earliest(hit, best, tt);
  }
  if (hit) t = best;
  return hit;
}

// Each axis gives the time span during which the two ranges overlap, and the boxes meet while all
// three spans do. With a from 0 to 1, b from 3 to 4 and a motion of 4, the four times are 0.5,
// 0.75, 0.75 and 1, so the span is 0.5 to 1. Taking the minimum and maximum of all four makes the
// sign of the motion irrelevant.
bool sweep_box_box(float& t, const BBox& a, D3DVECTOR motion, const BBox& b) {
  float first = 0.0f;
  float last = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float m = coord(motion, k);
    const float amin = coord(a.min, k), amax = coord(a.max, k);
    const float bmin = coord(b.min, k), bmax = coord(b.max, k);
    if (m != 0.0f) {
      const float t1 = (bmin - amax) / m, t2 = (bmin - amin) / m;
      const float t3 = (bmax - amax) / m, t4 = (bmax - amin) / m;
      first = std::fmax(first, std::fmin(std::fmin(t1, t2), std::fmin(t3, t4)));
      last = std::fmin(last, std::fmax(std::fmax(t1, t2), std::fmax(t3, t4)));
      if (!(first <= last)) return false;
    } else if (!(amin <= bmax && bmin <= amax)) {
      // Still on this axis: the two ranges must overlap (one may hold the other).
      return false;
    }
  }
  // first starts at 0, so boxes that overlap from the beginning give t = 0.
  t = first;
  return true;
}

/*
 * Checks the 3D math functions on small inputs whose answers can be worked out by hand: vectors,
 * matrices, quaternions, planes, projections, boxes, spheres and segments. Matrices act on row
 * vectors, so translation sits in row 3 and the left operand of a product applies first. Many
 * tests run a table of named cases through one loop, with SCOPED_TRACE naming the failing row.
 * Results that must be exact use plain equality or a tolerance of zero, and the rest use a small
 * tolerance. The tests share only constants and helpers, so they can run in any order.
 */
#include "engine3d/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "tests/platform_v3d/v3d_test_env.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Suits single precision results of about size 1. Tests pass a looser value where rounding builds
// up over several steps, and 0.0f where the result must match exactly.
constexpr float kTol = 1e-5f;

void expect_matrix_near(const D3DMATRIX& a, const D3DMATRIX& b, float tol = kTol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "row " << r << " column " << c;
}

void expect_vector_near(const D3DVECTOR& a, const D3DVECTOR& b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Fills the matrix row by row, so the value at index 13 lands in m[3][1], the y translation. The
// list may hold at most 16 values; a shorter one leaves the remaining cells zero.
D3DMATRIX rows(std::initializer_list<float> values) {
  D3DMATRIX m{};
  int i = 0;
  for (float v : values) {
    m.m[i / 4][i % 4] = v;
    ++i;
  }
  return m;
}

// Returns by value, so an identity can be written inside a case table or passed directly as an
// expected matrix.
D3DMATRIX identity() {
  D3DMATRIX m;
  return matrix_identity(m);
}

// The inputs are small whole numbers, which floats hold exactly, so exact comparison is valid even
// after adding b and subtracting it again.
TEST(VectorOperators, ArithmeticAndExactEquality) {
  D3DVECTOR a{1, 2, 3}, b{4, -5, 6};
  EXPECT_EQ(-a, (D3DVECTOR{-1, -2, -3}));
  EXPECT_EQ(a + b, (D3DVECTOR{5, -3, 9}));
  EXPECT_EQ(a - b, (D3DVECTOR{-3, 7, -3}));
  EXPECT_EQ(a * 2.0f, (D3DVECTOR{2, 4, 6}));
  EXPECT_EQ(2.0f * a, (D3DVECTOR{2, 4, 6}));
  D3DVECTOR c = a;
  // Comparing addresses shows that the compound operator returns its left operand, not a copy.
  EXPECT_EQ(&(c += b), &c);
  EXPECT_EQ(c, (D3DVECTOR{5, -3, 9}));
  c -= b;
  EXPECT_EQ(c, a);
  c *= -1.0f;
  EXPECT_EQ(c, -a);
  // No tolerance: a difference of 1e-7 in one component is a difference.
  D3DVECTOR d{0.5f, 1.0f, 1.0f}, e{0.5f + 1e-7f, 1.0f, 1.0f};
  // Floats just above 0.5 are about 6e-8 apart, so adding 1e-7 survives rounding and the two x
  // values really differ.
  EXPECT_FALSE(d == e);
  EXPECT_TRUE(d != e);
}

// The inputs give whole or short answers: the dot product is 4 + 10 + 18 = 32, the squared length
// 9 + 16 + 144 = 169 with root 13, and (0, 3, 4) has length 5.
TEST(VectorKernels, DotCrossLengthNormalize) {
  D3DVECTOR x{1, 0, 0}, y{0, 1, 0}, out;
  EXPECT_EQ(cross_product(out, x, y), (D3DVECTOR{0, 0, 1}));
  EXPECT_FLOAT_EQ(dot_product({1, 2, 3}, {4, 5, 6}), 32.0f);
  EXPECT_FLOAT_EQ(length({3, 4, 12}), 13.0f);
  EXPECT_FLOAT_EQ(length_sq({3, 4, 12}), 169.0f);
  expect_vector_near(normalized(out, {0, 3, 4}), {0, 0.6f, 0.8f});
  D3DVECTOR v{0, 0, 0};
  EXPECT_EQ(vector_normalize(v), (D3DVECTOR{0, 0, 0}));  // zero stays zero
}

// Translating first moves (1, 0, 0) to (11, 0, 0), which the quarter turn carries to (0, 11, 0).
// Turning first gives (0, 1, 0), then the shift makes it (10, 1, 0). Swapping the operands
// therefore changes the result.
TEST(MatrixKernels, MultiplyAppliesLeftOperandFirst) {
  D3DMATRIX t, r, tr, rt;
  matrix_translation(t, {10, 0, 0});
  matrix_rotation_z(r, kPi / 2);
  matrix_multiply(tr, t, r);  // translate, then turn
  matrix_multiply(rt, r, t);  // turn, then translate
  D3DVECTOR p;
  expect_vector_near(point_transform(p, {1, 0, 0}, tr), {0, 11, 0});
  expect_vector_near(point_transform(p, {1, 0, 0}, rt), {10, 1, 0});
  expect_vector_near(vector_transform(p, {1, 0, 0}, rt), {0, 1, 0});  // no translation
}

TEST(MatrixKernels, MultiplyTranslationOnRotationSetsRow3) {
  D3DMATRIX m;
  matrix_rotation_z(m, 0.3f);
  D3DMATRIX expected = m;
  // The translation is applied after the rotation already in m, so it reaches row 3 unrotated.
  // With the opposite order, row 3 would hold the offset turned by 0.3.
  matrix_multiply_translation(m, {1, 2, 3});
  expected.m[3][0] = 1;
  expected.m[3][1] = 2;
  expected.m[3][2] = 3;
  expect_matrix_near(m, expected);
}

TEST(MatrixKernels, InverseAndTranspose) {
  struct Case {
    const char* name;
    D3DMATRIX m;
  };
  D3DMATRIX rot;
  matrix_rotation_angles(rot, 0.7f, -0.4f, 1.1f);
  matrix_set_position(rot, {5, -6, 7});
  // The general matrix has a last column other than (0, 0, 0, 1), so an inverse that assumed a
  // plain rotation, scale and translation would fail on it.
  const Case cases[] = {
      {"identity", identity()},
      {"translation", rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -4, 5, 1})},
      {"scale", rows({2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -4, 0, 0, 0, 0, 1})},
      {"rotation and translation", rot},
      {"general", rows({2, 1, 0, 0.5f, -1, 3, 2, 0, 0, 1, 4, 1, 1, 0, -2, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DMATRIX inv, prod, t, tt;
    matrix_inverse(inv, c.m);
    // The product is checked on both sides, which also catches a result that is only transposed or
    // out of order.
    expect_matrix_near(matrix_multiply(prod, c.m, inv), identity(), 1e-5f);
    expect_matrix_near(matrix_multiply(prod, inv, c.m), identity(), 1e-5f);
    matrix_transpose(t, c.m);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(t.m[r][k], c.m.m[k][r]);
    // Transposing only moves values, so doing it twice must restore the same bytes.
    EXPECT_EQ(std::memcmp(&matrix_transpose(tt, t), &c.m, sizeof(D3DMATRIX)), 0);
    // In place.
    D3DMATRIX in_place = c.m;
    expect_matrix_near(matrix_inverse(in_place), inv, 0.0f);
  }
  // A singular matrix inverts to the identity.
  D3DMATRIX singular = rows({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1}), inv;
  // Row 1 is twice row 0, so the determinant is zero. The caller gets a usable matrix and no
  // failure signal, unlike d3dx_matrix_inverse, which answers null.
  expect_matrix_near(matrix_inverse(inv, singular), identity(), 0.0f);
}

TEST(MatrixBuilders, RotationsAreLeftHanded) {
  const float a = 0.5f, s = std::sin(a), c = std::cos(a);
  struct Case {
    const char* name;
    D3DMATRIX built;
    D3DMATRIX expected;
  };
  D3DMATRIX rx, ry, rz, rax, raxis_z, trans;
  // The x axis is passed with length 2 and still yields the unit-axis matrix, so
  // matrix_rotation_axis normalises its axis. In the z matrix, row 0 is (cos, sin, 0), which is
  // where +X ends up.
  const Case cases[] = {
      {"x", matrix_rotation_x(rx, a), rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1})},
      {"y", matrix_rotation_y(ry, a), rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1})},
      {"z", matrix_rotation_z(rz, a), rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"axis x", matrix_rotation_axis(rax, {2, 0, 0}, a),
       rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1})},
      {"axis z", matrix_rotation_axis(raxis_z, {0, 0, 1}, a),
       rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"translation", matrix_translation(trans, {1, 2, 3}),
       rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    expect_matrix_near(k.built, k.expected);
  }
  // A heading of a quarter turn carries +X to +Y.
  D3DVECTOR p;
  D3DMATRIX m;
  expect_vector_near(point_transform(p, {1, 0, 0}, matrix_rotation_z(m, kPi / 2)), {0, 1, 0});
}

TEST(MatrixBuilders, AnglesRoundTrip) {
  struct Case {
    float h, p, r;
  };
  // Pitches stay inside a quarter turn either way and the other angles inside a half turn. Outside
  // those ranges a different triple describes the same rotation, and the round trip would not
  // return the input.
  const Case cases[] = {{0, 0, 0},           {0.5f, 0, 0},        {-2.0f, 0.3f, 0},   {1.0f, -0.7f, 0.4f},
                        {3.0f, 1.2f, -2.5f}, {-0.1f, 1.5f, 0.2f}, {2.2f, -1.5f, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.p << " " << c.r);
    D3DMATRIX m;
    matrix_rotation_angles(m, c.h, c.p, c.r);
    float h, p, r;
    matrix_to_angles(m, h, p, r);
    // The tolerance is looser because pitches of 1.5 are close to vertical, where the cosine is
    // only about 0.07 and rounding errors in the matrix grow when the heading and roll are read
    // back.
    EXPECT_NEAR(h, c.h, 1e-4f);
    EXPECT_NEAR(p, c.p, 1e-4f);
    EXPECT_NEAR(r, c.r, 1e-4f);
  }
  // Heading alone is the plain Z rotation.
  D3DMATRIX a, b;
  expect_matrix_near(matrix_rotation_angles(a, 0.8f, 0, 0), matrix_rotation_z(b, 0.8f));
}

TEST(MatrixBuilders, AnglesOfAnUprightRow0TakeTheFirstBranch) {
  // Row 0 = (0, 0, -1) (pitched straight up), row 1 read for the heading.
  for (float sign : {-1.0f, 1.0f}) {
    SCOPED_TRACE(sign);
    D3DMATRIX m = rows({0, 0, sign, 0, -std::sin(0.6f), std::cos(0.6f), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Roll starts at 99 so that the zero expected below proves it was written. With row 0
    // vertical, heading and roll turn about the same line, so the whole turn is reported as
    // heading.
    float h, p, r = 99;
    matrix_to_angles(m, h, p, r);
    EXPECT_EQ(r, 0.0f);
    EXPECT_NEAR(p, -sign * kPi / 2, 1e-6f);
    // Row 1 points a quarter turn ahead of the heading: atan2(cos 0.6, -sin 0.6) is pi/2 + 0.6,
    // and taking off pi/2 leaves 0.6.
    EXPECT_NEAR(h, std::atan2(std::cos(0.6f), -std::sin(0.6f)) - kPi / 2, 1e-6f);
    EXPECT_NEAR(h, 0.6f, 1e-6f);
  }
}

TEST(MatrixBuilders, Orientation) {
  D3DMATRIX m;
  // All zero: the base matrix with row 3 (0, 0, 0, 1).
  expect_matrix_near(matrix_orientation(m, 0, 0, 0, 0),
                     rows({0, -1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 0, 1}), 0.0f);
  // The view axis (row 2) follows the heading; the eye sits distance behind the origin.
  matrix_orientation(m, kPi / 2, 0, 0, 10);
  D3DVECTOR z, pos;
  expect_vector_near(matrix_get_z_axis(z, m), {0, 1, 0});
  // The position is -10 times the view axis (0, 1, 0). Rounding in the axis is multiplied by the
  // distance, hence the wider tolerance.
  expect_vector_near(matrix_get_position(pos, m), {0, -10, 0}, 1e-4f);
  // A positive pitch looks down: the view axis gains a negative z.
  matrix_orientation(m, 0, 0.5f, 0, 0);
  expect_vector_near(matrix_get_z_axis(z, m), {std::cos(0.5f), 0, -std::sin(0.5f)});
  // Roll turns about the view axis and keeps it.
  D3DMATRIX rolled;
  matrix_orientation(rolled, 0.3f, 0.2f, 0.4f, 0);
  matrix_orientation(m, 0.3f, 0.2f, 0, 0);
  D3DVECTOR z2;
  // Each call gets its own output vector, so the second cannot overwrite the first result before
  // the two are compared.
  expect_vector_near(matrix_get_z_axis(z, rolled), matrix_get_z_axis(z2, m));
}

TEST(MatrixAccessors, RowsAndFlip) {
  // All sixteen cells differ, so reading or writing a wrong row or column shows up as a wrong
  // number.
  D3DMATRIX m = rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  D3DVECTOR v;
  EXPECT_EQ(matrix_get_x_axis(v, m), (D3DVECTOR{1, 2, 3}));
  EXPECT_EQ(matrix_get_y_axis(v, m), (D3DVECTOR{5, 6, 7}));
  EXPECT_EQ(matrix_get_z_axis(v, m), (D3DVECTOR{9, 10, 11}));
  EXPECT_EQ(matrix_get_position(v, m), (D3DVECTOR{13, 14, 15}));
  D3DMATRIX p = m;
  matrix_set_position(p, {-1, -2, -3});
  EXPECT_EQ(p.m[3][0], -1);
  EXPECT_EQ(p.m[3][2], -3);
  EXPECT_EQ(p.m[3][3], 16);
  D3DMATRIX flipped;
  matrix_flip_y(flipped, m);
  // The whole of row 1 is negated, its fourth cell included.
  expect_matrix_near(flipped, rows({1, 2, 3, 4, -5, -6, -7, -8, 9, 10, 11, 12, 13, 14, 15, 16}), 0.0f);
  D3DMATRIX target = rows({0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 300, 400, 500, 600, 700});
  matrix_copy_rotation(target, m);
  // Only the upper 3x3 block is copied; the fourth column and the position row of the target keep
  // their own values.
  expect_matrix_near(target, rows({1, 2, 3, 100, 5, 6, 7, 200, 9, 10, 11, 300, 400, 500, 600, 700}), 0.0f);
}

TEST(Quaternions, AxisMatrixAndSlerp) {
  D3DVECTOR axis{0, 0, 1};
  D3DXQUATERNION q, back, mid;
  quaternion_rotation_axis(q, axis, kPi / 2);
  // A quaternion holds the sine and cosine of half the angle, so a turn of pi/2 gives values for
  // pi/4.
  EXPECT_NEAR(q.z, std::sin(kPi / 4), kTol);
  EXPECT_NEAR(q.w, std::cos(kPi / 4), kTol);
  // The axis is used as given, not normalised.
  D3DXQUATERNION q2;
  quaternion_rotation_axis(q2, {0, 0, 2}, kPi / 2);
  // An axis of length 2 doubles z but leaves w alone, so the result is no longer a unit
  // quaternion. Callers that want a pure rotation must pass a unit axis.
  EXPECT_NEAR(q2.z, 2 * std::sin(kPi / 4), kTol);

  D3DMATRIX m, rz;
  expect_matrix_near(matrix_from_quaternion(m, q), matrix_rotation_z(rz, kPi / 2));

  struct Case {
    const char* name;
    D3DVECTOR axis;
    float angle;
  };
  // The axes have unit length (0.2304 + 0.36 + 0.4096 = 1 for the oblique one) and the angles lie
  // between 0 and pi. Past pi the same rotation can also be read as a smaller turn about the
  // opposite axis.
  const Case cases[] = {{"z small", {0, 0, 1}, 0.2f},
                        {"x", {1, 0, 0}, 1.3f},
                        {"oblique", {0.48f, 0.6f, 0.64f}, 2.0f},
                        {"near half turn", {0, 1, 0}, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DMATRIX rot, rebuilt;
    matrix_rotation_axis(rot, c.axis, c.angle);
    quaternion_from_matrix(back, rot);
    expect_matrix_near(matrix_from_quaternion(rebuilt, back), rot, 2e-5f);
    D3DVECTOR got_axis;
    float got_angle;
    matrix_to_axis_angle(rot, got_axis, got_angle);
    EXPECT_NEAR(got_angle, c.angle, 1e-4f);
    D3DVECTOR unit;
    // The axis is normalised before the comparison, so only its direction is checked and not its
    // length.
    expect_vector_near(normalized(unit, got_axis), c.axis, 1e-4f);
  }

  D3DXQUATERNION a, b;
  quaternion_rotation_axis(a, axis, 0.0f);
  quaternion_rotation_axis(b, axis, 1.0f);
  quaternion_slerp(mid, a, b, 0.5f);
  D3DXQUATERNION half;
  quaternion_rotation_axis(half, axis, 0.5f);
  // Both ends turn about the same axis, by 0 and by 1 radian, so halfway between them is a turn of
  // 0.5.
  EXPECT_NEAR(mid.z, half.z, kTol);
  EXPECT_NEAR(mid.w, half.w, kTol);
  quaternion_slerp(mid, a, b, 0.0f);
  EXPECT_NEAR(mid.w, a.w, kTol);
  // The shorter arc: -b is the same rotation as b.
  D3DXQUATERNION neg_b{-b.x, -b.y, -b.z, -b.w};
  quaternion_slerp(mid, a, neg_b, 0.5f);
  // A quaternion and its negation are the same rotation, so the sign of the result is ignored.
  // Going the long way round would give different magnitudes.
  EXPECT_NEAR(std::fabs(mid.z), half.z, kTol);
  EXPECT_NEAR(std::fabs(mid.w), half.w, kTol);
}

TEST(Planes, ConstructionAndDistances) {
  D3DXPLANE p;
  // Counter-clockwise seen from above in this order: normal (0, 0, 1) scaled to unit length.
  plane_from_points(p, {0, 0, 2}, {4, 0, 2}, {0, 4, 2});
  // The edges (4, 0, 0) and (0, 4, 0) cross to (0, 0, 16), which scales to (0, 0, 1). The plane
  // passes through z = 2, so d is -2 and a point at z = 5 lies at distance 3.
  EXPECT_NEAR(p.a, 0, kTol);
  EXPECT_NEAR(p.b, 0, kTol);
  EXPECT_NEAR(p.c, 1, kTol);
  EXPECT_NEAR(p.d, -2, kTol);
  EXPECT_NEAR(plane_distance(p, {7, 8, 5}), 3, kTol);
  EXPECT_NEAR(plane_distance(p, {7, 8, -1}), -3, kTol);

  // From a point and a normal the normal is kept as given.
  plane_from_point_normal(p, {1, 1, 1}, {0, 2, 0});
  EXPECT_EQ(p.b, 2.0f);
  EXPECT_EQ(p.d, -2.0f);
  // With a normal of length 2 the answer is 2 * 3 - 2 = 4, twice the true distance of 2. Distances
  // are real lengths only if the normal has unit length.
  EXPECT_EQ(plane_distance(p, {0, 3, 0}), 4.0f);

  BBox box{{-1, -2, -3}, {1, 2, 3}};
  struct Case {
    const char* name;
    D3DXPLANE plane;
    D3DVECTOR near_corner;
    float lo, hi;
  };
  // The near corner takes the box minimum on axes where the normal is zero or positive and the
  // maximum where it is negative. For the offset row that is x = 1, giving -1 + 5 = 4, and the far
  // side gives 1 + 5 = 6.
  const Case cases[] = {
      {"+x", {1, 0, 0, 0}, {-1, -2, -3}, -1, 1},
      {"-x offset", {-1, 0, 0, 5}, {1, -2, -3}, 4, 6},
      {"diagonal", {1, -1, 1, 0}, {-1, 2, -3}, -6, 6},
      {"up", {0, 0, 1, -3}, {-1, -2, -3}, -6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DVECTOR corner;
    EXPECT_FLOAT_EQ(plane_box_near_distance(c.plane, box, &corner), c.lo);
    EXPECT_EQ(corner, c.near_corner);
    // The corner output is optional; passing null gives the same distance.
    EXPECT_FLOAT_EQ(plane_box_near_distance(c.plane, box, nullptr), c.lo);
    float lo = 0, hi = 0;
    EXPECT_EQ(&plane_box_distances(c.plane, box, lo, hi), &c.plane);
    EXPECT_FLOAT_EQ(lo, c.lo);
    EXPECT_FLOAT_EQ(hi, c.hi);
  }
}

TEST(Projections, PerspectiveAndOrthographic) {
  D3DMATRIX m;
  // The field of view is vertical: at depth 10 a 90-degree view reaches 10 up and, with aspect 2,
  // 20 to the side. That is why (20, 10, 10) must land on (1, 1).
  d3dx_matrix_perspective_fov_lh(&m, kPi / 2, 2.0f, 1.0f, 101.0f);
  D3DVECTOR v, out;
  v = {0, 0, 1};
  EXPECT_NEAR(d3dx_vec3_transform_coord(&out, &v, &m)->z, 0.0f, kTol);  // near plane at depth 0
  v = {0, 0, 101};
  EXPECT_NEAR(d3dx_vec3_transform_coord(&out, &v, &m)->z, 1.0f, kTol);  // far plane at depth 1
  v = {20, 10, 10};  // right and top edges of a 90-degree view with aspect 2
  d3dx_vec3_transform_coord(&out, &v, &m);
  EXPECT_NEAR(out.x, 1.0f, kTol);
  EXPECT_NEAR(out.y, 1.0f, kTol);

  // Width 200 and height 100 are centred on the axis, so x = 100 maps to 1 and y = -50 to -1.
  // Depth 50 maps to 0 and depth 4000 to 1.
  d3dx_matrix_ortho_lh(&m, 200, 100, 50, 4000);
  v = {100, -50, 50};
  d3dx_vec3_transform_coord(&out, &v, &m);
  expect_vector_near(out, {1, -1, 0});
  v = {0, 0, 4000};
  EXPECT_NEAR(d3dx_vec3_transform_coord(&out, &v, &m)->z, 1.0f, kTol);
}

TEST(D3dxInverse, SingularAnswersNullAndLeavesTheOutput) {
  D3DMATRIX m = rows({2, 1, 0, 0.5f, -1, 3, 2, 0, 0, 1, 4, 1, 1, 0, -2, 3}), inv, prod;
  float det = 0;
  ASSERT_NE(d3dx_matrix_inverse(&inv, &det, &m), nullptr);
  EXPECT_NE(det, 0.0f);
  expect_matrix_near(matrix_multiply(prod, m, inv), identity());
  D3DMATRIX singular{};
  D3DMATRIX out = identity();
  EXPECT_EQ(d3dx_matrix_inverse(&out, &det, &singular), nullptr);
  // The determinant is written even when the inverse fails, so a caller can read it after a null
  // answer.
  EXPECT_EQ(det, 0.0f);
  expect_matrix_near(out, identity(), 0.0f);
}

TEST(BBoxTest, EmptinessAndGrowth) {
  BBox fresh;
  EXPECT_TRUE(fresh.is_empty());
  // The first point sets both corners, so a box around a single point has no size but does not
  // count as empty.
  fresh.add_point({1, 2, 3});
  EXPECT_EQ(fresh.min, (D3DVECTOR{1, 2, 3}));
  EXPECT_EQ(fresh.max, (D3DVECTOR{1, 2, 3}));
  EXPECT_FALSE(fresh.is_empty());
  fresh.add_point({-1, 5, 3});
  EXPECT_EQ(fresh.min, (D3DVECTOR{-1, 2, 3}));
  EXPECT_EQ(fresh.max, (D3DVECTOR{1, 5, 3}));

  BBox nan_box{{NAN, 0, 0}, {1, 1, 1}};
  // Ordered comparisons with NaN are false, so testing min > max would miss this box. Emptiness
  // has to mean that min <= max fails on some axis.
  EXPECT_TRUE(nan_box.is_empty());
  // One inverted axis, here z running from 2 to 1, is enough to make the box empty.
  EXPECT_TRUE((BBox{{0, 0, 2}, {1, 1, 1}}.is_empty()));

  BBox a{{0, 0, 0}, {1, 1, 1}};
  BBox before = a;
  a.add_box(BBox{});  // an empty box changes nothing
  EXPECT_EQ(a.min, before.min);
  EXPECT_EQ(a.max, before.max);
  BBox e;
  e.add_box(a);  // an empty box takes the other
  EXPECT_EQ(e.min, a.min);
  EXPECT_EQ(e.max, a.max);
  a.add_box(BBox{{-2, 0.5f, 0.5f}, {0.5f, 3, 0.5f}});
  // Each corner is merged per axis: min x drops from 0 to -2 and max y grows from 1 to 3, while
  // the sides that already reached further stay.
  EXPECT_EQ(a.min, (D3DVECTOR{-2, 0, 0}));
  EXPECT_EQ(a.max, (D3DVECTOR{1, 3, 1}));
  D3DVECTOR c;
  EXPECT_EQ(a.centre(c), (D3DVECTOR{-0.5f, 1.5f, 0.5f}));
}

TEST(BBoxTest, ClosedContainmentAndOverlap) {
  BBox box{{0, 0, 0}, {2, 2, 2}};
  struct Point {
    const char* name;
    D3DVECTOR p;
    bool inside;
  };
  // Bounds are closed, so points on a face, edge or corner count as inside.
  const Point points[] = {{"centre", {1, 1, 1}, true},        {"face", {2, 1, 1}, true},
                          {"edge", {2, 2, 1}, true},          {"corner", {0, 0, 0}, true},
                          {"outside", {2.001f, 1, 1}, false}, {"below", {1, 1, -0.5f}, false}};
  for (const Point& c : points) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(box.contains(c.p), c.inside);
  }
  struct Pair {
    const char* name;
    BBox other;
    bool overlap;
  };
  const Pair pairs[] = {
      {"touching face", {{2, 0, 0}, {3, 2, 2}}, true},   {"touching corner", {{2, 2, 2}, {3, 3, 3}}, true},
      {"inside", {{0.5f, 0.5f, 0.5f}, {1, 1, 1}}, true}, {"around", {{-1, -1, -1}, {3, 3, 3}}, true},
      {"apart on z", {{0, 0, 2.5f}, {2, 2, 3}}, false},  {"apart on x", {{-3, 0, 0}, {-0.1f, 2, 2}}, false}};
  for (const Pair& c : pairs) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(box.overlaps(c.other), c.overlap);
    // Overlap must not depend on which box is asked, so each pair is also tested the other way
    // round.
    EXPECT_EQ(c.other.overlaps(box), c.overlap);
  }
}

TEST(SphereTest, ClosedContainmentAndOverlap) {
  Sphere s{{1, 1, 1}, 2};
  EXPECT_TRUE(s.contains({3, 1, 1}));  // on the surface
  EXPECT_FALSE(s.contains({3.01f, 1, 1}));
  // The centres are 3 apart, exactly the sum of the radii 2 and 1, and touching counts. At 3.1
  // apart the spheres are separate.
  EXPECT_TRUE(s.overlaps(Sphere{{4, 1, 1}, 1}));  // touching
  EXPECT_FALSE(s.overlaps(Sphere{{4.1f, 1, 1}, 1}));
}

TEST(Segments, PointsAndParameters) {
  Segment s{{0, 0, 0}, {10, 20, -10}};
  D3DVECTOR p;
  EXPECT_EQ(segment_point_at(p, s, 0.5f), (D3DVECTOR{5, 10, -5}));
  // The point projects to x = 25 on a segment of length 10, so t is 2.5. A caller that needs a
  // point on the segment has to clamp t itself.
  EXPECT_FLOAT_EQ(segment_closest_t(Segment{{0, 0, 0}, {10, 0, 0}}, {25, 7, 3}), 2.5f);  // not clamped
  EXPECT_EQ(segment_closest_t(Segment{{1, 1, 1}, {1, 1, 1}}, {5, 5, 5}), 0.0f);          // zero length

  struct Case {
    const char* name;
    // A function pointer lets one table drive the x, y and z versions. They answer 1 when the line
    // crosses the plane, -1 when the segment lies in it and 0 when it runs parallel apart from it.
    int (*fn)(float&, const Segment&, float);
    Segment seg;
    float value;
    int result;
    float t;
  };
  // Here t is the plane value less the start, over the extent: (1 - 2) / -4 = 0.25 for the y
  // crossing. The row beyond the end gives 8 / 4 = 2, so a result of 1 does not mean that the
  // segment itself reaches the plane.
  const Case cases[] = {
      {"x crossing", segment_t_at_x, {{0, 0, 0}, {4, 0, 0}}, 1, 1, 0.25f},
      {"x beyond end", segment_t_at_x, {{0, 0, 0}, {4, 0, 0}}, 8, 1, 2.0f},
      {"x parallel in plane", segment_t_at_x, {{3, 0, 0}, {3, 5, 0}}, 3, -1, -7.0f},
      {"x parallel apart", segment_t_at_x, {{3, 0, 0}, {3, 5, 0}}, 2, 0, -7.0f},
      {"y crossing", segment_t_at_y, {{0, 2, 0}, {0, -2, 0}}, 1, 1, 0.25f},
      {"y parallel in plane", segment_t_at_y, {{0, 2, 0}, {5, 2, 0}}, 2, -1, -7.0f},
      {"z crossing", segment_t_at_z, {{0, 0, 10}, {0, 0, 20}}, 12.5f, 1, 0.25f},
      {"z parallel apart", segment_t_at_z, {{0, 0, 10}, {5, 0, 10}}, 0, 0, -7.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float t = -7.0f;  // unchanged unless the result is 1
    EXPECT_EQ(c.fn(t, c.seg, c.value), c.result);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

TEST(Segments, PlaneIntersection) {
  D3DXPLANE floor{0, 0, 1, -2};  // z = 2
  struct Case {
    const char* name;
    Segment seg;
    int result;
    float t;
  };
  // In the first row the end distances are -2 and 2, so t is 0.5. In the second they are 1 and 2,
  // so the line meets the plane one length before the start, at t = -1, and the result is still 1.
  const Case cases[] = {{"crossing", {{0, 0, 0}, {0, 0, 4}}, 1, 0.5f},
                        {"beyond", {{0, 0, 3}, {0, 0, 4}}, 1, -1.0f},
                        {"in plane", {{0, 0, 2}, {5, 5, 2}}, -1, -9.0f},
                        {"parallel", {{0, 0, 1}, {5, 5, 1}}, 0, -9.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start value is none of the real answers, so the last two rows prove that t is left alone
    // when there is no single crossing.
    float t = -9.0f;
    EXPECT_EQ(segment_plane_intersection(t, c.seg, floor), c.result);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

TEST(Segments, BoxIntersection) {
  BBox box{{0, 0, 0}, {2, 2, 2}};
  struct Case {
    const char* name;
    Segment seg;
    bool hit;
  };
  // The row past a corner follows y = x - 2.5, which is at y = -0.5 when x reaches 2 and so
  // misses, although the bounds of the segment and the box overlap. The edge row follows y = x - 2
  // and touches (2, 0), which counts as a hit.
  const Case cases[] = {
      {"start inside", {{1, 1, 1}, {50, 50, 50}}, true},
      {"end inside", {{-5, 1, 1}, {1, 1, 1}}, true},
      {"through along x", {{-1, 1, 1}, {3, 1, 1}}, true},
      {"through along z", {{1, 1, -4}, {1, 1, 9}}, true},
      {"grazing a face", {{-1, 2, 1}, {3, 2, 1}}, true},
      {"stops short", {{-3, 1, 1}, {-1, 1, 1}}, false},
      {"past a corner, boxes overlap", {{1.5f, -1, 1}, {3, 0.5f, 1}}, false},
      {"through an edge", {{1, -1, 1}, {3, 1, 1}}, true},
      {"far away", {{10, 10, 10}, {20, 20, 20}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segment_intersects_box(c.seg, box), c.hit);
  }
}

TEST(Segments, SphereIntersection) {
  Sphere unit{{0, 0, 0}, 1};
  struct Case {
    const char* name;
    Segment seg;
    bool hit;
  };
  // The test is against the endless line through the segment, so the first row hits although both
  // ends lie well outside the sphere. A zero-length segment has no direction and is judged by its
  // point alone.
  const Case cases[] = {
      {"line passes though the segment does not", {{10, 0, 0}, {20, 0, 0}}, true},
      {"start inside", {{0.5f, 0, 0}, {9, 9, 9}}, true},
      {"end on surface", {{5, 5, 5}, {0, 1, 0}}, true},
      {"tangent line", {{-5, 1, 0}, {5, 1, 0}}, true},
      {"misses", {{-5, 1.01f, 0}, {5, 1.01f, 0}}, false},
      {"zero length outside", {{3, 3, 3}, {3, 3, 3}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segment_intersects_sphere(c.seg, unit), c.hit);
  }
}

TEST(Segments, TriangleIntersection) {
  // A segment going down sees the front face (det > 0); u runs along x and v along y.
  const D3DVECTOR tri[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  struct Case {
    const char* name;
    Segment seg;
    bool hit;
    float t, u, v;
  };
  // The hit point is corner 0 plus u and v times the two edges, so x = 0.5 on an edge of length 2
  // gives u = 0.25. Points with u = 0 or u + v = 1 still hit, while (1.5, 1.5) gives 0.75 + 0.75
  // and misses. Going from z = 4 to z = 2 reaches the plane at t = 2, so callers must check the
  // range of t.
  const Case cases[] = {
      {"inside", {{0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}}, true, 0.5f, 0.25f, 0.25f},
      {"on edge u = 0", {{0, 0.5f, 1}, {0, 0.5f, -1}}, true, 0.5f, 0.0f, 0.25f},
      {"on edge u + v = 1", {{1, 1, 1}, {1, 1, -1}}, true, 0.5f, 0.5f, 0.5f},
      {"beyond the segment still answers", {{0.5f, 0.5f, 4}, {0.5f, 0.5f, 2}}, true, 2.0f, 0.25f, 0.25f},
      {"outside", {{1.5f, 1.5f, 1}, {1.5f, 1.5f, -1}}, false, 0, 0, 0},
      {"back face", {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}}, false, 0, 0, 0},
      {"parallel", {{0.5f, 0.5f, 1}, {1.5f, 0.5f, 1}}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float t = -1, u = -1, v = -1;
    bool hit = segment_intersects_triangle(t, c.seg, tri, u, v);
    EXPECT_EQ(hit, c.hit);
    // The zeros in the miss rows are only fillers, so t, u and v are compared just when a hit was
    // both expected and reported.
    if (c.hit && hit) {
      EXPECT_NEAR(t, c.t, kTol);
      EXPECT_NEAR(u, c.u, kTol);
      EXPECT_NEAR(v, c.v, kTol);
    }
  }
}

}  // namespace

// The height grid: planar heights on the checkerboard diagonals, finite-difference slopes and the
// smooth (bicubic Hermite) heights, checked against fields whose exact values are known.
#include "physics/plasma.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

Plasma grid_of(int w, int h, const std::function<int(int, int)>& f) {
  Plasma g;
  g.init(int16_t(w), int16_t(h), 0);
  for (int y = 0; y <= h; ++y) {
    for (int x = 0; x <= w; ++x) g.set_pix(x, y, int16_t(f(x, y)));
  }
  return g;
}

TEST(PlasmaTest, InitFillsEveryPoint) {
  Plasma g;
  g.init(4, 3, 7);
  int count = 0;
  for (int y = 0; y <= 3; ++y) {
    for (int x = 0; x <= 4; ++x) count += g.get_pix(x, y) == 7;
  }
  EXPECT_EQ(count, 20);
  g.init(1, 1, -2);
  EXPECT_EQ(g.width(), 1);
  EXPECT_EQ(g.get_pix(1, 1), -2);
  g.deinit();
  EXPECT_EQ(g.width(), 0);
  EXPECT_EQ(g.height(), 0);
}

TEST(PlasmaTest, PlanarHeightsFollowTheCellsDiagonal) {
  // One cell with corners h00 = 0, h10 = 10, h01 = 20, h11 = 60: the two splits differ inside it.
  Plasma g;
  g.init(1, 1, 0);
  g.set_pix(1, 0, 10);
  g.set_pix(0, 1, 20);
  g.set_pix(1, 1, 60);
  struct Case {
    float x, y;
    uint8_t mode;
    float expected;
  } cases[] = {
      // Mode 0 splits (1,0)-(0,1): below it the plane of h00, h10, h01; above it that of h11.
      {0.25f, 0.25f, 0, 0 + 0.25f * 10 + 0.25f * 20},
      {0.75f, 0.75f, 0, 60 + (10 - 60) * 0.25f + (20 - 60) * 0.25f},
      // Mode 1 splits (0,0)-(1,1): above it the plane of h01, below it that of h10.
      {0.25f, 0.75f, 1, 20 + 0.25f * (0 - 20) + 0.25f * (60 - 20)},
      {0.75f, 0.25f, 1, 10 + 0.25f * (0 - 10) + 0.25f * (60 - 10)},
      // On the mode's own diagonal both halves agree.
      {0.5f, 0.5f, 0, 15},
      {0.5f, 0.5f, 1, 30},
      // The far corner in either mode; beyond the grid the border plane goes on.
      {1, 1, 0, 60},
      {1, 1, 1, 60},
      {-1, 0, 0, -10},
      {0, -1, 1, -50},
      // Any other mode answers 0.
      {0.5f, 0.5f, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(g.interpolate(c.x, c.y, c.mode), c.expected)
        << c.x << "," << c.y << " mode " << int(c.mode);
  }
}

TEST(PlasmaTest, TheDiagonalAlternatesLikeACheckerboard) {
  struct Case {
    float x, y;
    uint8_t mode;
  } cases[] = {{0.5f, 0.5f, 1},
               {1.5f, 0.5f, 0},
               {0.5f, 1.5f, 0},
               {1.5f, 1.5f, 1},
               {2.0f, 0.0f, 1},
               // Parity of the truncated, unclamped cell: -0.5 truncates to 0.
               {-0.5f, 0.5f, 1},
               {-1.5f, 0.5f, 0},
               {7.25f, 3.5f, 1}};
  for (const Case& c : cases) EXPECT_EQ(Plasma::diagonal_mode(c.x, c.y), c.mode) << c.x << "," << c.y;
  // A checkerboard of 100 and 0: each cell's own diagonal joins its two high corners, so the
  // planar height at every cell centre is 100; the other diagonal would give 0.
  const Plasma g = grid_of(2, 2, [](int x, int y) { return (x + y) % 2 ? 0 : 100; });
  for (float x : {0.5f, 1.5f}) {
    for (float y : {0.5f, 1.5f}) {
      EXPECT_FLOAT_EQ(g.planar_height(x, y), 100) << x << "," << y;
      EXPECT_FLOAT_EQ(g.interpolate(x, y, uint8_t(1 - Plasma::diagonal_mode(x, y))), 0) << x << "," << y;
    }
  }
}

TEST(PlasmaTest, SlopesUseOneSidedFormsAtTheBorders) {
  const Plasma row = grid_of(2, 2, [](int x, int) { return x == 0 ? 0 : x == 1 ? 10 : 40; });
  EXPECT_FLOAT_EQ(row.slope_x(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(row.slope_x(1, 0), 20.0f);
  EXPECT_FLOAT_EQ(row.slope_x(2, 0), 40.0f);
  const Plasma column = grid_of(2, 2, [](int, int y) { return y == 0 ? 0 : y == 1 ? 10 : 40; });
  EXPECT_FLOAT_EQ(column.slope_y(1, 0), 0.0f);
  EXPECT_FLOAT_EQ(column.slope_y(1, 1), 20.0f);
  EXPECT_FLOAT_EQ(column.slope_y(1, 2), 40.0f);
  // h = 3xy: every form is exact, so the cross slope is 3 everywhere, borders included.
  const Plasma cross = grid_of(4, 3, [](int x, int y) { return 3 * x * y; });
  for (int y = 0; y <= 3; ++y) {
    for (int x = 0; x <= 4; ++x) {
      EXPECT_FLOAT_EQ(cross.slope_x(x, y), 3.0f * y);
      EXPECT_FLOAT_EQ(cross.slope_xy(x, y), 3.0f) << x << "," << y;
    }
  }
}

TEST(PlasmaTest, SmoothHeightsReproduceQuadraticGround) {
  // The slope forms are exact on quadratics, and the Hermite patch reproduces them: the smooth
  // height and its slopes equal the field's between the lattice points too.
  const Plasma g = grid_of(6, 5, [](int x, int y) { return x * x + 2 * y * y - x * y; });
  for (float x : {0.0f, 0.3f, 1.5f, 2.25f, 4.7f, 5.9f}) {
    for (float y : {0.0f, 0.6f, 2.5f, 3.1f, 4.95f}) {
      float sx, sy;
      const float h = g.get_smooth(x, y, &sx, &sy);
      EXPECT_NEAR(h, x * x + 2 * y * y - x * y, 2e-3f) << x << "," << y;
      EXPECT_NEAR(sx, 2 * x - y, 2e-3f) << x << "," << y;
      EXPECT_NEAR(sy, 4 * y - x, 2e-3f) << x << "," << y;
    }
  }
  EXPECT_FLOAT_EQ(g.get_smooth(3, 2, nullptr, nullptr), 9 + 8 - 6);
}

TEST(PlasmaTest, SmoothHeightsNearLatticePointsTakeThePoint) {
  // A bumpy field, where the patch is not the lattice value a thousandth away from a point.
  const Plasma g = grid_of(4, 4, [](int x, int y) { return (x * 37 + y * 11) % 23 * 10; });
  struct Case {
    float x, y;
    int px, py;
  } cases[] = {
      {2, 1, 2, 1},              // exactly on a point
      {2.0005f, 1.0009f, 2, 1},  // within a thousandth above
      {1.9995f, 0.9995f, 2, 1},  // fx and fy near 1: the far corner of cell (1, 0)
      {1.9995f, 1.0f, 2, 1},     // fx near 1, fy near 0
      {2.0f, 0.9995f, 2, 1},     // fx near 0, fy near 1
      {4.0f, 4.0f, 4, 4},        // the far corner of the grid
  };
  for (const Case& c : cases) {
    float sx, sy;
    EXPECT_FLOAT_EQ(g.get_smooth(c.x, c.y, &sx, &sy), g.get_pix(c.px, c.py)) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(sx, g.slope_x(c.px, c.py));
    EXPECT_FLOAT_EQ(sy, g.slope_y(c.px, c.py));
  }
  // Two thousandths away the patch answers, and it stays close to the point's value.
  const float near = g.get_smooth(2.002f, 1.0f, nullptr, nullptr);
  EXPECT_NE(near, float(g.get_pix(2, 1)));
  EXPECT_NEAR(near, g.get_pix(2, 1), 1.0f);
}

}  // namespace

#include "physics/plasma.h"

#include <algorithm>
#include <cmath>

void Plasma::init(int16_t width, int16_t height, int16_t fill) {
  deinit();
  width_ = width;
  height_ = height;
  values_.assign(size_t(width + 1) * size_t(height + 1), fill);
}

void Plasma::deinit() {
  values_.clear();
  values_.shrink_to_fit();
  width_ = 0;
  height_ = 0;
}

namespace {

// Truncates toward zero; values beyond any grid (and NaN) come out as a far-away cell rather than
// an out-of-range conversion.
int64_t truncated(float v) {
  if (!(v > -1e9f)) return v != v ? 0 : -1000000000;
  if (!(v < 1e9f)) return 1000000000;
  return int64_t(v);
}

}  // namespace

// The cell under a point: truncated toward zero, then held to the grid (upper limit first).
void Plasma::cell_of(float x, float y, int& cx, int& cy) const {
  cx = int(std::min<int64_t>(truncated(x), width_ - 1));
  if (cx < 0) cx = 0;
  cy = int(std::min<int64_t>(truncated(y), height_ - 1));
  if (cy < 0) cy = 0;
}

uint8_t Plasma::diagonal_mode(float x, float y) {
  const int64_t cx = truncated(x), cy = truncated(y);
  return ((cx + cy) & 1) == 0 ? 1 : 0;
}

float Plasma::interpolate(float x, float y, uint8_t mode) const {
  if (mode > 1) return 0.0f;
  int cx, cy;
  cell_of(x, y, cx, cy);
  // The fractions are not clamped: beyond the grid the border cell's plane is extended.
  const float fx = x - float(cx), fy = y - float(cy);
  const float h00 = get_pix(cx, cy), h10 = get_pix(cx + 1, cy);
  const float h01 = get_pix(cx, cy + 1), h11 = get_pix(cx + 1, cy + 1);
  if (mode == 0) {
    if (fx + fy > 1.0f) return h11 + (h10 - h11) * (1.0f - fy) + (h01 - h11) * (1.0f - fx);
    return h00 + fx * (h10 - h00) + fy * (h01 - h00);
  }
  if (fy - fx > 0.0f) return h01 + (1.0f - fy) * (h00 - h01) + fx * (h11 - h01);
  return h10 + (1.0f - fx) * (h00 - h10) + fy * (h11 - h10);
}

float Plasma::slope_x(int x, int y) const {
  int v;
  if (x <= 0)
    v = 4 * get_pix(x + 1, y) - get_pix(x + 2, y) - 3 * get_pix(x, y);
  else if (x >= width_)
    v = get_pix(x - 2, y) - 4 * get_pix(x - 1, y) + 3 * get_pix(x, y);
  else
    v = get_pix(x + 1, y) - get_pix(x - 1, y);
  return float(v) / 2.0f;
}

float Plasma::slope_y(int x, int y) const {
  int v;
  if (y <= 0)
    v = 4 * get_pix(x, y + 1) - get_pix(x, y + 2) - 3 * get_pix(x, y);
  else if (y >= height_)
    v = get_pix(x, y - 2) - 4 * get_pix(x, y - 1) + 3 * get_pix(x, y);
  else
    v = get_pix(x, y + 1) - get_pix(x, y - 1);
  return float(v) / 2.0f;
}

float Plasma::slope_xy(int x, int y) const {
  if (y < 1) return (4.0f * slope_x(x, y + 1) - slope_x(x, y + 2) - 3.0f * slope_x(x, y)) / 2.0f;
  if (y < height_) return (slope_x(x, y + 1) - slope_x(x, y - 1)) / 2.0f;
  return (slope_x(x, y - 2) - 4.0f * slope_x(x, y - 1) + 3.0f * slope_x(x, y)) / 2.0f;
}

namespace {

bool near0(float f) {
  return f >= -0.001f && f <= 0.001f;
}
bool near1(float f) {
  return f >= 0.999f && f <= 1.001f;
}

// The cubic Hermite basis on [0, 1]: value at 0, value at 1, slope at 0, slope at 1; and their
// derivatives.
struct Hermite {
  float v0, v1, d0, d1;
};
Hermite basis(float t) {
  const float t2 = t * t, t3 = t2 * t;
  return {2 * t3 - 3 * t2 + 1, -2 * t3 + 3 * t2, t3 - 2 * t2 + t, t3 - t2};
}
Hermite basis_derivative(float t) {
  const float t2 = t * t;
  return {6 * t2 - 6 * t, -6 * t2 + 6 * t, 3 * t2 - 4 * t + 1, 3 * t2 - 2 * t};
}

}  // namespace

float Plasma::get_smooth(float x, float y, float* slope_x_out, float* slope_y_out) const {
  int cx, cy;
  cell_of(x, y, cx, cy);
  const float fx = x - float(cx), fy = y - float(cy);

  // On (or within a thousandth of) a lattice point: that point's value and slopes.
  int px = -1, py = -1;
  if (near0(fx) && near0(fy)) {
    px = cx;
    py = cy;
  } else if (near1(fx) || near1(fy)) {
    if (near0(fy) && cx + 1 <= width_) {
      px = cx + 1;
      py = cy;
    } else if (near0(fx) && cy + 1 <= height_) {
      px = cx;
      py = cy + 1;
    } else if (near1(fx) && near1(fy) && cx + 1 <= width_ && cy + 1 <= height_) {
      px = cx + 1;
      py = cy + 1;
    }
  }
  if (px >= 0) {
    if (slope_x_out) *slope_x_out = slope_x(px, py);
    if (slope_y_out) *slope_y_out = slope_y(px, py);
    return get_pix(px, py);
  }

  // The bicubic Hermite patch through the corners' values, x and y slopes and cross slopes. The x
  // slopes of the two columns, rows cy - 2 to cy + 3, are taken once each.
  float column_slopes[2][6];
  bool taken[2][6] = {};
  const auto slope_x_of = [&](int i, int y) {
    const int k = y - (cy - 2);
    if (!taken[i][k]) {
      column_slopes[i][k] = slope_x(cx + i, y);
      taken[i][k] = true;
    }
    return column_slopes[i][k];
  };
  // As slope_xy.
  const auto slope_xy_of = [&](int i, int y) {
    if (y < 1) return (4.0f * slope_x_of(i, y + 1) - slope_x_of(i, y + 2) - 3.0f * slope_x_of(i, y)) / 2.0f;
    if (y < height_) return (slope_x_of(i, y + 1) - slope_x_of(i, y - 1)) / 2.0f;
    return (slope_x_of(i, y - 2) - 4.0f * slope_x_of(i, y - 1) + 3.0f * slope_x_of(i, y)) / 2.0f;
  };
  float f[2][2], sx[2][2], sy[2][2], sxy[2][2];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      f[i][j] = get_pix(cx + i, cy + j);
      sx[i][j] = slope_x_of(i, cy + j);
      sy[i][j] = slope_y(cx + i, cy + j);
      sxy[i][j] = slope_xy_of(i, cy + j);
    }
  }
  const Hermite bx = basis(fx), by = basis(fy), dbx = basis_derivative(fx), dby = basis_derivative(fy);
  const float vx[2] = {bx.v0, bx.v1}, tx[2] = {bx.d0, bx.d1};
  const float vy[2] = {by.v0, by.v1}, ty[2] = {by.d0, by.d1};
  const float dvx[2] = {dbx.v0, dbx.v1}, dtx[2] = {dbx.d0, dbx.d1};
  const float dvy[2] = {dby.v0, dby.v1}, dty[2] = {dby.d0, dby.d1};
  float h = 0, hx = 0, hy = 0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      h += f[i][j] * vx[i] * vy[j] + sx[i][j] * tx[i] * vy[j] + sy[i][j] * vx[i] * ty[j] +
           sxy[i][j] * tx[i] * ty[j];
      hx += f[i][j] * dvx[i] * vy[j] + sx[i][j] * dtx[i] * vy[j] + sy[i][j] * dvx[i] * ty[j] +
            sxy[i][j] * dtx[i] * ty[j];
      hy += f[i][j] * vx[i] * dvy[j] + sx[i][j] * tx[i] * dvy[j] + sy[i][j] * vx[i] * dty[j] +
            sxy[i][j] * tx[i] * dty[j];
    }
  }
  if (slope_x_out) *slope_x_out = hx;
  if (slope_y_out) *slope_y_out = hy;
  return h;
}

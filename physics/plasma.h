// A height grid: a lattice of 16-bit values with the exact rules for reading a value between
// lattice points. Terrain heights, blend weights and walk-area floors are all such grids.
// Query coordinates are in cells: the caller divides by the cell size and subtracts the origin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Plasma {
 public:
  Plasma() = default;

  // Frees any old values, sets the size and fills all (width + 1) x (height + 1) points.
  void init(int16_t width, int16_t height, int16_t fill);
  void deinit();

  int16_t width() const { return width_; }
  int16_t height() const { return height_; }
  // No range check: 0 <= x <= width and 0 <= y <= height.
  int16_t get_pix(int x, int y) const { return values_[size_t(y) * size_t(width_ + 1) + size_t(x)]; }
  void set_pix(int x, int y, int16_t value) { values_[size_t(y) * size_t(width_ + 1) + size_t(x)] = value; }

  // The planar height of the cell's triangle under (x, y). Mode 0 splits a cell along the diagonal
  // from (cx+1, cy) to (cx, cy+1), mode 1 along (cx, cy) to (cx+1, cy+1); any other mode answers 0.
  // Needs width and height of at least 1. Outside the grid the border cell's plane goes on.
  float interpolate(float x, float y, uint8_t mode) const;
  // The diagonal every user of a grid takes for the cell under (x, y), so that the drawn terrain and
  // the queried height agree: mode 1 when cx + cy is even, 0 when odd (cells truncated, not clamped).
  static uint8_t diagonal_mode(float x, float y);
  // `interpolate` with the diagonal of `diagonal_mode`.
  float planar_height(float x, float y) const { return interpolate(x, y, diagonal_mode(x, y)); }

  // The bicubic Hermite height; the outputs (when given) get the slopes along x and y per cell.
  // Needs width and height of at least 2.
  float get_smooth(float x, float y, float* slope_x_out, float* slope_y_out) const;

  // Finite-difference slopes at a lattice point: central inside, one-sided at the borders.
  float slope_x(int x, int y) const;
  float slope_y(int x, int y) const;
  float slope_xy(int x, int y) const;

 private:
  void cell_of(float x, float y, int& cx, int& cy) const;

  int16_t width_ = 0;
  int16_t height_ = 0;
  std::vector<int16_t> values_;
};

// An angle of one byte: 256 units per turn, wrapping by byte overflow, with table sine and cosine.
#pragma once

#include <cstdint>

class ByteAngle {
 public:
  ByteAngle() = default;

  void set(int value) { v_ = static_cast<uint8_t>(value); }
  uint8_t value() const { return v_; }

  // Conversions into the byte truncate toward zero and keep the low 8 bits.
  void set_turns(double x);
  double turns() const { return v_ / 256.0; }
  void set_radians(double x);
  double radians() const { return v_ * 0.02454369260617026; }
  void set_degrees(float x);
  float degrees() const { return v_ * 1.40625f; }
  void set_direction8(int d) { v_ = static_cast<uint8_t>(32 * d); }
  int direction8() const { return ((v_ + 15) % 256) / 32; }

  ByteAngle operator-() const { return make(-v_); }
  ByteAngle operator+(ByteAngle o) const { return make(v_ + o.v_); }
  ByteAngle operator-(ByteAngle o) const { return make(v_ - o.v_); }
  ByteAngle& operator+=(ByteAngle o) {
    v_ = static_cast<uint8_t>(v_ + o.v_);
    return *this;
  }
  ByteAngle& operator-=(ByteAngle o) {
    v_ = static_cast<uint8_t>(v_ - o.v_);
    return *this;
  }
  bool operator==(ByteAngle o) const { return v_ == o.v_; }
  bool operator!=(ByteAngle o) const { return v_ != o.v_; }
  bool operator<(ByteAngle o) const { return v_ < o.v_; }
  bool operator>(ByteAngle o) const { return v_ > o.v_; }
  bool operator<=(ByteAngle o) const { return v_ <= o.v_; }
  bool operator>=(ByteAngle o) const { return v_ >= o.v_; }

  int magnitude() const { return v_ > 128 ? 256 - v_ : v_; }
  int shortest_diff(ByteAngle other) const;
  bool turn_towards(ByteAngle target, int step);

  float sin() const;
  float cos() const;
  void set_from_vector(double x, double y);
  // t from 0 to 1 (0 to 45 degrees) gives the nearest of the units 0..32.
  void set_from_tangent(float t);

 private:
  static ByteAngle make(int v) {
    ByteAngle a;
    a.set(v);
    return a;
  }

  uint8_t v_ = 0;
};

static_assert(sizeof(ByteAngle) == 1);

/*
 * Converts turns, radians, degrees, vectors and tangents to a one-byte angle, where overflow does
 * the wrapping. Sine, cosine and the tangent search share tables that build_tables fills on first
 * use, so a method that reads them must call it first.
 */
#include "foundation/byte_angle.h"

#include <cmath>
#include <cstdlib>

namespace {
// Entry i of the sine table is sin(i x 2 pi / 256) for i = 0..63, entry 64 is 1; the tangent
// table likewise for i = 0..31, entry 32 is 1.
float sine_table[65];
float tangent_table[33];
bool tables_built = false;

void build_tables() {
  if (tables_built) return;
  const double unit = 2.0 * M_PI / 256.0;
  for (int i = 0; i < 64; ++i) sine_table[i] = static_cast<float>(std::sin(i * unit));
  sine_table[64] = 1.0f;
  for (int i = 0; i < 32; ++i) tangent_table[i] = static_cast<float>(std::tan(i * unit));
  tangent_table[32] = 1.0f;
  tables_built = true;
}

// Truncates toward zero and keeps the low byte; values beyond any range wrap the same way.
uint8_t low_byte(double x) {
  // NaN and infinity give 0, since converting them to int is undefined. Reducing by fmod first
  // keeps the cast in range: -1.5 becomes -1, then 255.
  if (!std::isfinite(x)) return 0;
  const double t = std::fmod(std::trunc(x), 256.0);
  return static_cast<uint8_t>(static_cast<int>(t));
}
}  // namespace

void ByteAngle::set_turns(double x) {
  v_ = low_byte(x * 256.0);
}

void ByteAngle::set_radians(double x) {
  v_ = low_byte(x * 40.74366543152521);
}

void ByteAngle::set_degrees(float x) {
  v_ = low_byte(x * 0.7111111f);
}

int ByteAngle::shortest_diff(ByteAngle other) const {
  const int d = std::abs(v_ - other.v_);
  return d > 128 ? 256 - d : d;
}

bool ByteAngle::turn_towards(ByteAngle target, int step) {
  if (shortest_diff(target) <= step) {
    v_ = target.v_;
    return true;
  }
  // Goes the shorter way round, upward if the target is above and exactly 128 away. From 250 to 10
  // with step 5 the gap of 240 exceeds 128, so it climbs to 255, then wraps to 4.
  bool up;
  if (v_ < target.v_) {
    up = target.v_ - v_ <= 128;
  } else {
    up = !(v_ - target.v_ <= 128);
  }
  v_ = static_cast<uint8_t>(up ? v_ + step : v_ - step);
  return false;
}

float ByteAngle::sin() const {
  build_tables();
  const int q = v_ & 0xC0, i = v_ & 0x3F;
  switch (q) {
    case 0x00:
      return sine_table[i];
    case 0x40:
      return sine_table[64 - i];
    case 0x80:
      return -sine_table[i];
    default:
      return -sine_table[64 - i];
  }
}

float ByteAngle::cos() const {
  build_tables();
  const int q = v_ & 0xC0, i = v_ & 0x3F;
  switch (q) {
    case 0x00:
      return sine_table[64 - i];
    case 0x40:
      return -sine_table[i];
    case 0x80:
      return -sine_table[64 - i];
    default:
      return sine_table[i];
  }
}

void ByteAngle::set_from_vector(double x, double y) {
  set_radians(std::atan2(y, x));
}

void ByteAngle::set_from_tangent(float t) {
  build_tables();
  // Halves the range until low and high are neighbours, then takes the closer entry: 0.5 lies
  // between entries 18 and 19 and gives 19.
  int low = 0, high = 32;
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    if (t > tangent_table[mid]) {
      low = mid;
    } else {
      high = mid;
    }
  }
  v_ = static_cast<uint8_t>(std::fabs(t - tangent_table[low]) <= std::fabs(t - tangent_table[high]) ? low
                                                                                                    : high);
}

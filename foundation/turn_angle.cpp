/*
 * Holds the wrap-around arithmetic of TurnAngle: results are brought back into one turn and
 * differences are taken the short way round.
 */
#include "foundation/turn_angle.h"

#include <cmath>

// A tiny negative fraction plus 1 can round to 1.0f: that is 0.
float TurnAngle::wrap(double turns) {
  if (!std::isfinite(turns)) return 0.0f;
  double f = turns - std::trunc(turns);
  if (f < 0) f += 1.0;
  const float r = static_cast<float>(f);
  return r >= 1.0f ? 0.0f : r;
}

// Rounds to the nearest eighth; the remainder takes the last half step back to 0: 0.95 gives
// floor(8.1) = 8, so 0.
int TurnAngle::direction8() const {
  return static_cast<int>(std::floor(8.0 * t_ + 0.5)) % 8;
}

TurnAngle& TurnAngle::operator+=(TurnAngle u) {
  t_ = wrap(double{t_} + u.t_);
  return *this;
}

float TurnAngle::shortest_diff(TurnAngle u) const {
  const float d = std::fabs(t_ - u.t_);
  return d > 0.5f ? 1.0f - d : d;
}

bool TurnAngle::turn_towards(TurnAngle target, float step) {
  if (shortest_diff(target) <= step) {
    t_ = target.t_;
    return true;
  }
  double t = t_;
  // More than half a turn apart, the short way crosses 0: from 0.9 to 0.1 the step is added.
  if (t_ >= target.t_) {
    t += t_ - target.t_ > 0.5f ? step : -step;
  } else {
    t += target.t_ - t_ > 0.5f ? -step : step;
  }
  t_ = wrap(t);
  return false;
}

double TurnAngle::sin() const {
  return std::sin(2.0 * M_PI * t_);
}

double TurnAngle::cos() const {
  return std::cos(2.0 * M_PI * t_);
}

void TurnAngle::set_from_vector(double x, double y) {
  set_radians(std::atan2(y, x));
}

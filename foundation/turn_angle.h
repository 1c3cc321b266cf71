// An angle as a fraction of a turn, kept in [0, 1) by every wrapping operation.
#pragma once

// Stores an angle as one float and does its arithmetic modulo one turn. Sums and differences are
// formed in double and pass through wrap, so they round to float once at the end; comparisons and
// conversions work on the stored fraction directly.
class TurnAngle {
 public:
  TurnAngle() = default;
  explicit TurnAngle(float turns) { set(turns); }

  // Fractional part with the sign of the value, plus 1 when negative.
  static float wrap(double turns);

  void set(float turns) { t_ = wrap(turns); }
  TurnAngle& operator=(float turns) {
    set(turns);
    return *this;
  }
  float value() const { return t_; }

  void set_radians(double x) { t_ = wrap(x / 6.283185307179586); }
  float radians() const { return t_ * 6.2831855f; }
  void set_degrees(double x) { t_ = wrap(x / 360.0); }
  float degrees() const { return t_ * 360.0f; }
  // Not wrapped: d from 0 to 7 stays below a full turn, 6 giving 0.75.
  void set_direction8(int d) { t_ = static_cast<float>(d * 0.125); }
  int direction8() const;

  TurnAngle operator-() const { return TurnAngle(-t_); }
  TurnAngle operator+(TurnAngle u) const { return TurnAngle(wrap(double{t_} + u.t_)); }
  TurnAngle operator-(TurnAngle u) const { return TurnAngle(wrap(double{t_} - u.t_)); }
  TurnAngle& operator+=(TurnAngle u);
  TurnAngle& operator-=(TurnAngle u) {
    t_ = wrap(double{t_} - u.t_);
    return *this;
  }
  bool operator==(TurnAngle u) const { return t_ == u.t_; }
  bool operator!=(TurnAngle u) const { return t_ != u.t_; }
  // Orders by position within the turn, not by nearness: 0.9 is greater than 0.1 although 0.1 lies
  // 0.2 ahead.
  bool operator<(TurnAngle u) const { return t_ < u.t_; }
  bool operator>(TurnAngle u) const { return t_ > u.t_; }
  bool operator<=(TurnAngle u) const { return t_ <= u.t_; }
  bool operator>=(TurnAngle u) const { return t_ >= u.t_; }

  // Distance from 0 the short way, at most 0.5: 0.75 gives 0.25.
  float magnitude() const { return t_ > 0.5f ? 1.0f - t_ : t_; }
  float shortest_diff(TurnAngle u) const;
  bool turn_towards(TurnAngle target, float step);

  double sin() const;
  double cos() const;
  void set_from_vector(double x, double y);

 private:
  float t_ = 0.0f;
};

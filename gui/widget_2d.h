// The base of every widget: flags, a rectangle in pixels and an alpha, with three independent
// animations on the frame clock (`frame_clock.elapsed_ms`, so they run on while the game is paused): a
// move of the rectangle to a target corner, a change of its size around an anchor, and a fade of
// the alpha. Each has its own speed (per second), acceleration (per second per second) and start
// delay (ms). The owner calls `update` once a frame; it steps the three and then `layout`.
#pragma once

#include <cstdint>

// The flags every widget carries first.
struct WidgetFlags {
  void show() { shown = 1; }
  void hide() { shown = 0; }
  void enable() { enabled = 1; }
  void disable() { enabled = 0; }
  bool is_shown() const { return shown != 0; }
  bool is_active() const { return shown != 0 && enabled != 0; }

  uint16_t tag = 0;
  // The rectangle is given in the 640 x 480 reference frame and mapped to the screen where the
  // derived widget says so.
  uint8_t scale_to_screen = 1;
  uint8_t enabled = 1;
  uint8_t shown = 1;
};

class Widget2D {
 public:
  // Anchors of the size animations: what stays in place while the size changes.
  enum Anchor : uint8_t {
    ANCHOR_BOTTOM_RIGHT = 0,
    ANCHOR_CENTRE = 1,
    ANCHOR_TOP_LEFT = 2,
    ANCHOR_TOP_RIGHT = 3,
    ANCHOR_BOTTOM_LEFT = 4,
    ANCHOR_TOP_MIDDLE = 5,
    ANCHOR_BOTTOM_MIDDLE = 6,
  };

  Widget2D() = default;
  virtual ~Widget2D() = default;

  // Re-places a derived widget's parts on the moved rectangle; called at the end of `update`.
  virtual void layout() {}

  // Moves the top-left corner to (x, y); the size stays. A move to the current corner cancels a
  // running move; instant jumps at once; a speed below 0, or 0 without a positive acceleration,
  // refuses the move (and cancels one that runs).
  void move_to(int16_t x, int16_t y, float speed, float acceleration, uint8_t instant, int32_t delay);
  void stop_move();
  // Changes the size (x2 - x1, y2 - y1) to width x height around anchors 0..3.
  void resize(int16_t width, int16_t height, float speed, float acceleration, uint8_t anchor, uint8_t instant,
              int32_t delay);
  // Changes the size by a factor around anchors 0..6; factor < 0 or exactly 1 stops the size animation.
  void scale(float factor, float speed, float acceleration, uint8_t anchor, uint8_t instant, int32_t delay);
  void stop_resize();
  // Fades the alpha to `alpha` (0 or 1 in practice) at `speed` alpha per second.
  void set_alpha(int16_t alpha, float speed, float acceleration, uint8_t instant, int32_t delay);
  void stop_fade();
  // Steps the move, the size animation and the fade by this frame's real milliseconds, then lays out.
  void update();

  void set_move_speed(float v) { motion.speed = v; }
  void set_move_acceleration(float v) { motion.acceleration = v; }
  float move_speed() const { return motion.speed; }
  float move_acceleration() const { return motion.acceleration; }
  void accelerate_move(int32_t ms) { motion.speed += motion.acceleration * float(ms) / 1000.0f; }
  void set_resize_speed(float v) { sizing.speed = v; }
  void set_resize_acceleration(float v) { sizing.acceleration = v; }
  float resize_acceleration() const { return sizing.acceleration; }
  void accelerate_resize(int32_t ms) { sizing.speed += sizing.acceleration * float(ms) / 1000.0f; }
  void set_fade_speed(float v) { fading.speed = v; }
  void set_fade_acceleration(float v) { fading.acceleration = v; }
  float fade_acceleration() const { return fading.acceleration; }
  void accelerate_fade(int32_t ms) { fading.speed += fading.acceleration * float(ms) / 1000.0f; }

  int width() const { return x2 - x1; }
  int height() const { return y2 - y1; }

  WidgetFlags flags;
  int16_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;  // corners included
  float alpha = 1.0f;

  struct Move {
    int32_t delay = 0;  // ms still to wait before stepping
    int16_t target_x = -1, target_y = -1;
    float remainder_x = 0.0f, remainder_y = 0.0f;  // travelled but not yet applied as whole pixels
    float cosine = 0.0f, sine = 0.0f;              // shares of the speed per axis (magnitudes)
    uint8_t running = 0;
    uint8_t held = 0;  // while set the move does not step
    float speed = 0.0f;
    float acceleration = 0.0f;
  } motion;

  struct Resize {
    int32_t delay = 0;
    uint8_t running = 0;
    uint8_t held = 0;
    uint8_t anchor = 0;
    float cosine = 0.0f, sine = 0.0f;  // shares of the speed for width and height
    float speed = 0.0f;
    float acceleration = 0.0f;
    int16_t target_width = -1, target_height = -1;
    float remainder_width = 0.0f, remainder_height = 0.0f;
  } sizing;

  struct Fade {
    int32_t delay = 0;
    uint8_t running = 0;
    uint8_t held = 0;
    float target = -1.0f;
    float remainder = 0.0f;
    float speed = 0.0f;
    float acceleration = 0.0f;
  } fading;

 private:
  void step_move(int32_t ms);
  void step_resize(int32_t ms);
  void step_fade(int32_t ms);
  // Applies a size change at once by the anchor.
  void apply_size(int new_width, int new_height, uint8_t anchor);
  void start_resize(int new_width, int new_height, float speed, float acceleration, uint8_t anchor,
                    uint8_t instant, int32_t delay);
};

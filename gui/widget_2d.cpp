/*
 * Runs three animations by one scheme: a starter checks its arguments and fills a state block,
 * then the step method, once a frame, uses up the start delay, adds the acceleration to the speed,
 * gathers the distance travelled in a remainder and applies what is due. Move and resize shift the
 * integer corners by whole pixels, while the fade changes a float. Arrival is noticed at the start
 * of the next step, which resets the block, so an animation still counts as running in the frame
 * that reaches its target. Instant requests skip the block and change the value directly.
 */
#include "gui/widget_2d.h"

#include <cmath>
#include <cstdlib>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"

namespace {

// The shares of a direction along two axes (magnitudes) from the distances; a zero first distance
// is a quarter turn: everything goes to the second axis.
void direction(int along, int across, float& cosine, float& sine) {
  if (along == 0) {
    cosine = 0.0f;
    sine = 1.0f;
    return;
  }
  // For 30 along and 40 across the shares are 0.6 and 0.8. Signs are dropped here; the step
  // methods take them from the distance left.
  const float angle = std::atan(float(std::abs(across)) / float(std::abs(along)));
  cosine = std::cos(angle);
  sine = std::sin(angle);
}

// The animation's start delay eats into the frame: false when nothing is left of it this frame.
bool spend_delay(int32_t& delay, int32_t& ms) {
  // With a delay of 30 and frames of 16 ms, the first frame leaves 14 and the second leaves 2 ms
  // to animate with. A delay equal to the frame leaves nothing, so it also answers false.
  if (delay > ms) {
    delay -= ms;
    return false;
  }
  ms -= delay;
  delay = 0;
  return ms != 0;
}

// Whole pixels to apply from a remainder, at most the distance left.
int whole_step(float remainder, int distance) {
  // The distance must not be 0, or the range 1 to 0 would be empty; callers test that first, and
  // also that the remainder holds a whole pixel. The upper limit prevents overshooting the target.
  return Misc::clamp(int(remainder), 1, std::abs(distance));
}

}  // namespace

void Widget2D::move_to(int16_t x, int16_t y, float speed, float acceleration, uint8_t instant,
                       int32_t delay) {
  if (x == x1 && y == y1) {
    stop_move();
    return;
  }
  if (instant) {
    // The far corner is shifted first, because the shift is measured from the old x1 and y1.
    x2 = int16_t(x2 + (x - x1));
    y2 = int16_t(y2 + (y - y1));
    x1 = x;
    y1 = y;
    stop_move();
    return;
  }
  if (speed < 0.0f || (speed == 0.0f && acceleration <= 0.0f)) {
    stop_move();
    return;
  }
  motion.delay = delay;
  motion.target_x = x;
  motion.target_y = y;
  direction(x - x1, y - y1, motion.cosine, motion.sine);
  motion.remainder_x = motion.remainder_y = 0.0f;
  motion.speed = speed;
  motion.acceleration = acceleration;
  motion.running = 1;
  motion.held = 0;
}

void Widget2D::stop_move() {
  motion = Move{};
}

void Widget2D::resize(int16_t width, int16_t height, float speed, float acceleration, uint8_t anchor,
                      uint8_t instant, int32_t delay) {
  // A bad anchor leaves a running size animation alone, unlike the other refusals, which cancel
  // it.
  if (anchor > ANCHOR_TOP_RIGHT) return;
  if (width == x2 - x1 && height == y2 - y1) {
    stop_resize();
    return;
  }
  start_resize(width, height, speed, acceleration, anchor, instant, delay);
}

void Widget2D::scale(float factor, float speed, float acceleration, uint8_t anchor, uint8_t instant,
                     int32_t delay) {
  if (anchor > ANCHOR_BOTTOM_MIDDLE) return;
  if (factor < 0.0f || factor == 1.0f) {
    stop_resize();
    return;
  }
  // The factor applies to the size at this moment, even halfway through another size animation,
  // and the fraction is cut off: a width of 101 at 0.5 becomes 50.
  start_resize(int(float(x2 - x1) * factor), int(float(y2 - y1) * factor), speed, acceleration, anchor,
               instant, delay);
}

void Widget2D::start_resize(int new_width, int new_height, float speed, float acceleration, uint8_t anchor,
                            uint8_t instant, int32_t delay) {
  if (instant) {
    apply_size(new_width, new_height, anchor);
    stop_resize();
    return;
  }
  if (speed < 0.0f || (speed == 0.0f && acceleration <= 0.0f)) {
    stop_resize();
    return;
  }
  sizing.delay = delay;
  sizing.anchor = anchor;
  sizing.target_width = int16_t(new_width);
  sizing.target_height = int16_t(new_height);
  direction(new_width - (x2 - x1), new_height - (y2 - y1), sizing.cosine, sizing.sine);
  sizing.remainder_width = sizing.remainder_height = 0.0f;
  sizing.speed = speed;
  sizing.acceleration = acceleration;
  sizing.running = 1;
  sizing.held = 0;
}

void Widget2D::apply_size(int new_width, int new_height, uint8_t anchor) {
  // Positive when the widget shrinks. For a centred shrink by 5, the left edge moves in by 3 and
  // the right edge by 2.
  const int dw = (x2 - x1) - new_width, dh = (y2 - y1) - new_height;
  switch (anchor) {
    case ANCHOR_BOTTOM_RIGHT:
    case ANCHOR_TOP_RIGHT:
      x1 = int16_t(x2 - new_width);
      break;
    case ANCHOR_TOP_LEFT:
    case ANCHOR_BOTTOM_LEFT:
      x2 = int16_t(x1 + new_width);
      break;
    default:  // both side edges; the left one takes the larger half
      x1 = int16_t(x1 + (dw - dw / 2));
      x2 = int16_t(x2 - dw / 2);
      break;
  }
  // The two middle anchors shared the centre's sideways case above but pin the top or bottom edge
  // here, so only the centre reaches the default.
  switch (anchor) {
    case ANCHOR_BOTTOM_RIGHT:
    case ANCHOR_BOTTOM_LEFT:
    case ANCHOR_BOTTOM_MIDDLE:
      y1 = int16_t(y2 - new_height);
      break;
    case ANCHOR_TOP_LEFT:
    case ANCHOR_TOP_RIGHT:
    case ANCHOR_TOP_MIDDLE:
      y2 = int16_t(y1 + new_height);
      break;
    default:
      y1 = int16_t(y1 + (dh - dh / 2));
      y2 = int16_t(y2 - dh / 2);
      break;
  }
}

void Widget2D::stop_resize() {
  sizing = Resize{};
}

void Widget2D::set_alpha(int16_t value, float speed, float acceleration, uint8_t instant, int32_t delay) {
  const float target = float(value);
  if (target == alpha) {
    stop_fade();
    return;
  }
  if (instant) {
    alpha = target;
    stop_fade();
    return;
  }
  if (speed < 0.0f || (speed == 0.0f && acceleration <= 0.0f)) {
    stop_fade();
    return;
  }
  // A new fade replaces a running one and sets out from the alpha reached so far.
  fading.delay = delay;
  fading.target = target;
  fading.remainder = 0.0f;
  fading.speed = speed;
  fading.acceleration = acceleration;
  fading.running = 1;
  fading.held = 0;
}

void Widget2D::stop_fade() {
  fading = Fade{};
}

void Widget2D::update() {
  const int32_t ms = int32_t(frame_clock.elapsed_ms);
  step_move(ms);
  step_resize(ms);
  step_fade(ms);
  layout();
}

void Widget2D::step_move(int32_t ms) {
  if (!motion.running || motion.held) return;
  if (x1 == motion.target_x && y1 == motion.target_y) {
    stop_move();
    return;
  }
  // The call also shortens ms, so everything below counts only the time after the delay ran out.
  if (!spend_delay(motion.delay, ms)) return;
  // These anchors move the top-left corner: the move re-aims every frame.
  if (sizing.running && (sizing.anchor == ANCHOR_BOTTOM_RIGHT || sizing.anchor == ANCHOR_CENTRE)) {
    direction(motion.target_x - x1, motion.target_y - y1, motion.cosine, motion.sine);
  }
  const int dx = motion.target_x - x1, dy = motion.target_y - y1;
  // The new speed holds for the whole frame: at speed 100 and acceleration 50, a 20 ms frame
  // raises the speed to 101 and travels 2.02 pixels.
  if (motion.acceleration != 0.0f) motion.speed += motion.acceleration * float(ms) / 1000.0f;
  if (motion.speed <= 0.0f) {
    // Slowed to a stop on the way: the widget jumps to the target.
    x1 = int16_t(x1 + dx);
    x2 = int16_t(x2 + dx);
    y1 = int16_t(y1 + dy);
    y2 = int16_t(y2 + dy);
    return;
  }
  const float step = float(ms) / 1000.0f * motion.speed;
  motion.remainder_x += step * motion.cosine;
  motion.remainder_y += step * motion.sine;
  // At 100 pixels a second straight along x, a 16 ms frame yields 1.6: one pixel is applied, 0.6
  // waits, and the next frame has 2.2. Each axis has its own remainder, so one may arrive before
  // the other.
  if (motion.remainder_x >= 1.0f && dx != 0) {
    const int n = whole_step(motion.remainder_x, dx);
    motion.remainder_x -= float(n);
    const int d = dx > 0 ? n : -n;
    x1 = int16_t(x1 + d);
    x2 = int16_t(x2 + d);
  }
  if (motion.remainder_y >= 1.0f && dy != 0) {
    const int n = whole_step(motion.remainder_y, dy);
    motion.remainder_y -= float(n);
    const int d = dy > 0 ? n : -n;
    y1 = int16_t(y1 + d);
    y2 = int16_t(y2 + d);
  }
}

void Widget2D::step_resize(int32_t ms) {
  if (!sizing.running || sizing.held) return;
  if (x2 - x1 == sizing.target_width && y2 - y1 == sizing.target_height) {
    stop_resize();
    return;
  }
  if (!spend_delay(sizing.delay, ms)) return;
  const int dw = sizing.target_width - (x2 - x1), dh = sizing.target_height - (y2 - y1);
  if (sizing.acceleration != 0.0f) sizing.speed += sizing.acceleration * float(ms) / 1000.0f;
  const float step = float(ms) / 1000.0f * sizing.speed;
  sizing.remainder_width += step * sizing.cosine;
  sizing.remainder_height += step * sizing.sine;
  const uint8_t anchor = sizing.anchor;
  if (dw != 0) {
    // Waiting for two pixels lets a centred change move both edges in the same frame. When a
    // single pixel is left the threshold drops to 1, so the end need not wait for a second one.
    const float least = std::abs(dw) == 1 ? 1.0f : 2.0f;
    if (sizing.remainder_width >= least) {
      const int n = whole_step(sizing.remainder_width, dw);
      sizing.remainder_width -= float(n);
      const int grow = dw > 0 ? 1 : -1;
      switch (anchor) {
        case ANCHOR_BOTTOM_RIGHT:
        case ANCHOR_TOP_RIGHT:
          x1 = int16_t(x1 - grow * n);
          break;
        case ANCHOR_TOP_LEFT:
        case ANCHOR_BOTTOM_LEFT:
          x2 = int16_t(x2 + grow * n);
          break;
        default:
          // The right edge takes the odd pixel: 3 pixels split into 1 on the left and 2 on the
          // right, and a last single pixel moves the right edge alone. The width still changes by
          // exactly n.
          x1 = int16_t(x1 - grow * (n / 2));
          x2 = int16_t(x2 + grow * (n - n / 2));
          break;
      }
    }
  }
  // The height has its own remainder and the same thresholds, so it can finish before or after the
  // width.
  if (dh != 0) {
    const float least = std::abs(dh) == 1 ? 1.0f : 2.0f;
    if (sizing.remainder_height >= least) {
      const int n = whole_step(sizing.remainder_height, dh);
      sizing.remainder_height -= float(n);
      const int grow = dh > 0 ? 1 : -1;
      switch (anchor) {
        case ANCHOR_BOTTOM_RIGHT:
        case ANCHOR_BOTTOM_LEFT:
        case ANCHOR_BOTTOM_MIDDLE:
          y1 = int16_t(y1 - grow * n);
          break;
        case ANCHOR_TOP_LEFT:
        case ANCHOR_TOP_RIGHT:
        case ANCHOR_TOP_MIDDLE:
          y2 = int16_t(y2 + grow * n);
          break;
        default:
          y1 = int16_t(y1 - grow * (n / 2));
          y2 = int16_t(y2 + grow * (n - n / 2));
          break;
      }
    }
  }
}

void Widget2D::step_fade(int32_t ms) {
  if (!fading.running || fading.held) return;
  // Exact comparison of floats works here because the last step assigns the target itself.
  if (alpha == fading.target) {
    stop_fade();
    return;
  }
  if (!spend_delay(fading.delay, ms)) return;
  const double d = double(fading.target) - double(alpha);
  if (fading.acceleration != 0.0f) fading.speed += fading.acceleration * float(ms) / 1000.0f;
  fading.remainder += float(ms) / 1000.0f * fading.speed;
  const double left = std::fabs(d);
  // The lower limit of 0 keeps a negative remainder, which a braking fade can build up, from
  // pushing the alpha away from its target. At speed 2 a 100 ms frame moves the alpha by 0.2.
  const double s = Misc::clamp_double(double(fading.remainder), 0.0, left);
  fading.remainder -= float(s);
  // The whole distance lands exactly on the target: float sums could stop a hair short of it and
  // keep the fade running for ever.
  if (s >= left)
    alpha = fading.target;
  else
    alpha = float(double(alpha) + (d > 0 ? s : -s));
}

#include "world/camera_motion.h"

#include <algorithm>

bool camera_view_equal(const CameraView& a, const CameraView& b) {
  return a.projection == b.projection && a.target.x == b.target.x && a.target.y == b.target.y &&
         a.target.z == b.target.z && a.heading == b.heading && a.pitch == b.pitch && a.roll == b.roll &&
         a.distance == b.distance && a.field_of_view == b.field_of_view &&
         a.orthographic_scale == b.orthographic_scale;
}

namespace {

float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// Accelerates over the first `in` of the way and slows down over the last `out`, at constant speed
// between.
float ease(float t, float in, float out) {
  in = std::clamp(in, 0.0f, 1.0f);
  out = std::clamp(out, 0.0f, 1.0f - in);
  const float speed = 2.0f / (2.0f - in - out);
  if (t < in) return speed * t * t / (2.0f * in);
  if (t <= 1.0f - out) return speed * (t - in / 2.0f);
  const float u = 1.0f - t;
  return 1.0f - speed * u * u / (2.0f * out);
}

}  // namespace

void CameraMotion::init() {
  start_view = target = current = CameraView();
  progress = 1.0f;
  queue.clear();
}

void CameraMotion::deinit() {
  queue.clear();
}

void CameraMotion::start(const CameraView& from, const CameraView& to, uint32_t now) {
  start_view = current = from;
  target = to;
  progress = 0.0f;
  start_time = now;
}

void CameraMotion::restart(const CameraView& to, uint32_t now) {
  start(current, to, now);
}

int CameraMotion::update(uint32_t now) {
  if (progress >= 1.0f) return 0;
  float t = 1.0f;
  if (kind != INSTANT && duration > 0) t = std::min(1.0f, float(now - start_time) / float(duration));
  float f = t;
  if (kind == EASE) f = ease(t, ease_in, ease_out);
  if (kind == CALLBACK && progress_fn) f = progress_fn(t);
  if (t >= 1.0f) f = 1.0f;
  const CameraView& a = start_view;
  const CameraView& b = target;
  current.projection = f >= 1.0f ? b.projection : a.projection;
  current.target = D3DVECTOR{lerp(a.target.x, b.target.x, f), lerp(a.target.y, b.target.y, f),
                             lerp(a.target.z, b.target.z, f)};
  current.heading = lerp(a.heading, b.heading, f);
  current.pitch = lerp(a.pitch, b.pitch, f);
  current.roll = lerp(a.roll, b.roll, f);
  current.distance = lerp(a.distance, b.distance, f);
  current.field_of_view = lerp(a.field_of_view, b.field_of_view, f);
  current.orthographic_scale = lerp(a.orthographic_scale, b.orthographic_scale, f);
  progress = t;
  return 1;
}

void CameraMotion::queue_target(const CameraView& view, uint8_t marked) {
  queue.push_back(Pending{view, marked});
}

void CameraMotion::unmark_queue() {
  for (Pending& p : queue) p.marked = 0;
}

void CameraMotion::purge_queue() {
  queue.erase(std::remove_if(queue.begin(), queue.end(), [](const Pending& p) { return !p.marked; }),
              queue.end());
}

/*
 * Mirrors one OpenAL source: setters keep a copy of what they send, and the play controls go
 * straight through. Queued buffers are counted by reference: queue_buffer adds one, and
 * unqueue_buffers looks each returned name up in `sound_3d`, drops one and may free the buffer.
 * flush brings the source into a state where its whole queue can be taken off, and the destructor
 * relies on it.
 */
#include "media/sound_3d_source.h"

#include "media/sound_3d.h"
#include "platform/audio/al_api.h"

namespace {

constexpr float RADIANS_PER_DEGREE = 0.017453292f;

}  // namespace

// Draining the queue here gives back the references it held; without this, auto-free buffers would
// keep a count that no longer drops. It needs `sound_3d` and the OpenAL name still in place.
Sound3dSource::~Sound3dSource() {
  flush();
}

void Sound3dSource::set_pitch(float v) {
  pitch = v;
  oal::source_float(name, oal::SourceParam::pitch, v);
}

// The wanted gain is stored even while muted: set_gain(0.5) on a muted source sends 0, and mute(0)
// later sends 0.5.
void Sound3dSource::set_gain(float v) {
  gain = v;
  oal::source_float(name, oal::SourceParam::gain, muted ? 0.0f : v);
}

void Sound3dSource::set_min_gain(float v) {
  min_gain = v;
  oal::source_float(name, oal::SourceParam::min_gain, v);
}

void Sound3dSource::set_max_gain(float v) {
  max_gain = v;
  oal::source_float(name, oal::SourceParam::max_gain, v);
}

void Sound3dSource::set_cone_outer_gain(float v) {
  cone_outer_gain = v;
  oal::source_float(name, oal::SourceParam::cone_outer_gain, v);
}

void Sound3dSource::set_cone_inner_angle(float radians) {
  cone_inner_angle = radians;
  // Dividing by radians per degree gives degrees, the unit OpenAL takes: 6.2831855 becomes about
  // 360.
  oal::source_float(name, oal::SourceParam::cone_inner_angle, radians / RADIANS_PER_DEGREE);
}

void Sound3dSource::set_cone_outer_angle(float radians) {
  cone_outer_angle = radians;
  oal::source_float(name, oal::SourceParam::cone_outer_angle, radians / RADIANS_PER_DEGREE);
}

void Sound3dSource::set_max_distance(float v) {
  max_distance = v;
  oal::source_float(name, oal::SourceParam::max_distance, v);
}

void Sound3dSource::set_reference_distance(float v) {
  reference_distance = v;
  oal::source_float(name, oal::SourceParam::reference_distance, v);
}

void Sound3dSource::set_rolloff(float v) {
  rolloff = v;
  oal::source_float(name, oal::SourceParam::rolloff_factor, v);
}

void Sound3dSource::set_looping(uint8_t flag) {
  looping = flag;
  oal::source_flag(name, oal::SourceFlag::looping, flag != 0);
}

void Sound3dSource::set_relative(uint8_t flag) {
  relative = flag;
  oal::source_flag(name, oal::SourceFlag::relative, flag != 0);
}

void Sound3dSource::set_position(float x, float y, float z) {
  position[0] = x, position[1] = y, position[2] = z;
  oal::source_vector(name, oal::SourceVector::position, x, y, z);
}

void Sound3dSource::set_velocity(float x, float y, float z) {
  velocity[0] = x, velocity[1] = y, velocity[2] = z;
  oal::source_vector(name, oal::SourceVector::velocity, x, y, z);
}

void Sound3dSource::set_direction(float x, float y, float z) {
  direction[0] = x, direction[1] = y, direction[2] = z;
  oal::source_vector(name, oal::SourceVector::direction, x, y, z);
}

void Sound3dSource::mute(uint8_t flag) {
  muted = flag;
  oal::source_float(name, oal::SourceParam::gain, flag ? 0.0f : gain);
}

void Sound3dSource::play() {
  oal::source_play(name);
}

void Sound3dSource::pause() {
  oal::source_pause(name);
}

void Sound3dSource::stop() {
  oal::source_stop(name);
}

void Sound3dSource::rewind() {
  oal::source_rewind(name);
}

uint8_t Sound3dSource::state() const {
  return static_cast<uint8_t>(oal::source_state(name));
}

int32_t Sound3dSource::buffers_queued() const {
  return oal::buffers_queued(name);
}

int32_t Sound3dSource::buffers_processed() const {
  return oal::buffers_processed(name);
}

void Sound3dSource::queue_buffer(Sound3dBuffer* buffer) {
  if (!buffer) return;
  // The object's own name field serves as a one-element array; the matching decrement is in
  // unqueue_buffers.
  oal::queue_buffers(name, 1, &buffer->name);
  ++buffer->ref_count;
}

// Works in batches that fit the local array: a count of 600 is taken as 256, 256 and 88.
void Sound3dSource::unqueue_buffers(int16_t count) {
  if (count < 1) return;
  uint32_t names[256];
  while (count > 0) {
    const int16_t n = count > 256 ? int16_t{256} : count;
    const int32_t taken = oal::unqueue_buffers(name, n, names);
    for (int32_t i = 0; i < taken; ++i) {
      Sound3dBuffer* b = sound_3d.find_buffer(names[i]);
      // A name that is not in the table has no reference count to drop, so it is passed over.
      if (!b) continue;
      --b->ref_count;
      // Both conditions matter: a buffer still queued elsewhere keeps a count above 0, and one
      // without auto_free stays for its owner to free.
      if (b->ref_count <= 0 && b->auto_free) sound_3d.free_buffer(b);
    }
    // Fewer names than asked for means the queue has no more to give now, so asking again could
    // loop without progress.
    if (taken < n) break;
    count = static_cast<int16_t>(count - n);
  }
}

void Sound3dSource::flush() {
  stop();
  // OpenAL gives back only processed buffers, and stopping a source that has never played leaves
  // it in the initial state with none processed. A brief play and stop moves it to stopped, which
  // marks the whole queue processed.
  if (state() == oal::STATE_INITIAL) {
    play();
    stop();
  }
  const int32_t queued = buffers_queued();
  // The count is capped to fit int16_t; 40000 would otherwise turn negative and unqueue nothing.
  unqueue_buffers(static_cast<int16_t>(queued > 32767 ? 32767 : queued));
}

// Both cone angles are a full circle, so direction has no effect on loudness until they are
// narrowed.
void Sound3dSource::set_defaults() {
  set_pitch(1.0f);
  set_gain(1.0f);
  set_min_gain(0.0f);
  set_max_gain(1.0f);
  set_cone_outer_gain(1.0f);
  set_cone_inner_angle(6.2831855f);
  set_cone_outer_angle(6.2831855f);
  set_max_distance(10000000.0f);
  set_reference_distance(1000.0f);
  set_rolloff(1.0f);
}

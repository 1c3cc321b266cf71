// One OpenAL source of the 3D sound layer. Each setter stores its value, then sends it.
#pragma once

#include <cstdint>

class Sound3dBuffer;

class Sound3dSource {
 public:
  ~Sound3dSource();

  void set_pitch(float v);
  // Sends 0 while muted; the stored gain comes back when unmuted.
  void set_gain(float v);
  void set_min_gain(float v);
  void set_max_gain(float v);
  void set_cone_outer_gain(float v);
  // Radians, sent in degrees.
  void set_cone_inner_angle(float radians);
  void set_cone_outer_angle(float radians);
  void set_max_distance(float v);
  void set_reference_distance(float v);
  void set_rolloff(float v);
  void set_looping(uint8_t flag);
  void set_relative(uint8_t flag);
  void set_position(float x, float y, float z);
  void set_velocity(float x, float y, float z);
  void set_direction(float x, float y, float z);
  void mute(uint8_t flag);

  void play();
  void pause();
  void stop();
  void rewind();
  // 1 initial, 2 playing, 3 paused, 4 stopped.
  uint8_t state() const;
  int32_t buffers_queued() const;
  int32_t buffers_processed() const;

  // Queues one buffer and counts the reference.
  void queue_buffer(Sound3dBuffer* buffer);
  // Takes `count` buffers off the queue, dropping their references; auto-free buffers whose last
  // reference went are freed. Nothing for a count below 1.
  void unqueue_buffers(int16_t count);
  // Stops and unqueues every buffer.
  void flush();
  void set_defaults();

  uint32_t name = 0;
  float pitch = 0, gain = 0, min_gain = 0, max_gain = 0, cone_outer_gain = 0;
  float cone_inner_angle = 0, cone_outer_angle = 0;
  float max_distance = 0, reference_distance = 0, rolloff = 0;
  uint8_t muted = 0;
  uint8_t looping = 0;
  uint8_t relative = 0;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
};

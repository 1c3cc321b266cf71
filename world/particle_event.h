// Particle events: timed changes of a particle's size, colour, velocity or event clock, either set at
// once or, marked "fade so", reached by a steady change that the earlier events of the kind set up.
#pragma once

#include <cstdint>
#include <memory>

#include "world/particle_script.h"

class ParticleSequence;

// A model particle's placement (the instance of the sequence's model).
struct ParticleModel {
  float position[3] = {0, 0, 0};
  float heading = 0, pitch = 0, roll = 0;
  float scale = 1;
  ParticleColour tint;
};

struct Particle {
  int32_t in_use = 0;
  float life = 1.0f;
  float age = 0;
  float head_start = 0;
  float event_clock = 0;
  std::unique_ptr<ParticleModel> model;
  float size = 1.0f;
  float size_rate = 0;
  uint8_t colour[4] = {255, 255, 255, 255};  // red, green, blue, alpha
  float colour_rate[4] = {0, 0, 0, 0};
  float orbit_angle = 0;
  float orbit_speed = 0;
  float spin_angle = 0;
  float spin_speed = 0;
  float offset[3] = {0, 0, 0};
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float acceleration[3] = {0, 0, 0};
  int16_t next_event = 1;
  float frame_timer = 0;
  int16_t frame = 0;

  // Back to the values of a new particle.
  void reset() { *this = Particle(); }
};

enum ParticleEventKind : int32_t {
  PE_SIZE = 0,
  PE_COLOR = 1,
  PE_COLOR_RED = 2,
  PE_COLOR_GREEN = 3,
  PE_COLOR_BLUE = 4,
  PE_COLOR_ALPHA = 5,
  PE_VELOCITY = 6,
  PE_VELOCITY_X = 7,
  PE_VELOCITY_Y = 8,
  PE_VELOCITY_Z = 9,
  PE_EVENT_TIMER = 10,
};

class ParticleEvent {
 public:
  virtual ~ParticleEvent() = default;
  virtual void apply(Particle* p) = 0;
  virtual bool can_fade() const = 0;
  virtual void parse(ParticleScriptTokenizer* tok) = 0;

  int32_t kind = -1;
  uint8_t fade = 0;
  ValueRange time_range;
  float time = 0;
  ParticleSequence* owner = nullptr;
  int16_t fade_target = 0;  // 1-based position in the owner's event list; 0 none

 protected:
  explicit ParticleEvent(int32_t k) : kind(k) {}
  // The fade target, or none.
  ParticleEvent* target() const;
  // Seconds until the target; 1.0 when the times are equal.
  float delta_to(const ParticleEvent* t) const;
  // Checks the keyword and "=", leaving the tokenizer on the value.
  void parse_head(ParticleScriptTokenizer* tok, const char* keyword, const char* name) const;
};

// The events whose value is one range on one field (size, a colour channel, a velocity component).
class ScalarParticleEvent : public ParticleEvent {
 public:
  void apply(Particle* p) override;
  bool can_fade() const override { return true; }
  void parse(ParticleScriptTokenizer* tok) override;
  ValueRange value;

 protected:
  ScalarParticleEvent(int32_t k, const char* keyword, const char* name)
      : ParticleEvent(k), keyword_(keyword), name_(name) {}

 private:
  const char* keyword_;
  const char* name_;
};

class SizeEvent : public ScalarParticleEvent {
 public:
  SizeEvent() : ScalarParticleEvent(PE_SIZE, "SIZE", "Size") {}
};
class ColorRedEvent : public ScalarParticleEvent {
 public:
  ColorRedEvent() : ScalarParticleEvent(PE_COLOR_RED, "COLORRED", "ColorRed") {}
};
class ColorGreenEvent : public ScalarParticleEvent {
 public:
  ColorGreenEvent() : ScalarParticleEvent(PE_COLOR_GREEN, "COLORGREEN", "ColorGreen") {}
};
class ColorBlueEvent : public ScalarParticleEvent {
 public:
  ColorBlueEvent() : ScalarParticleEvent(PE_COLOR_BLUE, "COLORBLUE", "ColorBlue") {}
};
class ColorAlphaEvent : public ScalarParticleEvent {
 public:
  ColorAlphaEvent() : ScalarParticleEvent(PE_COLOR_ALPHA, "COLORALPHA", "ColorAlpha") {}
};
class VelocityXEvent : public ScalarParticleEvent {
 public:
  VelocityXEvent() : ScalarParticleEvent(PE_VELOCITY_X, "VELOCITYX", "VelocityX") {}
};
class VelocityYEvent : public ScalarParticleEvent {
 public:
  VelocityYEvent() : ScalarParticleEvent(PE_VELOCITY_Y, "VELOCITYY", "VelocityY") {}
};
class VelocityZEvent : public ScalarParticleEvent {
 public:
  VelocityZEvent() : ScalarParticleEvent(PE_VELOCITY_Z, "VELOCITYZ", "VelocityZ") {}
};

class EventTimerEvent : public ParticleEvent {
 public:
  EventTimerEvent() : ParticleEvent(PE_EVENT_TIMER) {}
  void apply(Particle* p) override;
  bool can_fade() const override { return true; }
  void parse(ParticleScriptTokenizer* tok) override;
  ValueRange value;
};

class ColorEvent : public ParticleEvent {
 public:
  ColorEvent() : ParticleEvent(PE_COLOR) {}
  void apply(Particle* p) override;
  bool can_fade() const override { return true; }
  void parse(ParticleScriptTokenizer* tok) override;
  ColorRange value;
};

class VelocityEvent : public ParticleEvent {
 public:
  VelocityEvent() : ParticleEvent(PE_VELOCITY) {}
  void apply(Particle* p) override;
  bool can_fade() const override { return true; }
  void parse(ParticleScriptTokenizer* tok) override;
  VectorRange value;
};

// The event class of an event keyword (any case), or none.
std::unique_ptr<ParticleEvent> particle_create_event(const std::string& word);

/*
 * Builds event objects from script words, reads their values from the tokens and, on apply, writes
 * randomly drawn values and rates into a particle. An event not marked fade sets its field first.
 * Size, colour and velocity events then set a rate towards a value drawn from the event that
 * fade_target names, or 0 when there is none, so owner and fade_target must be filled in before
 * apply for a gradual change.
 */
#include "world/particle_event.h"

#include "foundation/misc.h"
#include "world/particle_system.h"

ParticleEvent* ParticleEvent::target() const {
  // Positions count from 1, so 3 gives events[2]; null tells the apply methods to set a rate of 0.
  if (fade_target <= 0 || !owner) return nullptr;
  size_t i = static_cast<size_t>(fade_target - 1);
  return i < owner->events.size() ? owner->events[i].get() : nullptr;
}

float ParticleEvent::delta_to(const ParticleEvent* t) const {
  float d = t->time - time;
  // Callers divide by this, so equal times must not give 0.
  return d == 0.0f ? 1.0f : d;
}

void ParticleEvent::parse_head(ParticleScriptTokenizer* tok, const char* keyword, const char* name) const {
  // Only the script's word is upper-cased, so keyword must be passed in upper case; name serves
  // the messages.
  if (particle_upper(tok->current().text) != keyword) {
    throw ParticleScriptError(std::string("Expecting ") + name + "!");
  }
  if (tok->next().cls != PT_EQUALS) throw ParticleScriptError(std::string("Expecting = after ") + name + ".");
  tok->next();
}

void ScalarParticleEvent::parse(ParticleScriptTokenizer* tok) {
  parse_head(tok, keyword_, name_);
  value = tok->read_range();
}

namespace {

uint8_t to_byte(float f) {
  return static_cast<uint8_t>(particle_trunc(f));
}

// The field and rate of a scalar kind.
void scalar_fields(Particle* p, int32_t kind, float** value, float** rate, uint8_t** byte) {
  *value = nullptr;
  *byte = nullptr;
  // Either value or byte is set and the other stays null, which is how apply tells float fields
  // from colour bytes.
  switch (kind) {
    case PE_SIZE:
      *value = &p->size;
      *rate = &p->size_rate;
      break;
    case PE_COLOR_RED:
    case PE_COLOR_GREEN:
    case PE_COLOR_BLUE:
    case PE_COLOR_ALPHA:
      *byte = &p->colour[kind - PE_COLOR_RED];
      *rate = &p->colour_rate[kind - PE_COLOR_RED];
      break;
    default:
      *value = &p->velocity[kind - PE_VELOCITY_X];
      *rate = &p->acceleration[kind - PE_VELOCITY_X];
      break;
  }
}

ParticleColour line_colour(const ColorRange& c) {
  // One draw serves red, green and blue, so the colour stays on the line between both ends; alpha
  // has its own draw. With a = 64, red 100 to 200 gives (6400 + 38400) >> 8 = 175.
  int a = misc_2.random(256);
  ParticleColour out;
  out.r = static_cast<uint8_t>((a * c.min.r + (256 - a) * c.max.r) >> 8);
  out.g = static_cast<uint8_t>((a * c.min.g + (256 - a) * c.max.g) >> 8);
  out.b = static_cast<uint8_t>((a * c.min.b + (256 - a) * c.max.b) >> 8);
  out.a = static_cast<uint8_t>(misc_2.random_int(c.min.a, c.max.a));
  return out;
}

}  // namespace

void ScalarParticleEvent::apply(Particle* p) {
  float* field;
  float* rate;
  uint8_t* byte;
  scalar_fields(p, kind, &field, &rate, &byte);
  if (!fade) {
    float v = misc_2.random_float(value.min, value.max);
    if (byte) {
      *byte = to_byte(v);
    } else {
      *field = v;
    }
  }
  // The cast is unchecked: fade_target has to name a scalar event.
  auto* t = static_cast<ScalarParticleEvent*>(target());
  if (t) {
    float v = misc_2.random_float(t->value.min, t->value.max);
    // Starts from what the particle holds now, so a value set above must already be stored. Size 1
    // going to 3 over 2 seconds gives a rate of 1.
    float start = byte ? static_cast<float>(*byte) : *field;
    *rate = (v - start) / delta_to(t);
  } else {
    *rate = 0;
  }
}

void EventTimerEvent::parse(ParticleScriptTokenizer* tok) {
  parse_head(tok, "EVENTTIMER", "EventTimer");
  value = tok->read_range();
}

void EventTimerEvent::apply(Particle* p) {
  p->event_clock = misc_2.random_float(value.min, value.max);
}

void ColorEvent::parse(ParticleScriptTokenizer* tok) {
  parse_head(tok, "COLOR", "Color");
  value = tok->read_rgba();
}

void ColorEvent::apply(Particle* p) {
  if (!fade) {
    ParticleColour c = line_colour(value);
    p->colour[0] = c.r;
    p->colour[1] = c.g;
    p->colour[2] = c.b;
    p->colour[3] = c.a;
  }
  auto* t = static_cast<ColorEvent*>(target());
  if (t) {
    ParticleColour c = line_colour(t->value);
    float d = delta_to(t);
    const uint8_t goal[4] = {c.r, c.g, c.b, c.a};
    // Subtracting as floats lets a falling channel have a negative rate: 200 to 50 over 2 seconds
    // is -75.
    for (int i = 0; i < 4; ++i) p->colour_rate[i] = (static_cast<float>(goal[i]) - p->colour[i]) / d;
  } else {
    for (float& r : p->colour_rate) r = 0;
  }
}

void VelocityEvent::parse(ParticleScriptTokenizer* tok) {
  parse_head(tok, "VELOCITY", "Velocity");
  value = tok->read_xyz();
}

void VelocityEvent::apply(Particle* p) {
  if (!fade) {
    for (int i = 0; i < 3; ++i) p->velocity[i] = misc_2.random_float(value.min[i], value.max[i]);
  }
  auto* t = static_cast<VelocityEvent*>(target());
  if (t) {
    float d = delta_to(t);
    for (int i = 0; i < 3; ++i) {
      float v = misc_2.random_float(t->value.min[i], t->value.max[i]);
      p->acceleration[i] = (v - p->velocity[i]) / d;
    }
  } else {
    for (float& a : p->acceleration) a = 0;
  }
}

// These are the words the keyword table classes as events, so a new kind needs an entry in both
// places.
std::unique_ptr<ParticleEvent> particle_create_event(const std::string& word) {
  std::string u = particle_upper(word);
  if (u == "SIZE") return std::make_unique<SizeEvent>();
  if (u == "COLOR") return std::make_unique<ColorEvent>();
  if (u == "COLORRED") return std::make_unique<ColorRedEvent>();
  if (u == "COLORGREEN") return std::make_unique<ColorGreenEvent>();
  if (u == "COLORBLUE") return std::make_unique<ColorBlueEvent>();
  if (u == "COLORALPHA") return std::make_unique<ColorAlphaEvent>();
  if (u == "VELOCITY") return std::make_unique<VelocityEvent>();
  if (u == "VELOCITYX") return std::make_unique<VelocityXEvent>();
  if (u == "VELOCITYY") return std::make_unique<VelocityYEvent>();
  if (u == "VELOCITYZ") return std::make_unique<VelocityZEvent>();
  if (u == "EVENTTIMER") return std::make_unique<EventTimerEvent>();
  return nullptr;
}

/*
 * Compiles a particle script into sequences of settings and timed events, then moves and draws the
 * particles frame by frame. compile() fills the emitter's sequences, and render() gives each
 * sequence the pool of the same index, calls its update() to age, move and spawn particles, then
 * either draw() to append quads or orient_models() to turn models. The quads of all sequences
 * gather in one buffer that is copied to the mesh at the end. Emitters can share the sequences of
 * one script, while pools, and so particles, stay with each emitter. Textures, models and warnings
 * go through particle_services.
 */
#include "world/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"

namespace {

Texture* find_texture(const char* name) {
  return texture_array.get_texture(name, 1, 0);
}

void release_texture(Texture* t) {
  texture_array.release(t);
}

void warn(const char* text) {
  error_reporter.warn("%s", text);
}

}  // namespace

// The model loader is set by the particle emitter table, which sits above the models.
ParticleServices particle_services = {find_texture, release_texture, nullptr, nullptr, warn};
// Holds the outcome of the latest compile(), success or error, so a caller must read it before the
// next script is compiled.
char particle_compile_message[256] = "";

namespace {

// One degree in radians. Script angles are in degrees, and speeds are in turns, which is why they
// are multiplied by 360 * DEG below.
constexpr float DEG = 0.017453292f;
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831853f;

// A report longer than 255 characters is cut, and the terminator is always written.
void set_message(const std::string& s) {
  std::snprintf(particle_compile_message, sizeof particle_compile_message, "%s", s.c_str());
}

// Taking the array by reference keeps its size known: sizeof is 33 here, so at most 32 characters
// and the terminator are stored.
void copy_name(char (&dst)[33], const std::string& s) {
  std::snprintf(dst, sizeof dst, "%s", s.c_str());
}

// Draws x, y and z in that order from the shared generator. Changing the order or number of draws
// changes all random values that follow.
void random_point(const VectorRange& r, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = misc_2.random_float(r.min[i], r.max[i]);
}

float length3(const float v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void cross3(const float a[3], const float b[3], float out[3]) {
  // The three results go to locals first, so that out may be the same array as a or b.
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// A zero vector is left as it is and reported with false, so callers can skip a direction that
// does not exist instead of dividing by zero.
bool normalise3(float v[3]) {
  float l = length3(v);
  if (l == 0) return false;
  for (int i = 0; i < 3; ++i) v[i] /= l;
  return true;
}

// Rotates v about a unit axis by the angle whose cosine and sine are c and s.
void rotate_about_unit(float v[3], const float axis[3], float c, float s) {
  float k_x_v[3];
  cross3(axis, v, k_x_v);
  float k_dot_v = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
  // Rodrigues' formula. The cross and dot products are taken before v is written, so it can be
  // turned in place. Turning (1, 0, 0) about z by a quarter turn has c = 0, s = 1 and cross
  // product (0, 1, 0), which gives (0, 1, 0).
  for (int i = 0; i < 3; ++i) v[i] = v[i] * c + k_x_v[i] * s + axis[i] * k_dot_v * (1 - c);
}

// Rotates v about the axis by the angle.
void rotate_about(float v[3], const float axis_in[3], float angle) {
  // Works on a copy, so the caller's axis keeps its length. A zero axis leaves v unturned.
  float axis[3] = {axis_in[0], axis_in[1], axis_in[2]};
  if (!normalise3(axis)) return;
  rotate_about_unit(v, axis, std::cos(angle), std::sin(angle));
}

// Inverse of an affine matrix applied to a direction.
void inverse_vector(const ParticleMatrix& w, float v[3]) {
  const auto& m = w.m;
  // Only the upper 3x3 part takes part: a direction is not moved by the translation in row 3.
  float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
              m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // A matrix that flattens space has no inverse, so v keeps its value.
  if (det == 0) return;
  float inv[3][3];
  inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  // v is multiplied as a row vector, matching the matrix layout with translation in row 3. The
  // copies are needed because v is overwritten component by component.
  float x = v[0], y = v[1], z = v[2];
  for (int i = 0; i < 3; ++i) v[i] = x * inv[0][i] + y * inv[1][i] + z * inv[2][i];
}

// Adds or removes one turn at most and keeps the sign: 7.0 becomes about 0.717 and -7.0 becomes
// about -0.717.
float wrap_turn(float a) {
  if (a <= -TWO_PI) a += TWO_PI;
  if (a >= TWO_PI) a -= TWO_PI;
  return a;
}

// Brings an angle to its equivalent between 0 and one turn, for example -1.0 to about 5.283.
float wrap_positive(float a) {
  // A small step past either end needs no division: both answers are those of fmod, bit for bit
  // (a - TWO_PI is exact for a below twice TWO_PI).
  if (a >= 0) {
    if (a < TWO_PI) return a;
    if (a < 2 * TWO_PI) return a - TWO_PI;
  } else if (a > -TWO_PI) {
    return a + TWO_PI;
  }
  // Reached for angles of two turns or more and for those of minus one turn or less. fmod keeps
  // the sign of a, hence the turn added to a negative rest.
  a = std::fmod(a, TWO_PI);
  return a < 0 ? a + TWO_PI : a;
}

// Heading and pitch that an orientation vector asks of a model.
void orientation_angles(const float o[3], float* heading, float* pitch) {
  // The first tests settle directions along a single axis, and the later ones replace those angles
  // where two components are set. Upward directions give a negative pitch: (0, 0, 1) gives -PI /
  // 2. For (1, 1, 0) the heading is acos(1 / sqrt(2)), about 0.785, and the pitch stays 0.
  float h = 0, p = 0;
  if (o[0] > 0) h = 0;
  if (o[0] < 0) h = PI;
  if (o[1] > 0) h = PI / 2;
  if (o[1] < 0) h = -PI / 2;
  if (o[2] > 0) p = -PI / 2;
  if (o[2] < 0) p = PI / 2;
  if (o[0] != 0 && o[1] != 0) {
    h = std::acos(o[0] / std::sqrt(o[0] * o[0] + o[1] * o[1]));
    if (o[1] < 0) h = -h;
  }
  if (o[0] != 0 && o[2] != 0) {
    p = std::acos(std::fabs(o[0]) / std::sqrt(o[0] * o[0] + o[2] * o[2]));
    if (o[2] > 0) p = -p;
  } else if (o[1] != 0 && o[2] != 0) {
    p = std::acos(std::fabs(o[1]) / std::sqrt(o[1] * o[1] + o[2] * o[2]));
    if (o[2] > 0) p = -p;
  }
  *heading = h;
  *pitch = p;
}

// Packs r, g, b, a bytes as alpha, red, green, blue from the top byte down: {255, 128, 0, 255}
// becomes 0xFFFF8000.
uint32_t d3d_colour(const uint8_t c[4]) {
  return static_cast<uint32_t>(c[2]) | (static_cast<uint32_t>(c[1]) << 8) |
         (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[3]) << 24);
}

uint32_t game_clock() {
  return frame_clock.game_ms;
}

}  // namespace

// ---------------------------------------------------------------- pool

int ParticlePool::add() {
  // The slot freed last is reused first, and storage grows by 100 particles at a time. A reused
  // slot still holds the values of its former particle, so the caller has to reset it. Growth may
  // move the particles, so keep slot numbers, not references, across a call.
  int slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() == slots_.capacity()) slots_.reserve(slots_.size() + 100);
    slots_.emplace_back();
    slot = static_cast<int>(slots_.size()) - 1;
  }
  slots_[static_cast<size_t>(slot)].in_use = 1;
  ++live_;
  return slot;
}

void ParticlePool::del(int slot) {
  Particle& p = slots_[static_cast<size_t>(slot)];
  // A second delete of the same slot must do nothing. Otherwise the slot would be listed as free
  // twice and handed to two particles.
  if (!p.in_use) return;
  // The slot itself stays in the vector, so the model has to be released here rather than by a
  // destructor.
  p.model.reset();
  p.in_use = 0;
  free_.push_back(slot);
  --live_;
}

// Makes every slot number invalid but keeps the emission state: finished, emitted, start_time and
// remainder. reset() clears those too.
void ParticlePool::delete_all() {
  slots_.clear();
  free_.clear();
  live_ = 0;
}

void ParticlePool::reset() {
  delete_all();
  finished = 0;
  emitted = 0;
  start_time = 0;
  remainder = 0;
}

// ---------------------------------------------------------------- sequence

ParticleSequence::~ParticleSequence() {
  // The sequence owns both its texture reference and its model definition and gives them back
  // through the services.
  drop_texture();
  if (model_definition && particle_services.free_model) particle_services.free_model(model_definition);
}

void ParticleSequence::set_name(const std::string& s) {
  copy_name(name, s);
}

void ParticleSequence::set_texture_name(const std::string& s) {
  copy_name(texture_name, s);
  // The cached texture belongs to the old name. Dropping it makes the next texture() call look up
  // the new one.
  drop_texture();
}

// Clearing the flag as well as the pointer matters: with the flag still set, texture() would go on
// returning null without a lookup.
void ParticleSequence::drop_texture() {
  if (texture_ && particle_services.release_texture) particle_services.release_texture(texture_);
  texture_looked_up_ = false;
  texture_ = nullptr;
}

void ParticleSequence::set_model(const std::string& s, const char* script_name) {
  copy_name(model_name, s);
  // A model given twice releases the first one.
  if (model_definition && particle_services.free_model) particle_services.free_model(model_definition);
  // Cleared before the early return, so that an empty name leaves no pointer to the freed
  // definition for the destructor to free again.
  model_definition = nullptr;
  if (s.empty()) return;
  // Loads by the stored name, which is cut to 32 characters, not by the full string. If loading
  // fails, the sequence still runs, but spawn() gives its particles no model.
  if (particle_services.load_model) model_definition = particle_services.load_model(model_name);
  if (!model_definition && particle_services.warn) {
    std::string text = std::string("Particle script ") + script_name + ": model MODEL\\" + model_name +
                       ".SMO not found; its particles are not drawn.";
    particle_services.warn(text.c_str());
  }
}

Texture* ParticleSequence::texture() {
  if (!texture_looked_up_) {
    // Set before the lookup and whatever its result, so a missing texture is searched for once and
    // not again on every frame.
    texture_looked_up_ = true;
    texture_ = particle_services.find_texture ? particle_services.find_texture(texture_name) : nullptr;
  }
  return texture_;
}

// Each event draws its time once, when the script is compiled, so all particles of the sequence
// share the same timetable. It must run before sort_events(), which orders by these times.
void ParticleSequence::resolve_event_times() {
  for (auto& e : events) e->time = misc_2.random_float(e->time_range.min, e->time_range.max);
}

void ParticleSequence::sort_events() {
  // The stable sort keeps script order among events of equal time, so they are applied in the
  // order they were written.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a->time < b->time; });
}

// Gives each event the 1-based position of the next later fading event of its kind, or 0 if there
// is none. With a colour event at 0, a size event at 0 and a fading colour event at 2, the first
// gets 3 and the others 0. The positions hold only for the sorted list, so this runs after
// sort_events().
void ParticleSequence::link_fades() {
  for (size_t i = 0; i < events.size(); ++i) {
    events[i]->fade_target = 0;
    for (size_t j = i + 1; j < events.size(); ++j) {
      if (events[j]->kind == events[i]->kind && events[j]->fade) {
        events[i]->fade_target = static_cast<int16_t>(j + 1);
        break;
      }
    }
  }
}

void ParticleSequence::apply_events(Particle* p) {
  // next_event is 1-based. A value of 0 counts as the first event too.
  size_t i = p->next_event > 0 ? static_cast<size_t>(p->next_event - 1) : 0;
  size_t restarts = 0;
  while (i < events.size()) {
    ParticleEvent* e = events[i].get();
    // The events are in time order, so the first one not yet due ends the scan.
    if (e->time > p->event_clock) break;
    e->apply(p);
    ++i;
    // The clock went back before this timer: replay from the first event at or after it. A timer
    // that sets the clock to its own time or later goes on after itself, and timers that send each
    // other back and forth replay at most once per event in one call, so the scan always ends.
    if (e->kind == PE_EVENT_TIMER && p->event_clock < e->time && restarts++ < events.size()) {
      // A match always exists, at the latest the timer itself, whose time is past the new clock.
      // With events at 0, 1 and 2, where the last sets the clock from 2 back to 1, the scan
      // resumes at the event of time 1, applies it again, and stops before the timer with
      // next_event 3.
      for (size_t j = 0; j < events.size(); ++j) {
        if (events[j]->time >= p->event_clock) {
          i = j;
          break;
        }
      }
    }
  }
  p->next_event = static_cast<int16_t>(i + 1);
}

namespace {

// The emitter's motion a particle takes in a frame (modes other than 0): the same for every
// particle of the frame.
void motion_share(const float motion[3], int mode, float out[3]) {
  // The sum is formed in double and capped at 1e18, because converting a value beyond the int64_t
  // range is undefined.
  double sqd = static_cast<double>(motion[0]) * motion[0] + static_cast<double>(motion[1]) * motion[1] +
               static_cast<double>(motion[2]) * motion[2];
  int64_t sq = sqd < 1e18 ? static_cast<int64_t>(sqd) : static_cast<int64_t>(1e18);
  // The divisor grows with the distance moved but stays between 1 and 40, so it is never zero and
  // the share is never larger than the motion. Mode 3 passes the motion on whole.
  double d = Misc::clamp_double(10.0 * static_cast<double>(Misc::isqrt(sq)), 1.0, 40.0);
  if (mode == 3) d = 1;
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(motion[i] / d);
}

// particle_step with the motion's share worked out beforehand.
inline bool step_with_share(Particle* p, float dt, const float emit[3], const float share[3], int mode) {
  // The head start given at birth is spent in the first step and then cleared, so it counts only
  // once.
  if (p->head_start > 0) {
    dt += p->head_start;
    p->head_start = 0;
  }
  p->age += dt;
  p->event_clock += dt;
  // Returns false before anything is moved, and update() then frees the slot. A particle with a
  // life of 0 ends in its first step.
  if (p->age >= p->life) return false;
  for (int i = 0; i < 3; ++i) p->offset[i] += dt * p->velocity[i];
  // In mode 0 a particle moves on its own from where it was born, and emit and share are not used.
  // In the other modes the position is rebuilt from emit and offset in every step, so the particle
  // goes along with the emitter.
  if (mode == 0) {
    for (int i = 0; i < 3; ++i) p->position[i] += dt * p->velocity[i];
  } else {
    for (int i = 0; i < 3; ++i) p->offset[i] += share[i];
    // The offset of a model particle is turned with the model's heading about the z axis: at a
    // quarter turn, an offset of (1, 0, 0) places it at emit + (0, 1, 0).
    if (p->model) {
      float c = std::cos(p->model->heading), s = std::sin(p->model->heading);
      p->position[0] = emit[0] + p->offset[0] * c - p->offset[1] * s;
      p->position[1] = emit[1] + p->offset[0] * s + p->offset[1] * c;
      p->position[2] = emit[2] + p->offset[2];
    } else {
      for (int i = 0; i < 3; ++i) p->position[i] = emit[i] + p->offset[i];
    }
  }
  p->size += dt * p->size_rate;
  for (int i = 0; i < 4; ++i) {
    float c = static_cast<float>(p->colour[i]) + dt * p->colour_rate[i];
    // Limited before the cast, since converting a float outside 0 to 255 to a byte is undefined. A
    // NaN fails both tests and gives 0.
    p->colour[i] = c >= 255 ? 255 : c > 0 ? static_cast<uint8_t>(c) : 0;
  }
  // The velocity changes after the move, so an acceleration shows in the position from the next
  // step on.
  for (int i = 0; i < 3; ++i) p->velocity[i] += dt * p->acceleration[i];
  if (p->model) {
    // The model has its own position, scale and tint, so they are copied after all of them have
    // been updated for this step.
    std::memcpy(p->model->position, p->position, sizeof p->position);
    p->model->scale = p->size;
    p->model->tint = ParticleColour{p->colour[0], p->colour[1], p->colour[2], p->colour[3]};
  }
  return true;
}

}  // namespace

// Steps a single particle. update() works out the share once for the whole frame and calls
// step_with_share() directly.
bool particle_step(Particle* p, float dt, const float emit[3], const float motion[3], int mode) {
  float share[3] = {0, 0, 0};
  if (mode != 0) motion_share(motion, mode, share);
  return step_with_share(p, dt, emit, share, mode);
}

void ParticleSequence::spawn(const float point[3], float dt, int mode, ParticlePool* pool) {
  int slot = pool->add();
  // The reference is taken after add(), which may move the storage, and it stays valid because
  // nothing below grows the pool.
  Particle& p = pool->at(slot);
  p.reset();
  p.in_use = 1;
  p.life = misc_2.random_float(lifetime.min, lifetime.max);
  float r[3];
  random_point(emit_radius, r);
  for (int i = 0; i < 3; ++i) p.offset[i] = r[i] + offset[i];
  // Modes 3 and 4 keep the birth point inside the offset, so that later steps, which add the
  // offset to emit, preserve the spread along the emitter's path. In the other modes the offset
  // stays relative to the emitter.
  if (mode == 3 || mode == 4) {
    for (int i = 0; i < 3; ++i) {
      p.offset[i] += point[i];
      p.position[i] = p.offset[i];
    }
  } else {
    for (int i = 0; i < 3; ++i) p.position[i] = point[i] + p.offset[i];
  }
  random_point(spawn_dir, p.velocity);
  p.orbit_speed = misc_2.random_float(rotation_speed.min, rotation_speed.max);
  p.spin_speed = misc_2.random_float(self_rotation_speed.min, self_rotation_speed.max);
  // Gives particles born in the same frame different ages. The fmod keeps the head start below the
  // life: a draw of 0.045 with a life of 0.02 gives 0.005. A life of 0 is skipped because fmod by
  // zero gives NaN.
  if (p.life != 0) p.head_start = std::fmod(misc_2.random_float(0, dt), p.life);
  p.event_clock = 0;
  p.age = 0;
  // Events due at time 0 or earlier are applied at birth, before the model is made, so that its
  // scale and tint start from the values they set. next_event then points to the first event still
  // waiting.
  size_t i = 0;
  while (i < events.size() && events[i]->time <= 0) events[i++]->apply(&p);
  p.next_event = static_cast<int16_t>(i + 1);
  // Without a loaded definition the model pointer stays null, and the particle is moved but has
  // nothing to show.
  if (is_model && model_definition) {
    p.model = std::make_unique<ParticleModel>();
    std::memcpy(p.model->position, p.position, sizeof p.position);
    p.model->scale = p.size;
    p.model->tint = ParticleColour{p.colour[0], p.colour[1], p.colour[2], p.colour[3]};
    orientation_angles(orientation, &p.model->heading, &p.model->pitch);
    // roll is in degrees in the script and in radians in the model.
    if (roll != 0) p.model->roll = roll * DEG;
  }
}

// Advances the living particles first and emits new ones afterwards, so a new particle is not
// stepped until the next call. The random draws follow a fixed order, and the result depends on
// it.
void ParticleSequence::update(float dt, const float emit[3], const float motion_in[3],
                              const ParticleMatrix& world, int mode, ParticlePool* pool) {
  float motion[3] = {motion_in[0], motion_in[1], motion_in[2]};
  // Mode 2 takes the motion in the emitter's own axes, so the turn of the world matrix is undone.
  if (mode == 2) inverse_vector(world, motion);
  float share[3] = {0, 0, 0};
  if (mode != 0) motion_share(motion, mode, share);
  // A component of no range draws its number only to keep the sequence: min + r * 0 is min + 0.
  bool gravity_fixed[3];
  for (int i = 0; i < 3; ++i) gravity_fixed[i] = gravity.max[i] - gravity.min[i] == 0;
  for (int slot = pool->count() - 1; slot >= 0; --slot) {
    if (pool->is_free(slot)) continue;
    Particle& p = pool->at(slot);
    if (!step_with_share(&p, dt, emit, share, mode)) {
      // Freeing a slot does not renumber the others, so it can be done in the middle of the loop.
      pool->del(slot);
      continue;
    }
    // Texture animation is for quads only. When the period is reached, the frame is drawn at
    // random or moves on by one, wrapping to the first: with 4 frames, 3 is followed by 0.
    if (texture_frames > 1 && !is_model) {
      float t = p.frame_timer + dt;
      if (t >= texture_period) {
        p.frame = static_cast<int16_t>(random_frames ? misc_2.random(texture_frames)
                                                     : (p.frame + 1) % texture_frames);
        p.frame_timer = 0;
      } else {
        p.frame_timer = t;
      }
    }
    // The three draws on a copy of the generator's seed, stored once: a fixed component still
    // takes its draw, so that the sequence of numbers stays the same.
    uint32_t seed = misc_2.seed();
    float g[3];
    for (int i = 0; i < 3; ++i) {
      seed = seed * 22695477u + 1u;
      // Fifteen bits of the seed give 0 to 32767, and dividing by 32767 gives a fraction from 0 to
      // 1 with both ends included. A range of 2 to 4 with a draw of 16384 gives about 3.
      g[i] = gravity_fixed[i] ? gravity.min[i] + 0.0f
                              : gravity.min[i] + static_cast<float>(static_cast<int>((seed >> 16) & 0x7FFF)) /
                                                     32767.0f * (gravity.max[i] - gravity.min[i]);
    }
    // Must come before anything else in the loop draws a number, or the same values would come out
    // twice.
    misc_2.set_seed(seed);
    for (int i = 0; i < 3; ++i) p.velocity[i] += dt * g[i];
    if (has_rotation) {
      // orbit_speed is in turns per unit of dt, as 360 * DEG is one full turn: a speed of 0.25
      // over a dt of 1 adds a quarter turn.
      p.orbit_angle = wrap_turn(p.orbit_angle + dt * p.orbit_speed * 360.0f * DEG);
      float c[3], rel[3];
      for (int i = 0; i < 3; ++i) {
        // The centre is relative to the emitter, so the particle is taken relative to it, turned
        // and put back. Outside mode 0 the step has just rebuilt the position without any orbit,
        // which is why the whole angle is applied and not only this frame's part.
        c[i] = rotation_centre[i] + emit[i];
        rel[i] = p.position[i] - c[i];
      }
      rotate_about(rel, rotation_axis, p.orbit_angle);
      for (int i = 0; i < 3; ++i) p.position[i] = c[i] + rel[i];
      // The step copied the position to the model before the orbit was applied, so it has to be
      // copied again.
      if (p.model) std::memcpy(p.model->position, p.position, sizeof p.position);
    }
    // Most frames no event of a particle is due.
    const size_t next = p.next_event > 0 ? static_cast<size_t>(p.next_event - 1) : 0;
    if (next < events.size() && events[next]->time <= p.event_clock) apply_events(&p);
  }
  // A finished pool stops only the emission. The particles already alive have been advanced above
  // and live out their time.
  if (pool->finished) return;
  // start_time and time_delay are in milliseconds of the game clock.
  if (static_cast<float>(pool->start_time) + time_delay > static_cast<float>(game_clock())) return;
  float rate = misc_2.random_float(emit_rate.min, emit_rate.max);
  float amount = rate * dt;
  // No frame emits more than the pool can hold; nonsense rates emit nothing.
  if (!(amount > 0)) amount = 0;
  if (amount > 1e6f) amount = 1e6f;
  int n = static_cast<int>(amount);
  // Fractions are carried between frames, so low rates still emit. At 0.3 particles a frame the
  // remainder goes 0.3, 0.6, 0.9, 1.2, and the fourth frame emits one and keeps 0.2.
  pool->remainder += amount - static_cast<float>(n);
  if (pool->remainder > 1) {
    int whole = particle_trunc(pool->remainder);
    n += whole;
    pool->remainder -= static_cast<float>(whole);
  }
  for (int i = 0; i < n; ++i) {
    // Particles that do not fit are dropped, not saved for a later frame.
    if (pool->live_count() >= max_particles) break;
    float point[3] = {emit[0], emit[1], emit[2]};
    // Spreads the births of a frame along the emitter's path, so that a fast emitter leaves a
    // trail and not clumps. With n = 4 and a motion of (8, 0, 0) the points lie at 0, 2, 4 and 6
    // along x.
    if (mode == 3 || mode == 4) {
      for (int k = 0; k < 3; ++k) point[k] += static_cast<float>(i) * motion[k] / static_cast<float>(n);
    }
    spawn(point, dt, mode, pool);
    // For a one-shot sequence max_particles is also the total number of births, counted over all
    // frames. Otherwise it limits only how many live at once.
    if (one_shot) {
      if (++pool->emitted >= max_particles) {
        pool->finished = 1;
        break;
      }
    }
  }
}

// Appends one material and up to one quad per living particle to the mesh, which may already hold
// quads of other sequences. It also advances the spin angle by dt, so it should run once per
// frame, after update().
void ParticleSequence::draw(ParticleMesh* mesh, const ParticleView& view, const ParticleMatrix& world,
                            int16_t src, int16_t dst, float dt, ParticlePool* pool) {
  int n = pool->live_count();
  if (n == 0) return;
  ParticleMaterial mat;
  mat.texture = texture();
  // Both factors pass through uint16_t so that a negative value cannot spread its sign into the
  // upper bits. Source 5 and destination 6 give 0x10065.
  mat.blend = static_cast<uint32_t>(static_cast<uint16_t>(src)) | 0x10000u |
              (static_cast<uint32_t>(static_cast<uint16_t>(dst)) << 4);
  mat.operation = static_cast<uint32_t>(colour_op) | 0x20000u | static_cast<uint32_t>(alpha_op);
  mat.third = 2;
  mesh->materials.push_back(mat);
  uint16_t material = static_cast<uint16_t>(mesh->materials.size() - 1);

  // Copies, because both axes are transformed below and the view is shared by all sequences.
  float X[3], Y[3];
  std::memcpy(X, view.x_axis, sizeof X);
  std::memcpy(Y, view.y_axis, sizeof Y);
  float base[4][3];
  // The four corners lie at plus or minus 1 along the two sides of the quad, with 0 opposite 3 and
  // 1 opposite 2. Case 1 faces the camera fully, while case 2 stays upright and turns only with
  // the camera's heading.
  switch (follow_camera) {
    case 1:
      for (int i = 0; i < 3; ++i) {
        base[0][i] = -X[i] - Y[i];
        base[1][i] = X[i] - Y[i];
        base[2][i] = Y[i] - X[i];
        base[3][i] = X[i] + Y[i];
      }
      break;
    case 2: {
      const float c[4][3] = {{0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
      float ch = std::cos(view.heading), sh = std::sin(view.heading);
      for (int k = 0; k < 4; ++k) {
        base[k][0] = c[k][0] * ch - c[k][1] * sh;
        base[k][1] = c[k][0] * sh + c[k][1] * ch;
        base[k][2] = c[k][2];
      }
      break;
    }
    default: {
      const float c[4][3] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
      std::memcpy(base, c, sizeof base);
      // In modes 3 and 4 the corners are only factors for a basis worked out in the particle loop,
      // so they are not tilted here.
      if (follow_camera != 3 && follow_camera != 4) {
        // Normalises the sequence's own field in place, so the stored orientation has length 1
        // from here on.
        normalise3(orientation);
        const float up[3] = {0, 0, 1};
        float a[3];
        cross3(up, orientation, a);
        float la = length3(a);
        if (la > 0.00001f) {
          // Tilts the flat quad from z towards the orientation. The cross product of two unit
          // vectors has the sine of their angle as its length. For (1, 0, 0) the axis is y and the
          // angle a quarter turn, which takes the corner (1, 1, 0) to (0, 1, -1). The limit of 1
          // keeps a rounding excess from giving NaN.
          for (auto& corner : base) rotate_about(corner, a, std::asin(std::min(la, 1.0f)));
        }
      }
      break;
    }
  }
  // The world matrix comes from the frame of the actor that carries the mesh. Its turn is taken
  // out here, so that drawing under that matrix does not turn the quads a second time.
  for (auto& corner : base) inverse_vector(world, corner);
  inverse_vector(world, X);
  inverse_vector(world, Y);

  // Opposite corners of the quads are each other's negation, through every linear step that follows
  // (the camera basis, the spin): two are worked out and the other two negated, exactly.
  const auto negation_of = [](const float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i) {
      const float n = -b[i];
      // Compares bits, not values, so +0 against +0 does not count as a negation. The shortcut is
      // taken only where it gives exactly the result of the long way.
      if (std::memcmp(&a[i], &n, sizeof n) != 0) return false;
    }
    return true;
  };
  const bool opposite = negation_of(base[3], base[0]) && negation_of(base[2], base[1]);
  // The spin axis is the same for every particle: normalised once.
  float spin_axis[3] = {0, 0, 0};
  bool spin_axis_valid = false;
  if (self_rotation) {
    // Quads that follow the camera spin about the normal of the view plane, and the others about
    // the axis from the script. A zero axis means no turning at all.
    if (follow_camera != 0)
      cross3(X, Y, spin_axis);
    else
      std::memcpy(spin_axis, self_rotation_axis, sizeof spin_axis);
    spin_axis_valid = normalise3(spin_axis);
  }
  // Where the corners are the same for every particle, the parts of their rotation about the spin
  // axis that do not depend on the angle are worked out once (the same arithmetic as
  // rotate_about_unit, so the same bits).
  const bool fixed_corners = follow_camera != 3 && follow_camera != 4;
  float spin_cross[4][3] = {}, spin_along[4][3] = {};
  if (self_rotation && spin_axis_valid && fixed_corners) {
    for (int k = 0; k < 4; ++k) {
      cross3(spin_axis, base[k], spin_cross[k]);
      const float along = spin_axis[0] * base[k][0] + spin_axis[1] * base[k][1] + spin_axis[2] * base[k][2];
      for (int i = 0; i < 3; ++i) spin_along[k][i] = spin_axis[i] * along;
    }
  }

  // Written in place: room for every live particle, trimmed to those drawn.
  size_t first_vertex = mesh->vertices.size();
  size_t first_tri = mesh->triangles.size();
  size_t first_tri_material = mesh->triangle_material.size();
  mesh->vertices.resize(first_vertex + static_cast<size_t>(4 * n));
  mesh->triangles.resize(first_tri + static_cast<size_t>(6 * n));
  mesh->triangle_material.resize(first_tri_material + static_cast<size_t>(2 * n));
  // These pointers are taken after the resizes and would dangle if the vectors grew inside the
  // loop.
  ParticleVertex* out_vertex = mesh->vertices.data() + first_vertex;
  uint16_t* out_tri = mesh->triangles.data() + first_tri;
  uint16_t* out_material = mesh->triangle_material.data() + first_tri_material;
  size_t drawn = 0;
  // The animation frames lie side by side along u: with 4 frames, du is 0.25 and frame 2 covers
  // 0.5 to 0.75.
  float du = texture_frames > 1 ? 1.0f / static_cast<float>(texture_frames) : 1.0f;
  bool basis4_ready = false;
  float basis4[3][3];
  for (int slot = 0; slot < pool->count(); ++slot) {
    if (pool->is_free(slot)) continue;
    Particle& p = pool->at(slot);
    // Room was made for n quads, so the loop must not write more.
    if (drawn == static_cast<size_t>(n)) break;
    float corners[4][3];
    std::memcpy(corners, base, sizeof corners);
    if (follow_camera == 3 || follow_camera == 4) {
      float b0[3], b1[3], b2[3];
      if (follow_camera == 3) {
        // Mode 3 lays the quad along the velocity and turns it about that line towards the viewer.
        // The side axis s is at right angles to both the velocity and the line of sight.
        float v[3] = {p.velocity[0], p.velocity[1], p.velocity[2]};
        normalise3(v);
        float d[3];
        for (int i = 0; i < 3; ++i) d[i] = view.position[i] - p.position[i] - world.m[3][i];
        float s[3];
        cross3(v, d, s);
        // There is no side axis if the particle stands still or flies straight along the line of
        // sight, so it is left out of this frame.
        if (!normalise3(s)) continue;
        std::memcpy(b0, s, sizeof b0);
        std::memcpy(b1, v, sizeof b1);
        cross3(s, v, b2);
      } else {
        // The basis of mode 4 depends on the orientation and the view only, so the first living
        // particle works it out for the rest.
        if (!basis4_ready) {
          float o[3] = {orientation[0], orientation[1], orientation[2]};
          normalise3(o);
          // A point 100 units ahead of the viewer at the same height. d therefore points level and
          // against the view heading, whatever the camera's pitch.
          float q[3] = {view.position[0] + 100 * std::cos(view.heading),
                        view.position[1] + 100 * std::sin(view.heading), view.position[2]};
          float d[3] = {view.position[0] - q[0], view.position[1] - q[1], view.position[2] - q[2]};
          normalise3(d);
          float s1[3], s2[3];
          cross3(o, d, s1);
          cross3(s1, o, s2);
          // If the orientation is zero or lies along d, there is no basis. The flag stays unset,
          // and the same test skips every particle.
          if (length3(s1) == 0 || length3(s2) == 0) continue;
          std::memcpy(basis4[0], s1, sizeof s1);
          std::memcpy(basis4[1], o, sizeof o);
          std::memcpy(basis4[2], s2, sizeof s2);
          basis4_ready = true;
        }
        std::memcpy(b0, basis4[0], sizeof b0);
        std::memcpy(b1, basis4[1], sizeof b1);
        std::memcpy(b2, basis4[2], sizeof b2);
      }
      for (auto& c : corners) {
        float x = c[0], y = c[1], z = c[2];
        for (int i = 0; i < 3; ++i) c[i] = x * b0[i] + y * b1[i] + z * b2[i];
      }
    }
    if (self_rotation) {
      // The angle advances even when the axis is not valid. spin_speed is in turns per unit of dt.
      p.spin_angle = wrap_positive(p.spin_angle + dt * p.spin_speed * 360.0f * DEG);
      if (spin_axis_valid) {
        const float c = std::cos(p.spin_angle), s = std::sin(p.spin_angle);
        // With opposite corners only the first two are turned: the quad is written from them.
        if (fixed_corners) {
          const float keep = 1 - c;
          const int turned = opposite ? 2 : 4;
          for (int k = 0; k < turned; ++k)
            for (int i = 0; i < 3; ++i)
              corners[k][i] = corners[k][i] * c + spin_cross[k][i] * s + spin_along[k][i] * keep;
        } else if (opposite) {
          rotate_about_unit(corners[0], spin_axis, c, s);
          rotate_about_unit(corners[1], spin_axis, c, s);
        } else {
          for (auto& corner : corners) rotate_about_unit(corner, spin_axis, c, s);
        }
      }
    }
    float u0 = texture_frames > 1 ? static_cast<float>(p.frame) * du : 0.0f;
    uint32_t diffuse = d3d_colour(p.colour);
    // Indices count from the start of the whole mesh, not from this sequence's first quad.
    const uint16_t v0 = static_cast<uint16_t>(first_vertex + 4 * drawn);
    const float u1 = u0 + du;
    if (opposite) {
      // c1, c3, c2, c4 with c3 = -c2 and c4 = -c1: each corner's offset is worked out once, and
      // negating it gives the bits the negated corner would.
      float h0[3], h1[3];
      for (int i = 0; i < 3; ++i) {
        // The corners reach 1 to each side, so halving makes size the full edge length: with size
        // 4 the corner (1, 1, 0) lies at (2, 2, 0) from the particle.
        h0[i] = corners[0][i] * p.size / 2;
        h1[i] = corners[1][i] * p.size / 2;
      }
      const float* at = p.position;
      out_vertex[0] = ParticleVertex{{at[0] + h0[0], at[1] + h0[1], at[2] + h0[2]}, diffuse, u0, 0};
      out_vertex[1] = ParticleVertex{{at[0] - h1[0], at[1] - h1[1], at[2] - h1[2]}, diffuse, u0, 1};
      out_vertex[2] = ParticleVertex{{at[0] + h1[0], at[1] + h1[1], at[2] + h1[2]}, diffuse, u1, 0};
      out_vertex[3] = ParticleVertex{{at[0] - h0[0], at[1] - h0[1], at[2] - h0[2]}, diffuse, u1, 1};
      out_vertex += 4;
    } else {
      // The same vertex order as in the other branch, so that both can use the same triangle
      // pattern.
      const int order[4] = {0, 2, 1, 3};  // c1, c3, c2, c4
      const float us[4] = {u0, u0, u1, u1};
      const float vs[4] = {0, 1, 0, 1};
      for (int k = 0; k < 4; ++k) {
        const float* c = corners[order[k]];
        ParticleVertex& vert = *out_vertex++;
        for (int i = 0; i < 3; ++i) vert.pos[i] = p.position[i] + c[i] * p.size / 2;
        vert.diffuse = diffuse;
        vert.u = us[k];
        vert.v = vs[k];
      }
    }
    // Two triangles share the edge from vertex 1 to vertex 2. With v0 = 12 the indices are 12, 13,
    // 14 and 14, 13, 15.
    const uint16_t tris[6] = {0, 1, 2, 2, 1, 3};
    for (uint16_t t : tris) *out_tri++ = static_cast<uint16_t>(v0 + t);
    *out_material++ = material;
    *out_material++ = material;
    ++drawn;
  }
  // Cuts off the room kept for particles that were skipped, so that no unwritten vertices or
  // triangles remain.
  mesh->vertices.resize(first_vertex + 4 * drawn);
  mesh->triangles.resize(first_tri + 6 * drawn);
  mesh->triangle_material.resize(first_tri_material + 2 * drawn);
}

// ---------------------------------------------------------------- emitter

void ParticleEmitter::create() {
  // Does nothing on an emitter already created. Call free() first to start anew.
  if (created_) return;
  quads_.clear();
  mesh_ = new Plane(MESH_FORMAT, MESH_BUFFER_MODE);
  mesh_->init(0, 0, 0, 1);
  own_sequences_.clear();
  owns_sequences_ = 1;
  share_count_ = 0;
  source_ = nullptr;
  pools_.clear();
  attach_mode = 1;
  created_ = 1;
}

// Returns the emitter to its state before create(). With keep_mesh the mesh is only let go, not
// deleted, so the caller has to hold its own pointer to it.
void ParticleEmitter::free(bool keep_mesh) {
  if (!created_) return;
  pools_.clear();
  if (owns_sequences_) {
    clear_sequences();
  } else {
    // A borrowed list belongs to the source, so only its share count goes down.
    if (source_) --source_->share_count_;
    source_ = nullptr;
    owns_sequences_ = 1;
  }
  Plane* carrier_plane = nullptr;
  if (actor_) {
    // Remembered before the actor is deleted, because the test below must tell whether the mesh
    // was the actor's plane. Such a plane is left to the actor and not deleted here.
    carrier_plane = actor_->plane;
    // The sector must let go of the actor first, or it would keep a pointer to deleted memory.
    if (actor_->sector) actor_->sector->remove_actor(actor_);
    actor_->deinit();
    delete actor_;
    actor_ = nullptr;
  }
  quads_.clear();
  if (!keep_mesh && mesh_ != carrier_plane) delete mesh_;
  mesh_ = nullptr;
  created_ = 0;
}

void ParticleEmitter::free_mesh() {
  // The plane of a carrier actor is not the emitter's to delete.
  if (actor_ && mesh_ == actor_->plane) return;
  delete mesh_;
  mesh_ = nullptr;
}

// A borrowing emitter reads the source's list directly and holds no copy, so the source must keep
// its sequences for as long as they are shared.
const std::vector<std::unique_ptr<ParticleSequence>>& ParticleEmitter::sequences() const {
  return owns_sequences_ || !source_ ? own_sequences_ : source_->own_sequences_;
}

void ParticleEmitter::clear_sequences() {
  own_sequences_.clear();
}

void ParticleEmitter::share_sequences(ParticleEmitter* other) {
  if (!other) return;
  if (owns_sequences_) {
    // Leaves the pools alone. They are matched to sequences by index and sized only while empty,
    // so they should be empty when the new list has another length, as after free() and create().
    clear_sequences();
  } else if (source_) {
    --source_->share_count_;
  }
  owns_sequences_ = 0;
  // Sharing never forms a chain: if other itself borrows from a third emitter, that third one
  // becomes the source and its count goes up.
  source_ = other->owns_sequences_ ? other : other->source_;
  if (source_) ++source_->share_count_;
}

void ParticleEmitter::set_name(const std::string& s) {
  copy_name(name_, s);
}

void ParticleEmitter::set_position(float x, float y, float z) {
  // render() takes the motion of a frame as the previous position minus the new one, so the
  // position should be set once per frame. A second call would lose the first part of the move.
  std::memcpy(previous_position_, position_, sizeof position_);
  position_[0] = x;
  position_[1] = y;
  position_[2] = z;
}

bool ParticleEmitter::compile(const char* text) {
  clear_sequences();
  // Pools are matched to sequences by index, so particles of the old script must not outlive its
  // sequences.
  pools_.clear();
  set_message(SUCCESS_MESSAGE);
  try {
    ParticleScriptTokenizer tok;
    tok.tokenise(text ? text : "");
    if (tok.count() < 2) throw ParticleScriptError("This script is too small to be valid.");
    if (tok.current().cls != PT_PARTICLESYSTEM)
      throw ParticleScriptError("First word must be ParticleSystem.");
    if (tok.next().cls != PT_QUOTED) throw ParticleScriptError("Must name particle system.");
    set_name(particle_quoted_value(tok.current().text, 1));
    const ParticleToken& version = tok.next();
    if (version.cls != PT_NUMBER) throw ParticleScriptError("Must have version number.");
    // Compares the text, not the number, so "1.0" is refused.
    if (version.text != "1.00") {
      throw ParticleScriptError("Version number mismatched.  The program currently supports version 1.00.");
    }
    if (tok.next().cls != PT_OPEN_BRACE)
      throw ParticleScriptError("Missing opening brace for ParticleSystem block.");
    parse_system_block(&tok);
    // The starting position is drawn once, after the whole script has been accepted.
    random_point(position_range_, position_);
    return true;
  } catch (const ParticleScriptError& e) {
    // This handler has to stand first: ParticleScriptError is itself a std::exception, and the
    // general handler would replace its message.
    set_message(e.what());
  } catch (const std::exception&) {
    set_message("Unhandled exception in ParticleEmitter::compile.");
  }
  // Drops sequences read before the error, so a failed compile leaves an empty list and not half a
  // script.
  clear_sequences();
  return false;
}

// Entered with the opening brace as the current token. Each branch must leave the current token on
// the first one after what it has read, because the loop itself never advances.
void ParticleEmitter::parse_system_block(ParticleScriptTokenizer* tok) {
  tok->next();
  bool sequences_begun = false;
  const char* late = "Cannot specify any particle system properties after specifying sequences.";
  for (;;) {
    const ParticleToken& t = tok->current();
    if (t.cls == PT_CLOSE_BRACE) return;
    if (t.cls == PT_EVENTSEQUENCE) {
      sequences_begun = true;
      // The sequence joins the list before it is parsed, so the list owns it if parsing throws,
      // and compile() clears it.
      own_sequences_.push_back(std::make_unique<ParticleSequence>());
      ParticleSequence* seq = own_sequences_.back().get();
      seq->initialised = 1;
      parse_sequence_block(seq, tok);
    } else if (t.cls == PT_POSITION) {
      if (sequences_begun) throw ParticleScriptError(late);
      tok->expect_equals("Expected equals sign!");
      set_position_range(tok->read_xyz());
    } else if (t.cls == PT_NUMERIC_PROPERTY) {
      if (sequences_begun) throw ParticleScriptError(late);
      // Copied before the tokenizer moves on, and in upper case so that names match in any mixture
      // of cases.
      std::string key = particle_upper(t.text);
      tok->expect_equals("Expected equals sign!");
      ValueRange r = tok->read_range();
      if (key == "SOURCEBLENDING") {
        // Only the lower end of the range is used, and its fraction is dropped.
        set_source_blending(static_cast<int16_t>(particle_trunc(r.min)));
      } else if (key == "DESTBLENDING") {
        set_dest_blending(static_cast<int16_t>(particle_trunc(r.min)));
      } else {
        throw ParticleScriptError("Unknown particle system property!");
      }
    } else {
      throw ParticleScriptError("Unexpected \"" + t.text + "\" in Particle System Block!");
    }
  }
}

// Reads a sequence in two phases, properties first and then events, and refuses a property after
// the first event. The event phase relies on this, since the lifetime must be final by then.
void ParticleEmitter::parse_sequence_block(ParticleSequence* seq, ParticleScriptTokenizer* tok) {
  if (tok->next().cls != PT_QUOTED) throw ParticleScriptError("Must name particle sequence block!");
  // Two characters are dropped at each end here, one for the system name: a token of 9 characters
  // gives a name of 5.
  seq->set_name(particle_quoted_value(tok->current().text, 2));
  if (tok->next().cls != PT_OPEN_BRACE) {
    throw ParticleScriptError("Expected opening brace for particle sequence block!");
  }
  tok->next();
  bool events_begun = false;
  const char* late = "Cannot specify any sequence properties after specifying events.";
  auto truncated = [](const ValueRange& r) { return particle_trunc(r.min); };
  for (;;) {
    const ParticleToken& t = tok->current();
    switch (t.cls) {
      case PT_CLOSE_BRACE:
        // The order is fixed: times are drawn, then sorted by, and the fades are linked last
        // because they store positions in the sorted list.
        seq->resolve_event_times();
        seq->sort_events();
        seq->link_fades();
        tok->next();
        return;
      case PT_TEXTURE:
      case PT_MODEL: {
        if (events_begun) throw ParticleScriptError(late);
        // Noted before next() is called, as the two properties differ only in the word already
        // passed.
        bool is_texture = t.cls == PT_TEXTURE;
        if (tok->next().cls != PT_EQUALS) throw ParticleScriptError("Expected equals sign!");
        if (tok->next().cls != PT_QUOTED) {
          throw ParticleScriptError("Expected filename after texture sequence property.");
        }
        std::string value = particle_quoted_value(tok->current().text, 2);
        if (is_texture) {
          seq->set_texture_name(value);
        } else {
          seq->set_model(value, name_);
        }
        tok->next();
        break;
      }
      case PT_NUMERIC_PROPERTY: {
        if (events_begun) throw ParticleScriptError(late);
        std::string key = particle_upper(t.text);
        tok->expect_equals("Expected equals sign!");
        ValueRange r = tok->read_range();
        if (key == "LIFETIME") {
          seq->lifetime = r;
        } else if (key == "EMITRATE") {
          seq->emit_rate = r;
        } else if (key == "NUMPARTICLES") {
          // The particle limit is taken from the upper end of its range, while the other
          // single-valued properties use the lower end.
          seq->max_particles = particle_trunc(r.max);
        } else if (key == "LOOP") {
          seq->one_shot = truncated(r);
        } else if (key == "TIMEDELAY") {
          // Seconds in the script, milliseconds in the sequence, to match the game clock: 1.5
          // becomes 1500.
          seq->time_delay = r.min * 1000.0f;
        } else if (key == "FOLLOWCAMERA") {
          seq->follow_camera = static_cast<uint8_t>(truncated(r));
        } else if (key == "SELFROTATION") {
          seq->self_rotation = static_cast<uint8_t>(truncated(r));
        } else if (key == "SELFROTSPEED") {
          seq->self_rotation_speed = r;
        } else if (key == "HAS_ROTATION") {
          seq->has_rotation = static_cast<uint8_t>(truncated(r));
        } else if (key == "ROTATION_SPEED") {
          seq->rotation_speed = r;
        } else if (key == "ISSMO") {
          seq->is_model = static_cast<uint8_t>(truncated(r));
        } else if (key == "RCHANGE") {
          seq->random_frames = static_cast<uint8_t>(truncated(r));
        } else if (key == "TEXTURENUMBER") {
          seq->texture_frames = truncated(r);
        } else if (key == "TEXTUREPERIOD") {
          seq->texture_period = r.min;
        } else if (key == "ORIR") {
          seq->roll = r.min;
        } else {
          throw ParticleScriptError("Unknown sequence numeric property!");
        }
        break;
      }
      case PT_VECTOR_PROPERTY: {
        if (events_begun) throw ParticleScriptError(late);
        std::string key = particle_upper(t.text);
        tok->expect_equals("Expected equals sign!");
        VectorRange v = tok->read_xyz();
        if (key == "SPAWNDIR") {
          seq->spawn_dir = v;
        } else if (key == "EMITRADIUS") {
          seq->emit_radius = v;
        } else if (key == "GRAVITY") {
          seq->gravity = v;
        } else {
          // These properties hold one vector, so only the lower ends of the range are stored. A
          // vector property with none of the names tested goes to offset.
          float* dst = key == "ORIENTATION"       ? seq->orientation
                       : key == "SELFROTAXIS"     ? seq->self_rotation_axis
                       : key == "ROTATION_CENTER" ? seq->rotation_centre
                       : key == "ROTATION_AXIS"   ? seq->rotation_axis
                                                  : seq->offset;
          std::memcpy(dst, v.min, sizeof v.min);
        }
        break;
      }
      case PT_COLOROP:
      case PT_ALPHAOP: {
        if (events_begun) throw ParticleScriptError(late);
        bool colour = t.cls == PT_COLOROP;
        tok->expect_equals("Expected equals sign!");
        if (colour) {
          seq->colour_op = tok->read_color_op();
        } else {
          seq->alpha_op = tok->read_alpha_op();
        }
        break;
      }
      case PT_FADE:
      case PT_AT:
      case PT_INITIAL:
      case PT_FINAL: {
        events_begun = true;
        ValueRange time;
        bool fade = false;
        // The start and end of a particle's life are passed for the time words. The end is the
        // longest lifetime, so it may lie beyond the life a particle actually draws.
        tok->read_time(&time, &fade, 0.0f, seq->lifetime.max);
        int cls = tok->current().cls;
        if (cls != PT_SCALAR_EVENT && cls != PT_VECTOR_EVENT && cls != PT_COLOR_EVENT) {
          throw ParticleScriptError("Expecting particle property after time specifier!");
        }
        std::unique_ptr<ParticleEvent> event;
        try {
          event = particle_create_event(tok->current().text);
          if (!event)
            throw ParticleScriptError("Unknown event type, or there was an error creating this event.");
          // Checked before the event reads its values, so the message names the fade and not a
          // later word.
          if (fade && !event->can_fade()) throw ParticleScriptError("Fading is not supported on this event.");
          event->parse(tok);
        } catch (const ParticleScriptError&) {
          throw;
        } catch (const std::exception&) {
          throw ParticleScriptError("Unhandled exception creating event!");
        }
        // A plain pointer back to the sequence. It stays valid as the list grows, because each
        // sequence has its own allocation.
        event->owner = seq;
        // Only the range is kept for now. The time itself is drawn at the closing brace.
        event->time_range = time;
        event->fade = fade ? 1 : 0;
        seq->events.push_back(std::move(event));
        break;
      }
      default:
        throw ParticleScriptError("Unexpected \"" + t.text + "\" in Sequence Block!");
    }
  }
}

void ParticleEmitter::ensure_pools() {
  // One pool for each sequence, at the same index. Pools that exist are never resized, so they
  // must be cleared when the sequences change.
  if (pools_.empty()) pools_.resize(sequences().size());
}

// Removes all particles at once and empties the mesh, so nothing of them stays on screen. The
// pools are marked finished and emit nothing until restart().
void ParticleEmitter::reset() {
  quads_.clear();
  if (mesh_) copy_quads_to_mesh();
  for (auto& p : pools_) {
    p.delete_all();
    p.finished = 1;
  }
}

// Living particles go on until their life ends, unlike with reset().
void ParticleEmitter::stop_emitting() {
  for (auto& p : pools_) p.finished = 1;
}

// The start time is set anew, so each sequence waits out its time_delay again. Particles still
// alive are kept.
void ParticleEmitter::restart() {
  ensure_pools();
  uint32_t now = game_clock();
  for (auto& p : pools_) {
    p.finished = 0;
    p.start_time = now;
  }
}

int ParticleEmitter::live_count() const {
  int n = 0;
  for (const auto& p : pools_) n += p.live_count();
  return n;
}

// Turns the models as draw() turns the quads, according to follow_camera. Here too the spin angle
// moves on by dt, and render() calls just one of the two for a sequence, so it advances once per
// frame.
void ParticleEmitter::orient_models(ParticleSequence* seq, ParticlePool* pool, const ParticleView& view,
                                    float dt) {
  for (int slot = 0; slot < pool->count(); ++slot) {
    if (pool->is_free(slot)) continue;
    Particle& p = pool->at(slot);
    if (!p.model) continue;
    ParticleModel& m = *p.model;
    switch (seq->follow_camera) {
      case 0:
        m.heading = heading;
        break;
      case 1:
        m.heading = view.heading - PI / 2;
        m.roll = -view.pitch;
        break;
      case 2:
        m.heading = view.heading - PI / 2;
        break;
      default: {
        // Mode 3 points the model along its flight, and the remaining modes along the script's
        // orientation.
        const float* v = seq->follow_camera == 3 ? p.velocity : seq->orientation;
        if (v[0] != 0) {
          // atan alone covers half a turn, so PI is added for a negative x: for (-1, 1) it gives
          // -0.785 + 3.142 = 2.356.
          m.heading = std::atan(v[1] / v[0]) + (v[0] < 0 ? PI : 0);
        } else {
          m.heading = v[1] > 0 ? PI / 2 : v[1] < 0 ? 4.712389f : 0;
        }
        float l = length3(v);
        // The pitch is measured from straight up: 0 for a vertical direction and PI / 2 for a
        // level one. The test on l avoids dividing by zero for a particle at rest.
        if (l > 0) m.pitch = PI / 2 - std::asin(v[2] / l);
        break;
      }
    }
    if (seq->self_rotation) {
      p.spin_angle = wrap_positive(p.spin_angle + dt * p.spin_speed * 360.0f * DEG);
      // Replaces the roll set above, including the camera's in mode 1. The script's roll is added
      // only for models that do not follow the camera.
      m.roll = p.spin_angle + (seq->follow_camera == 0 && seq->roll != 0 ? seq->roll * DEG : 0);
    }
  }
}

void ParticleEmitter::render(float dt, const ParticleView* view) {
  // An inactive emitter stands still altogether: its particles do not age, and the mesh keeps its
  // last quads.
  if (!active_) return;
  quads_.clear();
  ensure_pools();
  const auto& seqs = sequences();
  // Runs backwards, so the quads of later sequences come first in the mesh.
  for (int i = static_cast<int>(seqs.size()) - 1; i >= 0; --i) {
    ParticleSequence* seq = seqs[static_cast<size_t>(i)].get();
    ParticlePool* pool = &pools_[static_cast<size_t>(i)];
    // Mode 0 and models work with the emitter's position itself. The other sequences work around
    // the origin and get the emitter's move reversed, from the new position to the previous one,
    // which lets particles trail behind.
    if (attach_mode == 0 || seq->is_model) {
      const float zero[3] = {0, 0, 0};
      seq->update(dt, position_, zero, world_, attach_mode, pool);
    } else {
      const float origin[3] = {0, 0, 0};
      float motion[3];
      for (int k = 0; k < 3; ++k) motion[k] = previous_position_[k] - position_[k];
      seq->update(dt, origin, motion, world_, attach_mode, pool);
    }
    // Without a view the particles still move and emit, but no quads are made, and the mesh is
    // emptied below.
    if (view) {
      if (seq->is_model) {
        orient_models(seq, pool, *view, dt);
      } else {
        seq->draw(&quads_, *view, world_, source_blending_, dest_blending_, dt, pool);
      }
    }
  }
  if (mesh_) copy_quads_to_mesh();
}

void ParticleEmitter::copy_quads_to_mesh() {
  Plane& p = *mesh_;
  // Must come before clear() and the writes below, which change the plane's data.
  if (p.is_instance) p.make_unique();
  p.clear();
  const int32_t vertex_total = static_cast<int32_t>(quads_.vertices.size());
  if (vertex_total > 0) {
    const int32_t first = p.add_vertices(vertex_total);
    int32_t stride = 0;
    uint8_t* out = p.get_vertices(&stride);
    // The vertices are copied as raw bytes, which is right only if the plane's vertex size equals
    // that of ParticleVertex. Otherwise they are not written.
    if (out && stride == static_cast<int32_t>(sizeof(ParticleVertex)))
      std::memcpy(out + static_cast<size_t>(first) * sizeof(ParticleVertex), quads_.vertices.data(),
                  quads_.vertices.size() * sizeof(ParticleVertex));
  }
  const int32_t first_material = p.add_materials(static_cast<int32_t>(quads_.materials.size()));
  for (size_t i = 0; i < quads_.materials.size(); ++i) {
    const ParticleMaterial& q = quads_.materials[i];
    Material& m = p.material(first_material + static_cast<int32_t>(i));
    m.set_texture(0, q.texture);
    m.render_mode = q.blend;
    m.stage_mode = q.operation;
    m.state_c = q.third;
    // Clears bits 8 to 11 and leaves the rest of the state as it was.
    m.state_d &= ~0xF00;
    // Blended: drawn in the transparent pass, after the opaque geometry.
    m.pass = 2;
  }
  const int32_t triangle_total = static_cast<int32_t>(quads_.triangle_material.size());
  const int32_t first_triangle = p.add_triangles(triangle_total);
  if (triangle_total > 0 && first_triangle >= 0 && p.triangles && p.triangle_materials) {
    // The quads' indices as they are, their materials after the plane's own.
    std::memcpy(p.triangles + static_cast<size_t>(first_triangle) * 3, quads_.triangles.data(),
                static_cast<size_t>(triangle_total) * 3 * sizeof(uint16_t));
    // The quads number their materials from 0, so the plane's first new index is added: with
    // first_material 3, material 1 becomes 4.
    uint16_t* materials = p.triangle_materials + first_triangle;
    for (int32_t i = 0; i < triangle_total; ++i)
      materials[i] = static_cast<uint16_t>(first_material + quads_.triangle_material[static_cast<size_t>(i)]);
  }
  p.update_pass2_state();
  p.mark_changed(Plane::CHANGE_ALL);
}

void ParticleEmitter::render_in_scene(float dt, Camera* camera) {
  // render() undoes this matrix when it builds the quads, so it has to be fetched first. Without
  // an actor or frame the last matrix stays in use.
  if (actor_ && actor_->get_frame())
    std::memcpy(world_.m, actor_->get_frame()->get_world_matrix()->m, sizeof world_.m);
  if (!camera) {
    render(dt, nullptr);
    return;
  }
  const ParticleView view = view_of(*camera);
  render(dt, &view);
}

ParticleView ParticleEmitter::view_of(Camera& camera) {
  ParticleView v;
  if (Frame* f = camera.get_frame()) {
    const D3DMATRIX* w = f->get_world_matrix();
    // Rows 0 and 1 of the camera's world matrix are its x and y axes in world space. Without a
    // frame they keep the defaults of ParticleView.
    for (int i = 0; i < 3; ++i) {
      v.x_axis[i] = w->m[0][i];
      v.y_axis[i] = w->m[1][i];
    }
  }
  const D3DVECTOR eye = camera.eye_position();
  v.position[0] = eye.x;
  v.position[1] = eye.y;
  v.position[2] = eye.z;
  v.heading = camera.current_view().heading;
  v.pitch = camera.current_view().pitch;
  return v;
}

// Prepares an emitter that borrows its sequences from a compiled script and hangs its mesh on a
// new actor, which is returned. free() comes first because create() does nothing on an emitter
// already created.
Actor* start_carried_emitter(ParticleEmitter& system, ParticleEmitter* script, float radius) {
  system.free(false);
  system.create();
  // Sharing covers the sequences only, so the name and blending are copied one by one. Without a
  // script the emitter has nothing to emit.
  if (script) {
    system.share_sequences(script);
    system.set_name(script->name());
    system.set_source_blending(script->source_blending());
    system.set_dest_blending(script->dest_blending());
  }
  auto* def = new ActorDef();
  Sphere bounds;
  bounds.radius = radius;
  def->create_from_plane(system.mesh(), &bounds);
  auto* carrier = new Actor();
  carrier->kind = Actor::KIND_EFFECT;
  carrier->definition = def;
  carrier->attachment_mode = Actor::ATTACH_EMITTER;
  // Refers to the position inside system, so system must stay in place for as long as the carrier
  // uses it.
  carrier->attachment = system.position();
  carrier->init();
  carrier->set_shadow(0);
  // Read after init(), and from then on the quads go into the plane that the carrier holds. free()
  // and free_mesh() recognise it by this equality and leave it to the actor.
  system.set_mesh(carrier->plane);
  system.set_actor(carrier);
  return carrier;
}

/*
 * Flies groups of boids inside a box and moves the actor of each boid that has one. FlockSystem
 * holds the types by number, and a FlockType owns its flocks and one list of all their boids; each
 * flock also chains its own boids through next and prev. update() calls fly() on each boid in
 * chain order, and fly() looks for neighbours, sums the steering pushes and passes position and
 * heading to the actor. Boids move one after the other, so a later one already sees the new places
 * of those before it.
 */
#include "world/flock_system.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine3d/scene_sector.h"
#include "foundation/byte_angle.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "foundation/v3d_lib.h"
#include "game/game_play_res.h"
#include "models/actor.h"

FlockSystem flock_system;

namespace {

// The friends the last boid that looked saw; shared by all boids.
Boid* shared_friends[FlockType::MAX_FRIENDS];
// The count and the list hold only until the next boid looks; steer_to_centre() reads them before
// that happens.
int friends_seen_count = 0;

float distance(const D3DVECTOR& a, const D3DVECTOR& b) {
  return length(a - b);
}

D3DVECTOR normal_of(const D3DVECTOR& v) {
  D3DVECTOR out;
  return vector_normalize(out, v);
}

float clamp_urgency(const FlockType& t, float r) {
  return std::clamp(r, t.min_urgency, t.max_urgency);
}

bool starts_with_no(const char* v) {
  // A missing value is not a no, so the switches read through this stay on by default.
  return v && (v[0] == 'n' || v[0] == 'N');
}

void delete_boid(Boid* b) {
  if (b->actor) {
    b->actor->deinit();
    delete b->actor;
  }
  delete b;
}

}  // namespace

// ---- boids -----------------------------------------------------------------------------------------

void Boid::init(const FlockType& t, int16_t flock_number) {
  type = t.recno;
  flock = flock_number;
  perception_range = t.default_range;
  position.x = misc_2.random_float(t.bounds.min.x, t.bounds.max.x);
  position.y = misc_2.random_float(t.bounds.min.y, t.bounds.max.y);
  position.z = misc_2.random_float(t.bounds.min.z, t.bounds.max.z);
  // Each horizontal part is at least 0.1 in size, with a random sign, so a new boid never stands
  // still and has a direction of flight from the start.
  velocity.x = misc_2.random_float(0.1f, 3.0f);
  if (misc_2.random_unit() > 0.5f) velocity.x = -velocity.x;
  velocity.y = misc_2.random_float(0.1f, 3.0f);
  if (misc_2.random_unit() > 0.5f) velocity.y = -velocity.y;
  velocity.z = 0.0f;
  speed = length(velocity);
  pitch = roll = yaw = 0.0f;
  friends_seen = enemies_seen = 0;
  friend_distance = enemy_distance = BOID_NONE;
  nearest_friend = nearest_enemy = nullptr;
  evading = 0;
  evasion_blend = 0.0f;
}

// BOID_NONE stands for unseen. With use_truth on, the range is ignored and each other boid is
// seen; a boid never sees itself.
float Boid::can_see(const FlockType& t, const Boid& other) const {
  if (&other == this) return BOID_NONE;
  const float d = distance(position, other.position);
  if (t.use_truth || perception_range > d) return d;
  return BOID_NONE;
}

void Boid::see_friends(const FlockType& t, Boid* first) {
  friends_seen_count = 0;
  friends_seen = 0;
  nearest_friend = nullptr;
  friend_distance = BOID_NONE;
  for (Boid* b = first; b; b = b->next) {
    const float d = can_see(t, *b);
    if (d == BOID_NONE) continue;
    // Past MAX_FRIENDS a boid is no longer listed, but it can still become the nearest friend
    // below.
    if (friends_seen_count < FlockType::MAX_FRIENDS) shared_friends[friends_seen_count++] = b;
    friends_seen = static_cast<int16_t>(friends_seen_count);
    if (d < friend_distance) {
      friend_distance = d;
      nearest_friend = b;
    }
  }
}

void Boid::see_enemies(const FlockType& t, int flock_number) {
  enemies_seen = 0;
  nearest_enemy = nullptr;
  enemy_distance = BOID_NONE;
  // Enemies are the boids of this type's other flocks; boids of other types are not looked at.
  for (const Flock* f : t.flocks) {
    if (!f || f->recno == flock_number) continue;
    for (Boid* b = f->first; b; b = b->next) {
      const float d = can_see(t, *b);
      if (d == BOID_NONE) continue;
      ++enemies_seen;
      if (d < enemy_distance) {
        enemy_distance = d;
        nearest_enemy = b;
      }
    }
  }
}

D3DVECTOR Boid::keep_distance(const FlockType& t) const {
  if (!nearest_friend || t.separation == 0.0f) return D3DVECTOR{0, 0, 0};
  // The distance acts through its ratio to the wanted separation: 5 of 10 gives 0.5 before
  // clamping. The boid is pushed away when nearer than the separation and drawn in when farther.
  const float r = clamp_urgency(t, friend_distance / t.separation);
  const D3DVECTOR dir = normal_of(nearest_friend->position - position);
  if (friend_distance < t.separation) return dir * -r;
  if (friend_distance > t.separation) return dir * r;
  return D3DVECTOR{0, 0, 0};
}

D3DVECTOR Boid::match_heading(const FlockType& t) const {
  if (!nearest_friend) return D3DVECTOR{0, 0, 0};
  return normal_of(nearest_friend->velocity) * t.min_urgency;
}

D3DVECTOR Boid::steer_to_centre(const FlockType& t) const {
  // This needs see_friends() to have run for this same boid just before, since the list is shared;
  // fly() keeps that order.
  if (friends_seen_count == 0) return D3DVECTOR{0, 0, 0};
  D3DVECTOR sum{0, 0, 0};
  for (int i = 0; i < friends_seen_count; ++i) sum += shared_friends[i]->position;
  sum *= 1.0f / float(friends_seen_count);
  return normal_of(sum - position) * t.min_urgency;
}

D3DVECTOR Boid::flee_enemies(const FlockType& t) const {
  // The push is the whole offset, not a unit vector; fly() limits it together with the rest of the
  // sum.
  if (nearest_enemy && enemy_distance < t.keep_away) return position - nearest_enemy->position;
  return D3DVECTOR{0, 0, 0};
}

D3DVECTOR Boid::cruise(const FlockType& t) const {
  // A maximum speed of 0 has no ratio: the boid is then at its cruising speed.
  const float a = t.max_speed != 0.0f ? (speed - t.desired_speed) / t.max_speed : 0.0f;
  // a is negative below the cruising speed and positive above it: speed 3 with desired 2 and
  // maximum 4 gives 0.25. The result points along the flight or against it, on a course nudged
  // along one axis, z in about one case of ten.
  const float urgency = clamp_urgency(t, std::fabs(a));
  const float r = misc_2.random_unit();
  D3DVECTOR v = velocity;
  const float push = a >= 0.0f ? t.min_urgency : -t.min_urgency;
  if (r < 0.45f)
    v.x += push;
  else if (r < 0.9f)
    v.y += push;
  else
    v.z += push;
  D3DVECTOR out = normal_of(v) * urgency;
  if (a > 0.0f) out = -out;
  return out;
}

bool Boid::world_bound(const FlockType& t) {
  const BBox& b = t.bounds;
  // Only one axis wraps per call, so a boid outside on two axes needs two calls to come back.
  if (position.x > b.max.x)
    position.x = b.min.x;
  else if (position.x < b.min.x)
    position.x = b.max.x;
  else if (position.y > b.max.y)
    position.y = b.min.y;
  else if (position.y < b.min.y)
    position.y = b.max.y;
  else if (position.z > b.max.z)
    position.z = b.min.z;
  else if (position.z < b.min.z)
    position.z = b.max.z;
  const D3DVECTOR lo = b.min, hi = b.max;
  const auto corner = [&](int i) {
    return D3DVECTOR{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
  };
  // The six faces as quads of corner numbers, wound to face into the box.
  static constexpr int FACES[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  Segment s;
  s.start = position;
  s.end = position + velocity * 5000.0f;
  // The distance is measured along the flight path, not straight to the face. A box 600 wide in x
  // gives a reach of 100, which serves for the faces on all three axes.
  const float reach = (hi.x - lo.x) / 6.0f;
  for (const auto& f : FACES) {
    const D3DVECTOR tri[2][3] = {{corner(f[0]), corner(f[1]), corner(f[2])},
                                 {corner(f[0]), corner(f[2]), corner(f[3])}};
    for (const auto& tr : tri) {
      float tt = 0.0f, u = 0.0f, v = 0.0f;
      if (!segment_intersects_triangle(tt, s, tr, u, v) || tt < 0.0f || tt > 1.0f) continue;
      D3DVECTOR hit;
      segment_point_at(hit, s, tt);
      if (distance(hit, position) <= reach) return true;
    }
  }
  return false;
}

void Boid::fly(const FlockType& t, int flock_number, Boid* first) {
  D3DVECTOR acc{0, 0, 0};
  previous_position = position;
  // The step uses the velocity left by the call before; the steering worked out below moves the
  // boid in the next call.
  position += velocity;
  see_friends(t, first);
  if (friends_seen > 0 && !evading) {
    acc += keep_distance(t);
    acc += match_heading(t);
    acc += steer_to_centre(t);
  }
  if (t.react_to_enemies && !evading) {
    see_enemies(t, flock_number);
    acc += flee_enemies(t);
  }
  if (!evading) acc += cruise(t);
  const float a = length(acc);
  if (a > t.max_change && a > 0.0f) acc *= t.max_change / a;
  previous_velocity = velocity;
  velocity += acc;
  velocity.z *= t.max_urgency;
  speed = length(velocity);
  if (speed > t.max_speed && speed > 0.0f) {
    velocity *= t.max_speed / speed;
    speed = t.max_speed;
  }
  // While the boid is evading, world_bound() is not called, so it neither wraps nor starts a
  // second evasion.
  if (!evading && world_bound(t)) {
    D3DVECTOR centre;
    t.bounds.centre(centre);
    evasion = centre - position;
    evading = 1;
  }
  // d points backwards along the flight: flying along +x gives an angle of pi before it goes
  // through ByteAngle.
  const D3DVECTOR d = position - (position + velocity * 5000.0f);
  ByteAngle angle;
  angle.set_radians(std::atan2(d.y, d.x));
  heading = static_cast<float>(angle.radians());
  if (actor) {
    actor->set_position(position);
    actor->set_heading(heading);
  }
  if (evading) {
    speed = length(evasion);
    if (speed > 1.0f) {
      vector_normalize(evasion);
      speed = 1.0f;
    }
    // The blend starts at 0 and grows by 0.05 a call, so the boid turns towards the centre over
    // some twenty calls and ends with the evasion vector as its velocity.
    velocity = evasion * evasion_blend + velocity * (1.0f - evasion_blend);
    if (evasion_blend >= 1.0f) {
      evasion_blend = 0.0f;
      evading = 0;
    } else {
      evasion_blend += 0.05f;
    }
  }
}

// fly() must have run first, as it stores previous_velocity. The double cross product gives the
// direction of the velocity change across the flight, and the roll is the angle whose tangent is m
// / 9.80665: a sideways change of 9.80665 banks the boid by 45 degrees.
void Boid::compute_roll_pitch_yaw() {
  const D3DVECTOR dv = velocity - previous_velocity;
  D3DVECTOR c1, lateral;
  cross_product(c1, velocity, dv);
  cross_product(lateral, c1, velocity);
  vector_normalize(lateral);
  const float m = dot_product(dv, lateral);
  roll = m == 0.0f ? 0.0f : 1.570795f - std::atan2(9.80665f, m);
  const float h = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
  // Climbing gives a negative pitch. Straight up or down there is no horizontal speed to divide
  // by, and the pitch is 0.
  pitch = h > 0.0f ? -std::atan(velocity.z / h) : 0.0f;
  yaw = std::atan2(velocity.x, velocity.y);
}

// ---- flock types ----------------------------------------------------------------------------------

bool FlockType::load(const char* file) {
  if (!Misc::file_exists(file)) {
    error_reporter.warn("The flock file %s does not exist.", file);
    return false;
  }
  FileTxt text(file);
  load_text(reinterpret_cast<const char*>(text.text), text.text_size, file);
  return true;
}

void FlockType::load_text(const char* data, uint32_t size, const char* file_name) {
  FileTxt text(data, size);
  // A number that does not fit its field, or a flock too large to steer each frame, refuses the file.
  const auto number = [&](const char* key, int limit) {
    const double v = text.get_float();
    // The fraction is cut off afterwards, so -0.5 is read as 0. Written as a negated test, this
    // also refuses a value that is not a number.
    if (!(v > -1.0 && v < limit + 1.0))
      error_reporter.fatal("%s: %s %g is not a number from 0 to %d.", file_name, key, v, limit);
    return static_cast<int16_t>(v);
  };
  while (const char* w = text.next_word()) {
    if (!w[0]) continue;
    if (std::strncmp(w, "//", 2) == 0 || w[0] == '#') {
      text.next_line();
    } else if (Misc::equal_nocase(w, "TYPE")) {
      char line[64] = {};
      text.get_line(line, 63);
      // Trailing blanks and line ends are not part of the name.
      size_t n = std::strlen(line);
      while (n && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r')) line[--n] = 0;
      std::snprintf(name, sizeof name, "%s", line);
      if (Misc::equal_nocase(name, "BUTTERFLY"))
        kind = 0;
      else if (Misc::equal_nocase(name, "BIRD"))
        kind = 1;
      read_settings(name);
    } else if (Misc::equal_nocase(w, "WIDTH")) {
      width = number("WIDTH", INT16_MAX);
    } else if (Misc::equal_nocase(w, "HEIGHT")) {
      height = number("HEIGHT", INT16_MAX);
    } else if (Misc::equal_nocase(w, "NUMFLOCK")) {
      flocks_wanted = number("NUMFLOCK", INT16_MAX);
    } else if (Misc::equal_nocase(w, "NUMENTITY")) {
      boids_per_flock = number("NUMENTITY", MAX_BOIDS);
    }
  }
}

void FlockType::read_settings(const char* type_name) {
  // There is room for eight characters and the end mark, so the name BUTTERFLY looks up the
  // section BUTTERFL.
  char section[9] = {};
  std::snprintf(section, sizeof section, "%s", type_name);
  max_speed = game_play_res.real(section, "MAXSPEED");
  min_urgency = game_play_res.real(section, "MAXURGEN");
  max_urgency = game_play_res.real(section, "MAXURGEN");
  keep_away = game_play_res.real(section, "KEEPAWAY");
  separation = game_play_res.real(section, "SEPARATE");
  default_range = game_play_res.real(section, "DEFRANGE");
  use_truth = starts_with_no(game_play_res.value(section, "USETRUTH")) ? 0 : 1;
  react_to_enemies = starts_with_no(game_play_res.value(section, "REACTENE")) ? 0 : 1;
  max_change = max_speed * max_urgency;
  desired_speed = max_speed / 2.0f;
}

Flock* FlockType::flock(int recno) const {
  for (Flock* f : flocks)
    if (f && f->recno == recno) return f;
  return nullptr;
}

void FlockType::add_flock(int boid_count) {
  ++flock_counter;
  if (flock_counter > MAX_FLOCKS) return;
  auto* f = new Flock();
  f->type = recno;
  flocks.push_back(f);
  f->recno = static_cast<int32_t>(flocks.size());
  Boid* last = nullptr;
  for (int i = 0; i < boid_count; ++i) {
    auto* b = new Boid();
    b->init(*this, static_cast<int16_t>(f->recno));
    boids.push_back(b);
    b->recno = static_cast<int16_t>(boids.size());
    b->prev = last;
    if (last)
      last->next = b;
    else
      f->first = b;
    last = b;
    ++f->boid_count;
  }
}

void FlockType::remove_flock(int number) {
  --flock_counter;
  // add_flock() also counts the flocks it refuses past MAX_FLOCKS. While such counts remain, a
  // removal only takes one back and deletes nothing.
  if (flock_counter > MAX_FLOCKS - 1) return;
  Flock* f = flock(number);
  if (!f) return;
  // boids holds all flocks of the type, so the flock number selects. The index moves on only when
  // nothing was erased, because erasing pulls the next boid into slot i.
  for (size_t i = 0; i < boids.size();) {
    Boid* b = boids[i];
    if (b->flock != number) {
      ++i;
      continue;
    }
    if (b->prev) b->prev->next = b->next;
    if (b->next) b->next->prev = b->prev;
    if (f->first == b) f->first = b->next;
    delete_boid(b);
    boids.erase(boids.begin() + static_cast<std::ptrdiff_t>(i));
  }
  flocks.erase(std::find(flocks.begin(), flocks.end(), f));
  delete f;
}

void FlockType::set_active(int flag) {
  active = static_cast<uint8_t>(flag);
  if (flag != 1 || !sector) return;
  for (Boid* b : boids)
    if (b->actor) sector->add_actor(b->actor);
}

void FlockType::update() {
  if (!active) return;
  for (Flock* f : flocks) {
    if (!f) continue;
    for (Boid* b = f->first; b;) {
      Boid* next = b->next;
      b->fly(*this, f->recno, f->first);
      b = next;
    }
  }
}

void FlockType::free() {
  for (Boid* b : boids) delete_boid(b);
  boids.clear();
  for (Flock* f : flocks) delete f;
  flocks.clear();
  flock_counter = 0;
}

// ---- the system -----------------------------------------------------------------------------------

int FlockSystem::add(WorldScene* scene) {
  auto* t = new FlockType();
  t->scene = scene;
  // The first free slot is reused and the others are not moved, so numbers given out earlier stay
  // valid.
  size_t slot = 0;
  while (slot < types_.size() && types_[slot]) ++slot;
  if (slot == types_.size()) types_.push_back(nullptr);
  types_[slot] = t;
  t->recno = static_cast<int16_t>(slot + 1);
  for (int i = 0; i < t->flocks_wanted; ++i) t->add_flock(t->boids_per_flock);
  return t->recno;
}

FlockType* FlockSystem::operator[](int recno) const {
  return recno >= 1 && recno <= size() ? types_[static_cast<size_t>(recno - 1)] : nullptr;
}

void FlockSystem::remove(int recno) {
  FlockType* t = (*this)[recno];
  if (!t) return;
  t->free();
  delete t;
  // The slot is emptied, not erased, so the other types keep their numbers and the loop in
  // deinit() keeps its bounds.
  types_[static_cast<size_t>(recno - 1)] = nullptr;
}

void FlockSystem::deinit() {
  for (int i = 1; i <= size(); ++i) remove(i);
  types_.clear();
}

bool is_tree_name(const char* name) {
  if (!name) return false;
  std::string upper(name);
  // The cast is needed because toupper() is not defined for negative character codes. The word may
  // stand anywhere in the name, so PalmTree02 matches.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("TREE") != std::string::npos;
}

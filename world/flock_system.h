// Flocks of ambient birds and butterflies (global `flock_system`): flock types read from a keyword
// file and from GAMEPLAY.RES, flocks of boids that steer by separation, alignment, cohesion, flight
// from other flocks and a cruising speed inside the type's bounding box, each boid able to move an
// actor. Nothing starts it in play; it runs when its owner loads a type, adds flocks and updates.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"

class Actor;
class SceneSector;
class WorldScene;
struct Boid;
struct FlockType;

constexpr float BOID_NONE = 999999.0f;

struct Flock {
  int16_t type = 0;
  int32_t recno = 0;
  int32_t boid_count = 0;
  Boid* first = nullptr;
};

struct Boid {
  Actor* actor = nullptr;
  int16_t type = 0;
  int16_t flock = 0;
  int16_t recno = 0;
  float perception_range = 0.0f;
  D3DVECTOR position{0, 0, 0};
  D3DVECTOR velocity{0, 0, 0};
  float pitch = 0.0f, roll = 0.0f, yaw = 0.0f;
  float speed = 0.0f;
  int16_t friends_seen = 0, enemies_seen = 0;
  Boid* nearest_friend = nullptr;
  Boid* nearest_enemy = nullptr;
  float friend_distance = BOID_NONE, enemy_distance = BOID_NONE;
  D3DVECTOR previous_position{0, 0, 0};
  D3DVECTOR previous_velocity{0, 0, 0};
  Boid* next = nullptr;
  Boid* prev = nullptr;
  uint8_t evading = 0;
  float evasion_blend = 0.0f;
  D3DVECTOR evasion{0, 0, 0};
  float heading = 0.0f;  // of the last flight step

  void init(const FlockType& t, int16_t flock_number);
  float can_see(const FlockType& t, const Boid& other) const;
  void see_friends(const FlockType& t, Boid* first);
  void see_enemies(const FlockType& t, int flock_number);
  D3DVECTOR keep_distance(const FlockType& t) const;
  D3DVECTOR match_heading(const FlockType& t) const;
  D3DVECTOR steer_to_centre(const FlockType& t) const;
  D3DVECTOR flee_enemies(const FlockType& t) const;
  D3DVECTOR cruise(const FlockType& t) const;
  bool world_bound(const FlockType& t);
  void fly(const FlockType& t, int flock_number, Boid* first);
  void compute_roll_pitch_yaw();
};

struct FlockType {
  static constexpr int MAX_FLOCKS = 5;
  static constexpr int MAX_FRIENDS = 15;
  // Every boid looks at every other of its flock each frame.
  static constexpr int MAX_BOIDS = 1024;

  int16_t recno = 0;
  int16_t kind = 0;  // 0 butterfly, 1 bird
  WorldScene* scene = nullptr;
  SceneSector* sector = nullptr;
  uint8_t active = 0;
  float max_speed = 0.0f;
  float min_urgency = 0.0f, max_urgency = 0.0f;
  float max_change = 0.0f;
  float desired_speed = 0.0f;
  float keep_away = 0.0f, separation = 0.0f, default_range = 0.0f;
  uint8_t use_truth = 0, react_to_enemies = 0;
  int16_t width = 0, height = 0, flocks_wanted = 0, boids_per_flock = 0, flock_counter = 0;
  BBox bounds{D3DVECTOR{0, 0, 0}, D3DVECTOR{0, 0, 0}};
  char name[64] = {};
  std::vector<Boid*> boids;
  std::vector<Flock*> flocks;

  // Reads the type file (a missing file is an error naming it: false); the settings follow the
  // type's name. A width, height or flock count outside 0..32767, or more than MAX_BOIDS boids a
  // flock, is a fatal error naming the file.
  bool load(const char* file);
  void load_text(const char* text, uint32_t size, const char* file_name);
  // The settings from the GAMEPLAY.RES section named by the first 8 characters of the type name.
  void read_settings(const char* type_name);
  void add_flock(int boid_count);
  void remove_flock(int recno);
  void set_active(int flag);
  void update();
  void free();
  Flock* flock(int recno) const;
};

class FlockSystem {
 public:
  ~FlockSystem() { deinit(); }
  int add(WorldScene* scene);
  void remove(int recno);
  void deinit();
  FlockType* operator[](int recno) const;
  int size() const { return static_cast<int>(types_.size()); }

 private:
  std::vector<FlockType*> types_;
};

bool is_tree_name(const char* name);

extern FlockSystem flock_system;

// The particle runtime: a compiled script's sequences (shared between a template emitter and its
// instances), one pool of particles per sequence, emission, stepping, events and the quad mesh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/particle_event.h"
#include "world/particle_script.h"

class Actor;
class ActorDef;
class Camera;
class Plane;
class Texture;

// The services the particle code takes from the layers below; tests replace them.
struct ParticleServices {
  // The texture of a quad sequence with a reference for the caller, or none when it does not exist.
  Texture* (*find_texture)(const char* name);
  // Gives back a reference that find_texture handed out.
  void (*release_texture)(Texture* t);
  // The model definition of "MODEL\" + name + ".SMO", or none when the file does not exist.
  ActorDef* (*load_model)(const char* name);
  void (*free_model)(ActorDef* def);
  // Reports a warning the program goes on after.
  void (*warn)(const char* text);
};
extern ParticleServices particle_services;

// The layout of the unlit vertex format (4) of the carrier's Plane.
struct ParticleVertex {
  float pos[3];
  uint32_t diffuse;  // bytes blue, green, red, alpha
  float u, v;
};
static_assert(sizeof(ParticleVertex) == 24);

struct ParticleMaterial {
  Texture* texture = nullptr;
  uint32_t blend = 0;
  uint32_t operation = 0;
  uint32_t third = 0;
};

// An allocator whose vectors grow without clearing the new elements: the quads are written over
// them at once.
template <class T>
struct ParticleUninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = ParticleUninitialised<U>;
  };
  ParticleUninitialised() = default;
  template <class U>
  ParticleUninitialised(const ParticleUninitialised<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// Where the quads of one system are written each frame before they reach the carrier's Plane.
struct ParticleMesh {
  std::vector<ParticleVertex, ParticleUninitialised<ParticleVertex>> vertices;
  std::vector<uint16_t, ParticleUninitialised<uint16_t>> triangles;  // three indices each
  std::vector<uint16_t, ParticleUninitialised<uint16_t>> triangle_material;
  std::vector<ParticleMaterial> materials;
  void clear() {
    vertices.clear();
    triangles.clear();
    triangle_material.clear();
    materials.clear();
  }
};

// The camera as the particle code sees it: its world axes, position, heading and pitch.
struct ParticleView {
  float x_axis[3] = {1, 0, 0};
  float y_axis[3] = {0, 1, 0};
  float position[3] = {0, 0, 0};
  float heading = 0;
  float pitch = 0;
};

// A 4x4 row-vector matrix (rows 0..2 axes, row 3 translation).
struct ParticleMatrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

class ParticlePool {
 public:
  int add();
  void del(int slot);
  void delete_all();
  void clear() { delete_all(); }
  int count() const { return static_cast<int>(slots_.size()); }
  int live_count() const { return live_; }
  bool is_free(int slot) const { return slots_[static_cast<size_t>(slot)].in_use == 0; }
  Particle& at(int slot) { return slots_[static_cast<size_t>(slot)]; }
  void reset();

  int32_t finished = 0;
  int32_t emitted = 0;
  uint32_t start_time = 0;
  float remainder = 0;

 private:
  std::vector<Particle> slots_;
  std::vector<int> free_;
  int live_ = 0;
};

class ParticleSequence {
 public:
  ParticleSequence() = default;
  ~ParticleSequence();
  ParticleSequence(const ParticleSequence&) = delete;
  ParticleSequence& operator=(const ParticleSequence&) = delete;

  uint8_t initialised = 0;
  ValueRange lifetime;
  ValueRange emit_rate;
  VectorRange spawn_dir;
  VectorRange emit_radius;
  VectorRange gravity;
  uint8_t follow_camera = 0;
  float orientation[3] = {0, 0, 0};
  float roll = 0;
  float offset[3] = {0, 0, 0};
  float time_delay = 0;  // milliseconds
  uint8_t self_rotation = 0;
  float self_rotation_axis[3] = {0, 0, 0};
  ValueRange self_rotation_speed;
  uint8_t has_rotation = 0;
  ValueRange rotation_speed;
  float rotation_centre[3] = {0, 0, 0};
  float rotation_axis[3] = {0, 0, 0};
  char model_name[33] = {};
  char texture_name[33] = {};
  char name[33] = {};
  uint8_t random_frames = 0;
  float texture_period = 0;
  int32_t texture_frames = 0;
  int32_t colour_op = 0;
  int32_t alpha_op = 0;
  int32_t max_particles = 0;
  int32_t one_shot = 0;
  uint8_t is_model = 0;
  ActorDef* model_definition = nullptr;
  std::vector<std::unique_ptr<ParticleEvent>> events;

  void set_name(const std::string& s);
  void set_texture_name(const std::string& s);
  // Copies the name and loads the model at once; a missing model is a warning naming the script,
  // and the sequence goes on without it.
  void set_model(const std::string& s, const char* script_name);

  void resolve_event_times();
  void sort_events();
  void link_fades();

  void update(float dt, const float emit[3], const float motion[3], const ParticleMatrix& world, int mode,
              ParticlePool* pool);
  void spawn(const float point[3], float dt, int mode, ParticlePool* pool);
  void apply_events(Particle* p);
  void draw(ParticleMesh* mesh, const ParticleView& view, const ParticleMatrix& world, int16_t src,
            int16_t dst, float dt, ParticlePool* pool);
  // The texture of the quads: looked up once, whether it exists or not; the sequence holds it until
  // its texture name changes or it goes.
  Texture* texture();

 private:
  void drop_texture();

  bool texture_looked_up_ = false;
  Texture* texture_ = nullptr;
};

bool particle_step(Particle* p, float dt, const float emit[3], const float motion[3], int mode);

class ParticleEmitter {
 public:
  static constexpr const char* SUCCESS_MESSAGE = "0 error(s), you're good to go!";

  // The vertex format and buffer mode of the mesh made by create: unlit, rebuilt every frame into
  // the device's shared dynamic buffers.
  static constexpr int8_t MESH_FORMAT = 4;
  static constexpr uint8_t MESH_BUFFER_MODE = 1;

  ParticleEmitter() = default;
  ~ParticleEmitter() { free(false); }
  ParticleEmitter(const ParticleEmitter&) = delete;
  ParticleEmitter& operator=(const ParticleEmitter&) = delete;

  void create();
  void free(bool keep_mesh);
  bool compile(const char* text);
  void clear_sequences();
  void share_sequences(ParticleEmitter* other);

  void render(float dt, const ParticleView* view);
  // The same against the scene's camera (none: advance only); the carrier's world matrix is taken
  // from its actor's Frame.
  void render_in_scene(float dt, Camera* camera);
  // The camera as the particle code sees it.
  static ParticleView view_of(Camera& camera);
  void reset();
  void stop_emitting();
  void restart();
  int live_count() const;
  void ensure_pools();

  void set_active() { active_ = 1; }
  void clear_active() { active_ = 0; }
  bool is_active() const { return active_ != 0; }
  void deactivate() {
    clear_active();
    reset();
  }
  void set_position(float x, float y, float z);
  void set_name(const std::string& s);
  const char* name() const { return name_; }
  void set_position_range(const VectorRange& r) { position_range_ = r; }
  int16_t source_blending() const { return source_blending_; }
  void set_source_blending(int16_t v) { source_blending_ = v; }
  int16_t dest_blending() const { return dest_blending_; }
  void set_dest_blending(int16_t v) { dest_blending_ = v; }
  // The quads of the last render, before they are copied into the mesh.
  ParticleMesh* quads() { return &quads_; }
  // The Plane the quads are copied into at the end of each render (made by create; the owner may
  // replace it by the carrier's plane, and then owns the one it replaced).
  Plane* mesh() const { return mesh_; }
  void set_mesh(Plane* p) { mesh_ = p; }
  // The carrier actor, owned: deleted by free.
  Actor* actor() const { return actor_; }
  void set_actor(Actor* a) { actor_ = a; }
  // Deletes the mesh made by create unless the carrier uses it.
  void free_mesh();
  void set_world_matrix(const ParticleMatrix& m) { world_ = m; }
  const float* position() const { return position_; }
  float* position() { return position_; }
  int share_count() const { return share_count_; }
  const std::vector<std::unique_ptr<ParticleSequence>>& sequences() const;
  ParticlePool* pool(int i) { return pools_.empty() ? nullptr : &pools_[static_cast<size_t>(i)]; }

  uint8_t attach_mode = 1;
  float heading = 0;

 private:
  void parse_system_block(ParticleScriptTokenizer* tok);
  void parse_sequence_block(ParticleSequence* seq, ParticleScriptTokenizer* tok);
  std::vector<std::unique_ptr<ParticleSequence>>& own_list() { return own_sequences_; }
  void orient_models(ParticleSequence* seq, ParticlePool* pool, const ParticleView& view, float dt);
  void copy_quads_to_mesh();

  uint8_t created_ = 0;
  uint8_t active_ = 0;
  char name_[33] = {};
  ParticleMesh quads_;
  Plane* mesh_ = nullptr;
  Actor* actor_ = nullptr;
  ParticleMatrix world_;
  VectorRange position_range_;
  float position_[3] = {0, 0, 0};
  float previous_position_[3] = {0, 0, 0};
  int16_t source_blending_ = 0;
  int16_t dest_blending_ = 0;
  uint32_t owns_sequences_ = 1;
  int32_t share_count_ = 0;
  ParticleEmitter* source_ = nullptr;
  std::vector<std::unique_ptr<ParticleSequence>> own_sequences_;
  std::vector<ParticlePool> pools_;
};

// The report of the latest compilation.
extern char particle_compile_message[256];

// Starts `system` anew from `script` (its sequences, name and blending; none leaves it empty) and
// gives it its carrier: an effect actor over the system's mesh, bounded by a sphere of `radius`,
// which owns its definition. Answers the carrier, in no sector yet.
Actor* start_carried_emitter(ParticleEmitter& system, ParticleEmitter* script, float radius);

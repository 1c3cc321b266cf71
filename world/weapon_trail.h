// The fading ribbon behind a swung weapon or a flying projectile. The weapon item's type lists up
// to five points in the item model's space; while the trail records, they are sampled in the world
// about 60 times a second, and the ribbon is a grid with one row per sample (and rows interpolated
// between distant samples) of the samples of the last 150 ms. When the recording ends the band
// shrinks onto the weapon and the trail switches itself off. The ribbon actor (kind 39) updates the
// trail whenever the actor renderer draws it.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class Actor;
class ActorDef;
class SceneSector;
class Texture;
struct Vertex24;

// What an item type says of its trail ("BlurVertexCtr"): the points and the texture (empty: the
// default "SLASH_02").
struct TrailPoints {
  int16_t count = 0;
  char texture[33] = {};
  D3DVECTOR points[5] = {};
};

struct TrailSample {
  D3DVECTOR positions[5] = {};
  D3DVECTOR tangents[5] = {};
  uint32_t time = 0;
  TrailSample* newer = nullptr;
  TrailSample* older = nullptr;
};

class TrailSampleList {
 public:
  ~TrailSampleList() { clear(); }
  // A new newest sample at time `now`; the tangents of it and of the sample before it follow.
  void push(const D3DVECTOR* positions, uint32_t now);
  void pop_oldest();
  void clear();
  int count() const { return count_; }
  static D3DVECTOR tangent(const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c);
  static D3DVECTOR lerp(const D3DVECTOR& a, const D3DVECTOR& b, float x) { return a + (b - a) * x; }

  TrailSample* newest = nullptr;
  TrailSample* oldest = nullptr;

 private:
  int count_ = 0;
};

class WeaponTrail {
 public:
  static constexpr uint32_t DEFAULT_DURATION = 1300;
  static constexpr int16_t SAMPLE_RATE = 60;
  static constexpr int16_t MAX_ROWS = 500;
  static constexpr uint32_t WINDOW_MS = 150;

  WeaponTrail() = default;
  ~WeaponTrail() { deinit(); }
  WeaponTrail(const WeaponTrail&) = delete;
  WeaponTrail& operator=(const WeaponTrail&) = delete;

  // For the item of that record number with its type's trail points.
  void init(int32_t item_recno, const TrailPoints& type_points);
  // As init, but the ribbon is made when the trail first starts, since most weapons shown never
  // swing; the ribbon's texture is held from now on, so that the first swing reads no file.
  void prepare(int32_t item_recno, const TrailPoints& type_points);
  void start(uint32_t duration_ms);
  void stop() { start_time = 0; }
  // The actor renderer's call for the ribbon actor.
  void update();
  void follow();
  void set_sector(SceneSector* s);
  void deinit();
  void release() { deinit(); }

  void create_mesh(Texture* texture);
  void sample();
  void expire(uint32_t window_ms);
  void rebuild();
  static D3DVECTOR hermite(const D3DVECTOR& p0, const D3DVECTOR& t0, const D3DVECTOR& p1, const D3DVECTOR& t1,
                           float t);

  Actor* actor = nullptr;
  ActorDef* definition = nullptr;
  SceneSector* sector = nullptr;
  int32_t item = 0;
  int32_t first_vertex = 0;
  uint8_t active = 0;
  uint8_t smooth = 0;
  D3DVECTOR points[5] = {};
  int16_t point_count = 0;
  int16_t rows = 0;
  int16_t sample_rate = SAMPLE_RATE;
  int16_t max_rows = MAX_ROWS;
  uint8_t dirty = 0;
  uint32_t start_time = 0;
  uint32_t duration = DEFAULT_DURATION;
  uint32_t last_sample_time = 0;
  TrailSampleList samples;
  // Prepared and not started yet: the ribbon's texture (the default one for a type without its
  // own), held until the ribbon is made.
  Texture* held_texture = nullptr;
  uint8_t own_texture = 0;

 private:
  // The weapon's actor, null when the item is gone (the ribbon then leaves its sector).
  Actor* weapon();
  bool weapon_matrix(Actor& a, D3DMATRIX& m);
  void leave_sector();
  // Makes the ribbon of a prepared trail and lets its texture go.
  void make_ribbon();
  void release_held_texture();
  void write_row(int row, const D3DVECTOR* positions);
  // The ribbon's vertices to write into: its own copy of the shared grid, taken on first use.
  Vertex24* own_vertices();
};

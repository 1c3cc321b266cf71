// Camera tracks (".cm"): named curves of camera keys. Region tracks (rails) apply inside a box of the
// world and keep the camera at a set distance from the followed unit; animated tracks carry a time
// and a full set of camera angles per key and are played like a film.
#pragma once

#include <cstdint>
#include <memory>

class FileTxt;

struct CameraKey {
  float x = 0, y = 0, z = 0;
  float tangent_x = 0, tangent_y = 0, tangent_z = 0;
  // Region tracks: a heading, b pitch (degrees). Animated tracks: heading, pitch, roll (degrees)
  // and the camera distance.
  float a = 0, b = 0, c = 0, d = 0;
  int32_t time = 0;  // animated tracks: milliseconds of track time, rising from key to key
};

struct CameraTrack {
  static constexpr int NAME_SIZE = 33;
  static constexpr int MAX_KEYS = 60;

  int16_t number = 0;  // 1-based place in the file
  int32_t animated = 0;
  char second_name[NAME_SIZE] = {};  // animated tracks are found by it
  char name[NAME_SIZE] = {};         // region tracks are found by it
  float box_min[3] = {0, 0, 0};
  float box_max[3] = {0, 0, 0};
  int16_t rail_distance = 0;
  float heading = 0, pitch = 0;  // degrees
  int16_t angles_from_keys = 0;
  int16_t pitch_sign = 0;
  int16_t look_heading = 0;
  int16_t look_pitch = 0;
  int32_t key_count = 0;
  CameraKey keys[MAX_KEYS];
  // Curve-parameter step that moves about 0.05 world units; 0 for a track that cannot be a rail.
  float step = 0;

  // (next - point) (1 - bias) / 2 + (point - previous) (1 + bias) / 2.
  static void compute_tangent(float out[3], const float previous[3], const float point[3],
                              const float next[3], float bias);
  bool box_contains(const float point[3]) const;
  // The tangents of every key and the step, from the key points.
  void compute_curve();
  void release() {}
};

class CameraTrackArray {
 public:
  // The most tracks a file may declare.
  static constexpr int32_t MAX_TRACKS = 4096;

  CameraTrackArray() = default;
  ~CameraTrackArray() { deinit(); }
  CameraTrackArray(const CameraTrackArray&) = delete;
  CameraTrackArray& operator=(const CameraTrackArray&) = delete;

  // Reads the file (a data path; the owner checks that it exists), the origin added to x and y.
  void load(const char* file_name, float origin_x, float origin_y);
  // The same from a text in memory; `file_name` names it in warnings.
  void load_text(const void* text, uint32_t size, const char* file_name, float origin_x, float origin_y);
  void deinit();

  // Track n (1-based); null outside 1..count.
  CameraTrack* track(int n) const;
  // The first region track of that name (any case) whose box holds the point; 0 when none.
  int32_t find(const char* name, const float point[3]) const;
  // The first animated track whose second name matches (any case); 0 when none.
  int32_t find_animated(const char* name) const;
  // Recomputes track n's tangents and step after its keys were rewritten; 1, or 0 outside the array.
  int32_t refresh_track(int n);

  int32_t count() const { return count_; }
  bool loaded() const { return loaded_ != 0; }

 private:
  void parse(FileTxt& text, const char* file_name, float origin_x, float origin_y);
  bool parse_header(FileTxt& text, const char* file_name, uint32_t text_size);
  void parse_track(FileTxt& text, CameraTrack& track, bool animated, const char* file_name, float origin_x,
                   float origin_y);
  void release_tracks();

  std::unique_ptr<CameraTrack[]> tracks_;
  int32_t count_ = 0;
  uint8_t loaded_ = 0;
};

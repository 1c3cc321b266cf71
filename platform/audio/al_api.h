// The OpenAL stand-in under the 3D sound layer: one device with one current context, and the
// buffers, sources and listener of that context addressed by their OpenAL names. Values are sent
// as given; format codes and names are OpenAL's own. Every call does nothing (and answers 0) while
// no device is open.
#pragma once

#include <cstdint>
#include <string>

namespace oal {

// Sample formats, with OpenAL's numbers.
inline constexpr uint32_t FORMAT_MONO8 = 0x1100;
inline constexpr uint32_t FORMAT_MONO16 = 0x1101;
inline constexpr uint32_t FORMAT_STEREO8 = 0x1102;
inline constexpr uint32_t FORMAT_STEREO16 = 0x1103;

enum class SourceParam : uint8_t {
  pitch,
  gain,
  min_gain,
  max_gain,
  cone_outer_gain,
  cone_inner_angle,  // degrees
  cone_outer_angle,  // degrees
  max_distance,
  reference_distance,
  rolloff_factor,
};
enum class SourceFlag : uint8_t { looping, relative };
enum class SourceVector : uint8_t { position, velocity, direction };
enum class ListenerVector : uint8_t { position, velocity };

// Source states as the sound layer numbers them.
inline constexpr int STATE_INITIAL = 1;
inline constexpr int STATE_PLAYING = 2;
inline constexpr int STATE_PAUSED = 3;
inline constexpr int STATE_STOPPED = 4;

// Distance models: 0 none, 1 inverse distance, 2 inverse distance clamped.
inline constexpr int DISTANCE_NONE = 0;
inline constexpr int DISTANCE_INVERSE = 1;
inline constexpr int DISTANCE_INVERSE_CLAMPED = 2;

// Opens the device named `name` (null: the default), or, when that fails, the default device;
// creates a context with default attributes and makes it current. Answers true when a context is
// current; otherwise `error` says what failed. The 3D layer and the 2D voices share the device:
// each successful open is matched by one close.
bool open_device(const char* name, std::string* error);
// The last close makes no context current, destroys the context and closes the device.
void close_device();
bool is_open();
// The name of the opened device, empty when none.
std::string device_name();

// Whether any source of the context plays at a gain above 0.
bool any_source_sounding();
// Holds the output: the context is suspended and the device paused where the library offers it, so
// nothing is mixed and playing sources stand where they are. A source that starts playing, or
// resume_output, lets it go again.
void hold_output();
void resume_output();
bool output_held();
// Milliseconds the output has been held, in all, since the program started.
uint32_t held_ms();
// The device's clock, in nanoseconds of output mixed since it opened (it stands still while the
// output is held); -1 when the library cannot tell.
int64_t device_clock_ns();

uint32_t gen_buffer();  // 0 when refused
bool is_buffer(uint32_t buffer);
void delete_buffer(uint32_t buffer);
void buffer_data(uint32_t buffer, uint32_t format, const void* data, int32_t size, int32_t frequency);
// Size in bytes and frequency of a buffer's data, as OpenAL holds them.
int32_t buffer_size(uint32_t buffer);
int32_t buffer_frequency(uint32_t buffer);

uint32_t gen_source();  // 0 when refused
bool is_source(uint32_t source);
void delete_source(uint32_t source);
void source_float(uint32_t source, SourceParam param, float value);
float get_source_float(uint32_t source, SourceParam param);
void source_flag(uint32_t source, SourceFlag flag, bool value);
bool get_source_flag(uint32_t source, SourceFlag flag);
void source_vector(uint32_t source, SourceVector which, float x, float y, float z);
void get_source_vector(uint32_t source, SourceVector which, float out[3]);
void source_play(uint32_t source);
void source_pause(uint32_t source);
void source_stop(uint32_t source);
void source_rewind(uint32_t source);
// One of the STATE_ values; 0 for an unknown source.
int source_state(uint32_t source);
int32_t buffers_queued(uint32_t source);
int32_t buffers_processed(uint32_t source);
// Playback position in sample frames within the current buffer.
int32_t sample_offset(uint32_t source);
void queue_buffers(uint32_t source, int32_t count, const uint32_t* buffers);
// Takes `count` processed buffers off the queue into `out`; answers how many were taken (0 when
// OpenAL refused, for instance because fewer were processed).
int32_t unqueue_buffers(uint32_t source, int32_t count, uint32_t* out);

void listener_gain(float gain);
float get_listener_gain();
void listener_vector(ListenerVector which, float x, float y, float z);
void get_listener_vector(ListenerVector which, float out[3]);
// Forward vector, then up vector.
void listener_orientation(const float orientation[6]);
void get_listener_orientation(float out[6]);

void distance_model(int model);
// One of the DISTANCE_ values, -1 for any other model.
int get_distance_model();
void doppler_factor(float factor);
float get_doppler_factor();
void doppler_velocity(float velocity);

// OpenAL's text for an error code.
const char* error_text(int code);

}  // namespace oal

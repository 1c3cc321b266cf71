/*
 * Wraps OpenAL behind plain integers and enums, for one device and context shared by the whole
 * process. open_device() counts its users and the last close_device() tears everything down;
 * source, buffer and listener calls made while no context exists do nothing, or answer zero or
 * false. gen_source() and delete_source() keep the list that any_source_sounding() walks, and
 * hold_output() and resume_output() stop and restart the output while adding up the time held. A
 * failed opening is explained from the library's own log, which is redirected before the first
 * device is opened.
 */
#include "platform/audio/al_api.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace oal {

// buffer_data() casts its format straight to ALenum, so these constants have to equal OpenAL's.
static_assert(FORMAT_MONO8 == AL_FORMAT_MONO8 && FORMAT_MONO16 == AL_FORMAT_MONO16);
static_assert(FORMAT_STEREO8 == AL_FORMAT_STEREO8 && FORMAT_STEREO16 == AL_FORMAT_STEREO16);

namespace {

ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
bool alut_ready = false;
// Successful open_device() calls not yet matched by close_device(); the context lives until the
// last of them is.
int users = 0;

// The sources alive, asked whether any sounds before the output is held. Never destroyed: global
// owners free their sources while the program exits.
std::vector<ALuint>& live_sources = *new std::vector<ALuint>;
// The output is held: the context suspended and, where the library can, the device paused (a
// suspended context alone still mixes).
bool held = false;
std::chrono::steady_clock::time_point held_since;
// Sum of the finished holds; held_ms() adds the one under way from held_since. Closing the device
// does not reset it.
std::chrono::steady_clock::duration held_before{};
LPALCDEVICEPAUSESOFT device_pause = nullptr;
LPALCDEVICERESUMESOFT device_resume = nullptr;

ALenum param_of(SourceParam p) {
  switch (p) {
    case SourceParam::pitch:
      return AL_PITCH;
    case SourceParam::gain:
      return AL_GAIN;
    case SourceParam::min_gain:
      return AL_MIN_GAIN;
    case SourceParam::max_gain:
      return AL_MAX_GAIN;
    case SourceParam::cone_outer_gain:
      return AL_CONE_OUTER_GAIN;
    case SourceParam::cone_inner_angle:
      return AL_CONE_INNER_ANGLE;
    case SourceParam::cone_outer_angle:
      return AL_CONE_OUTER_ANGLE;
    case SourceParam::max_distance:
      return AL_MAX_DISTANCE;
    case SourceParam::reference_distance:
      return AL_REFERENCE_DISTANCE;
    case SourceParam::rolloff_factor:
      return AL_ROLLOFF_FACTOR;
  }
  // A value without a case above is treated as gain.
  return AL_GAIN;
}

ALenum flag_of(SourceFlag f) {
  return f == SourceFlag::looping ? AL_LOOPING : AL_SOURCE_RELATIVE;
}

ALenum vector_of(SourceVector v) {
  switch (v) {
    case SourceVector::position:
      return AL_POSITION;
    case SourceVector::velocity:
      return AL_VELOCITY;
    case SourceVector::direction:
      return AL_DIRECTION;
  }
  return AL_POSITION;
}

ALenum listener_of(ListenerVector v) {
  return v == ListenerVector::position ? AL_POSITION : AL_VELOCITY;
}

// OpenAL Soft logs to standard error unless told otherwise: its errors go to a file in memory
// instead, where the reason a device could not be opened is read back. A user who set the log's
// level or file gets what was asked for.
int log_fd = -1;
// Offset of the first log byte not yet read, so each report starts where the previous one ended.
off_t log_taken = 0;
bool log_set_here = false;

// ALSA, which OpenAL Soft loads for its ALSA driver, prints its errors unless it has a handler.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Runs once per process and has to come before the library starts, because the settings reach it
// through the environment.
void quiet_library_log() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("ALSOFT_LOGLEVEL") || std::getenv("ALSOFT_LOGFILE")) return;
  log_set_here = true;
  log_fd = memfd_create("openal-log", MFD_CLOEXEC);
  // The setting takes a file name, not a descriptor, so the memory file is named through /proc:
  // descriptor 5 becomes /proc/self/fd/5.
  const std::string file = "/proc/self/fd/" + std::to_string(log_fd);
  // Opening the name once shows whether the library will be able to. If it fails, the descriptor
  // is given up and the level below becomes 0.
  const int probe = log_fd >= 0 ? open(file.c_str(), O_WRONLY | O_CLOEXEC) : -1;
  if (probe >= 0) {
    close(probe);
  } else if (log_fd >= 0) {
    close(log_fd);
    log_fd = -1;
  }
  // Errors only; none at all without the file. The library reads both when it first starts.
  setenv("ALSOFT_LOGLEVEL", log_fd >= 0 ? "1" : "0", 1);
  if (log_fd >= 0) setenv("ALSOFT_LOGFILE", file.c_str(), 1);
  // The handle is not closed: ALSA has to stay loaded for the handler to be still in force when
  // OpenAL Soft uses it.
  if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
      set(ignore_alsa_error);
  }
}

// The library's settings are read: a program started from here inherits none of them.
void forget_log_settings() {
  // Variables the user set are left in place; only those set by quiet_library_log() are removed.
  if (!log_set_here) return;
  log_set_here = false;
  unsetenv("ALSOFT_LOGLEVEL");
  unsetenv("ALSOFT_LOGFILE");
}

// The last error the library logged since the previous call, without its prefix and the name of
// the function; empty when none.
std::string last_logged_error() {
  if (log_fd < 0) return {};
  // The library's log is buffered: flushing every stream pushes its lines into the file.
  std::fflush(nullptr);
  std::string text;
  char chunk[1024];
  // pread() takes its offset from log_taken and leaves the descriptor's own position alone. The
  // loop ends at the end of the file, where it answers 0, or on an error.
  for (ssize_t n; (n = pread(log_fd, chunk, sizeof chunk, log_taken)) > 0; log_taken += n)
    text.append(chunk, static_cast<size_t>(n));
  std::string last;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t mark = line.find("(EE) ");
    if (mark == std::string::npos) continue;
    line.erase(0, mark + 5);
    const size_t colon = line.find(": ");
    // A function name is a first word directly followed by a colon: "alc_open: no device" becomes
    // "no device", while "Failed to open: busy" has a space before its colon and stays whole.
    if (colon != std::string::npos && line.find(' ') > colon) line.erase(0, colon + 2);
    if (!line.empty()) last = line;
  }
  return last;
}

// Puts the reason in brackets after what. The logged line is preferred, since an ALC error code
// names only a general category. d may be null, which is how ALC reports a failed opening.
std::string alc_error_text(ALCdevice* d, const char* what) {
  std::string text = what;
  const std::string logged = last_logged_error();
  const ALCchar* s = alcGetString(d, alcGetError(d));
  if (!logged.empty()) {
    text += " (" + logged + ")";
  } else if (s && *s) {
    text += std::string(" (") + s + ")";
  }
  return text;
}

}  // namespace

bool open_device(const char* name, std::string* error) {
  // A later user shares the device already open; the name it passes is not looked at.
  if (context) {
    ++users;
    return true;
  }
  quiet_library_log();
  device = name ? alcOpenDevice(name) : nullptr;
  // Falls back to the default device, both when no name is given and when the named one does not
  // open.
  if (!device) device = alcOpenDevice(nullptr);
  // Comes after the attempts to open, as the library has to find the settings in the environment
  // when it starts.
  forget_log_settings();
  if (!device) {
    if (error) *error = alc_error_text(nullptr, "No sound device could be opened");
    return false;
  }
  context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    // The text has to be made before the device is closed, since it asks that device for its
    // error.
    if (error) *error = alc_error_text(device, "No sound context could be created");
    // The context goes before its device: alcCloseDevice() refuses a device that still has
    // contexts.
    if (context) alcDestroyContext(context);
    context = nullptr;
    alcCloseDevice(device);
    device = nullptr;
    return false;
  }
  // Both entry points are fetched anew for each device. Without the extension they stay null, and
  // a hold only suspends the context.
  device_pause = nullptr;
  device_resume = nullptr;
  if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
    device_pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
    device_resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
  }
  held = false;
  // The utility toolkit runs on the context made here.
  alut_ready = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
  // Drops any error left by the setup, so that the first gen_buffer() or gen_source() does not
  // take it for its own.
  alGetError();
  users = 1;
  return true;
}

void close_device() {
  // Only the last user gets past this point. A call with nothing open also does, and finds nothing
  // to release.
  if (users > 1) {
    --users;
    return;
  }
  users = 0;
  // Has to run while the context still exists, or it returns early: it adds the current hold to
  // held_before and sets the device going again.
  resume_output();
  live_sources.clear();
  if (alut_ready) alutExit();
  alut_ready = false;
  if (context) {
    // The context is released as the current one before it is destroyed, and destroyed before its
    // device is closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    context = nullptr;
  }
  if (device) alcCloseDevice(device);
  device = nullptr;
}

bool is_open() {
  return context != nullptr;
}

// A source playing at zero gain counts as silent. Only the source's own gain is looked at, not the
// listener's.
bool any_source_sounding() {
  if (!context) return false;
  for (ALuint s : live_sources) {
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    ALfloat gain = 0;
    alGetSourcef(s, AL_GAIN, &gain);
    if (state == AL_PLAYING && gain > 0.0f) return true;
  }
  return false;
}

void hold_output() {
  // A second hold changes nothing; restarting held_since would lose the time already passed.
  if (!context || held) return;
  held = true;
  held_since = std::chrono::steady_clock::now();
  alcSuspendContext(context);
  if (device_pause) device_pause(device);
}

void resume_output() {
  if (!context || !held) return;
  held = false;
  // Every finished hold is added exactly once, because held is cleared first and a repeated call
  // returns above.
  held_before += std::chrono::steady_clock::now() - held_since;
  // Undoes hold_output() in reverse order: the device runs again before the context is processed.
  if (device_resume) device_resume(device);
  alcProcessContext(context);
}

bool output_held() {
  return held;
}

uint32_t held_ms() {
  auto total = held_before;
  if (held) total += std::chrono::steady_clock::now() - held_since;
  // Converted once from the full sum, so fractions are not lost: two holds of 0.6 ms answer 1, not
  // 0. The 32-bit result wraps after about 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(total).count());
}

// Answers -1 when no device is open or it offers no clock. The extension is asked for on each
// call, so nothing is kept from an earlier device.
int64_t device_clock_ns() {
  if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_device_clock")) return -1;
  using GetInteger64 = void(ALC_APIENTRY*)(ALCdevice*, ALCenum, ALCsizei, ALCint64SOFT*);
  auto get = reinterpret_cast<GetInteger64>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
  if (!get) return -1;
  ALCint64SOFT clock = -1;
  get(device, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
  return clock;
}

std::string device_name() {
  if (!device) return {};
  const ALCchar* s = alcGetString(device, ALC_DEVICE_SPECIFIER);
  // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
  return s ? s : "";
}

// 0 stands for failure, which works because OpenAL does not hand out 0 as a buffer name.
uint32_t gen_buffer() {
  if (!context) return 0;
  ALuint b = 0;
  alGenBuffers(1, &b);
  return alGetError() == AL_NO_ERROR ? b : 0;
}

bool is_buffer(uint32_t buffer) {
  return context && buffer && alIsBuffer(buffer);
}

void delete_buffer(uint32_t buffer) {
  if (!context) return;
  ALuint b = buffer;
  alDeleteBuffers(1, &b);
  // OpenAL keeps an error until it is read. A refused deletion, such as of a buffer still attached
  // to a source, is dropped here so that it does not look like a failure of the next gen_buffer().
  alGetError();
}

void buffer_data(uint32_t buffer, uint32_t format, const void* data, int32_t size, int32_t frequency) {
  if (!context) return;
  alBufferData(buffer, static_cast<ALenum>(format), data, size, frequency);
  alGetError();
}

int32_t buffer_size(uint32_t buffer) {
  if (!context) return 0;
  // The preset 0 is the answer when the buffer name is not valid, as a failed query writes
  // nothing.
  ALint v = 0;
  alGetBufferi(buffer, AL_SIZE, &v);
  alGetError();
  return v;
}

int32_t buffer_frequency(uint32_t buffer) {
  if (!context) return 0;
  ALint v = 0;
  alGetBufferi(buffer, AL_FREQUENCY, &v);
  alGetError();
  return v;
}

uint32_t gen_source() {
  if (!context) return 0;
  ALuint s = 0;
  alGenSources(1, &s);
  if (alGetError() != AL_NO_ERROR) return 0;
  // Only sources made here are listed, and so only these count for any_source_sounding().
  live_sources.push_back(s);
  return s;
}

bool is_source(uint32_t source) {
  return context && source && alIsSource(source);
}

void delete_source(uint32_t source) {
  if (!context) return;
  ALuint s = source;
  alDeleteSources(1, &s);
  // The name leaves the list only once OpenAL reports no error; a source that could not be deleted
  // may still sound.
  if (alGetError() == AL_NO_ERROR)
    live_sources.erase(std::remove(live_sources.begin(), live_sources.end(), s), live_sources.end());
}

void source_float(uint32_t source, SourceParam param, float value) {
  if (context) alSourcef(source, param_of(param), value);
}

float get_source_float(uint32_t source, SourceParam param) {
  ALfloat v = 0;
  if (context) alGetSourcef(source, param_of(param), &v);
  return v;
}

void source_flag(uint32_t source, SourceFlag flag, bool value) {
  if (context) alSourcei(source, flag_of(flag), value ? AL_TRUE : AL_FALSE);
}

bool get_source_flag(uint32_t source, SourceFlag flag) {
  ALint v = 0;
  if (context) alGetSourcei(source, flag_of(flag), &v);
  return v != 0;
}

void source_vector(uint32_t source, SourceVector which, float x, float y, float z) {
  if (context) alSource3f(source, vector_of(which), x, y, z);
}

void get_source_vector(uint32_t source, SourceVector which, float out[3]) {
  // Cleared first, so that the caller gets a zero vector, not stale values, when there is no
  // context.
  out[0] = out[1] = out[2] = 0;
  if (context) alGetSourcefv(source, vector_of(which), out);
}

void source_play(uint32_t source) {
  if (!context) return;
  // A sound that starts is heard at once.
  resume_output();
  alSourcePlay(source);
}
void source_pause(uint32_t source) {
  if (context) alSourcePause(source);
}
void source_stop(uint32_t source) {
  if (context) alSourceStop(source);
}
void source_rewind(uint32_t source) {
  if (context) alSourceRewind(source);
}

// Translates OpenAL's state into the STATE_ constants. 0 means no context, a source that could not
// be queried or a state not listed.
int source_state(uint32_t source) {
  if (!context) return 0;
  ALint v = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &v);
  switch (v) {
    case AL_INITIAL:
      return STATE_INITIAL;
    case AL_PLAYING:
      return STATE_PLAYING;
    case AL_PAUSED:
      return STATE_PAUSED;
    case AL_STOPPED:
      return STATE_STOPPED;
    default:
      return 0;
  }
}

int32_t buffers_queued(uint32_t source) {
  ALint v = 0;
  if (context) alGetSourcei(source, AL_BUFFERS_QUEUED, &v);
  return v;
}

int32_t buffers_processed(uint32_t source) {
  ALint v = 0;
  if (context) alGetSourcei(source, AL_BUFFERS_PROCESSED, &v);
  return v;
}

int32_t sample_offset(uint32_t source) {
  ALint v = 0;
  if (context) alGetSourcei(source, AL_SAMPLE_OFFSET, &v);
  return v;
}

void queue_buffers(uint32_t source, int32_t count, const uint32_t* buffers) {
  if (!context || count < 1) return;
  alSourceQueueBuffers(source, count, buffers);
  alGetError();
}

// Answers how many names were written to out, either count or 0. OpenAL refuses the whole request
// when fewer than count buffers are processed, so ask buffers_processed() first.
int32_t unqueue_buffers(uint32_t source, int32_t count, uint32_t* out) {
  if (!context || count < 1) return 0;
  // Clears an older error, so that the check below judges this call alone.
  alGetError();
  alSourceUnqueueBuffers(source, count, out);
  return alGetError() == AL_NO_ERROR ? count : 0;
}

void listener_gain(float gain) {
  if (context) alListenerf(AL_GAIN, gain);
}

float get_listener_gain() {
  ALfloat v = 0;
  if (context) alGetListenerf(AL_GAIN, &v);
  return v;
}

void listener_vector(ListenerVector which, float x, float y, float z) {
  if (context) alListener3f(listener_of(which), x, y, z);
}

void get_listener_vector(ListenerVector which, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (context) alGetListenerfv(listener_of(which), out);
}

void listener_orientation(const float orientation[6]) {
  if (context) alListenerfv(AL_ORIENTATION, orientation);
}

void get_listener_orientation(float out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = 0;
  if (context) alGetListenerfv(AL_ORIENTATION, out);
}

// A model without a case leaves the current one in force.
void distance_model(int model) {
  if (!context) return;
  switch (model) {
    case DISTANCE_NONE:
      alDistanceModel(AL_NONE);
      break;
    case DISTANCE_INVERSE:
      alDistanceModel(AL_INVERSE_DISTANCE);
      break;
    case DISTANCE_INVERSE_CLAMPED:
      alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
      break;
    default:
      break;
  }
}

// -1 means no context or a model that has no DISTANCE_ constant here, such as OpenAL's linear
// ones.
int get_distance_model() {
  if (!context) return -1;
  switch (alGetInteger(AL_DISTANCE_MODEL)) {
    case AL_NONE:
      return DISTANCE_NONE;
    case AL_INVERSE_DISTANCE:
      return DISTANCE_INVERSE;
    case AL_INVERSE_DISTANCE_CLAMPED:
      return DISTANCE_INVERSE_CLAMPED;
    default:
      return -1;
  }
}

void doppler_factor(float factor) {
  if (context) alDopplerFactor(factor);
}

float get_doppler_factor() {
  return context ? alGetFloat(AL_DOPPLER_FACTOR) : 0.0f;
}

void doppler_velocity(float velocity) {
  if (context) alDopplerVelocity(velocity);
  // Takes any error this call raised, so that it does not reach the next check.
  if (context) alGetError();
}

const char* error_text(int code) {
  // OpenAL answers null for a code it does not know. The text belongs to the library and must not
  // be freed.
  const ALchar* s = alGetString(static_cast<ALenum>(code));
  return s ? s : "unknown error";
}

}  // namespace oal

/*
 * Plays short sounds as OpenAL sources, with one source and one buffer per voice. The device must
 * be open before a voice is created; the caller then fills the memory lock returns, and unlock
 * uploads and queues it, which has to happen before play can sound it. Volume becomes the source's
 * gain and pan its position on a half circle around the listener, and release frees both OpenAL
 * names.
 */
#include "platform/audio/ds_audio.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/al_api.h"

namespace ds {

class Voice {
 public:
  uint32_t buffer = 0;
  uint32_t source = 0;
  uint32_t format = 0;
  uint32_t rate = 0;
  std::vector<uint8_t> data;
  float gain = 1.0f;
  float across = 0.0f;
};

namespace {

// True while this layer holds its one open of the shared device, so repeated create_device calls
// are still matched by a single release_device.
bool device_open = false;

}  // namespace

bool create_device() {
  if (device_open) return true;
  device_open = oal::open_device(nullptr, nullptr);
  return device_open;
}

void release_device() {
  if (!device_open) return;
  device_open = false;
  oal::close_device();
}

Voice* create_voice(const WaveFormat& f, uint32_t size) {
  if (!device_open || f.format_tag != 1 || size == 0 || size > (64u << 20)) return nullptr;
  uint32_t format = 0;
  if (f.channels == 1 && f.bits == 8) format = oal::FORMAT_MONO8;
  if (f.channels == 1 && f.bits == 16) format = oal::FORMAT_MONO16;
  if (f.channels == 2 && f.bits == 8) format = oal::FORMAT_STEREO8;
  if (f.channels == 2 && f.bits == 16) format = oal::FORMAT_STEREO16;
  if (!format || f.samples_per_second < 100 || f.samples_per_second > 192000) return nullptr;
  Voice* v = new Voice();
  v->buffer = oal::gen_buffer();
  v->source = oal::gen_source();
  // release skips a name that is 0, so it can also take back a voice that got only one of the two.
  if (!v->buffer || !v->source) {
    release(v);
    return nullptr;
  }
  v->format = format;
  v->rate = f.samples_per_second;
  v->data.resize(size);
  // Beside the listener, one unit away, never attenuated by distance.
  oal::source_flag(v->source, oal::SourceFlag::relative, true);
  oal::source_float(v->source, oal::SourceParam::rolloff_factor, 0.0f);
  oal::source_vector(v->source, oal::SourceVector::position, 0.0f, 0.0f, -1.0f);
  return v;
}

uint8_t* lock(Voice* v) {
  return v ? v->data.data() : nullptr;
}

bool unlock(Voice* v) {
  if (!v) return false;
  oal::buffer_data(v->buffer, v->format, v->data.data(), static_cast<int32_t>(v->data.size()),
                   static_cast<int32_t>(v->rate));
  const uint32_t names[1] = {v->buffer};
  oal::queue_buffers(v->source, 1, names);
  return oal::buffers_queued(v->source) == 1;
}

void set_volume(Voice* v, int32_t attenuation) {
  if (!v) return;
  if (attenuation > 0) attenuation = 0;
  // Hundredths of a decibel become a linear factor: -2000 is -20 dB, so 10^-1 = 0.1. At -10000 and
  // below the gain is exactly 0, not 0.00001.
  v->gain = attenuation <= -10000 ? 0.0f : std::pow(10.0f, static_cast<float>(attenuation) / 2000.0f);
  oal::source_float(v->source, oal::SourceParam::gain, v->gain);
}

void set_pan(Voice* v, int32_t pan) {
  if (!v) return;
  if (pan < -10000) pan = -10000;
  if (pan > 10000) pan = 10000;
  // The far side is attenuated by |pan| hundredths of a decibel; the voice moves toward the near
  // side as that side's share grows.
  const float far = std::pow(10.0f, -static_cast<float>(pan < 0 ? -pan : pan) / 2000.0f);
  // A pan of 602 gives far = 0.5, across = 0.5 and z of about -0.87, so the distance stays 1. far
  // lies between 0 and 1, which keeps the square root's argument from going negative.
  const float across = (1.0f - far) * (pan < 0 ? -1.0f : 1.0f);
  v->across = across;
  oal::source_vector(v->source, oal::SourceVector::position, across, 0.0f,
                     -std::sqrt(1.0f - across * across));
}

bool play(Voice* v) {
  if (!v) return false;
  oal::source_play(v->source);
  return true;
}

void stop(Voice* v) {
  if (v) oal::source_stop(v->source);
}

bool is_playing(Voice* v) {
  return v && oal::source_state(v->source) == oal::STATE_PLAYING;
}

void release(Voice* v) {
  if (!v) return;
  // The source goes first, because OpenAL refuses to delete a buffer that is still queued on a
  // source.
  if (v->source) {
    oal::source_stop(v->source);
    oal::delete_source(v->source);
  }
  if (v->buffer) oal::delete_buffer(v->buffer);
  delete v;
}

float gain_of(Voice* v) {
  return v ? v->gain : 0.0f;
}

float pan_position_of(Voice* v) {
  return v ? v->across : 0.0f;
}

}  // namespace ds

// Writer of the wave packs "RESOURCE\WAVE.RES", "RESOURCE\A_WAVE1.RES" and "RESOURCE\A_WAVE2.RES"
// and the wave "MUSIC\DEMO.WAV", synthesised from sample/sounds/*.txt.
//
// sample/sounds/<PACK>.txt: one wave per line of the pack "RESOURCE\<PACK>.RES" (long names),
// '#' starts a comment:
//   ENTRY  KIND  FREQ  [FREQ2]  MS  VOLUME  [OPTIONS...]
// KIND is tone, sweep (with FREQ2) or noise (FREQ is the seed). Options: loop (a "smpl" chunk),
// stereo, rate=N (default 22050). A file named "MUSIC" instead writes each entry as "MUSIC\ENTRY".
//   ENTRY  speech  VOLUME  WORDS...
// speaks the words with espeak-ng (mono, at its own rate); without espeak-ng a murmur as long as the
// line would take to say stands in, and the builder says so once.
#include "tools/build_data/wave_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

namespace {

// A chunk or form name, four characters.
void tag(ByteWriter& w, const char (&name)[5]) {
  for (int i = 0; i < 4; ++i) w.u8(static_cast<uint8_t>(name[i]));
}

}  // namespace

Bytes write_wave(const WaveSpec& spec) {
  ByteWriter w;
  const uint32_t block = spec.channels * spec.bits / 8u;
  const uint32_t data_size = static_cast<uint32_t>(spec.samples.size());
  tag(w, "RIFF");
  const size_t riff_size_at = w.size();
  w.u32(0);
  tag(w, "WAVE");
  if (spec.format_chunk) {
    tag(w, "fmt ");
    w.u32(16);
    w.u16(1);
    w.u16(spec.channels);
    w.u32(spec.rate);
    w.u32(spec.rate * block);
    w.u16(block);
    w.u16(spec.bits);
  }
  w.raw(spec.extra_chunk);
  tag(w, "data");
  w.u32(data_size);
  w.raw(spec.samples);
  if (data_size & 1) w.u8(0);
  if (spec.loop) {
    const uint32_t frames = block ? data_size / block : 0;
    tag(w, "smpl");
    w.u32(36 + 24);
    w.u32(0);                                        // manufacturer
    w.u32(0);                                        // product
    w.u32(spec.rate ? 1000000000u / spec.rate : 0);  // sample period in ns
    w.u32(60);                                       // MIDI unity note
    w.u32(0);                                        // pitch fraction
    w.u32(0);                                        // SMPTE format
    w.u32(0);                                        // SMPTE offset
    w.u32(1);                                        // loops
    w.u32(0);                                        // sampler data
    w.u32(0);                                        // cue point id
    w.u32(0);                                        // type: forward
    w.u32(0);                                        // start
    w.u32(frames ? frames - 1 : 0);                  // end
    w.u32(0);                                        // fraction
    w.u32(0);                                        // play count: endless
  }
  w.put_u32_at(riff_size_at, static_cast<uint32_t>(w.size() - 8));
  return std::move(w.bytes);
}

Bytes synth_samples(const std::string& kind, double freq, double freq2, uint32_t ms, uint32_t rate,
                    int volume, uint16_t channels) {
  const uint32_t n = static_cast<uint32_t>(uint64_t{rate} * ms / 1000);
  const uint32_t ramp = rate / 200;
  const double amplitude = 32000.0 * volume / 100.0;
  ByteWriter w;
  uint32_t seed = static_cast<uint32_t>(freq) * 2654435761u + 1;
  double phase = 0;
  for (uint32_t i = 0; i < n; ++i) {
    double v;
    if (kind == "noise") {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    } else {
      const double f = kind == "sweep" ? freq + (freq2 - freq) * i / (n ? n : 1) : freq;
      phase += 2 * M_PI * f / rate;
      v = std::sin(phase);
    }
    double env = 1.0;
    if (ramp) {
      if (i < ramp) env = static_cast<double>(i) / ramp;
      if (n - 1 - i < ramp) env = std::min(env, static_cast<double>(n - 1 - i) / ramp);
    }
    const int16_t s = static_cast<int16_t>(std::lround(v * env * amplitude));
    for (uint16_t c = 0; c < channels; ++c) w.i16(s);
  }
  return std::move(w.bytes);
}

Bytes murmur_samples(const std::string& words, uint32_t rate, int volume) {
  const size_t chars = words.empty() ? 1 : words.size();
  const uint32_t n = static_cast<uint32_t>(uint64_t{rate} * chars * SPOKEN_MS_PER_CHAR / 1000);
  // The loudness of each character's slot: vowels carry the syllables.
  std::vector<double> level(chars, 0.0);
  for (size_t i = 0; i < words.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(words[i])));
    if (std::strchr("aeiouy", c))
      level[i] = 1.0;
    else if (std::isalnum(static_cast<unsigned char>(c)))
      level[i] = 0.35;
  }
  uint32_t seed = 2166136261u;
  for (const char c : words) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  const double amplitude = 32000.0 * volume / 100.0;
  const double slot = static_cast<double>(n) / static_cast<double>(chars);
  const uint32_t ramp = rate / 200;
  double soft = 0.0, softer = 0.0;
  ByteWriter w;
  for (uint32_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    // Two one-pole low passes: a dull, voice-like hiss.
    soft += 0.3 * (white - soft);
    softer += 0.3 * (soft - softer);
    // The envelope rises and falls within each character's slot, between the slots' levels.
    const double at = static_cast<double>(i) / slot;
    const size_t k = std::min(static_cast<size_t>(at), chars - 1);
    const double within = at - static_cast<double>(k);
    const double env = level[k] * std::sin(M_PI * std::min(1.0, within));
    double edge = 1.0;
    if (ramp) {
      if (i < ramp) edge = static_cast<double>(i) / ramp;
      if (n - 1 - i < ramp) edge = std::min(edge, static_cast<double>(n - 1 - i) / ramp);
    }
    const double v = std::clamp(softer * 3.0 * env * edge, -1.0, 1.0);
    w.i16(static_cast<int16_t>(std::lround(v * amplitude)));
  }
  return std::move(w.bytes);
}

namespace {

bool espeak_present() {
  static const int present = std::system("command -v espeak-ng >/dev/null 2>&1") == 0 ? 1 : 0;
  return present != 0;
}

// The samples and rate of a 16-bit mono wave file; false when it is not one.
bool read_mono_wave(const Bytes& file, Bytes& samples, uint32_t& rate) {
  auto u32 = [&](size_t at) {
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
  };
  auto u16 = [&](size_t at) { return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8; };
  if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF") return false;
  bool format_ok = false;
  for (size_t at = 12; at + 8 <= file.size();) {
    const std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    // espeak-ng leaves the sizes open when it writes to a pipe: the data runs to the end.
    const size_t end = size > file.size() - body ? file.size() : body + size;
    if (id == "fmt " && end - body >= 16) {
      format_ok = u16(body) == 1 && u16(body + 2) == 1 && u16(body + 14) == 16;
      rate = u32(body + 4);
    } else if (id == "data") {
      samples.assign(file.begin() + long(body), file.begin() + long(end - ((end - body) & 1)));
      return format_ok;
    }
    at = end + ((end - body) & 1);
  }
  return false;
}

// The words spoken into a wave, or a murmur of their length.
void speak(const std::string& words, int volume, const std::string& where, WaveSpec& spec) {
  static bool told = false;
  if (espeak_present()) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "tess_speech_" + std::to_string(getpid());
    const std::filesystem::path text = dir / (stem + ".txt"), wave = dir / (stem + ".wav");
    { std::ofstream(text, std::ios::binary) << words; }
    const std::string command = "espeak-ng -a " + std::to_string(volume * 2) + " -w '" + wave.string() +
                                "' -f '" + text.string() + "' >/dev/null 2>&1";
    const int answer = std::system(command.c_str());
    std::ifstream in(wave, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove(text, ec);
    std::filesystem::remove(wave, ec);
    if (answer == 0 && read_mono_wave(file, spec.samples, spec.rate) && !spec.samples.empty()) return;
    throw BuildError(where + ": espeak-ng did not speak the line");
  }
  if (!told) {
    std::cerr << "espeak-ng is not installed: the spoken lines are murmurs of their length\n";
    told = true;
  }
  spec.samples = murmur_samples(words, spec.rate, volume);
}

struct WaveLine {
  std::string entry;
  WaveSpec spec;
};

std::vector<WaveLine> parse_waves(const std::string& text, const std::string& source_name) {
  std::vector<WaveLine> out;
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string where = source_name + ":" + std::to_string(line_no);
    try {
      WaveLine wl;
      wl.entry = w.at(0);
      const std::string kind = w.at(1);
      if (kind == "speech") {
        const int volume = std::stoi(w.at(2));
        std::string words;
        for (size_t k = 3; k < w.size(); ++k) words += (k > 3 ? " " : "") + w[k];
        if (volume < 0 || volume > 100 || words.empty())
          throw BuildError(where + ": volume out of range or no words");
        speak(words, volume, where, wl.spec);
        out.push_back(std::move(wl));
        continue;
      }
      if (kind != "tone" && kind != "sweep" && kind != "noise")
        throw BuildError(where + ": unknown kind \"" + kind + "\"");
      size_t k = 2;
      const double freq = std::stod(w.at(k++));
      const double freq2 = kind == "sweep" ? std::stod(w.at(k++)) : 0;
      const uint32_t ms = static_cast<uint32_t>(std::stoul(w.at(k++)));
      const int volume = std::stoi(w.at(k++));
      for (; k < w.size(); ++k) {
        if (w[k] == "loop") {
          wl.spec.loop = true;
        } else if (w[k] == "stereo") {
          wl.spec.channels = 2;
        } else if (w[k].rfind("rate=", 0) == 0) {
          wl.spec.rate = static_cast<uint32_t>(std::stoul(w[k].substr(5)));
        } else {
          throw BuildError(where + ": unknown option \"" + w[k] + "\"");
        }
      }
      if (volume < 0 || volume > 100 || ms == 0 || ms > 60000 || wl.spec.rate < 8000 || wl.spec.rate > 48000)
        throw BuildError(where + ": volume, length or rate out of range");
      wl.spec.samples = synth_samples(kind, freq, freq2, ms, wl.spec.rate, volume, wl.spec.channels);
      out.push_back(std::move(wl));
    } catch (const std::logic_error&) {
      throw BuildError(where + ": expected ENTRY KIND FREQ [FREQ2] MS VOLUME [OPTIONS]");
    }
  }
  return out;
}

}  // namespace

void step_waves(Builder& b) {
  for (const std::string& file : b.list_sources("sounds", ".txt")) {
    const std::string pack = file.substr(0, file.size() - 4);
    const std::vector<WaveLine> waves = parse_waves(b.read_source("sounds/" + file), "sounds/" + file);
    if (pack == "MUSIC") {
      for (const WaveLine& w : waves) b.write("MUSIC\\" + w.entry, write_wave(w.spec));
      continue;
    }
    std::vector<PackEntry> entries;
    for (const WaveLine& w : waves) {
      entries.push_back({w.entry, write_wave(w.spec)});
      b.seed("wave", pack + "_" + w.entry, entries.back().data);
    }
    b.write("RESOURCE\\" + pack + ".RES", write_reslx(entries));
  }
}

}  // namespace build_data

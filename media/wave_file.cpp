/*
 * Checks a RIFF WAVE image held in memory and describes it without copying the samples. One pass
 * over the chunks gathers the format, the sample bytes and the first loop; the values are judged
 * together after the walk, so the order of the chunks does not matter. The result points into the
 * image, which must outlive it. A second function reports a rejected wave under its name.
 */
#include "media/wave_file.h"

#include <cstring>
#include <set>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"

namespace {

bool is_tag(const uint8_t* p, const char* tag) {
  return std::memcmp(p, tag, 4) == 0;
}

}  // namespace

const char* read_wave(const uint8_t* image, size_t size, WaveData& out) {
  out = WaveData{};
  if (!image || size < 12) return "the file is too short for a RIFF header";
  bytes::Reader r(image, size);
  const uint8_t* riff = r.span(4);
  const uint32_t riff_size = r.u32();
  const uint8_t* wave = r.span(4);
  if (!is_tag(riff, "RIFF") || !is_tag(wave, "WAVE")) return "it is not a RIFF WAVE file";
  // The RIFF size leaves out the first 8 bytes; the size test above keeps size - 8 from wrapping.
  if (riff_size < 4 || riff_size > size - 8) return "the RIFF size does not fit the file";
  const size_t end = 8 + static_cast<size_t>(riff_size);
  bool have_format = false, have_data = false, have_sample_chunk = false;
  uint32_t loop_count = 0, loop_start = 0, loop_end = 0;
  while (r.pos() + 8 <= end) {
    const uint8_t* tag = r.span(4);
    const uint32_t length = r.u32();
    const size_t body = r.pos();
    // Comparing with the room left, instead of adding length to body, keeps a huge length from
    // overflowing.
    if (length > end - body) return "a chunk runs past the end of the file";
    if (is_tag(tag, "fmt ")) {
      if (length < 16) return "the \"fmt \" chunk is too short";
      out.format_tag = r.u16();
      out.channels = r.u16();
      out.rate = r.u32();
      out.bytes_per_second = r.u32();
      out.block_align = r.u16();
      out.bits = r.u16();
      have_format = true;
    } else if (is_tag(tag, "data")) {
      if (have_data) return "it has two \"data\" chunks";
      out.samples = image + body;
      out.size = length;
      have_data = true;
    } else if (is_tag(tag, "smpl")) {
      if (length < 36) return "the \"smpl\" chunk is too short";
      r.skip(28);
      loop_count = r.u32();
      r.skip(4);
      // Each loop takes 24 bytes after the 36 fixed ones, so a length of 60 holds one. Only the
      // first loop is read.
      if (loop_count > (length - 36) / 24) return "the \"smpl\" chunk lists more loops than it holds";
      if (loop_count) {
        r.skip(8);
        loop_start = r.u32();
        loop_end = r.u32();
      }
      have_sample_chunk = true;
    }
    // Chunks are padded to an even length; the pad byte of the last chunk may be missing.
    size_t next = body + length + (length & 1);
    if (next > end) next = end;
    r.seek(next);
  }
  if (!r.ok()) return "a chunk runs past the end of the file";
  (void)have_format;
  if (out.format_tag != 1) return "its samples are not PCM";
  if (out.channels != 1 && out.channels != 2) return "it has neither one nor two channels";
  if (out.bits != 8 && out.bits != 16) return "its samples have neither 8 nor 16 bits";
  if (out.rate < 1 || out.rate > 192000) return "its sample rate is out of range";
  if (!have_data) return "it has no \"data\" chunk";
  const uint32_t frame = out.channels * out.bits / 8u;
  if (out.size % frame) return "its \"data\" chunk does not hold whole samples";
  if (have_sample_chunk && loop_count) {
    const uint32_t frames = out.size / frame;
    // loop_end is inclusive: with 100 frames it may be 99 at most.
    if (loop_start > loop_end || loop_end >= frames) return "its loop lies outside the samples";
  }
  out.loop = have_sample_chunk && loop_count ? 1 : 0;
  return nullptr;
}

void warn_bad_wave(const char* name, const char* why) {
  static std::set<std::string> warned;
  // insert answers false for a name already in the set, which lasts as long as the program; null
  // and the empty name count as one.
  if (!warned.insert(name ? name : "").second) return;
  error_reporter.warn("Cannot play the wave %s: %s.", name ? name : "", why);
}

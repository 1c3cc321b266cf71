// The movie and music reader over arbitrary bytes, as a file: it opens with the reason it cannot,
// or answers sizes and formats within its limits and samples that hold whole pictures (RGB565,
// width x height) and whole sound frames (16-bit, one or two channels), from the start and again
// after seeking.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/wmf/wm_reader.h"

namespace {

void read_samples(wmf::SyncReader& reader, int width, int height, int channels, int limit) {
  wmf::Sample s;
  for (int n = 0; n < limit && reader.next_sample(s); ++n) {
    if (s.length && !s.data) std::abort();
    if (s.kind == wmf::StreamKind::video && s.length != uint32_t(width) * uint32_t(height) * 2u) std::abort();
    if (s.kind == wmf::StreamKind::audio && (channels < 1 || s.length % uint32_t(channels * 2))) std::abort();
    if (s.length) {
      volatile uint8_t sink = s.data[0] ^ s.data[s.length - 1];
      (void)sink;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  const std::string path = (dir / "CLIP.WMV").string();
  write_file(path, std::string(reinterpret_cast<const char*>(data), size));
  wmf::SyncReader reader;
  std::string why;
  if (!reader.open(path.c_str(), &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  int width = 0, height = 0, channels = 0, rate = 0, bits = 0;
  if (reader.picture_size(&width, &height) &&
      (width < 1 || height < 1 || width > wmf::SyncReader::MAX_SIZE || height > wmf::SyncReader::MAX_SIZE))
    std::abort();
  if (reader.sound_format(&channels, &rate, &bits) && (channels < 1 || channels > 2 || bits != 16))
    std::abort();
  for (int i = 0; i < reader.stream_count(); ++i) (void)reader.stream_kind(i);
  (void)reader.duration();
  if (reader.set_range(0)) read_samples(reader, width, height, channels, 64);
  if (reader.set_range(100)) read_samples(reader, width, height, channels, 8);
  return 0;
}

// Writer of the video capture profile "640x480.prx" from sample/video/640x480.prx: the profile XML
// as UTF-16 little-endian text with its byte-order mark, as Windows Media profiles are stored.
// The source is ASCII; lines end with CR LF in the file.
#include "tools/build_data/builder.h"

namespace build_data {

namespace {

Bytes utf16_profile(const std::string& text, const std::string& source_name) {
  ByteWriter out;
  out.u16(0xFEFF);
  for (char c : text) {
    if (uint8_t(c) >= 128) throw BuildError(source_name + ": a profile is ASCII text");
    if (c == '\r') continue;
    if (c == '\n') out.u16('\r');
    out.u16(uint8_t(c));
  }
  return std::move(out.bytes);
}

}  // namespace

void step_video_profile(Builder& b) {
  const std::string src = "video/640x480.prx";
  b.write("640x480.prx", utf16_profile(b.read_source(src), src));
}

}  // namespace build_data

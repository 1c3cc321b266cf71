// Writer of the FLIC animations "FLIC\<NAME>.FLC" from sample/flic/<NAME>.txt.
//
// A source names the file and the generated picture ('#' starts a comment):
//   FILE  DATA-PATH        where the animation goes
//   SIZE  WIDTH HEIGHT     1..320 x 1..200, the width even
//   FRAMES N               1..500
//   SPEED MS               milliseconds a frame
// The frames show rings moving out from the centre and a square crossing the picture; the
// palette is a colour wheel that turns a step each frame in the second half, so that later frames
// carry colour chunks of a few entries. The frames are coded in turn as byte run, word delta, byte
// delta and copy, so the sample holds every pixel code.
#include "tools/build_data/flic_writer.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

constexpr uint16_t FRAME_CHUNK = 0xF1FA;
constexpr uint16_t FLC_MAGIC = 0xAF12;
constexpr uint32_t HEADER_SIZE = 128;

enum SubChunk : uint16_t {
  COLOUR_256 = 4,
  WORD_DELTA = 7,
  COLOUR_64 = 11,
  BYTE_DELTA = 12,
  BLACK = 13,
  BYTE_RUN = 15,
  COPY = 16,
};

// One line's packets of a byte run: repeats of 3 or more, literals up to 127 bytes.
void byte_run_line(ByteWriter& out, const uint8_t* line, int width) {
  // The packets are gathered apart because their count goes out before them. The bytes 5 5 5 5 1 2
  // become 02, 04 05, FE 01 02: two packets, a repeat of four and a literal of two.
  ByteWriter packets;
  int count = 0;
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 127 && line[x + run] == line[x]) ++run;
    if (run >= 3) {
      packets.u8(uint32_t(run));
      packets.u8(line[x]);
      x += run;
    } else {
      // A literal ends where three equal bytes begin, so that they can start a repeat. At least
      // one byte is taken, since the run at x was just found shorter than 3; without that the
      // outer loop would not advance.
      int lit = 0;
      while (x + lit < width && lit < 127) {
        int r = 1;
        while (x + lit + r < width && r < 3 && line[x + lit + r] == line[x + lit]) ++r;
        if (r >= 3) break;
        ++lit;
      }
      // The sign tells the packets apart: here a negative count means literal bytes, while in the
      // delta codes a negative count means a repeat.
      packets.u8(uint32_t(-lit) & 0xFF);
      packets.raw(Bytes(line + x, line + x + lit));
      x += lit;
    }
    ++count;
  }
  if (count > 255) throw BuildError("FLIC: a byte-run line needs more than 255 packets");
  out.u8(uint32_t(count));
  out.raw(packets.bytes);
}

Bytes code_byte_run(const FlicFrame& f, int w, int h) {
  ByteWriter out;
  for (int y = 0; y < h; ++y) byte_run_line(out, f.pixels.data() + size_t(y) * w, w);
  return std::move(out.bytes);
}

// Packets of one line of a byte delta: skip (at most 255), then a copy of up to 127 bytes or a
// repeat of up to 128; a long skip is split by empty copies.
int byte_delta_line(ByteWriter& out, const uint8_t* now, const uint8_t* before, int width) {
  // last is the column after the previous packet, from which the next skip is counted. The caller
  // writes the returned count ahead of the packets, so the empty ones that split a skip must be
  // counted too.
  int count = 0, x = 0, last = 0;
  while (true) {
    while (x < width && now[x] == before[x]) ++x;
    if (x >= width) break;
    int skip = x - last;
    // A skip of 600 goes out as 255, 255 and 90, the last one in the packet that carries data.
    while (skip > 255) {
      out.u8(255);
      out.u8(0);
      ++count;
      skip -= 255;
    }
    int end = x;
    while (end < width && end - x < 127 && now[end] != before[end]) ++end;
    // The repeat looks only at the new line and may run over unchanged pixels, which then get the
    // value they already have.
    int run = 1;
    while (x + run < width && run < 128 && now[x + run] == now[x]) ++run;
    out.u8(uint32_t(skip));
    if (run >= 3) {
      out.u8(uint32_t(-run) & 0xFF);
      out.u8(now[x]);
      x += run;
    } else {
      out.u8(uint32_t(end - x));
      out.raw(Bytes(now + x, now + end));
      x = end;
    }
    last = x;
    ++count;
  }
  return count;
}

Bytes code_byte_delta(const FlicFrame& f, const std::vector<uint8_t>& before, int w, int h) {
  // Only the lines from the first to the last changed one are stored; an unchanged line between
  // them is a packet count of 0.
  int first = -1, last = -1;
  for (int y = 0; y < h; ++y)
    if (!std::equal(f.pixels.begin() + y * w, f.pixels.begin() + (y + 1) * w, before.begin() + y * w)) {
      if (first < 0) first = y;
      last = y;
    }
  ByteWriter out;
  if (first < 0) {
    out.u16(0);
    out.u16(0);
    return std::move(out.bytes);
  }
  out.u16(uint32_t(first));
  out.u16(uint32_t(last - first + 1));
  for (int y = first; y <= last; ++y) {
    ByteWriter line;
    int packets = byte_delta_line(line, f.pixels.data() + size_t(y) * w, before.data() + size_t(y) * w, w);
    if (packets > 255) throw BuildError("FLIC: a byte-delta line needs more than 255 packets");
    out.u8(uint32_t(packets));
    out.raw(line.bytes);
  }
  return std::move(out.bytes);
}

// Low byte first. It reads x + 1 as well, so x may be at most the width less 2, which even widths
// and steps of 2 ensure.
uint16_t word_at(const uint8_t* p, int x) {
  return uint16_t(p[x] | p[x + 1] << 8);
}

// Word delta: unchanged lines are skipped with a negative word, each coded line starts with its
// packet count; packets skip bytes (even, at most 254) and copy or repeat words.
Bytes code_word_delta(const FlicFrame& f, const std::vector<uint8_t>& before, int w, int h) {
  if (w % 2) throw BuildError("FLIC: a word delta needs an even width");
  ByteWriter out;
  // Room for the number of coded lines, which is known only after the loop.
  out.u16(0);
  int lines = 0, skip_lines = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* now = f.pixels.data() + size_t(y) * w;
    const uint8_t* old = before.data() + size_t(y) * w;
    if (std::equal(now, now + w, old)) {
      // Skipped lines are written only once a changed line follows, so unchanged lines at the
      // bottom cost nothing.
      ++skip_lines;
      continue;
    }
    while (skip_lines > 0) {
      const int n = std::min(skip_lines, 32767);
      out.i16(-n);
      skip_lines -= n;
    }
    ByteWriter packets;
    int count = 0, x = 0, last = 0;
    while (true) {
      while (x < w && word_at(now, x) == word_at(old, x)) x += 2;
      if (x >= w) break;
      int skip = x - last;
      // 254 is the largest even skip a byte holds; an odd one would put the following words off
      // their even columns.
      while (skip > 254) {
        packets.u8(254);
        packets.u8(0);
        ++count;
        skip -= 254;
      }
      // run counts words, and two equal ones are enough: the repeat takes 4 bytes with its skip
      // and count, a copy of the two words 6.
      int run = 1;
      while (x + 2 * run < w && run < 128 && word_at(now, x + 2 * run) == word_at(now, x)) ++run;
      packets.u8(uint32_t(skip));
      if (run >= 2) {
        packets.u8(uint32_t(-run) & 0xFF);
        packets.u16(word_at(now, x));
        x += 2 * run;
      } else {
        int end = x;
        while (end < w && (end - x) / 2 < 127 && word_at(now, end) != word_at(old, end)) end += 2;
        packets.u8(uint32_t((end - x) / 2));
        packets.raw(Bytes(now + x, now + end));
        x = end;
      }
      last = x;
      ++count;
    }
    out.i16(count);
    out.raw(packets.bytes);
    ++lines;
  }
  out.bytes[0] = uint8_t(lines);
  out.bytes[1] = uint8_t(lines >> 8);
  return std::move(out.bytes);
}

// The colour entries that differ from `before` (all of them when `first`), as packets of skip
// and count.
Bytes code_colours(const FlicFrame& f, const std::array<uint8_t, 768>& before, bool first) {
  ByteWriter packets;
  int count = 0, last = 0, i = 0;
  const int scale = f.colours == FlicColours::level_256 ? 4 : 1;
  // In the first frame no entry counts as the same, so that the whole palette comes out as one
  // packet.
  auto same = [&](int e) {
    return !first &&
           std::equal(f.palette.begin() + e * 3, f.palette.begin() + e * 3 + 3, before.begin() + e * 3);
  };
  while (true) {
    while (i < 256 && same(i)) ++i;
    if (i >= 256) break;
    int end = i;
    while (end < 256 && !same(end)) ++end;
    // With entries 3 to 5 and 10 changed, the packets are skip 3 count 3, then skip 4 count 1. A
    // full palette of 256 entries is stored as the count 0.
    packets.u8(uint32_t(i - last));
    packets.u8(uint32_t(end - i) & 0xFF);
    for (int e = i * 3; e < end * 3; ++e) packets.u8(uint32_t(f.palette[size_t(e)] * scale));
    ++count;
    i = last = end;
  }
  if (count == 0) return {};
  ByteWriter out;
  out.u16(uint32_t(count));
  out.raw(packets.bytes);
  return std::move(out.bytes);
}

void add_sub_chunk(ByteWriter& frame, uint16_t type, const Bytes& data) {
  frame.u32(uint32_t(data.size() + 6));
  frame.u16(type);
  frame.raw(data);
}

}  // namespace

// Frames are coded in order, since each delta needs the pixels and palette of the frame before.
// The header is put together last, when the file size is known, and copied over the zeros kept for
// it.
Bytes write_flic(uint16_t width, uint16_t height, const std::vector<FlicFrame>& frames,
                 uint32_t ms_per_frame) {
  const int w = width, h = height;
  if (w == 0 || h == 0) throw BuildError("FLIC: the frame size is empty");
  if (frames.size() > 65535) throw BuildError("FLIC: more than 65535 frames");
  ByteWriter out;
  out.fill(HEADER_SIZE, 0);
  std::vector<uint8_t> before(size_t(w) * h, 0);
  std::array<uint8_t, 768> palette_before{};
  for (size_t n = 0; n < frames.size(); ++n) {
    const FlicFrame& f = frames[n];
    if (f.pixels.size() != size_t(w) * h)
      throw BuildError("FLIC: a frame does not hold width x height pixels");
    for (uint8_t c : f.palette)
      if (c > 63) throw BuildError("FLIC: palette components are 0..63");
    ByteWriter body;
    int subs = 0;
    Bytes colours = code_colours(f, palette_before, n == 0);
    if (!colours.empty()) {
      add_sub_chunk(body, f.colours == FlicColours::level_256 ? COLOUR_256 : COLOUR_64, colours);
      ++subs;
    }
    FlicCode code = f.code;
    // An odd width must be ruled out before code_word_delta is tried, which would fail on it. Both
    // deltas are coded in full to compare their sizes, and byte delta wins a tie.
    if (code == FlicCode::automatic) {
      if (n == 0)
        code = FlicCode::byte_run;
      else if (std::all_of(f.pixels.begin(), f.pixels.end(), [](uint8_t c) { return c == 0; }))
        code = FlicCode::black;
      else
        code = w % 2 == 0 && code_word_delta(f, before, w, h).size() < code_byte_delta(f, before, w, h).size()
                   ? FlicCode::word_delta
                   : FlicCode::byte_delta;
    }
    switch (code) {
      case FlicCode::byte_run:
        add_sub_chunk(body, BYTE_RUN, code_byte_run(f, w, h));
        break;
      case FlicCode::word_delta:
        add_sub_chunk(body, WORD_DELTA, code_word_delta(f, before, w, h));
        break;
      case FlicCode::byte_delta:
        add_sub_chunk(body, BYTE_DELTA, code_byte_delta(f, before, w, h));
        break;
      case FlicCode::copy:
        add_sub_chunk(body, COPY, f.pixels);
        break;
      case FlicCode::black:
        if (!std::all_of(f.pixels.begin(), f.pixels.end(), [](uint8_t c) { return c == 0; }))
          throw BuildError("FLIC: a black frame holds other colours");
        add_sub_chunk(body, BLACK, {});
        break;
      case FlicCode::automatic:
        break;
    }
    ++subs;
    // 16 is the frame chunk's own header: size 4, type 2, sub-chunk count 2 and 8 zero bytes.
    out.u32(uint32_t(body.size() + 16));
    out.u16(FRAME_CHUNK);
    out.u16(uint32_t(subs));
    out.fill(8, 0);
    out.raw(body.bytes);
    // These may change only after the frame is coded, or it would be compared with itself.
    before = f.pixels;
    palette_before = f.palette;
  }
  ByteWriter header;
  header.u32(uint32_t(out.size()));
  header.u16(FLC_MAGIC);
  header.u16(uint32_t(frames.size()));
  header.u16(width);
  header.u16(height);
  header.u16(8);
  header.u16(3);  // flags: written completely
  header.u32(ms_per_frame);
  // The fields so far take 20 bytes, so 60 zeros put the offset of the first frame at byte 80.
  header.fill(80 - header.size(), 0);
  header.u32(HEADER_SIZE);  // offset of the first frame
  header.fill(HEADER_SIZE - header.size(), 0);
  std::copy(header.bytes.begin(), header.bytes.end(), out.bytes.begin());
  return std::move(out.bytes);
}

// Reads the settings in any order, a repeated key replacing the earlier value, then draws each
// frame from the settings and its number alone, so that the same source gives the same animation.
FlicAnimation generate_flic(const std::string& text, const std::string& source_name) {
  FlicAnimation anim;
  long frames = 0;
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    const std::string where = source_name + ":" + std::to_string(line_no);
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::string key;
    if (!(ls >> key)) continue;
    long a = 0, b = 0;
    if (key == "FILE") {
      if (!(ls >> anim.data_path)) throw BuildError(where + ": expected FILE DATA-PATH");
    } else if (key == "SIZE") {
      if (!(ls >> a >> b) || a < 1 || a > 320 || b < 1 || b > 200 || a % 2)
        throw BuildError(where + ": expected SIZE WIDTH HEIGHT, 1..320 (even) x 1..200");
      anim.width = uint16_t(a);
      anim.height = uint16_t(b);
    } else if (key == "FRAMES") {
      if (!(ls >> frames) || frames < 1 || frames > 500) throw BuildError(where + ": expected FRAMES 1..500");
    } else if (key == "SPEED") {
      if (!(ls >> a) || a < 1 || a > 10000) throw BuildError(where + ": expected SPEED 1..10000");
      anim.speed = uint32_t(a);
    } else {
      throw BuildError(where + ": unknown line \"" + key + "\"");
    }
    std::string extra;
    if (ls >> extra) throw BuildError(where + ": too much on the line");
  }
  // Each accepted value is above zero, so a zero or an empty path here means that its line is
  // missing.
  if (anim.data_path.empty() || anim.width == 0 || frames == 0 || anim.speed == 0)
    throw BuildError(source_name + ": FILE, SIZE, FRAMES and SPEED are needed");
  const int w = anim.width, h = anim.height;
  // Frame 0 is a byte run and the others take these in turn: 1 word delta, 2 byte delta, 3 copy, 4
  // automatic, 5 word delta again.
  const FlicCode codes[] = {FlicCode::word_delta, FlicCode::byte_delta, FlicCode::copy, FlicCode::automatic};
  for (long n = 0; n < frames; ++n) {
    FlicFrame f;
    // Of 10 frames, 0 to 5 have turn 0, 6 has 3 and 9 has 12.
    const int turn = n < frames / 2 ? 0 : int(n - frames / 2) * 3;
    for (int e = 0; e < 256; ++e) {
      // A colour wheel at full brightness; entry 0 stays black.
      const double angle = (e + turn) % 256 * (2 * M_PI / 256);
      f.palette[size_t(e) * 3] = e ? uint8_t(std::lround(31.5 + 31.5 * std::cos(angle))) : 0;
      f.palette[size_t(e) * 3 + 1] = e ? uint8_t(std::lround(31.5 + 31.5 * std::cos(angle - 2.0944))) : 0;
      f.palette[size_t(e) * 3 + 2] = e ? uint8_t(std::lround(31.5 + 31.5 * std::cos(angle + 2.0944))) : 0;
    }
    f.pixels.resize(size_t(w) * h);
    const int size = std::max(4, h / 4);
    // The square goes from the left edge in the first frame to the right edge in the last; at 320
    // x 200 it is 50 wide and sx runs from 0 to 270. The lower limit of 1 avoids a division by
    // zero for a single frame.
    const int sx = int((w - size) * n / std::max(1L, frames - 1)), sy = (h - size) / 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double r = std::hypot(x - w / 2.0 + 0.5, y - h / 2.0 + 0.5);
        // Taking the frame number off the radius moves each colour outwards by 3 pixels a frame.
        // The % of C++ keeps the sign, so 8 is added: -5 becomes 3.
        const int ring = ((int(r / 3) - int(n)) % 8 + 8) % 8;
        uint8_t c = int(r) % 3 == 0 ? 0 : uint8_t(1 + ring * 30);
        if (x >= sx && x < sx + size && y >= sy && y < sy + size) c = 200;
        f.pixels[size_t(y) * w + x] = c;
      }
    f.code = n == 0 ? FlicCode::byte_run : codes[(n - 1) % 4];
    f.colours = n % 2 ? FlicColours::level_64 : FlicColours::level_256;
    anim.frames.push_back(std::move(f));
  }
  return anim;
}

void step_flic(Builder& b) {
  for (const std::string& file : b.list_sources("flic", ".txt")) {
    const std::string src = "flic/" + file;
    const FlicAnimation anim = generate_flic(b.read_source(src), src);
    const Bytes bytes = write_flic(anim.width, anim.height, anim.frames, anim.speed);
    b.write(anim.data_path, bytes);
    b.seed("flc", file.substr(0, file.size() - 4) + ".FLC", bytes);
  }
}

}  // namespace build_data
